// The iPos member-card scene, then a chip card's payment on the same reader.
// The person leaves the scene without a Start: Cancel; Manual input or the
// camera, then Cancel there; Back, then Cancel at the amount. Or leaves it
// while the scene's own reset of the reader still runs (the wait overlay
// taken away by another call's reply), the leave's reset joining it. Beside
// them the member card credited, and a reader that names no identity after
// Start. Whatever the scene set on the reader ends with it: the chip is read
// (not refused as a swipe-only trade would), authorised and advised, and the
// payment succeeds.
#include "IposRig.h"
#include "OtherCalls.h"

#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "reader/ipos/MPOSService.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/mileage-qr/BarcodeType.h"
#include "sim/camera/CodePictures.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QAbstractButton>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;

// How the member-card scene ends.
enum class Leave { Credited, NamelessReader, Cancel, ManualInput, Camera, Back };

struct Row {
    const char* name;
    Leave leave;
    // The leaving tap comes while the scene's own reset of the reader runs.
    bool duringItsReset = false;
    const char* status = "cancel";
    const char* errorCode = "";
    // Where the person cancels after leaving; null: nowhere.
    const char* cancelOn = nullptr;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const char* controlOf(Leave leave) {
    switch (leave) {
    case Leave::Cancel:
        return "buttonCancel";
    case Leave::ManualInput:
        return "buttonManualInput";
    case Leave::Camera:
        return "buttonQRCode";
    case Leave::Back:
        return "buttonBack";
    case Leave::Credited:
    case Leave::NamelessReader:
        break;
    }
    return nullptr;
}

const char* const kTyped = "PsReadMenbersNumberManual";
const char* const kCamera = "PsReadMenbersNumberQr";
const char* const kAmount = "PsMileAccrualEnter";

const Row kRows[] = {
    {"Credited", Leave::Credited, false, "success"},
    {"NamelessReaderAfterStart", Leave::NamelessReader, false, "failure", "1006"},
    {"Cancel", Leave::Cancel},
    {"ManualInput_ThenCancel", Leave::ManualInput, false, "cancel", "", kTyped},
    {"Camera_ThenCancel", Leave::Camera, false, "cancel", "", kCamera},
    {"Back_ThenCancelAtTheAmount", Leave::Back, false, "cancel", "", kAmount},
    {"ManualInputDuringItsReset_ThenCancel", Leave::ManualInput, true, "cancel", "", kTyped},
    {"CameraDuringItsReset_ThenCancel", Leave::Camera, true, "cancel", "", kCamera},
    {"BackDuringItsReset_ThenCancelAtTheAmount", Leave::Back, true, "cancel", "", kAmount},
};

class IposMemberSceneLeft : public IposRig, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override {
        IposRig::TearDown();
        CaptureDevice::setStillCameras({});
    }

    static bool readerResetting() { return PcCardReaderiPosController::instance().isResetting(); }
    // The member-card scene is the scene shown, whatever lies over it.
    static bool memberSceneShown() {
        BcSceneChangerController* changer = currentSceneChanger();
        ViewController* scene = changer ? changer->activeSceneViewController() : nullptr;
        return scene && QByteArray(scene->metaObject()->className()) ==
                            QByteArrayLiteral("zorv::PsReadMenbersNumberCard");
    }

    // A camera that sees no code: the camera scene waits for one.
    void giveCamera() {
        BarcodeTypes::resetAvailableTypesForTesting();
        camera = std::make_shared<StillFrameSource>();
        camera->show(sim::pictureWithCodes(QSize(1280, 720), {}));
        camera->setRepeatInterval(250);
        CaptureDevice::setStillCameras(
            {CaptureDevice::makeStillCamera("back", CaptureDevicePosition::Back, camera)});
        CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
    }

    // Another public call, answered by the gateway: its reply takes the wait
    // overlay of the scene's reset away.
    void callOther() {
        const OtherCall& other = kOtherCalls[otherCallIndex("Refund")];
        ZorvRequestDictionary request;
        for (const auto& [key, value] : other.request)
            request.insert(key(), value);
        (handler.get()->*other.call)(
            header("iPOS"), request,
            [this](const ZorvResponseDictionary&) { otherAnswered = true; });
    }

    // The person leaves by the row's control once the scene offers Start
    // (its reset over), or during that reset once another call's reply
    // uncovered the scene.
    void leaveWhenReady(const Row& row) {
        setOnWatch([this, row] {
            if (left)
                return;
            const char* scene = "PsReadMenbersNumberCard";
            if (row.duringItsReset) {
                if (!otherCalled) {
                    if (!memberSceneShown() || !readerResetting() ||
                        rig().player()->unansweredExits() == 0)
                        return;
                    otherCalled = true;
                    callOther();
                    return;
                }
                if (!otherAnswered || !settledOn(scene))
                    return;
            } else if (!settledOn(scene) || !libraryButton("buttonStartReading")) {
                return;
            }
            QAbstractButton* control = libraryButton(controlOf(row.leave));
            if (!control)
                return;
            left = true;
            resettingAtLeave = readerResetting();
            tap(control);
        });
        if (row.duringItsReset) {
            // The scene's reset waits on an exit the reader does not answer;
            // once the person left, it gives up on the reader.
            rig().player()->silenceNextExit();
            skipWhenHeld([this] { return left && readerResetting(); },
                         ipos::IPosTiming().onlineAnswerMs);
        }
        if (row.cancelOn)
            setActWhen([this] { return left; });
    }

    void pay(const Row& row) {
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = "2000";
        rig().present(sim::cardProfile("member-jis2"), terms);
        rig().plug();
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        if (row.leave == Leave::NamelessReader) {
            sim::IPosReaderSim::Identity nameless;
            nameless.posId.clear();
            rig().reader().setIdentity(nameless);
        }
        if (row.leave == Leave::Camera)
            giveCamera();
        gateway.setCommandScript(Command::Config, sim::configScript("mileage"));
        gateway.setCommandScript(Command::MileAccural,
                                 sim::mileAccrualScript(sim::MileageAnswer::Credited));
        ZorvRequestDictionary request;
        request.insert(K::amount(), "2000");
        request.insert(K::paymentMethodCode(), "A01");
        request.insert(K::inputAmountView(), "1");
        request.insert(K::completeView(), "1");
        const bool reads = row.leave == Leave::Credited || row.leave == Leave::NamelessReader;
        if (!reads)
            leaveWhenReady(row);
        std::optional<ScreenAct> cancel;
        if (row.cancelOn)
            cancel = ScreenAct{row.cancelOn, "buttonCancel"};
        // Only a person who reads the card starts the reader.
        startDriver({reads, {"payButton"}, {}, {}}, cancel);
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }

    std::shared_ptr<StillFrameSource> camera;
    bool otherCalled = false;
    bool otherAnswered = false;
    bool left = false;
    bool resettingAtLeave = false;
};

TEST_P(IposMemberSceneLeft, TheNextChipPays) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(gaveUp) << "the person's way out went unheeded";
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), row.errorCode);
    EXPECT_EQ(sent(Command::MileAccural), row.leave == Leave::Credited ? 1 : 0);
    if (controlOf(row.leave)) {
        EXPECT_TRUE(left) << "the person never reached " << controlOf(row.leave);
        EXPECT_EQ(resettingAtLeave, row.duringItsReset)
            << (row.duringItsReset ? "the scene's reset was over before the person left"
                                   : "the person left during a reset");
    }
    if (row.cancelOn) {
        EXPECT_TRUE(screenActDone) << "the person never cancelled on " << row.cancelOn;
    }
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    EXPECT_FALSE(PcCardReaderiPosController::instance().isOnlySwipeCard())
        << "the member card's swipe-only trade outlived its scene";
    rig().reader().setIdentity({});
    // The chip is read: its authorisation and its advice go out for one
    // order, and nothing else moves money.
    EXPECT_TRUE(nextCardPaymentRuns("chip-online"));
    EXPECT_EQ(moneyTrail(), QStringList({"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 O1"}));
}

INSTANTIATE_TEST_SUITE_P(Table, IposMemberSceneLeft, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The scene's own Start asks the reader for a swipe alone: every poll for a
// card after it says so, and a chip shown there is not read (the reader
// sees no card it may read, and the scene offers Start again after its
// alert); the person then cancels. Beside it the member card swiped and
// credited.
struct StartRow {
    const char* name;
    const char* card;
    const char* status;
    int accruals;
};

void PrintTo(const StartRow& row, std::ostream* os) {
    *os << row.name;
}

const StartRow kStartRows[] = {
    {"MemberCardAtStart_Credited", "member-jis2", "success", 1},
    {"ChipAtStart_NotRead_ThenCancel", "chip-online", "cancel", 0},
};

// The trade mode code of a swipe alone in the poll for a card.
constexpr quint8 kSwipeOnlyMode = 2;

class IposMemberSceneStart : public IposRig, public ::testing::WithParamInterface<StartRow> {
protected:
    void pay(const StartRow& row) {
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = "2000";
        rig().present(sim::cardProfile(row.card), terms);
        rig().plug();
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        gateway.setCommandScript(Command::Config, sim::configScript("mileage"));
        gateway.setCommandScript(Command::MileAccural,
                                 sim::mileAccrualScript(sim::MileageAnswer::Credited));
        // What the reader heard before the scene's Start is not the trade's.
        setOnWatch([this] {
            if (framesBeforeStart < 0 && settledOn("PsReadMenbersNumberCard") &&
                libraryButton("buttonStartReading"))
                framesBeforeStart = rig().reader().receivedCount();
            if (framesBeforeStart >= 0 && screenNow().startsWith(QLatin1String("AlertController")))
                alertSeen = true;
        });
        // Once the reader's ending was told, the person cancels where Start
        // is offered again.
        setActWhen([this] { return alertSeen; });
        ZorvRequestDictionary request;
        request.insert(K::amount(), "2000");
        request.insert(K::paymentMethodCode(), "A01");
        request.insert(K::inputAmountView(), "1");
        request.insert(K::completeView(), "1");
        startDriver({true, {"payButton"}, {}, {}},
                    ScreenAct{"PsReadMenbersNumberCard", "buttonCancel"});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }

    // The card trade mode of each poll for a card since the scene's Start.
    QList<int> pollModes() const {
        QList<int> modes;
        const QList<QByteArray> frames = rig().reader().received();
        for (qsizetype i = std::max(0, framesBeforeStart); i < frames.size(); ++i) {
            const QByteArray& f = frames[i];
            // The poll's data after the nine header bytes: the amount's
            // field, then the mode.
            if (f.size() < 11 || !isCardPoll(f))
                continue;
            const int at = 9 + 1 + quint8(f[9]);
            modes << (at < f.size() ? quint8(f[at]) : -1);
        }
        return modes;
    }

    int framesBeforeStart = -1;
    bool alertSeen = false;
};

TEST_P(IposMemberSceneStart, ItsStartReadsASwipeAlone) {
    const StartRow& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(gaveUp) << "nothing answered until the person gave up";
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), "");
    EXPECT_EQ(sent(Command::MileAccural), row.accruals);
    EXPECT_EQ(moneyTaken(), row.accruals > 0);
    EXPECT_EQ(screenActDone, row.accruals == 0) << "the chip's reading was not told";
    const QList<int> modes = pollModes();
    EXPECT_FALSE(modes.isEmpty()) << "no poll for a card after Start";
    for (int mode : modes)
        EXPECT_EQ(mode, kSwipeOnlyMode) << "a poll after the scene's Start reads more than a swipe";
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    EXPECT_FALSE(PcCardReaderiPosController::instance().isOnlySwipeCard());
    EXPECT_TRUE(nextCardPaymentRuns("chip-online"));
}

INSTANTIATE_TEST_SUITE_P(Table, IposMemberSceneStart, ::testing::ValuesIn(kStartRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorv::test
