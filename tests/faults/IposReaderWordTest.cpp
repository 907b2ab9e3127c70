// The iPos reader's word ends with the reading it was said in. On the member
// card scene the reader's Start ends without a card (its time-out, its
// command's time-out, a card it says is no chip), the person takes the
// ending's alert or hint, switches to the typed number and the accrual of
// that number is refused: the refusal is the answer, with its code and its
// order, not the reader's word of the reading before. Beside them the
// control, the typed number with no Start at all.
#include "IposRig.h"

#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QJsonDocument>
#include <QJsonObject>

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

class IposMemberReaderWord : public IposRig, public ::testing::WithParamInterface<Row> {
protected:
    // The member card scene holds the person: the row taps Start, and once
    // the scene offers Start again (the reading over), Manual input.
    bool personHeld() const override {
        return FaultRig::personHeld() || (!switched && screenNow() == QLatin1String(kMemberScene));
    }

    void readThenSwitch(const Row& row) {
        if (switched || !settledOn(kMemberScene))
            return;
        QAbstractButton* start = libraryButton("buttonStartReading");
        if (!start)
            return;
        if (row.reading != Reading::None && !started) {
            started = true;
            tap(start);
            return;
        }
        // Start offered again: the reading has ended.
        if (!restedFor(kScreenShowsMs))
            return;
        if (QAbstractButton* manual = libraryButton("buttonManualInput")) {
            switched = true;
            tap(manual);
        }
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
        setOnWatch([this, row] { readThenSwitch(row); });
        ZorvRequestDictionary request;
        request.insert(K::amount(), "2000");
        request.insert(K::paymentMethodCode(), "A01");
        request.insert(K::inputAmountView(), "1");
        request.insert(K::completeView(), "1");
        startDriver({true, {"payButton", "inputMemberNumber=4021987650", "payButton"}, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }

    // The order reference and number of the one accrual, and its reply's.
    QString accrualReference() const {
        for (const sim::RecordedRequest& r : gateway.requests())
            if (r.command == Command::MileAccural)
                return r.json().value("orderReferenceID").toString();
        return {};
    }
    QString accrualOrder() const {
        for (const sim::RecordedRequest& r : gateway.requests())
            if (r.command == Command::MileAccural)
                return QJsonDocument::fromJson(r.replyBody).object().value("orderID").toString();
        return {};
    }

    bool started = false;
    bool switched = false;
};

TEST_P(IposMemberReaderWord, TheTypedNumbersRefusalIsTheAnswer) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(gaveUp) << "nothing answered until the person gave up";
    EXPECT_EQ(started, row.reading != Reading::None);
    EXPECT_TRUE(switched) << "Start was never offered again";
    EXPECT_EQ(status(), "failure") << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), "102") << answer().toJson().toStdString();
    EXPECT_EQ(answer().text(ZorvResponseParam::resultCode()), "102");
    // The refusal that ends the payment names its order and reference.
    EXPECT_EQ(sent(Command::MileAccural), 1);
    EXPECT_EQ(accrualOrder(), "ORDM102");
    EXPECT_EQ(answer().text(ZorvResponseParam::orderId()), "ORDM102");
    EXPECT_FALSE(accrualReference().isEmpty());
    EXPECT_EQ(answer().text(ZorvResponseParam::orderReferenceId()), accrualReference());
    EXPECT_FALSE(moneyTaken()) << "miles credited under a failure";
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    EXPECT_TRUE(nextSwipePaymentRuns());
}

INSTANTIATE_TEST_SUITE_P(Table, IposMemberReaderWord, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorv::test
