// The person's stop on an MP200 payment while its money is out: Cancel on the
// card-reading scene, Stop on the PIN or IC-choice waiting scene, and on the
// member-card scene Cancel, Back or a switch to the camera or the typed
// number. The reader errs right behind the card (or behind the approval), the
// person taps OK on its alert and then the control, while the gateway still
// holds the request (or the withdrawal of the approval); or the answer is
// lost and the person taps (once, or twice) in the second before the doubt's
// alert replaces the reader's; or the reader is lost at its alert, the person
// taps in the second before the loss's alert replaces it, and the answer is
// lost then.
// The money's ending is the answer, and it comes once the money has settled:
// approved, the order is withdrawn and the person's ending follows; refused,
// the person's ending; a withdrawal refused or unanswered, 9010; lost, 1006.
// A member card's accrual decides as its answer says, and no second accrual
// goes out. Nothing of the payment shows after the answer.
#include "FaultRig.h"
#include "HostTakeBack.h"

#include "gateway/APIManager.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/payment/EntryFixture.h"
#include "sim/camera/CodePictures.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QUuid>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;
using F = GatewayFault;

const QJsonObject kReaderError{
    {"ConnectionKind", "Error"}, {"ErrorCode", "EMVError"}, {"ErrorTriggerCode", "6A81"}};
const QJsonObject kPinPrompt{{"ConnectionKind", "InputPIN"}};
const QJsonObject kChoicePrompt{{"ConnectionKind", "SelectICAppStart"}};

// What the person's control ends the payment with when nothing else does.
enum class Ending {
    Cancelled, // "cancel"
    Stopped,   // 9001
    Waits,     // nothing: the control waits for the money, whose answer ends it
};

struct Flow {
    const char* name;
    const char* profile;
    // Prompts the reader sends before the card (the card's own ones dropped).
    QList<QJsonObject> prompts;
    Command money;
    bool accrual = false;
};

const Flow kFlows[] = {
    {"Magstripe", "magstripe-approved", {}, Command::Payment},
    {"ChipPin", "chip-ic-choice-pin", {kPinPrompt}, Command::EmvAuthorize},
    {"ChipChoice", "chip-ic-choice-pin", {kChoicePrompt}, Command::EmvAuthorize},
    {"MemberCard", "mileage-error-after-card", {}, Command::MileAccural, true},
    // A chip card whose prompts the reader keeps to itself: the card-reading
    // scene's Cancel is the person's stop.
    {"Chip", "chip-ic-choice-pin", {}, Command::EmvAuthorize},
};

struct Stop {
    const char* screen;
    const char* control;
    Ending ending;
    // The amount is confirmed on a scene before the card's: Back is shown.
    bool afterEntry = false;
    // The scene a control that waits would lead to.
    const char* leadsTo = nullptr;
};

const Stop kCardCancel{"PsCardRead", "buttonCancel", Ending::Cancelled};
const Stop kCardBack{"PsCardRead", "buttonBack", Ending::Waits, true, "PsPaymentEnter"};
const Stop kPinStop{"PsInputPIN", "buttonCancel", Ending::Stopped};
const Stop kChoiceStop{"PsSelectICApp", "cancelButton", Ending::Stopped};
const Stop kMemberCancel{"PsReadMenbersNumberCard", "buttonCancel", Ending::Cancelled};
const Stop kMemberBack{"PsReadMenbersNumberCard", "buttonBack", Ending::Waits, false,
                       "PsMileAccrualEnter"};
const Stop kToCamera{"PsReadMenbersNumberCard", "buttonQRCode", Ending::Waits, false,
                     "PsReadMenbersNumberQr"};
const Stop kToTyped{"PsReadMenbersNumberCard", "buttonManualInput", Ending::Waits, false,
                    "PsReadMenbersNumberManual"};

// Where the money stands as the person taps.
enum class Point {
    RequestOut,      // the gateway holds the money request
    DoubtComing,     // its answer was lost; the doubt's alert is about to come up
    DoubtAfterPause, // the same, the answer lost once the reader's alert, left
                     // untapped, has come up fully and takes taps
    WithdrawalOut,   // the reader erred behind the approval; the gateway holds its withdrawal
};

const char* nameOf(Point p) {
    switch (p) {
    case Point::RequestOut:
        return "RequestOut";
    case Point::DoubtComing:
        return "DoubtComing";
    case Point::DoubtAfterPause:
        return "DoubtAfterPause";
    case Point::WithdrawalOut:
        return "WithdrawalOut";
    }
    return "?";
}

// The gateway's answer to the money request.
enum class Answer { Approved, Refused, Lost, LostCaptured, LostNotCaptured };

struct AnswerRow {
    const char* name;
    F fault;
    std::optional<InquiryAnswer> inquiry;
};

const AnswerRow kAnswers[] = {
    {"Approved", F::None, std::nullopt},
    {"Refused", F::Refusal, std::nullopt},
    {"Lost", F::CloseBeforeReply, std::nullopt},
    {"LostCaptured", F::CloseBeforeReply, InquiryAnswer::Captured},
    {"LostNotCaptured", F::CloseBeforeReply, InquiryAnswer::NotCaptured},
};

struct Row {
    std::string name;
    int flow = 0;
    Stop stop{};
    Point point = Point::RequestOut;
    Answer answer = Answer::Approved;
    F withdrawal = F::None;
    // The answer.
    const char* status = nullptr;
    const char* errorCode = nullptr;
    // The approved order is withdrawn, once; the withdrawal failed and the
    // order may stand.
    bool withdraws = false;
    bool orderMayStand = false;
    // The host takes its window back while the doubt's alert is up, nobody
    // having tapped it.
    std::optional<Way> takeBackAtDoubt;
    // The reader is lost once the person has stopped it.
    bool readerLostAfterStop = false;
    // The reader is lost while its error's alert is up: the loss's alert is
    // to replace it a second later, and the person stops in that second.
    bool readerLostAtItsAlert = false;
    // Taps of the control: a second one in the same second, nothing having
    // come up after the first.
    int taps = 1;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// The person's own ending, or the money's where the control waits for it.
void expectStopEnding(Row& r, const char* waitingStatus, const char* waitingCode = nullptr) {
    switch (r.stop.ending) {
    case Ending::Cancelled:
        r.status = "cancel";
        break;
    case Ending::Stopped:
        r.status = "failure";
        r.errorCode = "9001";
        break;
    case Ending::Waits:
        r.status = waitingStatus;
        r.errorCode = waitingCode;
        break;
    }
}

// What a card's money ends the payment with after the person's stop.
void expectCardEnding(Row& r) {
    const bool approved = r.point == Point::WithdrawalOut || r.answer == Answer::Approved;
    if (r.point == Point::DoubtComing || r.point == Point::DoubtAfterPause ||
        r.answer == Answer::Lost) {
        r.status = "failure";
        r.errorCode = "1006";
    } else if (approved && r.withdrawal != F::None) {
        r.withdraws = r.orderMayStand = true;
        r.status = "failure";
        r.errorCode = "9010";
    } else {
        // A card's control that waits leaves the reader's error to end it.
        r.withdraws = approved;
        expectStopEnding(r, "failure", "1006");
    }
}

// A member card's accrual: its answer decides.
void expectAccrualEnding(Row& r) {
    switch (r.answer) {
    case Answer::Approved:
    case Answer::LostCaptured:
        r.status = "success";
        break;
    case Answer::Refused:
        // Nothing was credited: the person's cancel, or the refusal itself.
        expectStopEnding(r, "failure");
        break;
    case Answer::LostNotCaptured:
        r.status = "failure";
        r.errorCode = "9010";
        break;
    case Answer::Lost:
        break;
    }
}

std::vector<Row> rows() {
    std::vector<Row> out;
    const auto add = [&out](int flow, const Stop& stop, Point point, Answer answer,
                            F withdrawal = F::None) {
        Row r;
        r.flow = flow;
        r.stop = stop;
        r.point = point;
        r.answer = answer;
        r.withdrawal = withdrawal;
        r.name = std::string(kFlows[flow].name) + "_" + stop.control + "_" + nameOf(point);
        if (point != Point::DoubtComing && point != Point::DoubtAfterPause)
            r.name += std::string("_") + kAnswers[int(answer)].name;
        if (withdrawal != F::None)
            r.name += std::string("_Withdrawal") + nameOf(withdrawal);
        if (kFlows[flow].accrual)
            expectAccrualEnding(r);
        else
            expectCardEnding(r);
        out.push_back(r);
    };
    const std::pair<int, Stop> cardStops[] = {
        {0, kCardCancel}, {1, kPinStop}, {2, kChoiceStop}, {4, kCardCancel}};
    for (const auto& [flow, stop] : cardStops) {
        for (Answer a : {Answer::Approved, Answer::Refused, Answer::Lost})
            add(flow, stop, Point::RequestOut, a);
        for (F w : {F::Refusal, F::Held})
            add(flow, stop, Point::RequestOut, Answer::Approved, w);
        add(flow, stop, Point::DoubtComing, Answer::Lost);
        add(flow, stop, Point::DoubtAfterPause, Answer::Lost);
        add(flow, stop, Point::DoubtAfterPause, Answer::Lost);
        out.back().taps = 2;
        out.back().name += "_TappedTwice";
        // The doubt is the answer even when nobody taps its alert: the
        // person stopped before the answer was lost, or in the second before
        // its alert replaced the reader's; the host then takes its window
        // back, or its window goes.
        for (Point point : {Point::RequestOut, Point::DoubtComing, Point::DoubtAfterPause})
            for (Way way : {Way::HandedBack, Way::Destroyed}) {
                add(flow, stop, point, Answer::Lost);
                out.back().takeBackAtDoubt = way;
                out.back().name += std::string("_TakeBackAtDoubt_") + nameOf(way);
            }
        // The answer is lost as the person stops, before the reader's loss
        // has its alert: the doubt comes up at once, the loss's alert was
        // asked for before it. Nobody taps the doubt; the host takes its
        // window back once the loss's alert would have come.
        for (Way way : {Way::HandedBack, Way::Destroyed}) {
            add(flow, stop, Point::RequestOut, Answer::Lost);
            out.back().takeBackAtDoubt = way;
            out.back().readerLostAtItsAlert = true;
            out.back().name += std::string("_ReaderLostAtItsAlert_TakeBackAtDoubt_") + nameOf(way);
        }
    }
    for (Answer a : {Answer::Approved, Answer::Refused})
        add(0, kCardBack, Point::RequestOut, a);
    // Called off, the reader's loss is no news: no alert of it, and the
    // money's ending does not wait behind one.
    const std::pair<int, Stop> lostAfter[] = {{0, kCardCancel}, {1, kPinStop}, {3, kMemberCancel}};
    for (const auto& [flow, stop] : lostAfter)
        for (Answer a : {Answer::Approved, Answer::Refused}) {
            add(flow, stop, Point::RequestOut, a);
            out.back().readerLostAfterStop = true;
            out.back().name += "_ReaderLostAfterStop";
        }
    // The reader's error behind the chip's approval withdraws it at once.
    for (F w : {F::None, F::Refusal})
        add(1, kPinStop, Point::WithdrawalOut, Answer::Approved, w);
    for (Answer a :
         {Answer::Approved, Answer::Refused, Answer::LostCaptured, Answer::LostNotCaptured})
        add(3, kMemberCancel, Point::RequestOut, a);
    for (const Stop& stop : {kMemberBack, kToCamera, kToTyped})
        for (Answer a : {Answer::Approved, Answer::Refused})
            add(3, stop, Point::RequestOut, a);
    return out;
}

class Mp200PersonStop : public TakeBackRig, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        TakeBackRig::SetUp();
        replaceAlertsOnTheClock();
        resetMp200Link();
        ASSERT_TRUE(reader.listen(QStringLiteral("zorv-personstop-") +
                                  QUuid::createUuid().toString(QUuid::Id128)));
    }
    void TearDown() override {
        player.reset();
        TakeBackRig::TearDown();
        CaptureDevice::setStillCameras({});
        gateway.setCommandScript(Command::MileAccural, {});
        PmTransactionEntity::instance().mp200TransactionObject.reset();
        resetMp200Link();
    }

    // The card's steps: the flow's prompts, the card, and the reader's error
    // right behind it, or behind the approval.
    sim::CardProfile profileFor(const Row& row) {
        const Flow& flow = kFlows[row.flow];
        QString error;
        auto card = sim::CardProfile::named(flow.profile, &error);
        EXPECT_TRUE(card) << error.toStdString();
        if (!card)
            return {};
        card->silentAfterEnding = true;
        if (flow.accrual)
            return *card;
        const QJsonObject cardMessage = card->steps.value("TransactionInit").last();
        QList<QJsonObject> init = flow.prompts;
        init << cardMessage;
        if (row.point == Point::WithdrawalOut)
            card->steps.insert("EMVAuthorize", {kReaderError});
        else
            init << kReaderError;
        card->steps.insert("TransactionInit", init);
        return *card;
    }

    // The gateway holds the exchange until the person has tapped OK on the
    // reader's alert and then the control; after a control that waits, until
    // the person has gone on wherever it led (and asked for the miles
    // again), or stays where the control was.
    void holdUntilThePersonActs(const Row& row) {
        holding = true;
        const Command money = kFlows[row.flow].money;
        const bool waits = row.stop.ending == Ending::Waits;
        runUntil(
            [&] {
                return screenActDone &&
                       (!waits || sent(money) > 1 || turnsAtStopAfterAct >= kTurnsStayed);
            },
            10000);
        holding = false;
    }

    void play(const Row& row) {
        const Flow& flow = kFlows[row.flow];
        player = std::make_unique<sim::CardProfilePlayer>(profileFor(row), reader, gateway);
        gateway.setCommandScript(Command::Config,
                                 sim::configScript(flow.accrual ? "mileage" : "cardLump"));
        if (flow.accrual)
            gateway.setCommandScript(Command::MileAccural,
                                     sim::mileAccrualScript(sim::MileageAnswer::Credited));
        const AnswerRow& answer = kAnswers[int(row.answer)];
        switch (row.point) {
        case Point::RequestOut:
            injectAt(flow.money, 1, answer.fault, answer.inquiry,
                     [this, row] { holdUntilThePersonActs(row); });
            break;
        case Point::DoubtComing:
            // The answer is lost while the reader's alert is up.
            injectAt(flow.money, 1, answer.fault, answer.inquiry, [this] {
                runUntil([this] { return alertUp(); });
                loseAnswerBehindAlert();
            });
            break;
        case Point::DoubtAfterPause:
            // The reader's alert takes taps again before the answer is lost.
            injectAt(flow.money, 1, answer.fault, answer.inquiry, [this] {
                runUntil([this] {
                    return alertUp() && !Application::shared().isIgnoringInteractionEvents();
                });
                loseAnswerBehindAlert();
            });
            break;
        case Point::WithdrawalOut:
            injectAt(Command::Terminate, 1, row.withdrawal, std::nullopt,
                     [this, row] { holdUntilThePersonActs(row); });
            break;
        }
        if (row.point != Point::WithdrawalOut)
            faultWithdrawal(row.withdrawal);

        orderMayStand = row.orderMayStand;
        untappedAfterAct = row.readerLostAtItsAlert;
        readerAlertUntapped =
            row.point == Point::DoubtComing || row.point == Point::DoubtAfterPause;
        setOnWatch([this, heldWithdrawal = row.withdrawal == F::Held, stop = row.stop.screen,
                    takeBackAtDoubt = row.takeBackAtDoubt, lostAfterStop = row.readerLostAfterStop,
                    lostAtItsAlert = row.readerLostAtItsAlert] {
            if (screenActDone && !lostAtItsAlert)
                releaseReplacements();
            if (lostAfterStop && screenActDone && reader.hostConnected())
                reader.disconnectHost();
            // The loss's alert waits until the person has stopped and the
            // doubt's alert is up: the row is about a stop in the second
            // before it would come up, and about a doubt that comes first.
            if (lostAtItsAlert && !screenActDone && alertUp() && reader.hostConnected()) {
                holdReplacements();
                reader.disconnectHost();
            }
            if (lostAtItsAlert && screenActDone && alertUp() && !replacementsDue) {
                releaseReplacements();
                replacementsDue = passReplacementsAskedFor();
            }
            const bool atDoubt =
                lostAtItsAlert ? replacementsDue && *replacementsDue : screenActDone && alertSeen;
            if (takeBackAtDoubt && atDoubt)
                takeBackOnceSettledAt("AlertController", *takeBackAtDoubt);
            alertSeen = alertSeen || alertUp();
            readerAlertGone = readerAlertGone || (alertSeen && !alertUp());
            turnsAtStopAfterAct =
                screenActDone && screenNow() == QLatin1String(stop) ? turnsAtStopAfterAct + 1 : 0;
            if (!screenActDone)
                screensBeforeAct = int(screensSeen().size());
            // The client reckoned the unanswered withdrawal's deadline before
            // the gateway saw it: one limit on from now is past it.
            if (heldWithdrawal && !withdrawalSkipped && sent(Command::Terminate) > 0) {
                withdrawalSkipped = true;
                clock().skipMs(APIManager::sharedSession().timing.requestTimeoutMs);
            }
        });
        const Point point = row.point;
        setActWhen([this, point] {
            return point == Point::DoubtComing || point == Point::DoubtAfterPause
                       ? lostWhileAlertUp && !alertUp()
                       : holding && readerAlertGone;
        });
        if (std::string_view(row.stop.control) == "buttonQRCode")
            showMemberCode();
        plugReaderIn();

        ZorvRequestDictionary request;
        request.insert(K::amount(), flow.accrual ? "2000" : "1500");
        QStringList taps;
        if (row.stop.afterEntry) {
            request.insert(K::inputAmountView(), "1");
            taps = {"payButton"};
        }
        if (flow.accrual) {
            request.insert(K::paymentMethodCode(), "A01");
            request.insert(K::inputAmountView(), "1");
            request.insert(K::completeView(), "1");
            // The typed member number would be sent from its own scene.
            taps = {"payButton", "inputMemberNumber=AB12CD34", "payButton"};
        }
        readerActivity = [this] {
            return int(reader.received().size());
        };
        startDriver({true, taps, {}, {}}, ScreenAct{row.stop.screen, row.stop.control, row.taps});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("ctMP200"), request,
                              [this, collected = collect()](const ZorvResponseDictionary& r) {
                                  answeredWhileHeld = answeredWhileHeld || holding;
                                  withdrawalsAtAnswer = sent(Command::Terminate);
                                  collected(r);
                              });
    }
    void showMemberCode() {
        camera = std::make_shared<StillFrameSource>();
        camera->show(sim::pictureWithCodes(
            QSize(1280, 720),
            {{MetadataObjectType::QRCode, sim::kMemberNumber, {0.38, 0.3, 0.24, 0.4}}}));
        camera->setRepeatInterval(250);
        CaptureDevice::setStillCameras(
            {CaptureDevice::makeStillCamera("back", CaptureDevicePosition::Back, camera)});
        CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
    }
    void plugReaderIn() { plugInMp200(reader, "SN-PERSONSTOP"); }
    bool alertUp() const { return screenNow() == QLatin1String("AlertController"); }
    // The answer is lost now, behind the alert up; the alert that is to
    // replace that one waits for the person's stop.
    void loseAnswerBehindAlert() {
        lostWhileAlertUp = alertUp();
        readerAlert = PcAlertControllerManager::instance().alertView();
        answerLost = true;
        holdReplacements();
    }
    bool personHeld() const override {
        return TakeBackRig::personHeld() ||
               (untappedAfterAct && screenActDone && !tookBack() && alertUp()) ||
               (readerAlertUntapped && alertUp() &&
                (!answerLost ||
                 PcAlertControllerManager::instance().alertView() == readerAlert.lock()));
    }
    // Skips the rig's clock past the delay of every alert replacement asked
    // for so far; the flag is set once each has come up, or not.
    std::shared_ptr<bool> passReplacementsAskedFor() {
        const qint64 delay = PpAlertViewController::replaceDelayMs + 1;
        auto passed = std::make_shared<bool>(false);
        mainAfter(clock(), delay, [passed] { *passed = true; });
        clock().skipMs(delay);
        return passed;
    }
    QString orderReferenceOf(Command command) const {
        for (const auto& r : gateway.requests())
            if (r.command == command)
                return r.json().value("orderReferenceID").toString();
        return {};
    }

    sim::Mp200Simulator reader;
    std::unique_ptr<sim::CardProfilePlayer> player;
    std::shared_ptr<StillFrameSource> camera;
    bool holding = false;
    bool alertSeen = false;
    // Nobody taps an alert after the person's act until the host has taken
    // its window back.
    bool untappedAfterAct = false;
    // Nobody taps the reader's alert: the answer is lost behind it, and the
    // loss takes it down however late a busy machine hears of it.
    bool readerAlertUntapped = false;
    std::weak_ptr<AlertController> readerAlert;
    bool answerLost = false;
    std::shared_ptr<bool> replacementsDue;
    bool readerAlertGone = false;
    bool lostWhileAlertUp = false;
    bool answeredWhileHeld = false;
    bool withdrawalSkipped = false;
    // Turns of the rig's watch the person has stayed at the control's scene
    // since tapping it: a switch would have shown its scene by then.
    static constexpr int kTurnsStayed = 10;
    int turnsAtStopAfterAct = 0;
    int screensBeforeAct = 0;
    int withdrawalsAtAnswer = 0;
};

TEST_P(Mp200PersonStop, TheMoneysEndingAnswersOnceItHasSettled) {
    const Row& row = GetParam();
    play(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(screenActDone) << "the person never got to " << row.stop.control;
    EXPECT_FALSE(gaveUp) << "the payment waited on a person who had acted";
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(answeredWhileHeld) << "answered while the gateway still held the money";
    if (row.point == Point::DoubtComing || row.point == Point::DoubtAfterPause) {
        EXPECT_TRUE(lostWhileAlertUp) << "the reader's alert was not up as the answer was lost";
        // The stop, however often tapped, calls the reader off once.
        EXPECT_EQ(reader.receivedKinds().count("TransactionCancel"), 1)
            << reader.receivedKinds().join(' ').toStdString();
    }
    if (row.takeBackAtDoubt) {
        EXPECT_TRUE(tookBack())
            << "the doubt's alert was tapped before the host took its window back";
    }
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    if (row.errorCode) {
        EXPECT_EQ(errorCode(), row.errorCode);
    }
    // Each money request once; the withdrawal, where due, before the answer
    // and naming the approved order.
    EXPECT_EQ(sent(kFlows[row.flow].money), 1);
    EXPECT_EQ(sent(Command::Terminate), row.withdraws ? 1 : 0);
    if (row.withdraws) {
        EXPECT_EQ(withdrawalsAtAnswer, 1) << "answered before the approval was withdrawn";
        const QString approved = orderReferenceOf(kFlows[row.flow].money);
        EXPECT_FALSE(approved.isEmpty());
        EXPECT_EQ(orderReferenceOf(Command::Terminate), approved);
    }
    if (row.stop.leadsTo) {
        // The control waited: its scene never came while the money was out.
        for (const QString& screen : screensSeen().mid(screensBeforeAct))
            EXPECT_FALSE(screen.startsWith(QLatin1String(row.stop.leadsTo)))
                << row.stop.control << " led away while the money was out";
    }
    if (row.orderMayStand) {
        EXPECT_TRUE(PmTransactionEntity::instance().isTransactionIncompleteError);
    }
    if (row.readerLostAfterStop || row.readerLostAtItsAlert) {
        EXPECT_FALSE(reader.hostConnected()) << "the reader was never lost";
    }
    if (row.readerLostAfterStop) {
        for (const QString& screen : screensSeen().mid(screensBeforeAct))
            EXPECT_FALSE(screen.contains(localizedString("CardReaderIsBusy")))
                << "the called-off reader's loss showed: " << screen.toStdString();
    }
    expectNothingLeftForTheNextWindow();
}

const auto rowName = [](const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
};

INSTANTIATE_TEST_SUITE_P(Table, Mp200PersonStop, ::testing::ValuesIn(rows()), rowName);

} // namespace
} // namespace zorv::test
