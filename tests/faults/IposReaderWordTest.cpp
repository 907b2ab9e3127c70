// The iPos reader's word ends with the reading it was said in. On the member
// card scene the reader's Start ends without a card (its time-out, its
// command's time-out, a card it says is no chip), the person takes the
// ending's alert or hint, switches to the typed number and the accrual of
// that number is refused: the refusal is the answer, with its code and its
// order, not the reader's word of the reading before. The same on the card
// scene: the reading ends so, the person goes Back and pays with a wallet's
// code, which the gateway refuses. Beside them the controls, the typed
// number or the code with no Start at all.
#include "IposRig.h"

#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "scenes/mileage-qr/BarcodeType.h"
#include "sim/camera/CodePictures.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/gateway/WalletScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;

// A reader that answers the trade's start with `replyId` (and `result`).
sim::IPosCardProfile readerAnswers(quint8 replyId, quint8 result = 0) {
    sim::CardStep step;
    step.replyId = replyId;
    step.result = result;
    return {QStringLiteral("reply %1 result %2").arg(replyId, 0, 16).arg(result), {step}};
}

// How the member card scene's reading ends before the person switches.
enum class Reading { None, TimedOut, CommandTimedOut, NotAChip };

struct Row {
    const char* name;
    Reading reading;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

sim::IPosCardProfile profileOf(Reading reading) {
    switch (reading) {
    case Reading::TimedOut:
        return readerAnswers(0x24, 1);
    case Reading::CommandTimedOut:
        return readerAnswers(0x25);
    case Reading::NotAChip:
        return sim::cardProfile("error-31");
    case Reading::None:
        break;
    }
    return sim::cardProfile("member-jis2");
}

const Row kRows[] = {
    {"TypedNumberRefused102", Reading::None},
    {"ReaderTimesOut_ThenTypedNumberRefused102", Reading::TimedOut},
    {"ReaderCommandTimesOut_ThenTypedNumberRefused102", Reading::CommandTimedOut},
    {"NotAChip_ThenTypedNumberRefused102", Reading::NotAChip},
};

const char* const kMemberScene = "PsReadMenbersNumberCard";
const char* const kCardScene = "PsCardRead";

// The one request of `command`: its order reference, and the order number
// its reply names.
struct Sent {
    QString reference;
    QString order;
};
Sent sentOnce(const sim::FakeGateway& gateway, TransactionCommandType command) {
    for (const sim::RecordedRequest& r : gateway.requests())
        if (r.command == command)
            return {r.json().value("orderReferenceID").toString(),
                    QJsonDocument::fromJson(r.replyBody).object().value("orderID").toString()};
    return {};
}

// The person taps Start on the reading scene unless the row reads nothing,
// and once the scene offers Start again (the reading over), `leave`.
class ReadThenLeave {
public:
    // `settled`: the scene is on top and takes input; `rested`: the reader
    // has come to rest after what it said.
    void step(bool settled, const std::function<bool()>& rested, Reading reading,
              const char* leave) {
        if (left || !settled)
            return;
        QAbstractButton* start = libraryButton("buttonStartReading");
        if (!start)
            return;
        if (reading != Reading::None && !started) {
            started = true;
            tap(start);
            return;
        }
        if (!rested())
            return;
        if (QAbstractButton* control = libraryButton(leave)) {
            left = true;
            tap(control);
        }
    }
    bool started = false;
    bool left = false;
};

// A row's rig: the person at its reading scene.
class ReaderWordRig : public IposRig {
protected:
    static std::function<bool()> rested() { return readerAtRest; }
    ReadThenLeave person;
};

class IposMemberReaderWord : public ReaderWordRig, public ::testing::WithParamInterface<Row> {
protected:
    // The member card scene holds the person: the row taps Start, and once
    // the scene offers Start again, Manual input.
    bool personHeld() const override {
        return FaultRig::personHeld() ||
               (!person.left && screenNow() == QLatin1String(kMemberScene));
    }

    void pay(const Row& row) {
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = "2000";
        rig().present(profileOf(row.reading), terms);
        rig().plug();
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        gateway.setCommandScript(Command::Config, sim::configScript("mileage"));
        gateway.setCommandScript(Command::MileAccural,
                                 sim::mileAccrualScript(sim::MileageAnswer::Refused, "102"));
        setOnWatch([this, row] {
            person.step(settledOn(kMemberScene), rested(), row.reading, "buttonManualInput");
        });
        ZorvRequestDictionary request;
        request.insert(K::amount(), "2000");
        request.insert(K::paymentMethodCode(), "A01");
        request.insert(K::inputAmountView(), "1");
        request.insert(K::completeView(), "1");
        startDriver({true, {"payButton", "inputMemberNumber=4021987650", "payButton"}, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }
};

TEST_P(IposMemberReaderWord, TheTypedNumbersRefusalIsTheAnswer) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(gaveUp) << "nothing answered until the person gave up";
    EXPECT_EQ(person.started, row.reading != Reading::None);
    EXPECT_TRUE(person.left) << "Start was never offered again";
    EXPECT_EQ(status(), "failure") << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), "102") << answer().toJson().toStdString();
    EXPECT_EQ(answer().text(ZorvResponseParam::resultCode()), "102");
    // The refusal that ends the payment names its order and reference.
    EXPECT_EQ(sent(Command::MileAccural), 1);
    const Sent accrual = sentOnce(gateway, Command::MileAccural);
    EXPECT_EQ(accrual.order, "ORDM102");
    EXPECT_EQ(answer().text(ZorvResponseParam::orderId()), "ORDM102");
    EXPECT_FALSE(accrual.reference.isEmpty());
    EXPECT_EQ(answer().text(ZorvResponseParam::orderReferenceId()), accrual.reference);
    EXPECT_FALSE(moneyTaken()) << "miles credited under a failure";
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    EXPECT_TRUE(nextSwipePaymentRuns());
}

INSTANTIATE_TEST_SUITE_P(Table, IposMemberReaderWord, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

const Row kCardRows[] = {
    {"Back_ThenCodeRefused", Reading::None},
    {"ReaderTimesOut_Back_ThenCodeRefused", Reading::TimedOut},
    {"ReaderCommandTimesOut_Back_ThenCodeRefused", Reading::CommandTimedOut},
    {"NotAChip_Back_ThenCodeRefused", Reading::NotAChip},
};

class IposCardReaderWord : public ReaderWordRig, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override {
        ReaderWordRig::TearDown();
        CaptureDevice::setStillCameras({});
    }

    bool personHeld() const override {
        return FaultRig::personHeld() || (!person.left && screenNow() == QLatin1String(kCardScene));
    }

    // The customer's phone shows the wallet's code from the start: the code
    // scene reads it at once.
    void holdUpCode() {
        BarcodeTypes::resetAvailableTypesForTesting();
        phone = std::make_shared<StillFrameSource>();
        phone->show(sim::pictureWithCodes(
            QSize(1280, 720),
            {{MetadataObjectType::QRCode, "PAYCODE-0001", {0.38, 0.3, 0.24, 0.4}}}));
        CaptureDevice::setStillCameras(
            {CaptureDevice::makeStillCamera("back", CaptureDevicePosition::Back, phone)});
        CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
    }

    void pay(const Row& row) {
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = "1500";
        rig().present(profileOf(row.reading), terms);
        rig().plug();
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        holdUpCode();
        gateway.setCommandScript(Command::Config, sim::configScript("multiCode"));
        gateway.setCommandScript(Command::MultiCodePayment,
                                 sim::walletPaymentScript(sim::WalletAnswer::Refused));
        setOnWatch([this, row] {
            person.step(settledOn(kCardScene), rested(), row.reading, "buttonBack");
        });
        ZorvRequestDictionary request;
        request.insert(K::amount(), "1500");
        request.insert(K::completeView(), "0");
        // The card's service first; back there, the wallet's.
        startDriver({true, {"button#1", "button#2"}, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }

    std::shared_ptr<StillFrameSource> phone;
};

TEST_P(IposCardReaderWord, TheCodesRefusalIsTheAnswer) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(gaveUp) << "nothing answered until the person gave up";
    EXPECT_EQ(person.started, row.reading != Reading::None);
    EXPECT_TRUE(person.left) << "Start was never offered again";
    EXPECT_EQ(status(), "failure") << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), "A02") << answer().toJson().toStdString();
    EXPECT_EQ(answer().text(ZorvResponseParam::resultCode()), "A02");
    // The card's reading asked for no money; the refused code is the one
    // request, and its refusal names its order and reference.
    EXPECT_EQ(moneyTrail(), QStringList());
    EXPECT_EQ(sent(Command::MultiCodePayment), 1);
    const Sent code = sentOnce(gateway, Command::MultiCodePayment);
    EXPECT_EQ(code.order, "ORD-A02");
    EXPECT_EQ(answer().text(ZorvResponseParam::orderId()), "ORD-A02");
    EXPECT_FALSE(code.reference.isEmpty());
    EXPECT_EQ(answer().text(ZorvResponseParam::orderReferenceId()), code.reference);
    EXPECT_FALSE(moneyTaken()) << "money taken under a failure";
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    EXPECT_TRUE(nextSwipePaymentRuns());
}

INSTANTIATE_TEST_SUITE_P(Table, IposCardReaderWord, ::testing::ValuesIn(kCardRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorv::test
