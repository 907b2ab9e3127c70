// Every MP200 payment through startPayment, the reader on a local socket
// playing a card profile, with one fault at one step: a gateway exchange, an
// order inquiry, a reader message or a person's act on a screen; and where the
// money is taken, a reader that gives up with a gateway fault at once. Each row
// answers the host once and leaves nothing behind; where the outcome is
// fixed, the row checks its code.
#include "FaultRig.h"
#include "HostTakeBack.h"

#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "reader/mp200/ApplicationNotificationNames.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcEADSessionController.h"
#include "reader/mp200/PcMP200Version.h"
#include "scenes/card/PsCardRead.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/PsResultBase.h"
#include "scenes/payment/EntryFixture.h"
#include "sim/camera/CodePictures.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/AnswerKeyShown.h"
#include "support/TestSupport.h"
#include "transaction/PcMP200Transaction.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <map>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;

struct Mp200Flow {
    const char* name;
    const char* profile;
    const char* config;
    const char* method; // null: the card's own
    // The gateway's money requests in the order the flow makes them.
    std::vector<Command> money;
    // What a person can do on the flow's screens.
    std::vector<ScreenAct> screens;
    // Controls the person taps first, each as "<screen>:<tap>" (a tap as
    // DemoActing names it), and the request's amount; mileage accruals
    // confirm the amount and then find the member.
    QStringList taps = {};
    const char* amount = "1500";
    bool accrual = false;
    // The member's code is shown to the back camera.
    bool camera = false;
};

// What a person can do on the screens of a card payment.
const ScreenAct kStopReading{"PsCardRead", "buttonCancel", 1, false, "cancel"};
const ScreenAct kStopChoice{"PsSelectICApp", "cancelButton"};
const ScreenAct kStopPin{"PsInputPIN", "buttonCancel"};
const ScreenAct kStopAccrual{"PsMileAccrualEnter", "buttonCancel"};
const ScreenAct kPayTwice{"PsMileAccrualEnter", "payButton", 2};
const ScreenAct kStopMemberCard{"PsReadMenbersNumberCard", "buttonCancel"};
const ScreenAct kStopTyping{"PsReadMenbersNumberManual", "buttonCancel"};
// Screens where the reader holds the card until the person's act.
const QStringList kReadingScreens{"PsCardRead", "PsReadMenbersNumberCard"};
std::vector<ScreenAct> onSignature(const char* screen) {
    return {{screen, "buttonCancel"}, {screen, "buttonReturn"}, {screen, "buttonSubmit", 2, true}};
}
std::vector<ScreenAct> operator+(std::vector<ScreenAct> a, const std::vector<ScreenAct>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Mp200Flow>& flows() {
    static const std::vector<Mp200Flow> all{
        {"MagstripeSignature",
         "magstripe-approved",
         "cardLump",
         nullptr,
         {Command::Payment, Command::Capture},
         std::vector{kStopReading} + onSignature("PsSignature")},
        {"ChipChoicePin",
         "chip-ic-choice-pin",
         "cardLump",
         nullptr,
         {Command::EmvAuthorize, Command::EmvAdvice},
         {kStopReading, kStopChoice, kStopPin}},
        {"Contactless",
         "contactless-captured",
         "cardLump",
         nullptr,
         {Command::EmvclAuthorize},
         {kStopReading}},
        {"ContactlessSignature",
         "contactless-signature",
         "cardLump",
         nullptr,
         {Command::EmvclAuthorize, Command::Capture},
         std::vector{kStopReading} + onSignature("PsSignature")},
        {"UnionPaySwipePin",
         "unionpay-swipe-with-pin",
         "allServices",
         "002",
         {Command::Payment},
         std::vector{kStopReading, kStopPin} + onSignature("PsSignatureCupShinhan")},
        {"UnionPayChipSignature",
         "unionpay-chip-signature",
         "allServices",
         "002",
         {Command::EmvAuthorize, Command::EmvAdvice},
         std::vector{kStopReading} + onSignature("PsSignatureCupShinhan")},
        {"MileageTyped",
         "mileage-waiting",
         "mileage",
         "A02",
         {Command::MileAccural},
         {kStopAccrual, kPayTwice, kStopTyping},
         {"PsMileAccrualEnter:payButton", "PsReadMenbersNumberManual:inputMemberNumber=AB12CD34",
          "PsReadMenbersNumberManual:payButton"},
         "2000",
         true},
        {"MileageMemberCard",
         "mileage-jis2",
         "mileage",
         "A01",
         {Command::MileAccural},
         {kStopAccrual, kPayTwice, kStopMemberCard},
         {"PsMileAccrualEnter:payButton"},
         "2000",
         true},
        {"MileageCamera",
         "mileage-waiting",
         "mileage",
         "A01",
         {Command::MileAccural},
         {kStopAccrual, kStopMemberCard},
         {"PsMileAccrualEnter:payButton", "PsReadMenbersNumberCard:buttonQRCode"},
         "2000",
         true,
         true},
    };
    return all;
}

// Decline: the reader's offline decline; CodedError: an error whose trigger
// code has an answer code of its own (the card removed too early); CardAgain:
// the card's message sent again; AdviceAgain: the chip's advice request sent
// again; CupSwipe: a swiped card whose number starts with 9 (a UnionPay card
// the signature scene pays); CupPinData: the PIN entered for a UnionPay
// swipe, which takes it to its signature.
enum class ReaderFault {
    Lost,
    Cancel,
    Error,
    Garbage,
    Decline,
    CodedError,
    CardAgain,
    AdviceAgain,
    CupSwipe,
    CupPinData
};

const char* nameOf(ReaderFault f) {
    switch (f) {
    case ReaderFault::Lost:
        return "Lost";
    case ReaderFault::Cancel:
        return "Cancel";
    case ReaderFault::Error:
        return "Error";
    case ReaderFault::Garbage:
        return "Garbage";
    case ReaderFault::Decline:
        return "Decline";
    case ReaderFault::CodedError:
        return "CodedError";
    case ReaderFault::CardAgain:
        return "CardAgain";
    case ReaderFault::AdviceAgain:
        return "AdviceAgain";
    case ReaderFault::CupSwipe:
        return "CupSwipe";
    case ReaderFault::CupPinData:
        return "CupPinData";
    }
    return "?";
}

// The code the host hears for the reader's error below: its trigger code has
// no code of its own, so the payment's general failure.
const char* const kReaderErrorCode = "1006";

bool isCard(const QJsonObject& step);

// The first message of `card`'s steps under `key` that `matches`.
QJsonObject firstMessage(const sim::CardProfile& card, const char* key,
                         const std::function<bool(const QJsonObject&)>& matches) {
    const QList<QJsonObject> steps = card.steps.value(key);
    const auto it = std::find_if(steps.begin(), steps.end(), matches);
    EXPECT_NE(it, steps.end()) << card.name.toStdString() << " has no such message at " << key;
    return it == steps.end() ? QJsonObject{} : *it;
}

QJsonObject faultStep(ReaderFault f, const sim::CardProfile& card) {
    switch (f) {
    case ReaderFault::CardAgain:
        return firstMessage(card,
                            card.steps.contains("TransactionInit") ? "TransactionInit"
                                                                   : "TransactionInitForMileage",
                            isCard);
    case ReaderFault::CupSwipe:
        return {{"ConnectionKind", "MSRCardInfo"},
                {"DeviceSN", "SIM0000123"},
                {"CardInfo", "7A3F9C21D04B58E6A1C2"},
                {"TopDigitNumber", "940012"},
                {"KSN", "FFFF9876543210E00009"}};
    case ReaderFault::CupPinData:
        return {{"ConnectionKind", "InputPINData"},
                {"PINBlock", "3FA2C41B09D87E65"},
                {"KSN", "FFFF9876543210E00077"}};
    case ReaderFault::AdviceAgain:
        return firstMessage(card, "EMVAuthorize", [](const QJsonObject& step) {
            return step.value("ConnectionKind").toString() == u"EMVAdviceRequest";
        });
    case ReaderFault::Lost:
        return {{"action", "disconnect"}};
    case ReaderFault::Cancel:
        return {{"ConnectionKind", "TransactionCancel"}, {"CancelCode", "MP200HardKey"}};
    case ReaderFault::Error:
        return {
            {"ConnectionKind", "Error"}, {"ErrorCode", "EMVError"}, {"ErrorTriggerCode", "6A81"}};
    case ReaderFault::Garbage:
        return {{"action", "garbage"}};
    case ReaderFault::Decline:
        return {{"ConnectionKind", "Error"}, {"ErrorCode", "OfflineDecline"}};
    case ReaderFault::CodedError:
        return {{"ConnectionKind", "Error"},
                {"ErrorCode", "EMVCLError"},
                {"ErrorTriggerCode", "80000021"}};
    }
    return {};
}

bool isCard(const QJsonObject& step) {
    static const QStringList kinds{"MSRCardInfo", "EMVCardInfo", "EMVContactless",
                                   "MSRCardInfoForMileage"};
    return kinds.contains(step.value("ConnectionKind").toString());
}

// The host takes its window back around the reader's word behind the
// gateway's alert: before the reader speaks, or once its word was heard.
enum class TakeBack { None, BeforeReader, AfterReader };

const char* nameOf(TakeBack t) {
    return t == TakeBack::BeforeReader  ? "_TakeBackBefore"
           : t == TakeBack::AfterReader ? "_TakeBackAfter"
                                        : "";
}

// Which alert of two faults comes up first: the reader's, right behind the
// card, while the gateway's answer is out (the gateway's alert then replaces
// it before it can be tapped); or the gateway's, the reader's fault waiting
// until it is up (and replacing it).
enum class FirstAlert { Reader, Gateway };

const char* nameOf(FirstAlert first) {
    return first == FirstAlert::Reader ? "ReaderAlertFirst" : "GatewayAlertFirst";
}

// How the reader drops and comes back: its link drops, flagged as
// reconnecting, and is made again; or the host application goes to the
// background, the link is made again there, and the application comes back;
// or the reader is pulled out and plugged back in: the library hears it go
// for good, then arrive as any reader does, and asks it for its facts anew.
enum class ComeBack { Link, Background, PluggedBack };

const char* nameOf(ComeBack way) {
    static const char* const names[] = {"LinkDrop", "Background", "PluggedBack"};
    return names[int(way)];
}

// A second reader beside the one that comes back, pulled out while that
// return waits for the host application to come back: plugged in before
// (the first in session, it is not heard), or in the background.
enum class Beside { None, PluggedBefore, PluggedInTheBackground };

// How the reader's link ends for good: the reader pulled out (its accessory
// detached), or its link hanging up under the session.
enum class FinalLoss { None, PulledOut, LinkEnds };

const char* nameOf(FinalLoss loss) {
    return loss == FinalLoss::PulledOut ? "PulledOut" : "LinkEnds";
}

// When the reader drops and comes back while it waits at `readerBackAt`:
// once that scene is on top and settled; or, as the reader's word is heard,
// while the prompt it opens is still being pushed, while the payment holds
// a word of its behind a scene change, or once the AOSA it told is the
// card's.
enum class BackWhen { SceneSettled, WhilePushing, WhileAWordIsHeld, OnceTheAosaIsTold };

// The PIN wait's push stepped by hand, and where in it the link blinks: the
// PIN word waiting behind the application choice's push, the push running,
// or the push just ended; or no blink at all, the control.
enum class PinWaitBlink { WordHeld, PushRunning, PushEnded, None };

struct Row {
    int flow = 0;
    // A gateway fault at the occurrence of a command, perhaps with the answer
    // of the inquiry that follows it.
    std::optional<Command> command;
    GatewayFault gatewayFault = GatewayFault::None;
    std::optional<InquiryAnswer> inquiry;
    // A reader fault: the steps answering `stepKey`, the fault put after
    // `position` of its messages.
    QString stepKey;
    int position = 0;
    std::optional<ReaderFault> readerFault;
    // With both a gateway and a reader fault: whose alert comes up first.
    std::optional<FirstAlert> firstAlert;
    std::optional<ScreenAct> act;
    // Fixed outcome: the answer's error code; empty: only the invariants.
    QString errorCode;
    // And the gateway's result code the answer carries.
    QString resultCode;
    TakeBack takeBack = TakeBack::None;
    bool expectSuccess = false;
    // The flow answers without the person giving up on it.
    bool withoutGivingUp = false;
    // The approved order is called off at the gateway, once; or never.
    bool cancelsOrder = false;
    bool keepsOrder = false;
    // The withdrawal fails: the answer is a failure while the money stays.
    bool orderMayStand = false;
    // Nothing approved could stand: the answer says the payment was
    // cancelled, not that it may have gone through.
    bool saysCancelled = false;
    // The reader ends its dialogue with its own cancel or error and says
    // nothing more, as a real one does.
    bool silentReader = false;
    // No advice goes out: the reader gave up before it.
    bool noAdvice = false;
    // The reader holds the card until the test lets it go.
    bool holdCard = false;
    // The reader's cancel or error does not end its dialogue: what follows
    // it, the card included, still comes.
    bool readerTalksOn = false;
    // The reader asks for the PIN before the card.
    bool pinBeforeCard = false;
    // The act waits for the chip's approval to reach the reader, which holds
    // its advice request until the act is done.
    bool actOverApproval = false;
    // The act waits for the first order inquiry to have gone out.
    bool actAfterInquiry = false;
    // No request that moves money goes out at all.
    bool noMoneyRequest = false;
    // The reader sends this as the withdrawal of the approval reaches the
    // gateway, and the flow comes to rest before the withdrawal is answered.
    std::optional<ReaderFault> againWhileWithdrawing;
    // The person tries the signature's Return again as its withdrawal
    // reaches the gateway: the wait lies over it, and the tap is refused.
    bool returnAgain = false;
    // The reader's second reading brings no card.
    bool secondReadingSilent = false;
    // The card-reading scene reads chip, stripe and tap alike.
    bool threeWay = false;
    // The method every card request carries and a success answer names.
    const char* method = nullptr;
    // The card data of a word the payment must not hear: no request carries it.
    QString strayCardData;
    // What the payment's last fast payment carries: its card data, its PIN block.
    QStringList paidWith;
    // The order (1: the first new order's, ...) whose gateway order number
    // the answer names; a failure may name none, unless it must name it.
    int answerOrder = 0;
    bool failureNamesOrder = false;
    // The answer names exactly the order number of `answerOrder` and the
    // reference of `answerReference` (each 0: no key at all).
    bool namesExactly = false;
    int answerReference = 0;
    // Texts the answer carries under these keys ("": the key absent or
    // empty): a card's field no other card may lend it.
    std::vector<std::pair<ZorvResponseParam, QString>> answerTexts;
    // The answer names no order: no `orderId` key at all.
    bool namesNoOrder = false;
    // How the answer carries these keys, as shownKey() writes it ("-": no
    // key, "null"): an absent, a null and an empty value are told apart.
    std::vector<std::pair<ZorvResponseParam, const char*>> answerKeys;
    // The answer carries no gateway result code: no `resultCode` key at all.
    bool namesNoResultCode = false;
    // The host takes its window back once this screen is on top, before the
    // person acts there.
    const char* takeBackAt = nullptr;
    // The card played in place of the flow's own, and what the row changes
    // in it.
    const char* profile = nullptr;
    std::function<void(sim::CardProfile&)> reshape;
    // The answer's status where the row fixes it; and the money requests in
    // order, each with the order it names (1: the reference the first new
    // order opened, 2: the second's).
    const char* status = nullptr;
    std::vector<std::pair<TransactionCommandType, int>> moneyInOrder;
    // The failure scene says the payment's result is not known.
    bool incompleteNotice = false;
    // The result scene is shown, and its AOSA line names this amount.
    const char* aosaShown = nullptr;
    // Requests that move money, all told; negative: not counted.
    int moneyRequests = -1;
    // The amount is entered on its scene first, and the person taps these
    // after the flow's own.
    bool amountEntry = false;
    QStringList taps;
    // The method the payment asks for, on a configuration that offers it,
    // in place of the flow's.
    const char* asked = nullptr;
    // The signature's Return brings back the card-reading scene, not a scene
    // of the card before.
    bool returnsToReading = false;
    // A screen the person never sees.
    const char* neverShown = nullptr;
    // Once the act brought the amount scene back, the person cancels there.
    bool cancelAtAmount = false;
    // As this request (the n-th of its command) reaches the gateway, the
    // card-reading scene is on top with no prompt of the reader in the
    // stack, and its hint line shows the text of `hintThen` where given.
    std::optional<std::pair<TransactionCommandType, int>> lookAt;
    const char* hintThen = nullptr;
    // While this screen is on top and the reader waits, the reader drops
    // and comes back.
    const char* readerBackAt = nullptr;
    ComeBack comeBackBy = ComeBack::Link;
    // The reader drops and comes back while this request (the n-th of its
    // command) is out at the gateway; or, with `backOverApproval`, once the
    // chip's approval has reached the reader, before it goes on.
    std::optional<std::pair<TransactionCommandType, int>> backWhileOut;
    bool backOverApproval = false;
    // Back at `readerBackAt`, once the payment has taken in what the reader
    // said, the person taps the Cancel a finger reaches.
    bool cancelOnceBack = false;
    // The reading's starts the reader receives in the payment; 0: unchecked.
    int starts = 0;
    // What the gateway does to the withdrawal of an approval.
    GatewayFault withdrawalFault = GatewayFault::None;
    // Right after it came back over the money, the reader's link ends for
    // good this way, having blinked `blinks` times (0: the loss alone, the
    // control).
    FinalLoss lostAfterBack = FinalLoss::None;
    int blinks = 1;
    // Over the money a second reader, playing the flow's card, takes over
    // in place of the blink; and the starts it receives (negative: unchecked).
    bool otherReaderOverMoney = false;
    int otherReaderStarts = -1;
    // Over the money the reader goes away expected back in place of the
    // blink, a second reader playing the flow's card is plugged in meanwhile
    // where the row says so, and the first comes back or not; then its loss.
    bool awayOverMoney = false;
    bool otherReaderWhileAway = false;
    bool backAfterAway = false;
    // The reader beside the one that comes back.
    Beside beside = Beside::None;
    // The reader says `wordWhileOut` as this request (the n-th of its
    // command) reaches the gateway, after the reader's drop there if any.
    std::optional<std::pair<TransactionCommandType, int>> wordWhileOutAt;
    QJsonObject wordWhileOut;
    // Every start the reader receives asks for the same reading: the same
    // method and kinds of card.
    bool startsAlike = false;
    // When the drop at `readerBackAt` comes.
    BackWhen backWhen = BackWhen::SceneSettled;
    // The PIN wait's push is stepped, the link blinking at this point of it;
    // as the step ends a finger taps the stop on top, if input takes it.
    std::optional<PinWaitBlink> pinWaitStepped;
    // Once this screen shows (an alert on top, say), the reader drops and
    // comes back, once, as `comeBackBy` says.
    const char* comeBackAt = nullptr;
    // After the start again the reader still says what it held behind its
    // pause: a word of the reading before, the payment must not act on.
    bool staleWordsAfterBack = false;
    // The failure scene the payment ends on tells the gateway's text of this
    // result code.
    const char* failureTellsRefusal = nullptr;
    // Over the money a stop takes taps (no wait lies over the card scene).
    bool stopReachableOverMoney = false;
    // At the reader's first pause the reader is pulled out: what waits
    // behind the pause never reaches the payment.
    bool readerUnpluggedAtPause = false;
    // And then plugged in again.
    bool pluggedInAgain = false;
    // The result scene is shown, with no AOSA line.
    bool noAosaLine = false;
    // The date line of the failure or result scene the payment ended on
    // shows this date (a reply's time, as "yyyy/MM/dd HH:mm:ss"); and no
    // failure or result scene ever shows `dateNeverShown` (a refused
    // reply's time).
    const char* dateShown = nullptr;
    const char* dateNeverShown = nullptr;
    // The answer names the order the last order inquiry found.
    bool namesFoundOrder = false;
    // The reader is plugged in only once this screen shows, and reports this
    // application version in place of its profile's.
    const char* readerAfterScene = nullptr;
    const char* readerAppVersion = nullptr;
    // Once this screen shows, a second reader playing the flow's own card is
    // plugged in and takes over from the first, which plays `profile`.
    const char* otherReaderAt = nullptr;
    // And waits there for the order inquiry's retry confirmation.
    bool otherReaderAtTheRetry = false;
    // The second reader's card; none: the flow's own.
    const char* otherProfile = nullptr;
    // The second reader's application version, where the row sets it.
    const char* otherReaderVersion = nullptr;
    // The person holds back on the act's screen until the act is due.
    bool holdsAtAct = false;
    // The act waits for the result scene to lie beneath its screen.
    bool actOverResult = false;
    // The act, or the host's take-back at `takeBackAt`, waits until no alert
    // is on its way up and, where a second reader takes over, until the
    // library has heard that reader's facts: whatever the flow puts on top
    // then is there.
    bool handOnceAlertsSettle = false;
    // The payment ends on its failure or result scene, which answers once
    // the person leaves it.
    bool endingScenes = false;
    // The reader's version notice never comes up: the reader it would tell of
    // turned out to take the payment.
    bool noticeNeverShown = false;
    std::string name;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

sim::CardProfile profileOf(const Mp200Flow& flow) {
    QString error;
    auto card = sim::CardProfile::named(flow.profile, &error);
    if (!card)
        ADD_FAILURE() << error.toStdString();
    return card.value_or(sim::CardProfile{});
}

// The card the second reader plays: the row's own, or the flow's, with the
// row's version of that reader's application.
sim::CardProfile otherProfileOf(const Row& row, const sim::CardProfile& played) {
    sim::CardProfile card = row.otherProfile
                                ? sim::CardProfile::named(row.otherProfile).value_or(played)
                                : profileOf(flows()[row.flow]);
    if (row.otherReaderVersion)
        card.reader.insert("appVersion", QString::fromLatin1(row.otherReaderVersion));
    return card;
}

// The messages (not the actions) of a list of steps.
int messageCount(const QList<QJsonObject>& steps) {
    return int(std::count_if(steps.begin(), steps.end(),
                             [](const QJsonObject& s) { return !s.contains("action"); }));
}

// How many of the messages of `steps` come before the first card.
int messagesBeforeCard(const QList<QJsonObject>& steps) {
    int m = 0;
    for (const QJsonObject& step : steps) {
        if (step.contains("action"))
            continue;
        if (isCard(step))
            return m;
        ++m;
    }
    return m;
}

// `steps` with `fault` put after `position` of its messages; behind a pause
// when `paused`. A reader that `talksOn` still sends the rest after its cancel
// or error.
QList<QJsonObject> withFault(QList<QJsonObject> steps, int position, ReaderFault fault,
                             const sim::CardProfile& card, bool paused = false,
                             bool talksOn = false) {
    int messages = 0;
    int at = 0;
    while (at < steps.size() && messages < position) {
        if (!steps[at].contains("action"))
            ++messages;
        ++at;
    }
    steps.insert(at, faultStep(fault, card));
    if (paused)
        steps.insert(at++, {{"action", "pause"}});
    // Nothing the reader would still say once it is gone or has called it off.
    if (fault != ReaderFault::Garbage && (fault == ReaderFault::Lost || !talksOn))
        steps = steps.mid(0, at + 1);
    return steps;
}

std::string clean(std::string s) {
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

std::vector<Row> rows() {
    std::vector<Row> out;
    for (int f = 0; f < int(flows().size()); ++f) {
        const Mp200Flow& flow = flows()[f];
        const std::string base = flow.name;
        const auto row = [f](std::string name) {
            Row r;
            r.flow = f;
            r.name = std::move(name);
            return r;
        };
        Row noFault = row(base + "_NoFault");
        noFault.expectSuccess = true;
        out.push_back(noFault);

        std::map<Command, int> occurrences;
        for (Command c : flow.money) {
            const int nth = ++occurrences[c];
            const std::string at =
                base + "_" + test::nameOf(c) + (nth > 1 ? std::to_string(nth) : "");
            for (GatewayFault g : everyGatewayFault()) {
                Row r = row(at + "_" + nameOf(g));
                r.command = c;
                r.gatewayFault = g;
                out.push_back(r);
            }
            for (InquiryAnswer a : everyInquiryAnswer()) {
                Row r = row(at + "_Unanswered_Inquiry" + nameOf(a));
                r.command = c;
                r.gatewayFault = GatewayFault::CloseBeforeReply;
                r.inquiry = a;
                out.push_back(r);
            }
        }

        const sim::CardProfile profile = profileOf(flow);
        QStringList keys = profile.steps.keys();
        keys.sort();
        for (const QString& key : keys) {
            const QList<QJsonObject>& steps = profile.steps.value(key);
            const int n = messageCount(steps);
            const int firstCard = messagesBeforeCard(steps);
            for (int position = 0; position <= n; ++position)
                for (ReaderFault rf : {ReaderFault::Lost, ReaderFault::Cancel, ReaderFault::Error,
                                       ReaderFault::Garbage}) {
                    Row r = row(base + "_Reader" + clean(key.toStdString()) + "_" +
                                std::to_string(position) + "_" + nameOf(rf));
                    r.stepKey = key;
                    r.position = position;
                    r.readerFault = rf;
                    // Before the card no money has moved: the reader's loss
                    // and its cancel end the payment with their own codes.
                    if (key == u"TransactionInit" && position <= firstCard) {
                        if (rf == ReaderFault::Lost)
                            r.errorCode = "5003";
                        else if (rf == ReaderFault::Cancel)
                            r.errorCode = "9001";
                    }
                    out.push_back(r);
                }
        }

        for (const ScreenAct& act : flow.screens) {
            Row r = row(base + "_" + act.screen + "_" + clean(act.control) +
                        (act.taps > 1 ? "_Twice" : ""));
            r.act = act;
            out.push_back(r);
        }
    }
    const auto named = [&out](const char* name) {
        const auto r =
            std::find_if(out.begin(), out.end(), [name](const Row& r) { return r.name == name; });
        EXPECT_NE(r, out.end()) << name;
        return r == out.end() ? nullptr : &*r;
    };
    // A retry code has the reader read the card again, and the refused
    // card's PIN wait closes with it: the person who gives up finds the
    // card-reading scene on top, and its Cancel cancels the payment.
    const char* const cancelledOnTheCardScene[] = {"ChipChoicePin_EmvAdvice_Retry103",
                                                   "ChipChoicePin_EmvAdvice_Retry107",
                                                   "ChipChoicePin_EmvAuthorize_Retry103"};
    for (const char* name : cancelledOnTheCardScene)
        if (Row* r = named(name))
            r->status = "cancel";
    // The UnionPay swipe's signature left: the card-reading scene it brings
    // back reads the card again, with its PIN, and that card pays.
    if (Row* r = named("UnionPaySwipePin_PsSignatureCupShinhan_buttonReturn"))
        r->expectSuccess = true;
    return out;
}

// Rows that show faults still open in the library, kept apart by the fault,
// with what they expect once mended.
enum class Known {
    No,
    UnionPayChipRetryAfterSubmit,
    MagstripeReaderCancelDuringFastPayment,
    ChipReaderLostWhileChoiceHeld,
    ReaderErrorAfterMoneyTaken,
};

struct KnownFault {
    const char* row;
    Known fault;
};

const KnownFault kKnownFaults[] = {
    {"UnionPayChipSignature_EmvAdvice_Retry103", Known::UnionPayChipRetryAfterSubmit},
    {"UnionPayChipSignature_EmvAdvice_Retry104", Known::UnionPayChipRetryAfterSubmit},
    {"UnionPayChipSignature_EmvAdvice_Retry107", Known::UnionPayChipRetryAfterSubmit},
    {"UnionPayChipSignature_EmvAdvice_Retry201", Known::UnionPayChipRetryAfterSubmit},
    {"MagstripeSignature_ReaderTransactionInit_1_Cancel",
     Known::MagstripeReaderCancelDuringFastPayment},
    {"ChipChoicePin_ReaderTransactionInit_4_Lost", Known::ChipReaderLostWhileChoiceHeld},
    {"ChipChoicePin_ReaderEMVAuthorize_1_Error", Known::ReaderErrorAfterMoneyTaken},
    {"Contactless_ReaderTransactionInit_1_Error", Known::ReaderErrorAfterMoneyTaken},
    {"MileageMemberCard_ReaderTransactionInitForMileage_1_Error",
     Known::ReaderErrorAfterMoneyTaken},
};

std::vector<Row> rowsWhere(Known fault) {
    std::vector<Row> out;
    for (Row& r : rows()) {
        const auto k = std::find_if(std::begin(kKnownFaults), std::end(kKnownFaults),
                                    [&](const KnownFault& f) { return r.name == f.row; });
        if ((k == std::end(kKnownFaults) ? Known::No : k->fault) != fault)
            continue;
        switch (fault) {
        case Known::No:
            break;
        case Known::UnionPayChipRetryAfterSubmit:
            // The scene takes Submit again (or the payment ends) rather than
            // ignoring it for good.
            r.withoutGivingUp = true;
            break;
        case Known::ChipReaderLostWhileChoiceHeld:
            // Whether the card's messages were held or the authorisation
            // was already out, the loss ends the payment with its own code.
            r.errorCode = "5003";
            break;
        case Known::ReaderErrorAfterMoneyTaken:
            if (flows()[r.flow].accrual) {
                // The miles were credited for the member card read before
                // the error, and nothing can take them back: they stand.
                r.expectSuccess = true;
                r.keepsOrder = true;
            } else {
                // The card's approval that came with (or after) the error is
                // withdrawn, and the payment ends with the reader's error.
                r.errorCode = kReaderErrorCode;
                r.cancelsOrder = true;
            }
            r.withoutGivingUp = true;
            break;
        case Known::MagstripeReaderCancelDuringFastPayment:
            // The payment ends with the reader's cancel and the approved
            // order is called off.
            r.errorCode = "9001";
            r.cancelsOrder = true;
            break;
        }
        out.push_back(std::move(r));
    }
    return out;
}

int flowNamed(const char* name) {
    const auto& all = flows();
    const auto it = std::find_if(all.begin(), all.end(), [name](const Mp200Flow& f) {
        return std::string_view(f.name) == name;
    });
    EXPECT_NE(it, all.end()) << name;
    return int(it - all.begin());
}

// The request of a flow that takes the money, and where the reader sends the
// message that brings it: the first message of those steps.
struct MoneyStep {
    const char* flow;
    Command command;
    const char* stepKey;
};

const MoneyStep kMoneySteps[] = {
    {"ChipChoicePin", Command::EmvAdvice, "EMVAuthorize"},
    {"Contactless", Command::EmvclAuthorize, "TransactionInit"},
    {"MileageMemberCard", Command::MileAccural, "TransactionInitForMileage"},
};

// The reader gives up on the chip card while its authorisation is out at the
// gateway (right behind the card) or once the approval reached it, and the
// gateway approves: nothing will ever complete the approval, so it is
// withdrawn, no advice goes out, and the reader's ending runs; a withdrawal
// refused or unanswered answers 9010, the order may stand. A reader that
// ended its dialogue says nothing more; one that talks on still asks for the
// advice.
void authorisationRows(std::vector<Row>& out) {
    struct Place {
        const char* name;
        const char* stepKey;
        bool behindCard; // else behind the approval
    };
    const Place places[] = {{"BehindCard", "TransactionInit", true},
                            {"BehindApproval", "EMVAuthorize", false}};
    for (const char* flow : {"ChipChoicePin", "UnionPayChipSignature"})
        for (const Place& place : places)
            for (ReaderFault reader : {ReaderFault::Cancel, ReaderFault::Error, ReaderFault::Lost})
                for (bool silent : {true, false}) {
                    // Gone, or with nothing after the fault, it says nothing
                    // either way.
                    if (!silent && (reader == ReaderFault::Lost || !place.behindCard))
                        continue;
                    // A card that comes behind scene changes is still held
                    // when the reader goes, and goes with it: no
                    // authorisation is asked for.
                    const int beforeCard = messagesBeforeCard(
                        profileOf(flows()[flowNamed(flow)]).steps.value(place.stepKey));
                    if (reader == ReaderFault::Lost && place.behindCard && beforeCard > 0)
                        continue;
                    for (GatewayFault withdrawal :
                         {GatewayFault::None, GatewayFault::Refusal, GatewayFault::Held}) {
                        if (!silent && withdrawal != GatewayFault::None)
                            continue;
                        Row r;
                        r.flow = flowNamed(flow);
                        r.stepKey = place.stepKey;
                        r.position = place.behindCard ? beforeCard + 1 : 0;
                        r.readerFault = reader;
                        r.silentReader = silent;
                        r.noAdvice = true;
                        r.withoutGivingUp = true;
                        r.name = std::string(flow) + "_" + nameOf(reader) + place.name +
                                 (reader == ReaderFault::Lost ? ""
                                  : silent                    ? "_ThenSilent"
                                                              : "_ThenTalking");
                        if (withdrawal == GatewayFault::None) {
                            r.errorCode = reader == ReaderFault::Cancel  ? "9001"
                                          : reader == ReaderFault::Error ? kReaderErrorCode
                                                                         : "5003";
                            r.cancelsOrder = true;
                        } else {
                            r.command = Command::Terminate;
                            r.gatewayFault = withdrawal;
                            r.name += std::string("_Withdrawal") + nameOf(withdrawal);
                            r.errorCode = "9010";
                            r.orderMayStand = true;
                        }
                        out.push_back(r);
                    }
                }
}

// A person cancels on the signature and the withdrawal is refused or goes
// unanswered: where an approved order is behind the signature, the answer
// says it may stand; before a UnionPay swipe's payment nothing was approved,
// and the answer says the payment was cancelled.
void signatureWithdrawalRows(std::vector<Row>& out) {
    struct Signature {
        const char* flow;
        const char* screen;
        bool approved;
    };
    const Signature signatures[] = {{"MagstripeSignature", "PsSignature", true},
                                    {"UnionPayChipSignature", "PsSignatureCupShinhan", true},
                                    {"UnionPaySwipePin", "PsSignatureCupShinhan", false}};
    for (const Signature& sig : signatures)
        for (GatewayFault withdrawal : {GatewayFault::Refusal, GatewayFault::Held}) {
            Row r;
            r.flow = flowNamed(sig.flow);
            r.act = onSignature(sig.screen).front();
            r.command = Command::Terminate;
            r.gatewayFault = withdrawal;
            r.errorCode = "9010";
            r.orderMayStand = sig.approved;
            r.saysCancelled = !sig.approved;
            r.withoutGivingUp = true;
            r.name = std::string(sig.flow) + "_" + sig.screen + "_buttonCancel_Withdrawal" +
                     nameOf(withdrawal);
            out.push_back(r);
        }
}

// The answer of the request that takes the money is lost and nothing asks
// after it: its alert ends the payment in doubt. With that alert up the
// reader gives up (its cancel, its offline decline, an error with a code of
// its own, its loss), or sends the card again, or the chip's advice request:
// nothing more goes to the gateway, and the doubt stays the answer, 9009 with
// the notice that the result is not known for a UnionPay chip card.
void doubtRows(std::vector<Row>& out) {
    struct Doubt {
        const char* flow;
        Command command;
        const char* code;
        bool incomplete;
        bool chip;
    };
    const Doubt doubts[] = {{"MagstripeSignature", Command::Payment, "1006", false, false},
                            {"ChipChoicePin", Command::EmvAuthorize, "1006", false, true},
                            {"ContactlessSignature", Command::EmvclAuthorize, "1006", false, false},
                            {"UnionPayChipSignature", Command::EmvAuthorize, "9009", true, true}};
    for (const Doubt& doubt : doubts)
        for (ReaderFault reader :
             {ReaderFault::Cancel, ReaderFault::Decline, ReaderFault::CodedError, ReaderFault::Lost,
              ReaderFault::CardAgain, ReaderFault::AdviceAgain}) {
            if (reader == ReaderFault::AdviceAgain && !doubt.chip)
                continue;
            Row r;
            r.noAdvice = reader == ReaderFault::AdviceAgain;
            r.flow = flowNamed(doubt.flow);
            r.command = doubt.command;
            r.gatewayFault = GatewayFault::CloseBeforeReply;
            // The reader's answer to being told that the gateway did not.
            r.stepKey = "NoServerResponse";
            r.readerFault = reader;
            r.firstAlert = FirstAlert::Gateway;
            r.errorCode = doubt.code;
            r.incompleteNotice = doubt.incomplete;
            r.keepsOrder = true;
            r.withoutGivingUp = true;
            r.name = std::string(doubt.flow) + "_" + nameOf(reader) + "BehindUnanswered" +
                     test::nameOf(doubt.command);
            out.push_back(r);
        }
}

// The answer of a captured tap, or of the chip's advice, is lost and the
// order inquiry's alert is up; the reader sends the card, or the advice
// request, again: no second request goes out, and the inquiry decides.
void inDoubtRows(std::vector<Row>& out) {
    struct Doubt {
        const char* flow;
        Command command;
        const char* stepKey;
        ReaderFault again;
        InquiryAnswer inquiry;
    };
    const Doubt doubts[] = {{"Contactless", Command::EmvclAuthorize, "TransactionInit",
                             ReaderFault::CardAgain, InquiryAnswer::Captured},
                            {"Contactless", Command::EmvclAuthorize, "TransactionInit",
                             ReaderFault::CardAgain, InquiryAnswer::NotCaptured},
                            {"ChipChoicePin", Command::EmvAdvice, "EMVAuthorize",
                             ReaderFault::AdviceAgain, InquiryAnswer::Captured}};
    for (const Doubt& doubt : doubts) {
        Row r;
        r.flow = flowNamed(doubt.flow);
        r.command = doubt.command;
        r.gatewayFault = GatewayFault::CloseBeforeReply;
        r.inquiry = doubt.inquiry;
        r.stepKey = doubt.stepKey;
        // Right behind the message that asked for the money.
        r.position = messagesBeforeCard(profileOf(flows()[r.flow]).steps.value(doubt.stepKey)) + 1;
        r.readerFault = doubt.again;
        r.firstAlert = FirstAlert::Gateway;
        r.keepsOrder = true;
        r.withoutGivingUp = true;
        if (doubt.inquiry == InquiryAnswer::Captured)
            r.expectSuccess = true;
        else
            r.errorCode = "9010";
        r.name = std::string(doubt.flow) + "_" + nameOf(doubt.again) + "BehindUnanswered" +
                 test::nameOf(doubt.command) + "_Inquiry" + nameOf(doubt.inquiry);
        out.push_back(r);
    }
}

// The gateway refuses the money request and its alert is up, the reader
// told of the refusal; then the reader cancels, errs (the card removed too
// early) or is lost, the host perhaps taking its window back around that, or
// the reader sends the card (or the chip's advice request) again: the refusal
// stays the answer, with its code and the gateway's result code, and nothing
// is withdrawn or asked again. Behind a UnionPay chip card's or a member
// card's refusal only the card (or the advice request) comes again here: the
// reader's error behind a member card's refusal, which answers the reader's
// code, has its rows with the other two faults of the member card.
void refusalRows(std::vector<Row>& out) {
    struct Refusal {
        const char* flow;
        Command command;
        bool readerEndings;
    };
    const Refusal refusals[] = {{"MagstripeSignature", Command::Payment, true},
                                {"ChipChoicePin", Command::EmvAuthorize, true},
                                {"Contactless", Command::EmvclAuthorize, true},
                                {"UnionPayChipSignature", Command::EmvAuthorize, false},
                                {"MileageMemberCard", Command::MileAccural, false}};
    for (const auto& [flow, command, readerEndings] : refusals)
        for (ReaderFault reader : {ReaderFault::Cancel, ReaderFault::CodedError, ReaderFault::Lost,
                                   ReaderFault::CardAgain, ReaderFault::AdviceAgain})
            for (TakeBack takeBack :
                 {TakeBack::None, TakeBack::BeforeReader, TakeBack::AfterReader}) {
                const bool again =
                    reader == ReaderFault::CardAgain || reader == ReaderFault::AdviceAgain;
                if (!again && !readerEndings)
                    continue;
                // A cancel leaves no sign of having been heard to take the
                // window back behind, nor does a card read again.
                if ((reader == ReaderFault::Cancel || again) && takeBack == TakeBack::AfterReader)
                    continue;
                // The card read again asks nothing of the host's leaving.
                if (again && takeBack != TakeBack::None)
                    continue;
                // Only a chip card asks for the advice.
                if (reader == ReaderFault::AdviceAgain && command != Command::EmvAuthorize)
                    continue;
                Row r;
                r.flow = flowNamed(flow);
                r.command = command;
                r.gatewayFault = GatewayFault::Refusal;
                // The reader's word follows the refusal it was told.
                r.stepKey = "Error";
                r.readerFault = reader;
                r.firstAlert = FirstAlert::Gateway;
                r.takeBack = takeBack;
                r.errorCode = "102";
                r.resultCode = "102";
                r.keepsOrder = true;
                r.withoutGivingUp = true;
                r.moneyRequests = 1;
                r.name = std::string(flow) + "_" + nameOf(reader) + "BehindRefused" +
                         test::nameOf(command) + nameOf(takeBack);
                out.push_back(r);
            }
}

// The reader gives up before the card (its cancel, an error with a code of
// its own) and still sends the card after it: no money is asked for, nothing
// is withdrawn, and the reader's ending is the answer.
void cardAfterGivingUpRows(std::vector<Row>& out) {
    for (const char* flow : {"MagstripeSignature", "ChipChoicePin", "Contactless"})
        for (ReaderFault reader : {ReaderFault::Cancel, ReaderFault::CodedError}) {
            Row r;
            r.flow = flowNamed(flow);
            r.stepKey = "TransactionInit";
            r.position =
                messagesBeforeCard(profileOf(flows()[r.flow]).steps.value("TransactionInit"));
            r.readerFault = reader;
            r.readerTalksOn = true;
            r.noMoneyRequest = true;
            r.keepsOrder = true;
            r.errorCode = reader == ReaderFault::Cancel ? "9001" : "5203";
            r.name = std::string(flow) + "_" + nameOf(reader) + "ThenCard";
            out.push_back(r);
        }
}

// The reader asks for a chip card's advice while the card-reading scene waits
// for a card: nothing is authorised, so nothing is completed; the card then
// presented is authorised and its own advice completes it, once each.
void strayAdviceRows(std::vector<Row>& out) {
    for (const char* flow : {"ChipChoicePin", "UnionPayChipSignature"}) {
        Row r;
        r.flow = flowNamed(flow);
        r.stepKey = "TransactionInit";
        r.position = 0;
        r.readerFault = ReaderFault::AdviceAgain;
        r.readerTalksOn = true;
        r.expectSuccess = true;
        r.withoutGivingUp = true;
        r.moneyRequests = int(flows()[r.flow].money.size());
        r.name = std::string(flow) + "_AdviceRequestBeforeTheCard";
        out.push_back(r);
    }
    // The gateway declines the chip's authorisation into its advice: that
    // advice goes out, once, and its refusal is the answer.
    Row declined;
    declined.flow = flowNamed("ChipChoicePin");
    declined.profile = "chip-905-to-advice";
    declined.resultCode = "905";
    declined.withoutGivingUp = true;
    declined.moneyRequests = 2;
    declined.name = "ChipDeclinedIntoAdvice";
    out.push_back(declined);
}

// A UnionPay chip card approved, the reader holding its advice request: the
// person stops on the PIN scene, or cancels on the card-reading scene. The
// approval is withdrawn and the answer is the person's; a withdrawal refused
// or unanswered answers 9010, the order may stand.
void stopOverApprovalRows(std::vector<Row>& out) {
    struct Stop {
        ScreenAct act;
        bool pinFirst;
        const char* code; // with the approval withdrawn; null: the act's status says
    };
    const Stop stops[] = {{kStopPin, true, "9001"}, {kStopReading, false, nullptr}};
    for (const Stop& stop : stops)
        for (GatewayFault withdrawal :
             {GatewayFault::None, GatewayFault::Refusal, GatewayFault::Held}) {
            Row r;
            r.flow = flowNamed("UnionPayChipSignature");
            r.act = stop.act;
            r.pinBeforeCard = stop.pinFirst;
            r.actOverApproval = true;
            r.noAdvice = true;
            r.withoutGivingUp = true;
            r.name = std::string("UnionPayChipSignature_") + stop.act.screen + "_" +
                     stop.act.control + "_OverApproval";
            if (withdrawal == GatewayFault::None) {
                r.errorCode = stop.code ? stop.code : "";
                r.cancelsOrder = true;
            } else {
                r.act->status = nullptr;
                r.command = Command::Terminate;
                r.gatewayFault = withdrawal;
                r.errorCode = "9010";
                r.orderMayStand = true;
                r.name += std::string("_Withdrawal") + nameOf(withdrawal);
            }
            out.push_back(r);
        }
}

// The answer of the request that takes the money is lost or refused, its
// alert up; the reader then routes a UnionPay card to its signature (a swipe
// whose number starts with 9, or the PIN entered for a UnionPay swipe). The
// decided ending is the answer: no signature scene, no request.
void unionPayRouteRows(std::vector<Row>& out) {
    struct Route {
        const char* flow;
        Command command;
        ReaderFault reader;
        const char* lostCode;
        bool incomplete;
    };
    const Route routes[] = {
        {"MagstripeSignature", Command::Payment, ReaderFault::CupSwipe, "1006", false},
        {"ContactlessSignature", Command::EmvclAuthorize, ReaderFault::CupSwipe, "1006", false},
        {"UnionPayChipSignature", Command::EmvAuthorize, ReaderFault::CupPinData, "9009", true}};
    for (const Route& route : routes)
        for (GatewayFault fault : {GatewayFault::CloseBeforeReply, GatewayFault::Refusal}) {
            Row r;
            r.flow = flowNamed(route.flow);
            r.command = route.command;
            r.gatewayFault = fault;
            const bool lost = fault == GatewayFault::CloseBeforeReply;
            // The reader's answer to being told what the gateway said.
            r.stepKey = lost ? "NoServerResponse" : "Error";
            r.readerFault = route.reader;
            r.firstAlert = FirstAlert::Gateway;
            r.errorCode = lost ? route.lostCode : "102";
            if (!lost)
                r.resultCode = "102";
            r.incompleteNotice = lost && route.incomplete;
            r.keepsOrder = true;
            r.withoutGivingUp = true;
            r.moneyRequests = 1;
            r.name = std::string(route.flow) + "_" + nameOf(route.reader) + "Behind" +
                     (lost ? "Unanswered" : "Refused") + test::nameOf(route.command);
            out.push_back(r);
        }
}

// The card is read again while the money of the first reading stands: its
// request out, its approval held on the card (the reader still asking for
// the advice after), or the member card's accrual out or in doubt with the
// inquiry's alert up; or the chip's advice request comes again while the
// advice is out. Nothing more goes out; the first request's answer, or its
// inquiry, decides.
void readAgainRows(std::vector<Row>& out) {
    struct Again {
        const char* flow;
        const char* stepKey;
        ReaderFault again;
        const char* state;
        std::optional<GatewayFault> fault; // of the money request
        std::optional<InquiryAnswer> inquiry;
        bool success;
        int moneyRequests;
    };
    using R = ReaderFault;
    const Again agains[] = {
        // Right behind the card: its request is still out.
        {"MagstripeSignature", "TransactionInit", R::CardAgain, "RequestOut", std::nullopt,
         std::nullopt, true, 2},
        {"ContactlessSignature", "TransactionInit", R::CardAgain, "RequestOut", std::nullopt,
         std::nullopt, true, 2},
        {"ChipChoicePin", "TransactionInit", R::CardAgain, "RequestOut", std::nullopt, std::nullopt,
         true, 2},
        {"MileageMemberCard", "TransactionInitForMileage", R::CardAgain, "RequestOut", std::nullopt,
         std::nullopt, true, 1},
        // The chip's approval handed to the card, the advice not yet asked.
        {"ChipChoicePin", "EMVAuthorize", R::CardAgain, "ApprovalHeld", std::nullopt, std::nullopt,
         true, 2},
        {"UnionPayChipSignature", "EMVAuthorize", R::CardAgain, "ApprovalHeld", std::nullopt,
         std::nullopt, true, 2},
        // Right behind the advice request: the advice is out.
        {"ChipChoicePin", "EMVAuthorize", R::AdviceAgain, "AdviceOut", std::nullopt, std::nullopt,
         true, 2},
        // The accrual's answer lost: the inquiry's alert is up.
        {"MileageMemberCard", "TransactionInitForMileage", R::CardAgain, "InDoubt",
         GatewayFault::CloseBeforeReply, InquiryAnswer::Captured, true, 1},
        {"MileageMemberCard", "TransactionInitForMileage", R::CardAgain, "InDoubt",
         GatewayFault::CloseBeforeReply, InquiryAnswer::NotCaptured, false, 1},
    };
    for (const Again& again : agains) {
        Row r;
        r.flow = flowNamed(again.flow);
        r.stepKey = again.stepKey;
        // Right behind the message that asked for the money; the card read
        // again over the approval comes before the advice request.
        const bool behindCard = r.stepKey.startsWith(QLatin1String("TransactionInit"));
        r.position = behindCard
                         ? messagesBeforeCard(profileOf(flows()[r.flow]).steps.value(r.stepKey)) + 1
                         : again.again == ReaderFault::AdviceAgain;
        r.readerFault = again.again;
        // The reader's dialogue goes on after the card read again.
        r.readerTalksOn = true;
        if (again.fault) {
            r.command = flows()[r.flow].money.front();
            r.gatewayFault = *again.fault;
            r.inquiry = again.inquiry;
            r.firstAlert = FirstAlert::Gateway;
        }
        r.keepsOrder = true;
        r.withoutGivingUp = true;
        r.moneyRequests = again.moneyRequests;
        if (again.success)
            r.expectSuccess = true;
        else
            r.errorCode = "9010";
        r.name = std::string(again.flow) + "_" + nameOf(again.again) + again.state;
        if (again.inquiry)
            r.name += std::string("_Inquiry") + nameOf(*again.inquiry);
        out.push_back(r);
    }
}

// The signature's Return over the approval it would complete: withdrawn, the
// card-reading scene reads anew, and with no card there the person's Cancel
// answers that the payment was cancelled with nothing standing (the card
// presented there pays: Mp200PayAgain); its withdrawal refused or unanswered
// answers 9010, the order may stand; Return cannot be tapped again while the
// withdrawal is out.
void returnOverApprovalRows(std::vector<Row>& out) {
    struct Signature {
        const char* flow;
        const char* screen;
    };
    const Signature signatures[] = {{"MagstripeSignature", "PsSignature"},
                                    {"ContactlessSignature", "PsSignature"},
                                    {"UnionPayChipSignature", "PsSignatureCupShinhan"}};
    for (const Signature& sig : signatures)
        for (GatewayFault withdrawal :
             {GatewayFault::None, GatewayFault::Refusal, GatewayFault::Held}) {
            Row r;
            r.flow = flowNamed(sig.flow);
            r.act = ScreenAct{sig.screen, "buttonReturn"};
            r.name = std::string(sig.flow) + "_" + sig.screen + "_buttonReturn_OverApproval";
            if (withdrawal == GatewayFault::None) {
                r.act->status = "cancel";
                r.cancelsOrder = true;
                r.secondReadingSilent = true;
                r.name += "_ThenCancelOnTheReadingScene";
                out.push_back(r);
                continue;
            }
            r.name += std::string("_Withdrawal") + nameOf(withdrawal);
            r.command = Command::Terminate;
            r.gatewayFault = withdrawal;
            r.errorCode = "9010";
            r.orderMayStand = true;
            r.withoutGivingUp = true;
            out.push_back(r);
            if (withdrawal == GatewayFault::Refusal) {
                r.returnAgain = true;
                r.name += "_ReturnAgain";
                out.push_back(r);
            }
        }
}

// The reader's word that would ask for money (the card again, the chip's
// advice request, a UnionPay route) comes while the withdrawal of an approved
// order is out at the gateway: the reader gave up on the approval, or on the
// request whose approval came after; the person stopped over the approval;
// or cancelled on the signature. Nothing more goes out, and the withdrawal's
// answer decides as it does without the word: withdrawn, the ending that
// asked for it, the order called off once; refused or unanswered, 9010, the
// order may stand.
void againWhileWithdrawingRows(std::vector<Row>& out) {
    using R = ReaderFault;
    const auto wordsOf = [](int flow) -> std::vector<ReaderFault> {
        const std::string_view name = flows()[flow].name;
        if (name == "UnionPayChipSignature")
            return {R::CardAgain, R::AdviceAgain, R::CupPinData};
        if (name == "ChipChoicePin")
            return {R::CardAgain, R::AdviceAgain};
        return {R::CardAgain, R::CupSwipe};
    };
    std::vector<Row> withdrawing;
    authorisationRows(withdrawing);
    std::erase_if(withdrawing, [](const Row& r) {
        return r.name.find("_ErrorBehindApproval") == std::string::npos;
    });
    stopOverApprovalRows(withdrawing);
    signatureWithdrawalRows(withdrawing);
    std::erase_if(withdrawing, [](const Row& r) { return r.saysCancelled; });
    const std::pair<const char*, const char*> signatures[] = {
        {"MagstripeSignature", "PsSignature"}, {"UnionPayChipSignature", "PsSignatureCupShinhan"}};
    for (const auto& [flow, screen] : signatures) {
        // Withdrawn, the signature's Cancel says the payment was cancelled.
        Row r;
        r.flow = flowNamed(flow);
        r.act = onSignature(screen).front();
        r.errorCode = "9010";
        r.cancelsOrder = true;
        r.saysCancelled = true;
        r.withoutGivingUp = true;
        r.name = std::string(flow) + "_" + r.act->screen + "_buttonCancel";
        withdrawing.push_back(r);
    }
    // The reader gives up right behind the card, and the approval that
    // comes after is withdrawn.
    const std::pair<const char*, ReaderFault> behindCard[] = {{"MagstripeSignature", R::Cancel},
                                                              {"Contactless", R::Error}};
    for (const auto& [flow, reader] : behindCard)
        for (GatewayFault withdrawal :
             {GatewayFault::None, GatewayFault::Refusal, GatewayFault::Held}) {
            Row r;
            r.flow = flowNamed(flow);
            r.stepKey = "TransactionInit";
            r.position = messagesBeforeCard(profileOf(flows()[r.flow]).steps.value(r.stepKey)) + 1;
            r.readerFault = reader;
            r.silentReader = true;
            r.withoutGivingUp = true;
            r.name = std::string(flow) + "_" + nameOf(reader) + "BehindCard";
            if (withdrawal == GatewayFault::None) {
                r.errorCode = reader == R::Cancel ? "9001" : kReaderErrorCode;
                r.cancelsOrder = true;
            } else {
                r.command = Command::Terminate;
                r.gatewayFault = withdrawal;
                r.errorCode = "9010";
                r.orderMayStand = true;
                r.name += std::string("_Withdrawal") + nameOf(withdrawal);
            }
            withdrawing.push_back(r);
        }
    for (const Row& base : withdrawing)
        for (ReaderFault word : wordsOf(base.flow)) {
            Row r = base;
            r.command = Command::Terminate;
            r.againWhileWithdrawing = word;
            r.moneyRequests = 1;
            r.name += std::string("_") + nameOf(word) + "WhileWithdrawing";
            out.push_back(r);
        }
}

// A reader that gives up right behind the card, with a second fault at the
// gateway: no answer to the request that takes the money, whatever the order
// inquiry then finds, in both orders of the two alerts; a refused member
// card; or a withdrawal of the approval that is refused or unanswered.
std::vector<Row> twoFaultRows() {
    std::vector<Row> out;
    for (const MoneyStep& step : kMoneySteps) {
        const int f = flowNamed(step.flow);
        const bool accrual = flows()[f].accrual;
        const auto row = [&](ReaderFault reader, GatewayFault fault) {
            Row r;
            r.flow = f;
            r.command = step.command;
            r.gatewayFault = fault;
            r.stepKey = step.stepKey;
            r.position = 1;
            r.readerFault = reader;
            r.withoutGivingUp = true;
            r.name = std::string(step.flow) + "_" + nameOf(reader) + "Behind" +
                     test::nameOf(step.command) + "_" + nameOf(fault);
            return r;
        };
        for (ReaderFault reader : {ReaderFault::Error, ReaderFault::Cancel, ReaderFault::Lost})
            for (GatewayFault fault :
                 {GatewayFault::Http500, GatewayFault::CloseBeforeReply, GatewayFault::Held})
                for (InquiryAnswer answer : everyInquiryAnswer())
                    for (FirstAlert first : {FirstAlert::Reader, FirstAlert::Gateway}) {
                        Row r = row(reader, fault);
                        r.inquiry = answer;
                        r.firstAlert = first;
                        r.name += std::string("_Inquiry") + nameOf(answer) + "_" + nameOf(first);
                        // An order still in process, or an inquiry without
                        // an answer, is asked about again: the second time
                        // the gateway finds it captured.
                        const bool taken = answer == InquiryAnswer::Captured ||
                                           answer == InquiryAnswer::InProcess ||
                                           answer == InquiryAnswer::NoAnswer;
                        if (!taken) {
                            r.errorCode = "9010";
                            r.keepsOrder = true;
                        } else if (accrual || reader == ReaderFault::Lost) {
                            // Miles cannot be given back, and a lost reader
                            // has nothing more to do for a captured card.
                            r.expectSuccess = true;
                            r.keepsOrder = true;
                        } else {
                            r.errorCode = reader == ReaderFault::Cancel ? "9001" : kReaderErrorCode;
                            r.cancelsOrder = true;
                        }
                        out.push_back(r);
                    }
        if (accrual) {
            // The member card refused: the reader is back in charge, and its
            // error ends the payment whichever alert came first.
            for (FirstAlert first : {FirstAlert::Reader, FirstAlert::Gateway}) {
                Row r = row(ReaderFault::Error, GatewayFault::Refusal);
                r.firstAlert = first;
                r.name += std::string("_") + nameOf(first);
                r.keepsOrder = true;
                // Behind the refusal's alert, the reader's error ends it.
                if (first == FirstAlert::Gateway)
                    r.errorCode = kReaderErrorCode;
                out.push_back(r);
            }
            continue;
        }
        // The approval that came after the reader gave up cannot be withdrawn.
        for (ReaderFault reader : {ReaderFault::Error, ReaderFault::Cancel})
            for (GatewayFault fault : {GatewayFault::Refusal, GatewayFault::Http500,
                                       GatewayFault::CloseBeforeReply, GatewayFault::Held}) {
                Row r = row(reader, fault);
                r.command = Command::Terminate;
                r.name = std::string(step.flow) + "_" + nameOf(reader) + "Behind" +
                         test::nameOf(step.command) + "_Withdrawal" + nameOf(fault);
                // Whoever gave the payment up, the code says the order may
                // stand.
                r.errorCode = "9010";
                r.orderMayStand = true;
                out.push_back(r);
            }
    }
    authorisationRows(out);
    signatureWithdrawalRows(out);
    doubtRows(out);
    inDoubtRows(out);
    refusalRows(out);
    cardAfterGivingUpRows(out);
    strayAdviceRows(out);
    stopOverApprovalRows(out);
    unionPayRouteRows(out);
    readAgainRows(out);
    returnOverApprovalRows(out);
    againWhileWithdrawingRows(out);
    return out;
}

// The control of that name a finger reaches now, or null.
QWidget* shownButton(const char* name) {
    return reachableControl(QString::fromLatin1(name));
}

// The shown control of that name, whatever lies over it, or null.
QWidget* shownAnywhere(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            for (QWidget* w : top->findChildren<QWidget*>(QString::fromLatin1(name)))
                if (w->isVisible())
                    return w;
    return nullptr;
}

class Mp200Faults : public FaultRig, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        FaultRig::SetUp();
        resetMp200Link();
        ASSERT_TRUE(reader.listen(QStringLiteral("zorv-faults-") +
                                  QUuid::createUuid().toString(QUuid::Id128)));
    }
    void TearDown() override {
        Animator::releaseHeldCompletions();
        player.reset();
        otherPlayer.reset();
        FaultRig::TearDown();
        besideReader.reset();
        windows.reset();
        CaptureDevice::setStillCameras({});
        gateway.setCommandScript(Command::MileAccural, {});
        PmTransactionEntity::instance().mp200TransactionObject.reset();
        resetMp200Link();
        otherReader.reset();
    }
    void play(const Row& row) {
        const Mp200Flow& flow = flows()[row.flow];
        playedFlow = row.flow;
        backOnTheWord.reset();
        sim::CardProfile profile = profileOf(flow);
        if (row.profile) {
            auto card = sim::CardProfile::named(row.profile);
            EXPECT_TRUE(card) << row.profile;
            profile = card.value_or(profile);
        }
        if (row.reshape)
            row.reshape(profile);
        if (row.readerAppVersion)
            profile.reader.insert("appVersion", QString::fromLatin1(row.readerAppVersion));
        profile.silentAfterEnding = row.silentReader;
        const bool readerWaits = row.firstAlert == FirstAlert::Gateway;
        if (row.readerFault)
            profile.steps.insert(row.stepKey + "#1",
                                 withFault(profile.steps.value(row.stepKey), row.position,
                                           *row.readerFault, profile, readerWaits,
                                           row.readerTalksOn));
        if (row.pinBeforeCard)
            profile.steps.insert(
                "TransactionInit",
                QList<QJsonObject>{{{"ConnectionKind", "InputPIN"}}, {{"action", "pause"}}} +
                    profile.steps.value("TransactionInit"));
        if (row.actOverApproval) {
            profile.steps.insert("EMVAuthorize#1", QList<QJsonObject>{{{"action", "pause"}}} +
                                                       profile.steps.value("EMVAuthorize"));
            setActWhen([this] { return reader.receivedKinds().contains("EMVAuthorize"); });
        }
        if (row.actAfterInquiry)
            setActWhen([this] { return sent(Command::Inquiry) > 0; });
        if (row.actOverResult)
            setActWhen([] { return resultScene() != nullptr; });
        takeBackWhen = nullptr;
        if (row.handOnceAlertsSettle) {
            const auto settled = [this, takesOver = row.otherReaderAt != nullptr] {
                return (!takesOver || otherReaderHeard()) &&
                       !PpAlertViewController::alertComingUp();
            };
            setActWhen(settled);
            takeBackWhen = settled;
        }
        heldAtAct = row.holdsAtAct && row.act ? row.act->screen : nullptr;
        heldAtResultForAct = row.actOverResult;
        // The card waits for an act on the reading screen, unless the act
        // waits for the card's approval.
        const bool actWhileReading =
            row.act && kReadingScreens.contains(row.act->screen) && !row.actOverApproval;
        for (const QString& key : profile.steps.keys())
            if ((actWhileReading || row.holdCard) && key.startsWith("TransactionInit") &&
                !key.contains('#'))
                profile.steps.insert(key + "#1", QList<QJsonObject>{{{"action", "pause"}}} +
                                                     profile.steps.value(key));
        if (row.secondReadingSilent)
            profile.steps.insert("TransactionInit#2", {});
        if (row.backOverApproval)
            profile.steps.insert(
                "EMVAuthorize#1",
                QList<QJsonObject>{{{"action", "pause"}}} +
                    profile.steps.value("EMVAuthorize#1", profile.steps.value("EMVAuthorize")));
        // Over the card's money the reader is in the card's dialogue: a start
        // then would make a new transaction of it. Back at a prompt with no
        // card to follow, it waits for a new card and says nothing more of
        // the old one (its choice's end would close that prompt).
        profile.newReadingForgetsCard =
            !row.staleWordsAfterBack &&
            (row.backWhileOut || row.backOverApproval || row.cancelOnceBack);
        lostAfterBack = row.lostAfterBack;
        blinks = row.blinks;
        otherReaderOverMoney = row.otherReaderOverMoney;
        awayOverMoney = row.awayOverMoney;
        otherReaderWhileAway = row.otherReaderWhileAway;
        backAfterAway = row.backAfterAway;
        beside = row.beside;
        player = std::make_unique<sim::CardProfilePlayer>(profile, reader, gateway);
        if (row.takeBack != TakeBack::None || row.takeBackAt)
            windows = std::make_unique<HostWindows>();
        takeBackAt = row.takeBackAt;
        gateway.setCommandScript(Command::Config,
                                 sim::configScript(row.asked ? "allServices" : flow.config));
        if (row.command) {
            std::function<void()> atFault;
            if (row.againWhileWithdrawing)
                atFault = [this, word = faultStep(*row.againWhileWithdrawing, profileOf(flow))] {
                    sayWhileWithdrawing(word);
                };
            if (row.returnAgain)
                atFault = [this] {
                    QWidget* back = shownAnywhere("buttonReturn");
                    returnShownAgain = back != nullptr;
                    returnTappedAgain = back && tryTap(back);
                };
            injectAt(*row.command, 1, row.gatewayFault, row.inquiry, atFault);
        }
        // What happens as the gateway takes a request, in the row's order;
        // a gateway fault of the row's own keeps the gateway to itself.
        std::vector<RequestMoment> moments;
        if (row.backWhileOut)
            moments.push_back(
                {row.backWhileOut->first, row.backWhileOut->second, [this, way = row.comeBackBy] {
                     comeBackOverMoney(way);
                 }});
        if (row.wordWhileOutAt)
            moments.push_back({row.wordWhileOutAt->first, row.wordWhileOutAt->second,
                               [this, word = row.wordWhileOut] {
                                   reader.sendMessage(word);
                               }});
        if (row.lookAt && !row.command)
            moments.push_back({row.lookAt->first, row.lookAt->second, [this] {
                                   stackAtLook = sceneStack();
                                   hintAtLook = cardSceneHint();
                               }});
        if (!moments.empty() || row.withdrawalFault != GatewayFault::None) {
            EXPECT_FALSE(row.command) << "a row's own gateway fault takes the gateway alone";
            atRequests(std::move(moments), row.withdrawalFault);
        }
        if (row.readerBackAt && row.backWhen != BackWhen::SceneSettled)
            backOnTheWord = NotificationObserver(
                EADSessionDataReceived, [this, when = row.backWhen, screen = row.readerBackAt,
                                         way = row.comeBackBy](const QString&, const QVariantMap&) {
                    if (readerCameBack || !wordCaughtBack(when, screen))
                        return;
                    readerCameBack = true;
                    readerComesBack(way);
                    flowMoved();
                });
        if (row.pinWaitStepped)
            stepThePinWait(*row.pinWaitStepped);
        orderMayStand = row.orderMayStand;
        // Whose alert is up as the gateway's fault goes out: the reader's,
        // or none while the reader waits to put up its own.
        setOnFault([this] { alertUpAtFault = alertUp(); });
        // The cardholder chooses and types on the reader once it waits, but
        // not while the person's act on the screen showing now is still due.
        // The reader's word was heard: its loss, or its error's class.
        const auto wordHeard = [this, fault = row.readerFault] {
            if (fault == ReaderFault::Lost)
                return !reader.hostConnected();
            const auto& t = PmTransactionEntity::instance().mp200TransactionObject;
            return t && !t->cardReaderErrorCode.get().isEmpty();
        };
        setOnWatch([this, actWhileReading, act = row.act, waiting = readerWaits, key = row.stepKey,
                    takeBack = row.takeBack, wordHeard, wasPaused = false,
                    cancelAtAmount = row.cancelAtAmount, readerBackAt = row.readerBackAt,
                    way = row.comeBackBy, overApproval = row.backOverApproval,
                    backWhen = row.backWhen, cancelOnceBack = row.cancelOnceBack,
                    readerAfterScene = row.readerAfterScene, otherReaderAt = row.otherReaderAt,
                    atTheRetry = row.otherReaderAtTheRetry,
                    otherCard = otherProfileOf(row, profile),
                    unplugged = row.readerUnpluggedAtPause, pluggedInAgain = row.pluggedInAgain,
                    comeBackAt = row.comeBackAt]() mutable {
            noteNotice();
            if (comeBackAt && screenNow() == QLatin1String(comeBackAt)) {
                comeBackAt = nullptr;
                readerComesBack(way);
                return flowMoved();
            }
            if (readerAfterScene && !accessory && screenNow() == QLatin1String(readerAfterScene)) {
                plugReaderIn();
                return flowMoved();
            }
            if (otherReaderAt && !otherReader && screenNow() == QLatin1String(otherReaderAt) &&
                (!atTheRetry || retryConfirmUp())) {
                otherReaderTakesOver(otherCard);
                return flowMoved();
            }
            if (const auto* success = resultScene()) {
                resultShown = true;
                resultAosa = success->labelAOSA ? success->labelAOSA->text() : QString();
            }
            if (const auto* ending = endingScene(); ending && ending->labelOrderInfo)
                endingDates << ending->labelOrderInfo->text();
            if (readerBackAt && !readerCameBack) {
                // The reader's pause ends with its drop, and the drop comes
                // once its screen is on top, the scene change done: never
                // before, whatever the time it takes. A drop caught on the
                // reader's word comes as that word is heard.
                if (backWhen == BackWhen::SceneSettled) {
                    if (player && player->paused() && sceneOnTop(readerBackAt)) {
                        readerCameBack = true;
                        readerComesBack(way);
                        flowMoved();
                    }
                    return;
                }
            }
            // Nor before the reader has heard the reading's start again.
            if (readerBackAt && readerCameBack && startsReceived() < 2)
                return;
            if (overApproval && !readerCameBack && player && player->paused() &&
                reader.receivedKinds().contains("EMVAuthorize")) {
                // The pause waits for the next turn: the reader comes back first.
                comeBackOverMoney(way);
                return flowMoved();
            }
            if (cancelOnceBack && readerCameBack && !cancelTappedOnceBack &&
                tookInEveryWord(reader) && !Application::shared().isIgnoringInteractionEvents()) {
                cancelTappedOnceBack = true;
                stackAfterBack = sceneStack();
                stopsAfterBack = liveStops();
                if (QWidget* cancel = shownButton("buttonCancel"))
                    tap(cancel);
                return flowMoved();
            }
            if (unplugged && accessory && player && player->paused()) {
                unplugged = false;
                AccessoryManager::shared().detach(std::exchange(accessory, nullptr));
                return flowMoved();
            }
            // Plugged in again once the reader has seen the old link go: it
            // serves one host at a time.
            if (pluggedInAgain && !unplugged && !accessory && !reader.hostConnected()) {
                pluggedInAgain = false;
                plugReaderIn();
                return flowMoved();
            }
            if (takeBackHere() && (!takeBackWhen || takeBackWhen()))
                takeWindowBack();
            if (cancelAtAmount && screenActDone && driver &&
                driver->describeWaiting().startsWith(QLatin1String("PsPaymentEnter"))) {
                cancelAtAmount = false;
                driver = std::make_unique<demo::DemoScreenDriver>(
                    *Application::shared().window(),
                    demo::DemoActing{false, {"buttonCancel"}, {}, {}});
            }
            if (takeBack == TakeBack::AfterReader && releasedBehindAlert && !tookBack &&
                wordHeard())
                takeWindowBack();
            // The reader's pause is a step of the flow, and so is its going
            // on, which may end in the next pause: what they bring up comes
            // after them.
            const bool paused = player && player->paused();
            if (paused && !wasPaused)
                flowMoved();
            wasPaused = paused;
            if (!paused || (actWhileReading && !screenActDone))
                return;
            if (waiting && reader.receivedKinds().contains(key)) {
                // The reader's fault waits for the gateway's alert.
                if (!alertUp())
                    return;
                waiting = false;
                releasedBehindAlert = true;
                if (takeBack == TakeBack::BeforeReader)
                    takeWindowBack();
                player->release();
                return flowMoved();
            }
            // With an act still due, the screen the reader's wait brings up
            // shows before the reader goes on: the payment takes in what the
            // reader said first, and only a screen other than the act's lets
            // the reader go on.
            const bool actDue = act && !screenActDone && actReady();
            if (!actDue || (tookInEveryWord(reader) && screenNow() != QLatin1String(act->screen))) {
                player->release();
                flowMoved();
            }
        });

        if (flow.accrual && !profile.answers.count(Command::MileAccural))
            gateway.setCommandScript(Command::MileAccural,
                                     sim::mileAccrualScript(sim::MileageAnswer::Credited));
        if (flow.camera) {
            memberCard = std::make_shared<StillFrameSource>();
            memberCard->show(sim::pictureWithCodes(
                QSize(1280, 720),
                {{MetadataObjectType::QRCode, sim::kMemberNumber, {0.38, 0.3, 0.24, 0.4}}}));
            memberCard->setRepeatInterval(250);
            CaptureDevice::setStillCameras(
                {CaptureDevice::makeStillCamera("back", CaptureDevicePosition::Back, memberCard)});
            CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
        }
        if (!row.readerAfterScene)
            plugReaderIn();

        ZorvRequestDictionary request;
        request.insert(K::amount(), flow.amount);
        if (const char* method = row.asked ? row.asked : flow.method)
            request.insert(K::paymentMethodCode(), method);
        if (flow.accrual || row.amountEntry)
            request.insert(K::inputAmountView(), "1");
        if (flow.accrual || row.aosaShown || row.noAosaLine || row.endingScenes)
            request.insert(K::completeView(), "1");
        readerActivity = [this] {
            return int(reader.received().size());
        };
        // The person's own taps, less those on the screen of the row's act:
        // the act stands in for them there.
        QStringList taps;
        for (const QString& tap : flow.taps)
            if (!row.act || tap.section(u':', 0, 0) != QLatin1String(row.act->screen))
                taps << tap.section(u':', 1);
        taps << row.taps;
        startDriver({true, taps, {}, {}}, row.act);
        handler = std::make_unique<ZorvHandler>();
        ZorvRequestDictionary h = header("ctMP200");
        if (row.threeWay)
            h.insert(ZorvRequestParam::cardThreeWay(), "1");
        handler->startPayment(h, request, collect());
    }
    // The reader's word while the gateway holds the withdrawal: the flow
    // hears it and comes to rest, and only then is the withdrawal answered.
    void sayWhileWithdrawing(const QJsonObject& word) {
        requestsAtWord = gateway.requests().size();
        reader.sendMessage(word);
        flowMoved();
        saidWhileWithdrawing = runUntil(
            [this] { return tookInEveryWord(reader) && restedFor(kScreenShowsMs); }, 10000);
    }
    void plugReaderIn() { accessory = plugInMp200(reader, "SN-FAULTS"); }
    // From the reading's start on, every scene change stands until the
    // step: the reader's PIN word starts the PIN wait's push, and it stays
    // running. The step lets it end, with the link's blink before or after
    // (none for the control); then, at once, a finger taps the stop on top
    // where input takes a tap.
    void stepThePinWait(PinWaitBlink at) {
        pinWaitStepDone = false;
        pinWaitHold = QObject::connect(&reader, &sim::Mp200Simulator::messageReceived,
                                       [](const sim::Mp200SimMessage& m) {
                                           if (m.kind.startsWith("TransactionInit"))
                                               Animator::holdCompletions();
                                       });
        pinWaitStep = NotificationObserver(EADSessionDataReceived,
                                           [this, at](const QString&, const QVariantMap&) {
                                               if (pinWaitStepDue || !pinWaitStepReady(at))
                                                   return;
                                               pinWaitStepDue = true;
                                               QObject::disconnect(pinWaitHold);
                                               // Out of the reader's delivery; nothing moves
                                               // meanwhile, the change's end being held.
                                               mainAsync([this, at] { stepPinWait(at); });
                                           });
    }
    static bool pinWaitStepReady(PinWaitBlink at) {
        if (at == PinWaitBlink::WordHeld) {
            const auto& t = PmTransactionEntity::instance().mp200TransactionObject;
            return t && t->heldMessageCount() > 0;
        }
        return wordCaughtBack(BackWhen::WhilePushing, "PsInputPIN");
    }
    void stepPinWait(PinWaitBlink at) {
        const bool blinksFirst = at == PinWaitBlink::WordHeld || at == PinWaitBlink::PushRunning;
        if (blinksFirst)
            blinkOnce();
        Animator::releaseHeldCompletions();
        if (at == PinWaitBlink::PushEnded)
            blinkOnce();
        pinWaitStepDone = true;
        if (!Application::shared().isIgnoringInteractionEvents())
            for (const char* name : {"buttonCancel", "cancelButton"})
                if (QWidget* stop = reachableControl(QString::fromLatin1(name))) {
                    stoppedAtStepOn = sceneStack().value(sceneStack().size() - 1);
                    tap(stop);
                    break;
                }
        flowMoved();
    }
    void blinkOnce() {
        readerCameBack = true;
        readerComesBack(ComeBack::Link);
    }
    // A second reader, playing `card`, is plugged in and the first pulled
    // out: the second takes over, and the library knows nothing of it yet.
    void otherReaderTakesOver(const sim::CardProfile& card) {
        plugInOtherReader(card);
        AccessoryManager::shared().detach(std::exchange(accessory, nullptr));
    }
    // A second reader, playing `card`, is plugged in beside the first.
    void plugInOtherReader(const sim::CardProfile& card) {
        otherVersion = card.reader.value("appVersion").toString();
        otherReader = std::make_unique<sim::Mp200Simulator>();
        ASSERT_TRUE(otherReader->listen(QStringLiteral("zorv-faults-other-") +
                                        QUuid::createUuid().toString(QUuid::Id128)));
        otherPlayer = std::make_unique<sim::CardProfilePlayer>(card, *otherReader, gateway);
        plugInMp200(*otherReader, "SN-FAULTS-OTHER");
    }
    // The reader's link drops, flagged as reconnecting; while it is away a
    // second reader playing the flow's card is plugged in where the row says
    // so (the library knows nothing of it yet), and the first comes back
    // where the row says so.
    void goesAwayOverMoney() {
        const AccessoryEndpoint endpoint = accessory->endpoint();
        AccessoryManager::shared().detach(std::exchange(accessory, nullptr), 1);
        if (otherReaderWhileAway)
            plugInOtherReader(profileOf(flows()[playedFlow]));
        if (backAfterAway)
            accessory = AccessoryManager::shared().attach(endpoint);
    }
    // The order inquiry's retry confirmation is on top: an alert of two
    // buttons.
    static bool retryConfirmUp() { return shownButton("alertButton1") != nullptr; }
    // The reader's version notice is the alert on top.
    void noteNotice() {
        const auto alert = PcAlertControllerManager::instance().alertView();
        noticeShown = noticeShown || (alert && alert->message() == localizedString("Dialog_004_1"));
    }
    // The library asked the second reader for its facts and holds its version.
    bool otherReaderHeard() const {
        return otherReader && otherReader->receivedKinds().contains("MP200DataRequest") &&
               PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() ==
                   otherVersion;
    }
    // Both readers out: the next payment's reader tells the library anew
    // which application it runs.
    void unplugReaders() {
        resetMp200Link();
        reader.disconnectHost();
        runUntil([this] { return !reader.hostConnected(); });
        accessory = nullptr;
        otherPlayer.reset();
        otherReader.reset();
    }
    // The reader's link drops and is made again, the reader itself staying;
    // or the same while the host application is in the background, which
    // then comes back.
    void readerComesBack(ComeBack way) {
        if (way == ComeBack::PluggedBack)
            return readerPulledOutAndPluggedBack();
        auto& center = NotificationCenter::defaultCenter();
        if (beside == Beside::PluggedBefore)
            plugReaderBeside();
        if (way == ComeBack::Background)
            center.post(mp200::applicationDidEnterBackground);
        if (beside == Beside::PluggedInTheBackground)
            plugReaderBeside();
        const AccessoryEndpoint endpoint = accessory->endpoint();
        AccessoryManager::shared().detach(std::exchange(accessory, nullptr), 1);
        accessory = AccessoryManager::shared().attach(endpoint);
        if (besideAccessory)
            AccessoryManager::shared().detach(std::exchange(besideAccessory, nullptr));
        if (way == ComeBack::Background)
            center.post(mp200::applicationDidBecomeActive);
    }
    void plugReaderBeside() {
        if (besideReader)
            return;
        besideReader = std::make_unique<sim::Mp200Simulator>();
        ASSERT_TRUE(besideReader->listen(QStringLiteral("zorv-faults-beside-") +
                                         QUuid::createUuid().toString(QUuid::Id128)));
        besideAccessory = plugInMp200(*besideReader, "SN-FAULTS-BESIDE");
    }
    // The reader is pulled out, and plugged back in once it has seen the
    // old link go (it serves one host at a time); done once the library has
    // heard the facts it asks a reader that arrives for. Whatever waits on
    // this (a request's reply, a person's tap) waits until then.
    void readerPulledOutAndPluggedBack() {
        AccessoryManager::shared().detach(std::exchange(accessory, nullptr));
        EXPECT_TRUE(runUntil([this] { return !reader.hostConnected(); }))
            << "the reader never saw its link go";
        plugReaderIn();
        EXPECT_TRUE(runUntil([] {
            return !PcMP200Version::isEmptyMP200Version(
                PcCardReaderMP200Controller::instance().mp200Data());
        })) << "the library never heard the reader plugged back in";
    }
    // Something done as a request (the n-th of its command) reaches the
    // gateway, before its reply.
    struct RequestMoment {
        Command command;
        int occurrence;
        std::function<void()> act;
    };
    // Does each moment's act as its request arrives, and answers the
    // withdrawal of an approval as `withdrawal` says.
    void atRequests(std::vector<RequestMoment> moments, GatewayFault withdrawal) {
        auto seen = std::make_shared<std::map<Command, int>>();
        gateway.setFault([moments = std::move(moments), seen, withdrawal](
                             const sim::RecordedRequest& r) -> std::optional<sim::ScriptedReply> {
            if (!r.command)
                return std::nullopt;
            const int n = ++(*seen)[*r.command];
            for (const RequestMoment& m : moments)
                if (m.command == *r.command && m.occurrence == n)
                    m.act();
            if (*r.command == Command::Terminate)
                return replyFor(withdrawal);
            return std::nullopt;
        });
    }
    // The reader comes back while the card's money is out or stands (as
    // often as the row's blinks say, or another reader takes over, or it goes
    // away as the row says): the scenes and the controls a finger reaches,
    // right before and right after; then, where the row says so, its link
    // ends for good.
    void comeBackOverMoney(ComeBack way) {
        stackBeforeBack = sceneStack();
        readerCameBack = true;
        if (otherReaderOverMoney)
            otherReaderTakesOver(profileOf(flows()[playedFlow]));
        else if (awayOverMoney)
            goesAwayOverMoney();
        else
            for (int blink = 0; blink < blinks; ++blink)
                readerComesBack(way);
        stackAfterBack = sceneStack();
        stopsAfterBack = liveStops();
        if (lostAfterBack == FinalLoss::PulledOut)
            AccessoryManager::shared().detach(std::exchange(accessory, nullptr));
        else if (lostAfterBack == FinalLoss::LinkEnds)
            reader.disconnectHost();
    }
    // The reader's word just heard opened the prompt `screen`, whose push
    // still runs; or the payment holds a word behind a scene change.
    static bool wordCaughtBack(BackWhen when, const char* screen) {
        if (when == BackWhen::OnceTheAosaIsTold)
            return !PmTransactionEntity::instance().card.displayAOSA.isEmpty();
        if (when == BackWhen::WhileAWordIsHeld) {
            const auto& t = PmTransactionEntity::instance().mp200TransactionObject;
            return t && t->heldMessageCount() > 0;
        }
        BcSceneChangerController* changer = currentSceneChanger();
        const QStringList stack = sceneStack();
        return changer && changer->isAnimating() && !stack.isEmpty() &&
               stack.last() == QLatin1String(screen);
    }
    // The controls that would stop or leave the payment a finger reaches now.
    static QStringList liveStops() {
        QStringList live;
        for (const char* name : {"buttonCancel", "cancelButton", "buttonBack", "buttonReturn"})
            if (shownButton(name))
                live << QString::fromLatin1(name);
        return live;
    }
    // The scene on top is of this class, and no scene change runs.
    static bool sceneOnTop(const char* name) {
        BcSceneChangerController* changer = currentSceneChanger();
        const QStringList stack = sceneStack();
        return changer && !changer->isAnimating() && !stack.isEmpty() &&
               stack.last() == QLatin1String(name);
    }
    // The reading's starts the other reader received.
    int otherStartsReceived() const {
        if (!otherReader)
            return 0;
        const QStringList kinds = otherReader->receivedKinds();
        return int(std::count_if(kinds.begin(), kinds.end(),
                                 [](const QString& k) { return k.startsWith("TransactionInit"); }));
    }
    // What each start the reader received asks for, its date left out.
    QStringList startsAsked() const {
        QStringList asked;
        for (const sim::Mp200SimMessage& m : reader.received()) {
            if (!m.kind.startsWith("TransactionInit"))
                continue;
            QJsonObject fields = m.fields;
            fields.remove("ExpirationDate");
            QStringList legacy = m.legacyFields;
            if (legacy.size() > 2)
                legacy.removeAt(2);
            asked << (m.json
                          ? QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact))
                          : legacy.join(u';'));
        }
        return asked;
    }
    // The reading's starts the reader received.
    int startsReceived() const {
        const QStringList kinds = reader.receivedKinds();
        return int(std::count_if(kinds.begin(), kinds.end(),
                                 [](const QString& k) { return k.startsWith("TransactionInit"); }));
    }
    // The class names of the scenes in the changer's stack, bottom first.
    static QStringList sceneStack() {
        QStringList names;
        if (BcSceneChangerController* changer = currentSceneChanger())
            for (const auto& scene : changer->childViewControllers())
                names << QString::fromLatin1(scene->metaObject()->className()).section("::", -1);
        return names;
    }
    // The hint line of the card-reading scene in the stack.
    static QString cardSceneHint() {
        if (BcSceneChangerController* changer = currentSceneChanger())
            for (const auto& scene : changer->childViewControllers())
                if (const auto* reading = qobject_cast<PsCardRead*>(scene.get()))
                    return reading->errorMessageLabel ? reading->errorMessageLabel->text()
                                                      : QString();
        return {};
    }
    // The order reference the first request of `command` named.
    QString orderReferenceOf(Command command) const {
        for (const auto& r : gateway.requests())
            if (r.command == command)
                return r.json().value("orderReferenceID").toString();
        return {};
    }
    bool alertUp() const {
        return driver && driver->describeWaiting().startsWith(QLatin1String("AlertController"));
    }
    static const PsPaymentSuccess* resultScene() {
        BcSceneChangerController* changer = currentSceneChanger();
        return changer ? qobject_cast<PsPaymentSuccess*>(changer->activeSceneViewController())
                       : nullptr;
    }
    // The failure or result scene on top.
    static const PsResultBase* endingScene() {
        BcSceneChangerController* changer = currentSceneChanger();
        return changer ? qobject_cast<PsResultBase*>(changer->activeSceneViewController())
                       : nullptr;
    }
    // The host hands its window back: nobody stands at the library's screens
    // any more.
    void takeWindowBack() {
        tookBack = true;
        windows->takeBack(Way::HandedBack);
        driver.reset();
    }
    bool takeBackHere() const {
        return takeBackAt && !tookBack && screenNow() == QLatin1String(takeBackAt);
    }
    bool personHeld() const override {
        return FaultRig::personHeld() || takeBackHere() ||
               (heldAtAct && !screenActDone && screenNow() == QLatin1String(heldAtAct)) ||
               (heldAtResultForAct && !screenActDone && resultScene());
    }
    bool hostScreenBack() const override {
        return windows ? runUntil([this] { return windows->asTheHostHadThem(); })
                       : FaultRig::hostScreenBack();
    }
    // Each reading the reader was asked for, or one for a member found
    // without the reader.
    int presentations() const { return std::max(1, startsReceived()); }

    sim::Mp200Simulator reader;
    AccessoryPtr accessory;
    std::unique_ptr<sim::CardProfilePlayer> player;
    // The person holds back on this screen until the act there is due.
    const char* heldAtAct = nullptr;
    // The person stays on the result scene until the act over it is done.
    bool heldAtResultForAct = false;
    std::unique_ptr<sim::Mp200Simulator> otherReader;
    std::unique_ptr<sim::CardProfilePlayer> otherPlayer;
    // The application version the second reader tells.
    QString otherVersion;
    // The reader's version notice came up.
    bool noticeShown = false;
    // The take-back at `takeBackAt` waits for this as well.
    std::function<bool()> takeBackWhen;
    std::shared_ptr<StillFrameSource> memberCard;
    std::optional<bool> alertUpAtFault;
    // The AOSA line of the success scene, as last seen on top.
    QString resultAosa;
    bool resultShown = false;
    // The date line of each failure or result scene, as seen on top.
    QStringList endingDates;
    // The scene stack and the card scene's hint line as the request the row
    // looks at reached the gateway.
    QStringList stackAtLook;
    QString hintAtLook;
    bool readerCameBack = false;
    // What the row does over the money, and the flow played.
    FinalLoss lostAfterBack = FinalLoss::None;
    int blinks = 1;
    bool otherReaderOverMoney = false;
    bool awayOverMoney = false;
    bool otherReaderWhileAway = false;
    bool backAfterAway = false;
    Beside beside = Beside::None;
    std::unique_ptr<sim::Mp200Simulator> besideReader;
    AccessoryPtr besideAccessory;
    int playedFlow = 0;
    // Catches the reader's drop on the word it is heard with.
    NotificationObserver backOnTheWord;
    // The stepped PIN wait: what holds the changes from the reading's start,
    // what steps them, and the scene whose stop a finger tapped at the step.
    QMetaObject::Connection pinWaitHold;
    NotificationObserver pinWaitStep;
    bool pinWaitStepDue = false;
    bool pinWaitStepDone = false;
    QString stoppedAtStepOn;
    // The scene stack right before the reader came back and after it (or,
    // back at a prompt, once the flow rested), and the stops a finger reached
    // then.
    QStringList stackBeforeBack;
    QStringList stackAfterBack;
    QStringList stopsAfterBack;
    bool cancelTappedOnceBack = false;
    bool releasedBehindAlert = false;
    bool tookBack = false;
    bool saidWhileWithdrawing = false;
    bool returnShownAgain = false;
    bool returnTappedAgain = false;
    const char* takeBackAt = nullptr;
    // The gateway's requests before the reader's word while withdrawing.
    std::size_t requestsAtWord = 0;
    // The host's own windows, for a row where it takes its window back.
    std::unique_ptr<HostWindows> windows;
};

TEST_P(Mp200Faults, AnswersOnceAndTakesMoneyOnlyForSuccess) {
    const Row& row = GetParam();
    play(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(presentations()));
    if (row.withoutGivingUp) {
        EXPECT_FALSE(gaveUp) << "the flow waited on a person who could not move it";
    }
    if (row.cancelsOrder) {
        EXPECT_EQ(sent(Command::Terminate), 1);
        EXPECT_FALSE(moneyTaken());
        // The withdrawal names the order the approval was for.
        const QString approved = orderReferenceOf(flows()[row.flow].money.front());
        EXPECT_FALSE(approved.isEmpty());
        EXPECT_EQ(orderReferenceOf(Command::Terminate), approved);
    }
    if (row.keepsOrder) {
        EXPECT_EQ(sent(Command::Terminate), 0);
    }
    if (row.orderMayStand) {
        EXPECT_EQ(sent(Command::Terminate), 1);
        // The failure scene told the merchant that the order may stand.
        EXPECT_TRUE(PmTransactionEntity::instance().isTransactionIncompleteError);
        EXPECT_EQ(answer().text(ZorvResponseParam::errorMessage()),
                  localizedString("Zorv_SDK_Error_OrderMayStand"));
    }
    if (row.saysCancelled) {
        EXPECT_FALSE(PmTransactionEntity::instance().isTransactionIncompleteError);
        EXPECT_EQ(PmTransactionEntity::instance().errorMessage.value_or(QString()),
                  localizedString("TransactionCanceled"));
        EXPECT_NE(answer().text(ZorvResponseParam::errorMessage()),
                  localizedString("Zorv_SDK_Error_OrderMayStand"));
    }
    if (row.noAdvice) {
        EXPECT_EQ(sent(Command::EmvAdvice), 0) << "an advice went out after the reader gave up";
    }
    if (row.moneyRequests >= 0) {
        EXPECT_EQ(moneyRequestsFrom(0), row.moneyRequests) << "a money request went out twice";
    }
    if (row.returnAgain) {
        // The signature still shows beneath the wait, its Return out of reach.
        EXPECT_TRUE(returnShownAgain) << "the signature was gone while the withdrawal was out";
        EXPECT_FALSE(returnTappedAgain) << "Return took a tap while the withdrawal was out";
    }
    if (row.againWhileWithdrawing) {
        EXPECT_TRUE(saidWhileWithdrawing) << "the flow did not rest behind the reader's word";
        EXPECT_EQ(moneyRequestsFrom(requestsAtWord), 0)
            << "money was asked for while the approval was being withdrawn";
    }
    if (row.noMoneyRequest) {
        EXPECT_EQ(moneyRequestsFrom(0), 0) << "money was asked for after the reader gave up";
    }
    if (row.incompleteNotice) {
        EXPECT_TRUE(PmTransactionEntity::instance().isTransactionIncompleteError);
    }
    if (row.expectSuccess) {
        EXPECT_EQ(status(), "success");
    }
    if (row.act) {
        EXPECT_TRUE(screenActDone) << "the person never got to " << row.act->control;
    }
    if (row.firstAlert) {
        // The reader gave up: no other reading of the card asks again.
        EXPECT_EQ(sent(*row.command), 1);
    }
    if (row.firstAlert == FirstAlert::Reader) {
        EXPECT_EQ(alertUpAtFault, true) << "the reader's alert was not up for the gateway's fault";
    }
    if (row.firstAlert == FirstAlert::Gateway) {
        EXPECT_EQ(alertUpAtFault, false) << "an alert was up before the gateway's fault";
        EXPECT_TRUE(releasedBehindAlert) << "the reader's fault never followed the gateway's alert";
    }
    if (row.act && row.act->status) {
        EXPECT_EQ(status(), row.act->status);
    }
    if (!row.errorCode.isEmpty()) {
        EXPECT_EQ(errorCode(), row.errorCode) << status().toStdString();
    }
    if (row.status) {
        EXPECT_EQ(status(), QString::fromLatin1(row.status)) << answer().toJson().toStdString();
    }
    if (!row.resultCode.isEmpty()) {
        EXPECT_EQ(answer().text(ZorvResponseParam::resultCode()), row.resultCode);
    }
    if (row.takeBack != TakeBack::None) {
        EXPECT_TRUE(tookBack) << "the payment answered before the host took its window back";
    }
}

// While an MP200 payment waits for the card, the host makes another call
// whose header names the iPos, and the person gives up. The host's next
// payment is on the iPos, and meanwhile the MP200 is pulled out: the first
// payment's card-reading scene, and its transaction, are gone with its screen
// and hear nothing of it; the iPos payment goes on undisturbed.
TEST_F(Mp200Faults, AfterACallForTheIposTheMp200PaymentsScenesHearNothing) {
    Row row;
    row.flow = flowNamed("MagstripeSignature");
    row.holdCard = true;
    play(row);
    bool otherAnswered = false;
    setOnWatch([this, &otherAnswered, asked = false]() mutable {
        if (asked || !player->paused())
            return;
        asked = true;
        handler->requestSearchTransactionHistory(
            header("iPOS"), {},
            [&otherAnswered](const ZorvResponseDictionary&) { otherAnswered = true; });
    });
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(otherAnswered);
    EXPECT_EQ(status(), "cancel");

    ZorvRequestDictionary request;
    request.insert(K::amount(), "1500");
    request.insert(K::completeView(), "0");
    std::vector<ZorvResponseDictionary> next;
    handler->startPayment(header("iPOS"), request,
                          [&next](const ZorvResponseDictionary& r) { next.push_back(r); });
    ASSERT_TRUE(runUntil([this] { return driver->describeWaiting().startsWith("PsCardRead"); }));
    AccessoryManager::shared().detach(std::exchange(accessory, nullptr));
    drainEvents();
    EXPECT_TRUE(driver->describeWaiting().startsWith("PsCardRead"))
        << "the first payment's reading spoke up: " << driver->describeWaiting().toStdString();
    ASSERT_TRUE(runUntil([&next] {
        if (QWidget* cancel = shownButton("buttonCancel"); cancel && next.empty())
            tap(cancel);
        return !next.empty();
    }));
    drainEvents();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next.front().text(ZorvResponseParam::status()), "cancel");
}

const auto rowName = [](const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
};

// The signature's Return over the approval, then Back to the amount and the
// payment once more, or the card presented again on the card-reading scene:
// the first approval is withdrawn before the card-reading scene shows again,
// the card is read anew, and the second approval is captured. The merchant is paid once, and
// nothing of the first order stands.
class Mp200PayAgain : public Mp200Faults {};

TEST_P(Mp200PayAgain, ReturnWithdrawsTheApprovalAndTheNextReadingPays) {
    const Row& row = GetParam();
    play(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(presentations()));
    EXPECT_FALSE(gaveUp) << "the second pay button did nothing";
    EXPECT_EQ(presentations(), row.secondReadingSilent ? 3 : 2);
    EXPECT_EQ(status(), "success");
    const Command order = flows()[row.flow].money.front();
    EXPECT_EQ(sent(order), 2);
    EXPECT_EQ(sent(flows()[row.flow].money.back()), 1) << "the second approval's completion";
    EXPECT_EQ(sent(Command::Terminate), 1);
    // The withdrawal named the first approval, before the second order.
    const QString first = orderReferenceOf(order);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(orderReferenceOf(Command::Terminate), first);
    std::vector<Command> sequence;
    for (const auto& r : gateway.requests())
        if (r.command && (*r.command == order || *r.command == Command::Terminate))
            sequence.push_back(*r.command);
    EXPECT_EQ(sequence, (std::vector<Command>{order, Command::Terminate, order}));
}

std::vector<Row> payAgainRows() {
    std::vector<Row> out;
    for (const char* flow : {"MagstripeSignature", "ContactlessSignature"}) {
        Row r;
        r.flow = flowNamed(flow);
        r.amountEntry = true;
        r.taps = {"payButton", "buttonReturn", "buttonBack", "payButton"};
        // No card comes to the reading Return brought back: the person goes
        // Back to the amount first.
        r.secondReadingSilent = true;
        r.name = std::string(flow) + "_ReturnThenBackAndPayAgain";
        out.push_back(r);
    }
    // Or the card presented on the card-reading scene Return brought back.
    for (const char* flow :
         {"MagstripeSignature", "ContactlessSignature", "UnionPayChipSignature"}) {
        Row r;
        r.flow = flowNamed(flow);
        r.taps = {"buttonReturn"};
        r.name = std::string(flow) + "_ReturnThenCardOnTheReadingScene";
        out.push_back(r);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, Mp200PayAgain, ::testing::ValuesIn(payAgainRows()), rowName);

// A card's reading owns what only that card can complete: the chip's
// authorisation declined into its advice, and the approval a withdrawal
// gave back. A word the reader says for an earlier reading, or the card
// again beside the advice that is due, asks for nothing; each money request
// goes out once for the order its reading holds, in order.
QJsonObject chipCard(const sim::CardProfile& card) {
    return firstMessage(card, "TransactionInit", isCard);
}

// A reading's row: the card played, and the answer it ends with.
Row readingRow(std::string name, const char* flow, const char* profile) {
    Row r;
    r.name = std::move(name);
    r.flow = flowNamed(flow);
    r.profile = profile;
    r.withoutGivingUp = true;
    r.status = "success";
    return r;
}

// The chip reading started again after the reader came back, with nothing
// out: the card it then reads pays from the card scene, its own two
// requests; or, with no card, the card scene's Cancel a finger reaches
// answers `cancel`.
void endsAfterTheStartAgain(Row& r, bool cardAgain) {
    using C = TransactionCommandType;
    r.starts = 2;
    if (cardAgain) {
        r.lookAt = {C::EmvAuthorize, 1};
        r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
        r.answerOrder = 1;
    } else {
        r.cancelOnceBack = true;
        r.status = "cancel";
        r.namesNoOrder = true;
    }
}

QJsonObject firstCardOf(const char* profile) {
    const auto card = sim::CardProfile::named(profile);
    EXPECT_TRUE(card) << profile;
    return card ? chipCard(*card) : QJsonObject{};
}

// A tap's word while a chip card's dialogue is under way on a reading of
// chip, stripe and tap: the tap itself or the AOSA it sends first, between
// the chip's approval (or its decline into advice) and its advice request.
// The ledger refuses the tap, and it changes nothing: the chip's advice goes
// once, as a chip advice with the payment's method, and decides.
void tapDuringChipRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const QJsonObject tap = firstCardOf("contactless-signature");
    const QJsonObject aosa{{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", "000300"}};
    struct Chip {
        const char* name;
        const char* profile;
        const char* signFlag; // the advice request's; null: the profile's
        bool adviceAccepted;
    };
    const Chip chips[] = {
        {"ChipSignature", "chip-signature", nullptr, true},
        {"ChipApproved", "chip-approved", nullptr, true},
        {"Declined_SignFlag1_AdviceAccepted", "chip-905-to-advice", "1", true},
        {"Declined_SignFlag1_AdviceRefused", "chip-905-to-advice", "1", false},
        {"Declined_SignFlag0_AdviceAccepted", "chip-905-to-advice", "0", true},
        {"Declined_SignFlag0_AdviceRefused", "chip-905-to-advice", "0", false},
    };
    for (const Chip& chip : chips)
        for (const bool tapItself : {true, false}) {
            Row r = readingRow(std::string("ChipChoicePin_") + chip.name +
                                   (tapItself ? "_TapBeforeItsAdvice" : "_TapAosaBeforeItsAdvice"),
                               "ChipChoicePin", chip.profile);
            const QJsonObject word = tapItself ? tap : aosa;
            const char* signFlag = chip.signFlag;
            const bool accepted = chip.adviceAccepted;
            r.reshape = [word, signFlag, accepted](sim::CardProfile& card) {
                QJsonObject advice = card.steps.value("EMVAuthorize").front();
                if (signFlag)
                    advice.insert("SignFlag", signFlag);
                card.steps.insert("EMVAuthorize", {word, advice});
                if (accepted)
                    card.answers.erase(C::EmvAdvice);
            };
            r.threeWay = true;
            r.method = "001";
            r.strayCardData = tap.value("CardInfo").toString();
            const bool signs = std::string_view(chip.name) == "ChipSignature" ||
                               (accepted && std::string_view(signFlag ? signFlag : "") == "1");
            r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
            if (signs)
                r.moneyInOrder.push_back({C::Capture, 1});
            if (!accepted) {
                r.status = "failure";
                r.resultCode = "905";
            }
            r.answerOrder = 1;
            out.push_back(r);
            // And the host takes its window back at the signature the
            // chip's advice asked for: the approval is withdrawn, and the
            // answer is the signature's Cancel.
            if (signs && tapItself) {
                r.name += "_HostLeavesAtTheSignature";
                r.takeBackAt = "PsSignature";
                r.status = "failure";
                r.errorCode = "9010";
                r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}, {C::Terminate, 1}};
                out.push_back(r);
            }
        }
}

// The reverse: a chip or a swiped card right behind a tap whose
// authorisation is out. The tap pays, with its own method.
void cardDuringTapRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    for (const char* other : {"chip-signature", "magstripe-approved"}) {
        const QJsonObject card = firstCardOf(other);
        Row r = readingRow(std::string("ContactlessSignature_") +
                               (std::string_view(other) == "chip-signature" ? "Chip" : "Swipe") +
                               "WhileTheTapIsOut",
                           "ContactlessSignature", "contactless-signature");
        r.reshape = [card](sim::CardProfile& tap) {
            tap.steps.insert("TransactionInit", tap.steps.value("TransactionInit") + QList{card});
        };
        r.threeWay = true;
        r.method = "010";
        r.strayCardData = card.value("CardInfo").toString();
        r.moneyInOrder = {{C::EmvclAuthorize, 1}, {C::Capture, 1}};
        r.answerOrder = 1;
        out.push_back(r);
        r.name += "_HostLeavesAtTheSignature";
        r.takeBackAt = "PsSignature";
        r.status = "failure";
        r.errorCode = "9010";
        r.moneyInOrder = {{C::EmvclAuthorize, 1}, {C::Terminate, 1}};
        out.push_back(r);
    }
}

// A UnionPay chip card's advice refused with a code that asks for the card
// again, and the card then read is a UnionPay swipe with its PIN: read
// afresh, it is paid as the swipe it is, not through the chip's advice.
void unionPayRetryThenSwipeRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const auto swipe = sim::CardProfile::named("unionpay-swipe-with-pin");
    const QList<QJsonObject> swipeAndPin = swipe->steps.value("TransactionInit");
    // The same card swiped again with its PIN, its data and PIN block its
    // own; and a PIN block the reader sends late for the swipe before the
    // chip.
    QList<QJsonObject> again = swipeAndPin;
    again.front().insert("CardInfo", "D41C07A9E3B25F6810AA");
    again.back().insert("PINBlock", "C0DE7741A9B3E215");
    QJsonObject latePin = swipeAndPin.back();
    latePin.insert("PINBlock", "5B17E0C9A2D4F836");
    const std::pair<GatewayFault, const char*> retries[] = {{GatewayFault::Retry103, "103"},
                                                            {GatewayFault::Retry104, "104"},
                                                            {GatewayFault::Retry107, "107"},
                                                            {GatewayFault::Retry201, "201"}};
    for (const auto& [retry, code] : retries)
        for (const bool swipeFirst : {false, true}) {
            // With the swipe first, its PIN not yet typed, the chip replaces
            // it: the late PIN block asks for nothing, and the swipe read
            // again pays with its own data and PIN.
            Row r = readingRow(
                std::string("UnionPayChipSignature_") + (swipeFirst ? "SwipeThenTheChip_" : "") +
                    "AdviceSignFlag0_" + nameOf(retry) +
                    (swipeFirst ? "_LatePinData_ThenASwipeWithItsPin" : "_ThenASwipeWithItsPin"),
                "UnionPayChipSignature", "unionpay-chip-signature");
            const QList<QJsonObject> next = swipeFirst ? QList{latePin} + again : swipeAndPin;
            const QJsonObject first = swipeAndPin.front();
            r.reshape = [swipe, retry = retry, code = code, next, first,
                         swipeFirst](sim::CardProfile& card) {
                QJsonObject advice = card.steps.value("EMVAuthorize").front();
                advice.insert("SignFlag", "0");
                card.steps.insert("EMVAuthorize", {advice});
                if (swipeFirst)
                    card.steps.insert("TransactionInit",
                                      QList{first} + card.steps.value("TransactionInit"));
                card.steps.insert(QStringLiteral("Error;") + code, next);
                card.answers[C::EmvAdvice] = {*replyFor(retry)};
                card.answers[C::Payment] = swipe->answers.at(C::Payment);
            };
            r.method = "002";
            r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}, {C::Payment, 2}};
            r.answerOrder = 2;
            r.namesExactly = true;
            r.answerReference = 2;
            const QList<QJsonObject>& paid = swipeFirst ? again : swipeAndPin;
            r.paidWith = {paid.front().value("CardInfo").toString(),
                          paid.back().value("PINBlock").toString()};
            if (swipeFirst)
                r.strayCardData = first.value("CardInfo").toString();
            out.push_back(r);
        }
}

// A reading after one that ended (Back before a declined authorisation's
// advice; the signature's Return withdrawing an approval) whose card is
// approved while the reader gives up behind it: the approval is withdrawn,
// and the answer is the reader's, naming none of the ended reading's order
// or result code.
void lastReadingNamesNothingRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const std::pair<ReaderFault, const char*> endings[] = {{ReaderFault::Error, kReaderErrorCode},
                                                           {ReaderFault::Cancel, "9001"}};
    for (const auto& [fault, code] : endings) {
        Row back = readingRow(std::string("ChipChoicePin_DeclinedIntoAdvice_BackThenACard_") +
                                  nameOf(fault) + "BehindIt",
                              "ChipChoicePin", "chip-905-to-advice");
        back.reshape = [fault = fault](sim::CardProfile& card) {
            card.steps.insert("EMVAuthorize#1", {{{"action", "pause"}}});
            card.steps.insert("TransactionInit#2", {chipCard(card), faultStep(fault, card)});
        };
        back.amountEntry = true;
        back.taps = {"payButton", "payButton"};
        back.act = ScreenAct{"PsCardRead", "buttonBack"};
        back.actOverApproval = true;
        back.status = "failure";
        back.errorCode = code;
        back.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAuthorize, 2}, {C::Terminate, 2}};
        back.answerOrder = 2;
        out.push_back(back);
    }
    // Back before the declined authorisation's advice, then Cancel on the
    // amount scene: the declined order ended with its reading.
    Row cancel = readingRow("ChipChoicePin_DeclinedIntoAdvice_BackBeforeItsAdvice_ThenCancel",
                            "ChipChoicePin", "chip-905-to-advice");
    cancel.reshape = [](sim::CardProfile& card) {
        card.steps.insert("EMVAuthorize#1", {{{"action", "pause"}}});
    };
    cancel.amountEntry = true;
    cancel.taps = {"payButton"};
    cancel.act = ScreenAct{"PsCardRead", "buttonBack"};
    cancel.actOverApproval = true;
    cancel.cancelAtAmount = true;
    cancel.status = "cancel";
    cancel.moneyInOrder = {{C::EmvAuthorize, 1}};
    cancel.answerOrder = 2;
    out.push_back(cancel);
    const QJsonObject swipe = firstCardOf("magstripe-approved");
    Row ret = readingRow("MagstripeSignature_ApprovedThenReturn_ThenASwipe_ErrorBehindIt",
                         "MagstripeSignature", nullptr);
    ret.reshape = [swipe](sim::CardProfile& card) {
        card.steps.insert("TransactionInit#2", {swipe, faultStep(ReaderFault::Error, card)});
    };
    ret.taps = {"buttonReturn"};
    ret.status = "failure";
    ret.errorCode = kReaderErrorCode;
    ret.moneyInOrder = {{C::Payment, 1}, {C::Terminate, 1}, {C::Payment, 2}, {C::Terminate, 2}};
    ret.answerOrder = 2;
    out.push_back(ret);
    // And the reader's error before any card of the new reading: the
    // withdrawn approval's order is not the answer's.
    Row bare = ret;
    bare.name = "MagstripeSignature_ApprovedThenReturn_ThenTheReaderErrorBeforeACard";
    bare.reshape = [](sim::CardProfile& card) {
        card.steps.insert("TransactionInit#2", {faultStep(ReaderFault::Error, card)});
    };
    bare.moneyInOrder = {{C::Payment, 1}, {C::Terminate, 1}};
    out.push_back(bare);
}

// A chip card's advice refused with a code that has the reader read a card
// again, and the card it reads next (a swipe, or the chip again) meets the
// reader's error or cancel while its own request is out, or is refused with
// no order number: the answer speaks for that card, never for the refused
// chip's order or the gateway's code for it.
void cardReadAgainRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const QJsonObject swipe = firstCardOf("magstripe-approved");
    struct Chip {
        const char* name;
        const char* profile;
        const char* refusedWith; // the code refusing the card read again
    };
    const Chip chips[] = {{"Declined905", "chip-905-to-advice", "102"},
                          {"Approved", "chip-approved", "999"}};
    enum class Next { ReaderError, ReaderCancel, Refused };
    for (const Chip& chip : chips)
        for (const Next next : {Next::ReaderError, Next::ReaderCancel, Next::Refused}) {
            Row r = readingRow(
                std::string("ChipChoicePin_") + chip.name + "_AdviceRetry104_ThenASwipe_" +
                    (next == Next::ReaderError    ? "ReaderErrorWhileItIsOut"
                     : next == Next::ReaderCancel ? "ReaderCancelWhileItIsOut"
                                                  : std::string("Refused") + chip.refusedWith),
                "ChipChoicePin", chip.profile);
            const QString code = QString::fromLatin1(chip.refusedWith);
            r.reshape = [swipe, next, code](sim::CardProfile& card) {
                QList<QJsonObject> again{swipe};
                if (next == Next::ReaderError)
                    again << faultStep(ReaderFault::Error, card);
                if (next == Next::ReaderCancel)
                    again << faultStep(ReaderFault::Cancel, card);
                card.steps.insert("Error;104", again);
                card.answers[C::EmvAdvice] = {*replyFor(GatewayFault::Retry104)};
                if (next == Next::Refused)
                    card.answers[C::Payment] = {sim::ScriptedReply::json(
                        {{"status", "failure"}, {"resultCode", code}, {"message", "Refused."}})};
            };
            r.status = "failure";
            r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}, {C::Payment, 2}};
            if (next == Next::Refused) {
                r.resultCode = code;
            } else {
                r.errorCode = next == Next::ReaderError ? kReaderErrorCode : "9001";
                r.moneyInOrder.push_back({C::Terminate, 2});
            }
            r.answerOrder = 2;
            out.push_back(r);
        }
    // The chip read again in place of a swipe: its own authorisation out.
    Row chip = readingRow("ChipChoicePin_Declined905_AdviceRetry104_TheChipAgain_"
                          "ReaderErrorWhileItIsOut",
                          "ChipChoicePin", "chip-905-to-advice");
    chip.reshape = [](sim::CardProfile& card) {
        card.steps.insert("Error;104", {chipCard(card), faultStep(ReaderFault::Error, card)});
        card.answers[C::EmvAuthorize] = {card.answers.at(C::EmvAuthorize).front(),
                                         sim::ScriptedReply::json({{"status", "success"},
                                                                   {"resultCode", "000"},
                                                                   {"emvData", "8A023030"},
                                                                   {"orderID", "OD-AGAIN"}})};
        card.answers[C::EmvAdvice] = {*replyFor(GatewayFault::Retry104)};
    };
    chip.status = "failure";
    chip.errorCode = kReaderErrorCode;
    chip.moneyInOrder = {
        {C::EmvAuthorize, 1}, {C::EmvAdvice, 1}, {C::EmvAuthorize, 2}, {C::Terminate, 2}};
    chip.answerOrder = 2;
    out.push_back(chip);
    // A UnionPay chip's advice refused for a retry, then a UnionPay card
    // swiped with its PIN whose signature is cancelled: nothing of the
    // refused chip's order is named, neither by the answer nor by the
    // closing of the swipe's order reference.
    const auto cupSwipe = sim::CardProfile::named("unionpay-swipe-with-pin");
    Row cup = readingRow("UnionPayChipSignature_AdviceSignFlag0_Retry104_ThenASwipeWithItsPin_"
                         "ItsSignatureCancelled",
                         "UnionPayChipSignature", "unionpay-chip-signature");
    cup.reshape = [cupSwipe](sim::CardProfile& card) {
        QJsonObject advice = card.steps.value("EMVAuthorize").front();
        advice.insert("SignFlag", "0");
        card.steps.insert("EMVAuthorize", {advice});
        card.steps.insert("Error;104", cupSwipe->steps.value("TransactionInit"));
        card.answers[C::EmvAdvice] = {*replyFor(GatewayFault::Retry104)};
    };
    cup.act = ScreenAct{"PsSignatureCupShinhan", "buttonCancel"};
    cup.status = "failure";
    cup.errorCode = "9010";
    cup.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}, {C::Terminate, 2}};
    cup.answerOrder = 2;
    cup.namesExactly = true;
    cup.answerReference = 2;
    out.push_back(cup);
    // The same on a credit chip's reading, the card read again a swipe whose
    // number starts with 9: its signature's Cancel closes the swipe's own
    // reference.
    Row nine = readingRow("ChipChoicePin_Approved_AdviceRetry104_ThenAUnionPaySwipe_"
                          "ItsSignatureCancelled",
                          "ChipChoicePin", "chip-approved");
    nine.reshape = [](sim::CardProfile& card) {
        card.steps.insert("Error;104", {faultStep(ReaderFault::CupSwipe, card)});
        card.answers[C::EmvAdvice] = {*replyFor(GatewayFault::Retry104)};
    };
    nine.act = ScreenAct{"PsSignatureCupShinhan", "buttonCancel"};
    nine.status = "failure";
    nine.errorCode = "9010";
    nine.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}, {C::Terminate, 2}};
    nine.namesExactly = true;
    nine.answerReference = 2;
    out.push_back(nine);
    // A chip approved with its CVM type and verification results, its advice
    // refused for a retry, then a swipe approved and captured: the success
    // carries the swipe's card fields alone.
    Row captured = readingRow("ChipChoicePin_Approved_AdviceRetry104_ThenASwipeCaptured",
                              "ChipChoicePin", "chip-approved");
    captured.reshape = [swipe](sim::CardProfile& card) {
        card.steps.insert("Error;104", {swipe});
        card.answers[C::EmvAdvice] = {*replyFor(GatewayFault::Retry104)};
    };
    captured.moneyInOrder = {
        {C::EmvAuthorize, 1}, {C::EmvAdvice, 1}, {C::Payment, 2}, {C::Capture, 2}};
    captured.answerOrder = 2;
    captured.namesExactly = true;
    captured.answerReference = 2;
    captured.answerTexts = {{ZorvResponseParam::cvmType(), ""}, {ZorvResponseParam::cvmr(), ""}};
    out.push_back(captured);
    // A chip declined into its advice, the advice refused for a retry, a
    // swipe whose payment the reader's error meets while it is out, then
    // refused: the reader's ending answers, with nothing of the declined
    // chip's code.
    Row declined = readingRow("ChipChoicePin_Declined905_AdviceRetry104_ThenASwipe_"
                              "ReaderErrorWhileItIsOut_ThenRefused102",
                              "ChipChoicePin", "chip-905-to-advice");
    declined.reshape = [swipe](sim::CardProfile& card) {
        card.steps.insert("Error;104", {swipe, faultStep(ReaderFault::Error, card)});
        card.answers[C::EmvAdvice] = {*replyFor(GatewayFault::Retry104)};
        card.answers[C::Payment] = {sim::ScriptedReply::json(
            {{"status", "failure"}, {"resultCode", "102"}, {"message", "Refused."}})};
    };
    declined.status = "failure";
    declined.errorCode = kReaderErrorCode;
    declined.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}, {C::Payment, 2}};
    declined.namesExactly = true;
    declined.answerReference = 2;
    declined.answerTexts = {{ZorvResponseParam::resultCode(), ""}};
    out.push_back(declined);
}

// A tap refused with a code that has the reader read the card again, then
// the chip the reader reads declines offline: the tap's method ended with
// its refusal, so the decline is the chip's, as without the tap before it.
void tapRefusedThenOfflineDeclineRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const std::pair<GatewayFault, const char*> retries[] = {{GatewayFault::Retry103, "103"},
                                                            {GatewayFault::Retry107, "107"}};
    for (const auto& [retry, code] : retries) {
        Row r = readingRow(std::string("ContactlessSignature_TapRefused") + nameOf(retry) +
                               "_ThenTheChipDeclinesOffline",
                           "ContactlessSignature", "contactless-signature");
        r.reshape = [retry = retry, code = code](sim::CardProfile& card) {
            card.steps.insert(QStringLiteral("Error;") + code,
                              {faultStep(ReaderFault::Decline, card)});
            card.answers[C::EmvclAuthorize] = {*replyFor(retry)};
        };
        r.threeWay = true;
        r.status = "failure";
        r.errorCode = "9005";
        r.moneyInOrder = {{C::EmvclAuthorize, 1}};
        r.answerOrder = 1;
        out.push_back(r);
    }
}

// The reading Return brought back waits until the rig has seen its scene,
// then plays `steps`: the card presented again.
void cardAfterReturn(sim::CardProfile& card, const QList<QJsonObject>& steps) {
    card.steps.insert("TransactionInit#2", QList<QJsonObject>{{{"action", "pause"}}} + steps);
}

// The advice request `card` sends after its authorisation, asking for a
// signature or not.
QJsonObject adviceAsking(const sim::CardProfile& card, const char* signFlag) {
    QJsonObject advice = faultStep(ReaderFault::AdviceAgain, card);
    advice.insert("SignFlag", signFlag);
    return advice;
}

// The reader's prompts (the PIN wait, the application choice) belong to the
// card they ask about: none lies under the signature, so its Return brings
// back the card-reading scene and the card presented there pays with a new
// order; a prompt the reader sends beside another card's money shows
// nothing.
void promptRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const QJsonObject pin{{"ConnectionKind", "InputPIN"}};
    const QJsonObject choice{{"ConnectionKind", "SelectICAppStart"}};
    const auto returned = [](Row& r) {
        r.taps = {"buttonReturn"};
        r.returnsToReading = true;
    };
    const std::vector<std::pair<C, int>> chipTwice = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1},
                                                      {C::Terminate, 1},    {C::EmvAuthorize, 2},
                                                      {C::EmvAdvice, 2},    {C::Capture, 2}};
    // A chip with its application choice and PIN, approved with a signature.
    Row chip = readingRow("ChipChoicePin_ApprovedWithItsSignature_ReturnThenTheCardAgain",
                          "ChipChoicePin", nullptr);
    chip.reshape = [](sim::CardProfile& card) {
        card.steps.insert("EMVAuthorize", {adviceAsking(card, "1")});
        cardAfterReturn(card, card.steps.value("TransactionInit"));
    };
    returned(chip);
    chip.moneyInOrder = chipTwice;
    chip.answerOrder = 2;
    out.push_back(chip);
    // A UnionPay card swiped, its PIN typed, its signature: nothing was paid.
    Row swipe = readingRow("UnionPaySwipePin_PinThenItsSignature_ReturnThenTheCardAgain",
                           "UnionPaySwipePin", nullptr);
    swipe.reshape = [](sim::CardProfile& card) {
        cardAfterReturn(card, card.steps.value("TransactionInit"));
    };
    returned(swipe);
    swipe.method = "002";
    swipe.moneyInOrder = {{C::Payment, 1}};
    swipe.answerOrder = 1;
    out.push_back(swipe);
    // A chip approved and held, then a prompt before its advice asks for the
    // signature; or prompts, or a prompt and a chip, while a tap's
    // authorisation is out, the tap approved with its signature.
    struct Words {
        const char* name;
        QList<QJsonObject> words;
        const char* screen;
        bool chip = false;
    };
    const Words held[] = {{"PinPrompt", {pin}, "PsInputPIN"},
                          {"ChoicePrompt", {choice}, "PsSelectICApp"}};
    for (const Words& w : held) {
        Row r = readingRow(std::string("ChipChoicePin_ChipHeld_") + w.name +
                               "BeforeItsAdvice_ReturnThenTheCardAgain",
                           "ChipChoicePin", "chip-signature");
        r.reshape = [words = w.words](sim::CardProfile& card) {
            card.steps.insert("EMVAuthorize", words + QList{adviceAsking(card, "1")});
            cardAfterReturn(card, card.steps.value("TransactionInit"));
        };
        returned(r);
        r.neverShown = w.screen;
        r.moneyInOrder = chipTwice;
        r.answerOrder = 2;
        out.push_back(r);
    }
    const QJsonObject tap = firstCardOf("contactless-signature");
    const QJsonObject chipWord = firstCardOf("chip-signature");
    const Words duringTap[] = {{"PinPrompt", {pin}, "PsInputPIN"},
                               {"PinPromptThenAChip", {pin, chipWord}, "PsInputPIN", true},
                               {"ChoicePrompt", {choice}, "PsSelectICApp"}};
    for (const Words& w : duringTap) {
        Row r = readingRow(std::string("ContactlessSignature_") + w.name +
                               "WhileTheTapIsOut_ReturnThenTheTapAgain",
                           "ContactlessSignature", "contactless-signature");
        r.reshape = [tap, words = w.words](sim::CardProfile& card) {
            card.steps.insert("TransactionInit", QList{tap} + words);
            cardAfterReturn(card, {tap});
        };
        returned(r);
        r.threeWay = true;
        r.method = "010";
        r.neverShown = w.screen;
        if (w.chip)
            r.strayCardData = chipWord.value("CardInfo").toString();
        r.moneyInOrder = {
            {C::EmvclAuthorize, 1}, {C::Terminate, 1}, {C::EmvclAuthorize, 2}, {C::Capture, 2}};
        r.answerOrder = 2;
        out.push_back(r);
    }
}

// A payment asked for as a tap: the tap refused with a code that asks for
// the card again, and the chip the reader then reads. Its advice request is
// a chip's whatever the payment asked for: the advice goes first and
// decides, the signature follows where the advice asks for it, and the
// person at the signature, or the host taking its window back there, ends
// the payment.
void chipAfterRefusedTapRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    enum class AtSignature { Submit, Cancel, HostLeaves, ReturnThenATap };
    struct Case {
        const char* name;
        const char* profile;
        const char* signFlag;
        bool adviceAccepted;
        AtSignature at;
    };
    const Case cases[] = {
        {"Approved_SignFlag1", "chip-signature", "1", true, AtSignature::Submit},
        {"Approved_SignFlag1_SignatureCancel", "chip-signature", "1", true, AtSignature::Cancel},
        {"Approved_SignFlag1_HostLeavesAtTheSignature", "chip-signature", "1", true,
         AtSignature::HostLeaves},
        {"Approved_SignFlag1_ReturnThenATap", "chip-signature", "1", true,
         AtSignature::ReturnThenATap},
        {"Approved_SignFlag0", "chip-signature", "0", true, AtSignature::Submit},
        {"DeclinedIntoAdvice_SignFlag1_AdviceAccepted", "chip-905-to-advice", "1", true,
         AtSignature::Submit},
        {"DeclinedIntoAdvice_SignFlag1_AdviceAccepted_SignatureCancel", "chip-905-to-advice", "1",
         true, AtSignature::Cancel},
        {"DeclinedIntoAdvice_SignFlag1_AdviceAccepted_HostLeavesAtTheSignature",
         "chip-905-to-advice", "1", true, AtSignature::HostLeaves},
        {"DeclinedIntoAdvice_SignFlag1_AdviceRefused", "chip-905-to-advice", "1", false,
         AtSignature::Submit},
        {"DeclinedIntoAdvice_SignFlag0_AdviceRefused", "chip-905-to-advice", "0", false,
         AtSignature::Submit},
    };
    const QJsonObject tap = firstCardOf("contactless-signature");
    for (const Case& c : cases) {
        Row r = readingRow(std::string("ContactlessSignature_AskedAsATap_TapRefused103_ThenAChip") +
                               c.name,
                           "ContactlessSignature", c.profile);
        r.reshape = [c, tap](sim::CardProfile& card) {
            const QJsonObject chip = chipCard(card);
            card.steps.insert("TransactionInit", {tap});
            card.steps.insert("Error;103", {chip});
            card.steps.insert("EMVAuthorize", {adviceAsking(card, c.signFlag)});
            card.answers[C::EmvclAuthorize] = {*replyFor(GatewayFault::Retry103)};
            if (c.adviceAccepted)
                card.answers.erase(C::EmvAdvice);
            if (c.at == AtSignature::ReturnThenATap)
                cardAfterReturn(card, {tap});
        };
        r.asked = "010";
        r.answerOrder = 2;
        r.moneyInOrder = {{C::EmvclAuthorize, 1}, {C::EmvAuthorize, 2}, {C::EmvAdvice, 2}};
        const bool signs = c.adviceAccepted && std::string_view(c.signFlag) == "1";
        if (!c.adviceAccepted) {
            r.status = "failure";
            r.resultCode = "905";
        } else if (signs && c.at == AtSignature::Submit) {
            r.moneyInOrder.push_back({C::Capture, 2});
        } else if (signs && c.at == AtSignature::ReturnThenATap) {
            r.taps = {"buttonReturn"};
            r.returnsToReading = true;
            r.moneyInOrder.insert(r.moneyInOrder.end(),
                                  {{C::Terminate, 2}, {C::EmvclAuthorize, 3}, {C::Capture, 3}});
            r.answerOrder = 3;
        } else if (signs) {
            if (c.at == AtSignature::Cancel)
                r.act = ScreenAct{"PsSignature", "buttonCancel"};
            else
                r.takeBackAt = "PsSignature";
            r.status = "failure";
            r.errorCode = "9010";
            r.moneyInOrder.push_back({C::Terminate, 2});
        }
        out.push_back(r);
    }
}

// The date a refused accrual's reply carries, as a result scene shows it.
constexpr const char* kRefusedReplyDate = "2001/02/03 04:05:06";

// A member's accrual refused with `code`: with its order number, a payment
// time and the member's fields, none of which a later screen may show once
// the refusal offered another attempt.
QJsonObject refusedMemberReply(const char* code) {
    return {{"status", "failure"},
            {"resultCode", code},
            {"message", QStringLiteral("Refused: %1").arg(code)},
            {"orderID", QStringLiteral("OD%1").arg(code)},
            {"paymentTime", "20010203040506"},
            {"amcNumber", "1111111111"},
            {"mileageMembershipNo", "1111111111"},
            {"usageType", "0"},
            {"lastUseDate", "20010101"}};
}

// A member's first accrual refused with an order number and a code that lets
// the member be given again; the second's answer lost, its inquiry
// unanswered, and the person giving up on the inquiry's retry alert. The
// doubt is about the second order, which the gateway never numbered: the
// answer names no order, not the refused one. Or the second refused plainly
// with no order number: its refusal names none either. Neither failure
// scene shows the first refusal's time.
void inDoubtAfterARefusalRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const auto refusedWithOrder = [](const char* code) {
        return sim::ScriptedReply::json(refusedMemberReply(code));
    };
    struct First {
        const char* flow;
        const char* code;
        // The reader reads the member card again on the refusal's code.
        bool readerReadsAgain;
        // Taps after the flow's own: the typed member paid once more.
        QStringList taps;
    };
    const First firsts[] = {{"MileageMemberCard", "115", false, {}},
                            {"MileageMemberCard", "107", true, {}},
                            {"MileageTyped", "114", false, {"payButton"}},
                            {"MileageCamera", "116", false, {}}};
    for (const First& first : firsts)
        for (const bool lost : {true, false}) {
            Row r = readingRow(
                std::string(first.flow) + "_Refused" + first.code + "_Then" +
                    (lost ? "LostAndItsInquiryUnanswered_GivenUp" : "RefusedWithNoOrderNumber"),
                first.flow, nullptr);
            const sim::ScriptedReply refused = refusedWithOrder(first.code);
            const bool again = first.readerReadsAgain;
            const char* code = first.code;
            r.reshape = [=](sim::CardProfile& card) {
                card.answers[C::MileAccural] = {refused,
                                                lost ? *replyFor(GatewayFault::CloseBeforeReply)
                                                     : *replyFor(GatewayFault::Refusal)};
                card.answers[C::Inquiry] = {*replyFor(GatewayFault::CloseBeforeReply)};
                if (again)
                    card.steps.insert(QStringLiteral("Error;") + code,
                                      card.steps.value("TransactionInitForMileage"));
            };
            r.taps = first.taps;
            r.method = flows()[r.flow].method;
            r.status = "failure";
            if (lost) {
                r.errorCode = "9009";
                r.act = ScreenAct{"AlertController", "alertButton0"};
                r.actAfterInquiry = true;
            } else {
                r.resultCode = "102";
            }
            r.moneyInOrder = {{C::MileAccural, 1}, {C::MileAccural, 2}};
            r.answerOrder = 2;
            r.dateNeverShown = kRefusedReplyDate;
            out.push_back(r);
        }
}

// A chip declined into its advice with an order number, its advice refused
// with a code that asks for the card again; the card then read is a swipe or
// a tap whose money request's answer is lost. Whether the payment ends on
// the lost answer (the swipe, 1006) or the person gives up on the inquiry
// after it (the captured tap, 9009), the doubt is about the second order,
// which the gateway never numbered: the answer names none, not the declined
// one. An order numbered by its approval, or by its decline into the advice,
// is named when its completion is lost.
void inDoubtAfterADeclinedAdviceRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Next {
        const char* name;
        const char* profile;
        Command request;
        const char* errorCode;
        bool inquiry;
    };
    const Next nexts[] = {{"Swipe", "magstripe-approved", C::Payment, kReaderErrorCode, false},
                          {"Tap", "contactless-captured", C::EmvclAuthorize, "9009", true}};
    for (const Next& next : nexts) {
        Row r = readingRow(std::string("ChipChoicePin_DeclinedIntoAdvice_AdviceRefused104_ThenA") +
                               next.name + "Lost",
                           "ChipChoicePin", "chip-905-to-advice");
        const QJsonObject card = firstCardOf(next.profile);
        const Command request = next.request;
        r.reshape = [card, request](sim::CardProfile& chip) {
            chip.steps.insert("Error;104", {card});
            chip.answers[C::EmvAdvice] = {*replyFor(GatewayFault::Retry104)};
            chip.answers[request] = {*replyFor(GatewayFault::CloseBeforeReply)};
            chip.answers[C::Inquiry] = {*replyFor(GatewayFault::CloseBeforeReply)};
        };
        r.threeWay = true;
        r.status = "failure";
        r.errorCode = next.errorCode;
        if (next.inquiry) {
            r.act = ScreenAct{"AlertController", "alertButton0"};
            r.actAfterInquiry = true;
        }
        r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}, {next.request, 2}};
        r.answerOrder = 2;
        out.push_back(r);
    }
    // The approved swipe's capture lost and given up on: the order in doubt
    // was numbered by its approval, and the answer names it.
    Row capture = readingRow("MagstripeSignature_CaptureLost_InquiryUnanswered_GivenUp",
                             "MagstripeSignature", nullptr);
    capture.reshape = [](sim::CardProfile& card) {
        card.answers[C::Capture] = {*replyFor(GatewayFault::CloseBeforeReply)};
        card.answers[C::Inquiry] = {*replyFor(GatewayFault::CloseBeforeReply)};
    };
    capture.status = "failure";
    capture.errorCode = "9009";
    capture.act = ScreenAct{"AlertController", "alertButton0"};
    capture.actAfterInquiry = true;
    capture.moneyInOrder = {{C::Payment, 1}, {C::Capture, 1}};
    capture.answerOrder = 1;
    capture.failureNamesOrder = true;
    out.push_back(capture);
    // So is the order the gateway declined into its advice, that advice lost.
    Row advice = capture;
    advice.name = "ChipChoicePin_DeclinedIntoAdvice_AdviceLost_InquiryUnanswered_GivenUp";
    advice.flow = flowNamed("ChipChoicePin");
    advice.profile = "chip-905-to-advice";
    advice.reshape = [](sim::CardProfile& card) {
        card.answers[C::EmvAdvice] = {*replyFor(GatewayFault::CloseBeforeReply)};
        card.answers[C::Inquiry] = {*replyFor(GatewayFault::CloseBeforeReply)};
    };
    advice.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
    out.push_back(advice);
}

// A UnionPay PIN block with no swipe taken in its reading: one the reader
// sends before the card, or one that opens the reading the signature's
// Return brought back. It asks for nothing; the swipe that follows is paid
// by its own fast payment, with its card data and the PIN typed for it.
void unionPayPinWithoutItsSwipeRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const auto card = sim::CardProfile::named("unionpay-swipe-with-pin");
    const QList<QJsonObject> swipeAndPin = card->steps.value("TransactionInit");
    const QJsonObject swipe = swipeAndPin.front();
    const QJsonObject pin = swipeAndPin.back();
    QJsonObject strayPin = faultStep(ReaderFault::CupPinData, *card);
    strayPin.insert("PINBlock", "9E0D5B7A11C3F248");
    const QStringList paidWith{swipe.value("CardInfo").toString(),
                               pin.value("PINBlock").toString()};

    Row before = readingRow("UnionPaySwipePin_PinDataBeforeTheCard", "UnionPaySwipePin", nullptr);
    before.reshape = [=](sim::CardProfile& c) {
        c.steps.insert("TransactionInit", QList<QJsonObject>{strayPin} + swipeAndPin);
    };
    before.method = "002";
    before.strayCardData = strayPin.value("PINBlock").toString();
    before.paidWith = paidWith;
    before.moneyInOrder = {{C::Payment, 1}};
    before.answerOrder = 1;
    out.push_back(before);

    // A UnionPay chip approved, the signature's Return withdrawing it: the
    // reading it brings back hears PIN data before its swipe.
    Row afterReturn =
        readingRow("UnionPayChipSignature_ApprovedThenReturn_ThenPinDataBeforeTheSwipe",
                   "UnionPayChipSignature", "unionpay-chip-signature");
    afterReturn.reshape = [=](sim::CardProfile& c) {
        c.steps.insert("TransactionInit#2", QList<QJsonObject>{strayPin} + swipeAndPin);
        c.answers[C::Payment] = card->answers.at(C::Payment);
    };
    afterReturn.taps = {"buttonReturn"};
    afterReturn.method = "002";
    afterReturn.strayCardData = before.strayCardData;
    afterReturn.paidWith = paidWith;
    afterReturn.moneyInOrder = {{C::EmvAuthorize, 1}, {C::Terminate, 1}, {C::Payment, 2}};
    afterReturn.answerOrder = 2;
    out.push_back(afterReturn);
}

// The reader's prompts belong to the card they ask about, and the
// card-reading scene owns the reading beneath them. A refusal that asks for
// the card again closes the refused card's PIN wait and application choice,
// whatever its code: the card read next goes out from the card-reading scene
// and pays there. Under a prompt the scene still hears its reading: its hint
// line shows the stripe hint after a chip's 104, and a reader that drops and
// comes back is asked for the card again. Each beside the ordering that was
// already sound.
void promptEndsWithItsCardRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Refusal {
        C at;
        GatewayFault fault;
        const char* code;
    };
    const Refusal chipRefusals[] = {
        {C::EmvAuthorize, GatewayFault::Retry103, "103"},
        {C::EmvAuthorize, GatewayFault::Retry104, "104"},
        {C::EmvAuthorize, GatewayFault::Retry201, "201"},
        {C::EmvAdvice, GatewayFault::Retry103, "103"},
        {C::EmvAdvice, GatewayFault::Retry104, "104"},
        {C::EmvAdvice, GatewayFault::Retry107, "107"},
        {C::EmvAdvice, GatewayFault::Retry201, "201"},
    };
    // At its advice, the chip was declined into it: a refused advice then
    // leaves nothing of its order standing.
    const QList<QJsonObject> withPrompts =
        profileOf(flows()[flowNamed("ChipChoicePin")]).steps.value("TransactionInit");
    for (const Refusal& refusal : chipRefusals) {
        const bool atAdvice = refusal.at == C::EmvAdvice;
        Row r = readingRow(std::string("ChipChoicePin_") + test::nameOf(refusal.at) + "Refused" +
                               refusal.code + "_TheChipAgainFromTheCardScene",
                           "ChipChoicePin", atAdvice ? "chip-905-to-advice" : nullptr);
        r.reshape = [refusal, withPrompts](sim::CardProfile& card) {
            card.steps.insert("TransactionInit", withPrompts);
            card.answers[refusal.at] = {*replyFor(refusal.fault)};
            card.steps.insert(QStringLiteral("Error;") + refusal.code, {chipCard(card)});
        };
        r.lookAt = {C::EmvAuthorize, 2};
        r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAuthorize, 2}, {C::EmvAdvice, 2}};
        if (atAdvice)
            r.moneyInOrder.insert(r.moneyInOrder.begin() + 1, {C::EmvAdvice, 1});
        r.answerOrder = 2;
        out.push_back(r);
    }
    // A tap with its PIN wait, refused for a read-again, then tapped again.
    const QJsonObject pin{{"ConnectionKind", "InputPIN"}};
    const std::pair<GatewayFault, const char*> tapRefusals[] = {{GatewayFault::Retry103, "103"},
                                                                {GatewayFault::Retry104, "104"},
                                                                {GatewayFault::Retry107, "107"},
                                                                {GatewayFault::Retry201, "201"}};
    for (const auto& [fault, code] : tapRefusals) {
        Row r = readingRow(std::string("Contactless_PinThenTheTapRefused") + code +
                               "_TheTapAgainFromTheCardScene",
                           "Contactless", "contactless-captured");
        r.reshape = [pin, fault = fault, code = code](sim::CardProfile& card) {
            const QJsonObject tap = chipCard(card);
            card.steps.insert("TransactionInit", {pin, tap});
            card.steps.insert(QStringLiteral("Error;") + code, {tap});
            card.answers[C::EmvclAuthorize] = {*replyFor(fault)};
        };
        r.lookAt = {C::EmvclAuthorize, 2};
        r.method = "010";
        r.moneyInOrder = {{C::EmvclAuthorize, 1}, {C::EmvclAuthorize, 2}};
        r.answerOrder = 2;
        out.push_back(r);
    }
    // A chip refused 104, the reader's stripe hint, then the swipe: with the
    // chip's prompts before it or without them.
    const QJsonObject hint{
        {"ConnectionKind", "Error"}, {"ErrorCode", "MSRError"}, {"ErrorTriggerCode", "1202"}};
    const QJsonObject swipe = firstCardOf("magstripe-approved");
    for (const bool prompts : {true, false}) {
        Row r = readingRow(std::string("ChipChoicePin_") + (prompts ? "WithItsPrompts" : "Bare") +
                               "_AuthorisationRefused104_TheStripeHintThenASwipe",
                           "ChipChoicePin", nullptr);
        r.reshape = [hint, swipe, prompts](sim::CardProfile& card) {
            if (!prompts)
                card.steps.insert("TransactionInit", {chipCard(card)});
            card.answers[C::EmvAuthorize] = {*replyFor(GatewayFault::Retry104)};
            card.steps.insert("Error;104", {hint, swipe});
        };
        r.lookAt = {C::Payment, 1};
        r.hintThen = "MSR_1202";
        r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::Payment, 2}, {C::Capture, 2}};
        r.answerOrder = 2;
        out.push_back(r);
    }
    // The application choice left up, the PIN wait over it, the chip refused
    // 103 and read again: neither prompt is left anywhere in the stack.
    const QJsonObject choice{{"ConnectionKind", "SelectICAppStart"}};
    Row stacked =
        readingRow("ChipChoicePin_TheChoiceThenThePinOverIt_AuthorisationRefused103_TheChipAgain",
                   "ChipChoicePin", nullptr);
    stacked.reshape = [choice, pin](sim::CardProfile& card) {
        const QJsonObject chip = chipCard(card);
        card.steps.insert("TransactionInit", {choice, pin, chip});
        card.answers[C::EmvAuthorize] = {*replyFor(GatewayFault::Retry103)};
        card.steps.insert("Error;103", {chip});
    };
    stacked.lookAt = {C::EmvAuthorize, 2};
    stacked.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAuthorize, 2}, {C::EmvAdvice, 2}};
    stacked.answerOrder = 2;
    out.push_back(stacked);
    // The reader drops and comes back while the PIN wait or the application
    // choice is up, or on the card-reading scene alone, by its link or with
    // the host application in the background: no money is out, so it is
    // asked for the card again, and the reading started again closes the
    // prompts of the card before. The card it then reads goes out from the
    // card scene and pays; or, with no card, the person's stop is the card
    // scene's Cancel, and answers `cancel`. The card scene alone is the
    // control.
    const std::pair<const char*, QList<QJsonObject>> drops[] = {
        {"PsInputPIN", {pin}},
        {"PsSelectICApp", {choice}},
        {"PsCardRead", {}},
    };
    for (const ComeBack way : {ComeBack::Link, ComeBack::Background})
        for (const auto& [screen, words] : drops)
            for (const bool cardAgain : {true, false}) {
                std::string name = std::string("ChipChoicePin_ReaderDropsAndComesBackAt") + screen;
                if (way == ComeBack::Background)
                    name += "_InTheBackground";
                if (!cardAgain)
                    name += "_ThenCancel";
                Row r = readingRow(name, "ChipChoicePin", nullptr);
                r.reshape = [words = words, cardAgain](sim::CardProfile& card) {
                    // What the reader said before it dropped is forgotten
                    // with it.
                    card.steps.insert(
                        "TransactionInit#1",
                        words + QList<QJsonObject>{{{"action", "pause"}},
                                                   {{"ConnectionKind", "SelectICAppEnd"}}});
                    card.steps.insert("TransactionInit#2", cardAgain
                                                               ? QList<QJsonObject>{chipCard(card)}
                                                               : QList<QJsonObject>{});
                };
                r.readerBackAt = screen;
                r.comeBackBy = way;
                endsAfterTheStartAgain(r, cardAgain);
                out.push_back(r);
            }
    // On a reading of chip, stripe and tap: the AOSA word, a tap refused
    // 103, then a tap with no AOSA word of its own, or with its own.
    const QJsonObject aosa{{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", "012000"}};
    for (const bool ownWord : {false, true}) {
        Row r = readingRow(std::string("Contactless_AosaThenATapRefused103_ThenATap") +
                               (ownWord ? "WithItsOwnAosa" : "WithNoAosa"),
                           "Contactless", "contactless-captured");
        r.reshape = [aosa, ownWord](sim::CardProfile& card) {
            const QJsonObject tap = chipCard(card);
            card.steps.insert("TransactionInit", {aosa, tap});
            QList<QJsonObject> again{tap};
            if (ownWord)
                again.prepend({{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", "300"}});
            card.steps.insert("Error;103", again);
            card.answers[C::EmvclAuthorize] = {*replyFor(GatewayFault::Retry103)};
        };
        r.threeWay = true;
        r.method = "010";
        if (ownWord)
            r.aosaShown = "300";
        else
            r.noAosaLine = true;
        r.moneyInOrder = {{C::EmvclAuthorize, 1}, {C::EmvclAuthorize, 2}};
        r.answerOrder = 2;
        out.push_back(r);
    }
}

// A chip refused 201 with its order, read again: the reader drops and comes
// back on the card scene. The refusal left no money, so the reader is asked
// for the card again, and the person's Cancel answers `cancel` naming no
// order: a refusal settled is no money that keeps the start back.
void refusedCardThenReaderBackRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    Row r = readingRow("ChipChoicePin_AuthorisationRefused201_ReaderDropsAndComesBack_ThenCancel",
                       "ChipChoicePin", nullptr);
    r.reshape = [](sim::CardProfile& card) {
        card.steps.insert("TransactionInit#1", {chipCard(card)});
        card.answers[C::EmvAuthorize] = {sim::ScriptedReply::json({{"status", "failure"},
                                                                   {"resultCode", "201"},
                                                                   {"message", "Refused: 201"},
                                                                   {"orderID", "OD201"}})};
        card.steps.insert("Error;201", {{{"action", "pause"}}, chipCard(card)});
        card.steps.insert("TransactionInit#2", {});
    };
    r.readerBackAt = "PsCardRead";
    r.cancelOnceBack = true;
    r.starts = 2;
    r.status = "cancel";
    r.namesNoOrder = true;
    r.moneyInOrder = {{C::EmvAuthorize, 1}};
    out.push_back(r);
}

// The reader drops and comes back while the card's money is out or an
// approval stands, by its link or with the host application in the
// background: it is sent no start (a reader that takes one as a new
// transaction would never ask for the advice, and the payment would wait),
// the scenes stay as they were with no stop taking a tap, and the money's
// outcome decides: the payment succeeds with its money requests once each.
// A reader that, back over the approval, shows that it lost the card's
// dialogue (its error, its cancel, a new reading's prompt or card) has the approval
// withdrawn and the payment answered as its word says; the same new card
// from a reader that never dropped is a stray word, and the advice decides
// (the control).
void readerBackOverMoneyRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Moment {
        const char* flow;
        const char* name;
        std::optional<std::pair<C, int>> out; // none: the approval stands
        bool fromTheCardScene;                // the chip read with no prompt
        std::vector<std::pair<C, int>> money;
    };
    const std::vector<std::pair<C, int>> chip{{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
    const Moment moments[] = {
        {"ChipChoicePin",
         "ItsAuthorisationOutFromTheCardScene",
         {{C::EmvAuthorize, 1}},
         true,
         chip},
        {"ChipChoicePin",
         "ItsAuthorisationOutUnderThePinWait",
         {{C::EmvAuthorize, 1}},
         false,
         chip},
        {"ChipChoicePin", "ItsApprovalStandingBeforeItsAdvice", std::nullopt, false, chip},
        {"ChipChoicePin", "ItsAdviceOut", {{C::EmvAdvice, 1}}, false, chip},
        {"MagstripeSignature",
         "ItsFastPaymentOut",
         {{C::Payment, 1}},
         false,
         {{C::Payment, 1}, {C::Capture, 1}}},
        {"Contactless",
         "ItsAuthorisationOut",
         {{C::EmvclAuthorize, 1}},
         false,
         {{C::EmvclAuthorize, 1}}},
    };
    for (const ComeBack way : {ComeBack::Link, ComeBack::Background})
        for (const Moment& m : moments) {
            Row r = readingRow(std::string(m.flow) + "_ReaderBack_" + nameOf(way) + "_" + m.name,
                               m.flow, nullptr);
            if (m.fromTheCardScene)
                r.reshape = [](sim::CardProfile& card) {
                    card.steps.insert("TransactionInit", {chipCard(card)});
                };
            r.comeBackBy = way;
            r.backWhileOut = m.out;
            r.backOverApproval = !m.out;
            r.starts = 1;
            r.moneyInOrder = m.money;
            r.answerOrder = 1;
            out.push_back(r);
        }
    // Back over the approval, the reader's word in place of its advice
    // request; the same rule on every card kind, the UnionPay chip's too
    // (whose approval leaves no wait over the card scene).
    struct Lost {
        const char* name;
        // The reader's words, given the card it plays.
        std::function<QList<QJsonObject>(const sim::CardProfile&)> words;
        const char* code;
        bool comesBack;
    };
    const auto advice = [](const sim::CardProfile& card) {
        return faultStep(ReaderFault::AdviceAgain, card);
    };
    const Lost lost[] = {
        {"ItsError",
         [](const sim::CardProfile& card) {
             return QList<QJsonObject>{faultStep(ReaderFault::Error, card)};
         },
         kReaderErrorCode, true},
        {"ItsCancel",
         [](const sim::CardProfile& card) {
             return QList<QJsonObject>{faultStep(ReaderFault::Cancel, card)};
         },
         "9001", true},
        {"ANewCard",
         [advice](const sim::CardProfile& card) {
             return QList<QJsonObject>{chipCard(card), advice(card)};
         },
         "5003", true},
        {"APinPrompt",
         [advice](const sim::CardProfile& card) {
             return QList<QJsonObject>{
                 {{"ConnectionKind", "InputPIN"}}, chipCard(card), advice(card)};
         },
         "5003", true},
        // The choice alone: the reader then waits for the cardholder's.
        {"AChoice",
         [](const sim::CardProfile&) {
             return QList<QJsonObject>{{{"ConnectionKind", "SelectICAppStart"}}};
         },
         "5003", true},
        {"ANewCard",
         [advice](const sim::CardProfile& card) {
             return QList<QJsonObject>{chipCard(card), advice(card)};
         },
         nullptr, false},
    };
    for (const char* flow : {"ChipChoicePin", "UnionPayChipSignature"})
        for (const Lost& l : lost) {
            const bool unionPay = std::string_view(flow) == "UnionPayChipSignature";
            // The UnionPay chip: a card, a PIN prompt and what stays the
            // control; the credit chip shows every other word.
            if (unionPay && std::string_view(l.name) != "ANewCard" &&
                std::string_view(l.name) != "APinPrompt")
                continue;
            Row r = readingRow(std::string(flow) + "_" +
                                   (l.comesBack ? "ReaderBackOverItsApproval_Then"
                                                : "ReaderStaysOverItsApproval_Then") +
                                   l.name,
                               flow, nullptr);
            r.reshape = [words = l.words](sim::CardProfile& c) {
                c.steps.insert("EMVAuthorize#1", words(c));
            };
            r.backOverApproval = l.comesBack;
            r.stopReachableOverMoney = unionPay;
            r.starts = 1;
            r.answerOrder = 1;
            if (l.code) {
                r.status = "failure";
                r.errorCode = l.code;
                r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::Terminate, 1}};
            } else {
                r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
            }
            out.push_back(r);
        }
}

// A member card's accrual refused with an order number, a payment time and
// the member's fields, then the reader's error: after the refusal's alert
// (115 reads another member card, 107 the same one again), or in place of
// that alert (a plain refusal, 102). The answer is the reader's and names no
// order, and the failure scene shows no time of the refused accrual: it
// decided nothing. The controls: the refusal without an order number; after
// 115 or 107 a member card credited, whose own time the result shows; the
// plain refusal's alert tapped, whose time the failure shows. And the
// reader's error before any member card: no order, and no empty one.
void memberRefusalThenReaderErrorRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Refusal {
        const char* code;
        // The reader's message the error answers: the reading the refusal's
        // alert asks for again, or the refusal's own error word.
        const char* answering;
    };
    const Refusal refusals[] = {
        {"115", "TransactionInitForMileage#2"}, {"107", "Error;107"}, {"102", "Error;102"}};
    for (const Refusal& refusal : refusals)
        for (const bool withOrder : {true, false}) {
            Row r =
                readingRow(std::string("MileageMemberCard_Refused") + refusal.code +
                               (withOrder ? "WithItsOrder" : "WithNoOrder") + "_ThenTheReaderError",
                           "MileageMemberCard", nullptr);
            QJsonObject reply = refusedMemberReply(refusal.code);
            if (!withOrder)
                reply.remove("orderID");
            const QString answering = QString::fromLatin1(refusal.answering);
            r.reshape = [reply, answering](sim::CardProfile& card) {
                card.answers[C::MileAccural] = {sim::ScriptedReply::json(reply)};
                card.steps.insert(answering, {faultStep(ReaderFault::Error, card)});
            };
            r.method = "A01";
            r.status = "failure";
            r.errorCode = kReaderErrorCode;
            r.namesNoOrder = true;
            r.moneyInOrder = {{C::MileAccural, 1}};
            r.dateNeverShown = kRefusedReplyDate;
            out.push_back(r);
        }
    // After the alert of 115 (another member card) or 107 (the same card
    // again), the card read then is credited with a time of its own.
    const std::pair<const char*, const char*> retries[] = {{"115", "TransactionInitForMileage#2"},
                                                           {"107", "Error;107"}};
    for (const auto& [code, answering] : retries) {
        Row r = readingRow(std::string("MileageMemberCard_Refused") + code +
                               "WithItsOrder_ThenAMemberCardCredited",
                           "MileageMemberCard", nullptr);
        const QJsonObject refused = refusedMemberReply(code);
        const QString step = QString::fromLatin1(answering);
        r.reshape = [refused, step](sim::CardProfile& card) {
            card.answers[C::MileAccural] = {
                sim::ScriptedReply::json(refused),
                sim::ScriptedReply::json({{"status", "success"},
                                          {"resultCode", "000"},
                                          {"orderID", "OD-CREDITED"},
                                          {"paymentTime", "20020304050607"},
                                          {"mileageMembershipNo", "2222222222"},
                                          {"usageType", "1"},
                                          {"lastUseDate", "20020101"}})};
            card.steps.insert(step, card.steps.value("TransactionInitForMileage"));
        };
        r.method = "A01";
        r.moneyInOrder = {{C::MileAccural, 1}, {C::MileAccural, 2}};
        r.namesExactly = true;
        r.answerOrder = 2;
        r.answerReference = 2;
        r.answerTexts = {{ZorvResponseParam::paymentTime(), "20020304050607"},
                         {ZorvResponseParam::mileageMembershipNo(), "2222222222"},
                         {ZorvResponseParam::lastUseDate(), "20020101"}};
        r.dateShown = "2002/03/04 05:06:07";
        r.dateNeverShown = kRefusedReplyDate;
        out.push_back(r);
    }
    // The plain refusal's alert tapped: that refusal decides, and the
    // failure scene shows its time.
    Row decides = readingRow("MileageMemberCard_Refused102WithItsOrder_TheRefusalDecides",
                             "MileageMemberCard", nullptr);
    decides.reshape = [](sim::CardProfile& card) {
        card.answers[C::MileAccural] = {sim::ScriptedReply::json(refusedMemberReply("102"))};
    };
    decides.method = "A01";
    decides.status = "failure";
    decides.resultCode = "102";
    decides.moneyInOrder = {{C::MileAccural, 1}};
    decides.answerOrder = 1;
    decides.failureNamesOrder = true;
    decides.dateShown = kRefusedReplyDate;
    out.push_back(decides);
    Row bare = readingRow("MileageMemberCard_TheReaderErrorBeforeAnyMemberCard",
                          "MileageMemberCard", nullptr);
    bare.reshape = [](sim::CardProfile& card) {
        card.steps.insert("TransactionInitForMileage", {faultStep(ReaderFault::Error, card)});
    };
    bare.status = "failure";
    bare.errorCode = kReaderErrorCode;
    bare.namesNoOrder = true;
    out.push_back(bare);
}

// What ends the chip's dialogue in place of its advice request: the reader's
// decline words, its error (plain, or with a code of its own), its cancel
// word, its link lost, or the reader pulled out; and what that ending
// answers when nothing the gateway said decides the payment: its code, and
// its result code ("": none).
struct EndingInPlaceOfTheAdvice {
    const char* name;
    // The reader's word; a pause: the reader is pulled out there.
    QJsonObject word;
    const char* code;
    const char* resultCode;
};

std::vector<EndingInPlaceOfTheAdvice> endingsInPlaceOfTheAdvice() {
    const sim::CardProfile none;
    return {{"EMVResultDecline",
             {{"ConnectionKind", "Error"}, {"ErrorCode", "EMVResultDecline"}},
             "9004",
             "9004"},
            {"OfflineDecline",
             {{"ConnectionKind", "Error"}, {"ErrorCode", "OfflineDecline"}},
             "9005",
             "9005"},
            {"TheReaderError", faultStep(ReaderFault::Error, none), kReaderErrorCode, ""},
            {"ACodedReaderError", faultStep(ReaderFault::CodedError, none), "5203", "80000021"},
            {"TransactionCancel", faultStep(ReaderFault::Cancel, none), "9001", ""},
            {"ItsLinkLost", faultStep(ReaderFault::Lost, none), "5003", ""},
            {"TheReaderUnplugged", {{"action", "pause"}}, "5003", ""}};
}

// The chip's authorisation answer, with the order number `number`: the
// gateway's refusal with `code` and its chip data, which the card finishes
// with an advice.
sim::ScriptedReply intoItsAdvice(const char* code, const QString& number) {
    return sim::ScriptedReply::json(
        {{"status", "failure"},
         {"resultCode", code},
         {"message", QStringLiteral("Refused: %1").arg(QLatin1String(code))},
         {"emvData", "8A023035"},
         {"orderID", number}});
}

// A chip the gateway declined into its advice (905, with its order number),
// then the reader's ending in place of the advice request, whichever it is:
// the gateway's refusal is the answer, naming the declined order. The
// controls, where the reader's ending answers and no order is named: a chip
// refused into its advice with a code that asks for the card again (107),
// and an approved chip, whose approval is withdrawn. And the decline whose
// reply gave an empty order number: 905, with no `orderId` key.
void readerEndingAfterADeclineRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Chip {
        const char* name;
        const char* code; // the decline's; null: approved
        const char* number;
    };
    const Chip chips[] = {{"DeclinedIntoAdvice", "905", "OD905"},
                          {"Refused107IntoItsAdvice", "107", "OD107"},
                          {"Approved", nullptr, nullptr},
                          {"DeclinedIntoAdviceWithAnEmptyOrderNumber", "905", ""}};
    for (const Chip& chip : chips)
        for (const EndingInPlaceOfTheAdvice& ending : endingsInPlaceOfTheAdvice()) {
            const bool unnumbered = chip.number && !*chip.number;
            // An empty number reaches the answer the same way whatever the
            // reader's ending: two of them show it.
            if (unnumbered && std::string_view(ending.name) != "EMVResultDecline" &&
                std::string_view(ending.name) != "TransactionCancel")
                continue;
            Row r = readingRow(std::string("ChipChoicePin_") + chip.name + "_Then" + ending.name +
                                   "InPlaceOfItsAdvice",
                               "ChipChoicePin", "chip-approved");
            const QJsonObject word = ending.word;
            const bool unplugged = word.value("action").toString() == u"pause";
            const char* code = chip.code;
            const QString number = QString::fromLatin1(chip.number);
            r.reshape = [word, unplugged, code, number](sim::CardProfile& card) {
                // Pulled out, the reader never says the advice request it
                // was about to.
                QList<QJsonObject> steps{word};
                if (unplugged)
                    steps += card.steps.value("EMVAuthorize");
                card.steps.insert("EMVAuthorize", steps);
                if (code)
                    card.answers[C::EmvAuthorize] = {intoItsAdvice(code, number)};
            };
            r.readerUnpluggedAtPause = unplugged;
            r.status = "failure";
            r.moneyInOrder = {{C::EmvAuthorize, 1}};
            if (chip.code && std::string_view(chip.code) == "905") {
                r.errorCode = "905";
                r.resultCode = "905";
                r.answerOrder = 1;
                r.failureNamesOrder = !unnumbered;
                r.namesNoOrder = unnumbered;
            } else {
                r.errorCode = ending.code;
                r.answerTexts = {{ZorvResponseParam::resultCode(), ending.resultCode}};
                r.namesNoOrder = true;
            }
            if (!chip.code)
                r.moneyInOrder.push_back({C::Terminate, 1});
            out.push_back(r);
        }
}

// The reader's link blinks over the card's money (it drops, flagged as
// reconnecting, and comes back as a new accessory: once or twice, or with
// the host application in the background), then ends for good: the reader
// pulled out, or its link hanging up under the session. That end is heard
// whatever accessory the link came back as, and the payment ends as a lost
// reader's does: an approval is withdrawn and the loss answers (5003), or
// 9010 naming the order when the withdrawal is refused; over a chip declined
// 905 into its advice that decline answers, naming its order, its text on
// the failure scene; over a 107 decline, which asked for the card again, the
// loss. The controls: the same loss with no blink before it.
void linkEndsAfterItsReturnRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Moment {
        const char* name;
        // Out at the gateway; none: its answer reached the reader.
        std::optional<std::pair<C, int>> out;
        // The authorisation's decline into the advice; null: approved.
        const char* decline;
    };
    const Moment moments[] = {
        {"ItsAuthorisationOut", {{C::EmvAuthorize, 1}}, nullptr},
        {"ItsApprovalHeld", std::nullopt, nullptr},
        {"A905DeclineAwaitingItsAdvice", std::nullopt, "905"},
        {"A107DeclineAwaitingItsAdvice", std::nullopt, "107"},
    };
    struct Blinking {
        const char* name;
        int blinks;
        ComeBack way;
        FinalLoss loss;
    };
    const Blinking blinkings[] = {
        {"NoBlink", 0, ComeBack::Link, FinalLoss::PulledOut},
        {"NoBlink", 0, ComeBack::Link, FinalLoss::LinkEnds},
        {"LinkDrop", 1, ComeBack::Link, FinalLoss::PulledOut},
        {"LinkDrop", 1, ComeBack::Link, FinalLoss::LinkEnds},
        {"LinkDropTwice", 2, ComeBack::Link, FinalLoss::LinkEnds},
        {"Background", 1, ComeBack::Background, FinalLoss::PulledOut},
    };
    for (const Moment& m : moments)
        for (const Blinking& b : blinkings) {
            Row r = readingRow(std::string("ChipChoicePin_") + b.name + "Over" + m.name + "_Then" +
                                   nameOf(b.loss),
                               "ChipChoicePin", "chip-approved");
            if (m.decline)
                r.reshape = [code = m.decline](sim::CardProfile& card) {
                    card.answers[C::EmvAuthorize] = {
                        intoItsAdvice(code, QStringLiteral("OD%1").arg(QLatin1String(code)))};
                };
            r.backWhileOut = m.out;
            r.backOverApproval = !m.out;
            // A decline leaves no wait over the card scene.
            r.stopReachableOverMoney = m.decline != nullptr;
            r.blinks = b.blinks;
            r.comeBackBy = b.way;
            r.lostAfterBack = b.loss;
            r.starts = 1;
            r.status = "failure";
            r.moneyInOrder = {{C::EmvAuthorize, 1}};
            if (m.decline && std::string_view(m.decline) == "905") {
                r.errorCode = "905";
                r.resultCode = "905";
                r.answerOrder = 1;
                r.failureNamesOrder = true;
                r.failureTellsRefusal = "905";
            } else {
                r.errorCode = "5003";
                r.namesNoOrder = true;
                if (!m.decline)
                    r.moneyInOrder.push_back({C::Terminate, 1});
            }
            out.push_back(r);
        }
    // The withdrawal refused: the order may stand, named.
    for (const FinalLoss loss : {FinalLoss::PulledOut, FinalLoss::LinkEnds}) {
        Row r = readingRow(std::string("ChipChoicePin_LinkDropOverItsApprovalHeld_Then") +
                               nameOf(loss) + "_WithdrawalRefused",
                           "ChipChoicePin", "chip-approved");
        r.backOverApproval = true;
        r.lostAfterBack = loss;
        r.withdrawalFault = GatewayFault::Refusal;
        r.orderMayStand = true;
        r.starts = 1;
        r.status = "failure";
        r.errorCode = "9010";
        r.answerOrder = 1;
        r.failureNamesOrder = true;
        r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::Terminate, 1}};
        out.push_back(r);
    }
    // A second reader takes over while the chip's authorisation is out or its
    // approval is held: the first one's dialogue is lost, as if it had been
    // pulled out, and the one that took over is sent no start while the
    // money is out, on a reading of chip, stripe and tap too (which starts
    // once the reader's version is known). The controls: the reader pulled
    // out alone.
    struct Takeover {
        const char* name;
        std::optional<std::pair<C, int>> out;
        bool threeWay;
    };
    const Takeover takeovers[] = {
        {"ItsAuthorisationOut", {{C::EmvAuthorize, 1}}, false},
        {"ItsApprovalHeld", std::nullopt, false},
        {"ItsAuthorisationOut_ReadingChipStripeAndTap", {{C::EmvAuthorize, 1}}, true},
    };
    for (const Takeover& t : takeovers)
        for (const bool other : {true, false}) {
            Row r =
                readingRow(std::string("ChipChoicePin_") +
                               (other ? "OtherReaderTakesOver" : "ReaderPulledOutOver") + t.name,
                           "ChipChoicePin", "chip-approved");
            r.backWhileOut = t.out;
            r.backOverApproval = !t.out;
            r.threeWay = t.threeWay;
            if (other) {
                r.otherReaderOverMoney = true;
                r.otherReaderStarts = 0;
            } else {
                r.blinks = 0;
                r.lostAfterBack = FinalLoss::PulledOut;
            }
            r.starts = 1;
            r.status = "failure";
            r.errorCode = "5003";
            r.namesNoOrder = true;
            r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::Terminate, 1}};
            out.push_back(r);
        }
    // Back before the 905 decline's advice, the reader goes on with the card:
    // its advice goes out, and the decline stands, naming its order. A start
    // then would have the reader drop the card, and nothing would answer but
    // the person's Cancel.
    Row decline = readingRow("ChipChoicePin_ReaderBackOverA905DeclineBeforeItsAdvice",
                             "ChipChoicePin", "chip-905-to-advice");
    decline.backOverApproval = true;
    decline.stopReachableOverMoney = true;
    decline.starts = 1;
    decline.status = "failure";
    decline.errorCode = "905";
    decline.resultCode = "905";
    decline.answerOrder = 1;
    decline.failureNamesOrder = true;
    decline.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
    out.push_back(decline);
}

// The reader drops and comes back while card 1's authorisation is out; card
// 1 is refused with a code that asks for the card again (103, 201), and card
// 2 is read. The return marked card 1's money alone: card 2's word said
// again, or a PIN prompt, while card 2's authorisation is out or once its
// approval reached the reader, is a stray word the ledger refuses, and card
// 2's advice pays, naming card 2's order. The controls: no drop.
void returnMarksItsOwnMoneyRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const sim::CardProfile card = profileOf(flows()[flowNamed("ChipChoicePin")]);
    const QJsonObject chip = firstCardOf("chip-approved");
    const QJsonObject pin{{"ConnectionKind", "InputPIN"}};
    struct Case {
        const char* code;
        GatewayFault refusal;
        bool whileOut; // the word while card 2's authorisation is out
        const char* wordName;
        QJsonObject word;
    };
    const Case cases[] = {
        {"103", GatewayFault::Retry103, true, "ItsCardAgain", chip},
        {"103", GatewayFault::Retry103, true, "APinPrompt", pin},
        {"103", GatewayFault::Retry103, false, "ItsCardAgain", chip},
        {"103", GatewayFault::Retry103, false, "APinPrompt", pin},
        {"201", GatewayFault::Retry201, false, "ItsCardAgain", chip},
    };
    for (const Case& c : cases)
        for (const bool drop : {true, false}) {
            Row r = readingRow(std::string("ChipChoicePin_") +
                                   (drop ? "ReaderBackWhileCard1IsOut" : "NoDropWhileCard1IsOut") +
                                   "_Refused" + c.code + "_Card2" +
                                   (c.whileOut ? "Out" : "Approved") + "_Then" + c.wordName,
                               "ChipChoicePin", "chip-approved");
            const QString again = QStringLiteral("Error;") + QLatin1String(c.code);
            r.reshape = [refusal = c.refusal, again, chip, word = c.word,
                         whileOut = c.whileOut](sim::CardProfile& p) {
                p.answers[C::EmvAuthorize] = {*replyFor(refusal)};
                p.steps.insert(again, {chip});
                if (!whileOut)
                    p.steps.insert("EMVAuthorize#1",
                                   QList<QJsonObject>{word} + p.steps.value("EMVAuthorize"));
            };
            r.backWhileOut = {{C::EmvAuthorize, 1}};
            r.blinks = drop ? 1 : 0;
            if (c.whileOut) {
                r.wordWhileOutAt = {{C::EmvAuthorize, 2}};
                r.wordWhileOut = c.word;
            }
            r.starts = 1;
            r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAuthorize, 2}, {C::EmvAdvice, 2}};
            r.answerOrder = 2;
            out.push_back(r);
        }
    (void)card;
}

// A reading started again (the reader back with nothing out) leaves nothing
// of the reading before: a PIN wait still being pushed as the reader drops
// closes once its push ends; a PIN prompt the payment held behind the
// application choice's end is dropped; an AOSA told before the drop is no
// later tap's; a UnionPay swipe's PIN block from before the drop pays
// nothing. The card scene is on top, and its Cancel answers `cancel`, or
// the next card pays from it.
void readingStartedAgainRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const QJsonObject pin{{"ConnectionKind", "InputPIN"}};
    const QJsonObject choice{{"ConnectionKind", "SelectICAppStart"}};
    const QJsonObject choiceEnd{{"ConnectionKind", "SelectICAppEnd"}};
    const QJsonObject pause{{"action", "pause"}};
    struct Drop {
        const char* name;
        BackWhen when;
        const char* screen;
        QList<QJsonObject> before;
    };
    const Drop drops[] = {
        {"WhileThePinWaitIsPushed", BackWhen::WhilePushing, "PsInputPIN", {pin, pause}},
        {"WhileAPinPromptIsHeldBehindTheChoicesEnd",
         BackWhen::WhileAWordIsHeld,
         "PsSelectICApp",
         {choice, pause, choiceEnd, pin, pause}},
    };
    for (const Drop& d : drops)
        for (const bool cardAgain : {true, false}) {
            Row r = readingRow(std::string("ChipChoicePin_ReaderDropsAndComesBack") + d.name +
                                   (cardAgain ? "_ThenACard" : "_ThenCancel"),
                               "ChipChoicePin", nullptr);
            r.reshape = [before = d.before, cardAgain](sim::CardProfile& card) {
                card.steps.insert("TransactionInit#1", before);
                card.steps.insert("TransactionInit#2", cardAgain
                                                           ? QList<QJsonObject>{chipCard(card)}
                                                           : QList<QJsonObject>{});
            };
            r.readerBackAt = d.screen;
            r.backWhen = d.when;
            endsAfterTheStartAgain(r, cardAgain);
            out.push_back(r);
        }
    // The AOSA told, then the drop on the card scene; the tap after the start
    // again tells none. The control: the tap right after the AOSA.
    const QJsonObject aosa{{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", "000300"}};
    for (const bool drop : {true, false}) {
        Row r = readingRow(std::string("Contactless_AosaThen") +
                               (drop ? "TheReaderDropsAndComesBack_ThenATap" : "ATap"),
                           "Contactless", "contactless-captured");
        r.reshape = [aosa, drop, pause](sim::CardProfile& card) {
            const QJsonObject tap = chipCard(card);
            if (drop) {
                // The tap comes once the reading started again.
                card.steps.insert("TransactionInit#1", {aosa, pause, tap});
                card.steps.insert("TransactionInit#2", {});
            } else {
                card.steps.insert("TransactionInit", {aosa, tap});
            }
        };
        if (drop) {
            r.readerBackAt = "PsCardRead";
            r.backWhen = BackWhen::OnceTheAosaIsTold;
            r.starts = 2;
            r.noAosaLine = true;
        } else {
            r.starts = 1;
            r.aosaShown = "300";
        }
        r.moneyInOrder = {{C::EmvclAuthorize, 1}};
        r.answerOrder = 1;
        out.push_back(r);
    }
    // A UnionPay swipe waiting for its PIN; the reader drops at the PIN wait
    // and, started again, still says the PIN block it held: nothing is paid,
    // no signature opens, and the card scene's Cancel answers `cancel`. The
    // control: the flow without the drop pays (its own row).
    Row swipe =
        readingRow("UnionPaySwipePin_ReaderDropsAndComesBackAtThePinWait_ThenItsOldPinBlock",
                   "UnionPaySwipePin", nullptr);
    swipe.reshape = [](sim::CardProfile& card) {
        card.steps.insert("TransactionInit#2", {});
    };
    swipe.readerBackAt = "PsInputPIN";
    swipe.staleWordsAfterBack = true;
    swipe.cancelOnceBack = true;
    swipe.starts = 2;
    swipe.status = "cancel";
    swipe.namesNoOrder = true;
    swipe.neverShown = "PsSignatureCupShinhan";
    out.push_back(swipe);
}

// The link blinks while the reader's PIN wait is on its way in, the change
// stepped by hand rather than left to the machine's pace: the PIN word
// waiting behind the application choice's push, the PIN wait's push running,
// or that push just ended. At the first moment a finger reaches the screen
// again no prompt of the card before stands there: the card scene is on top,
// after one start for each reading; its Cancel answers `cancel` with nothing
// out, or the card the reader reads next pays from it. The control: no
// blink, the PIN wait stays for its card, and its stop, tapped at once, ends
// the payment with 9001.
void pinWaitAtEveryPaceRows(std::vector<Row>& out) {
    const QJsonObject pin{{"ConnectionKind", "InputPIN"}};
    const QJsonObject choice{{"ConnectionKind", "SelectICAppStart"}};
    struct Step {
        const char* name;
        PinWaitBlink at;
    };
    const Step steps[] = {{"LinkBlinksWhileItsWordWaitsBehindTheChoice", PinWaitBlink::WordHeld},
                          {"LinkBlinksWhileItsPushRuns", PinWaitBlink::PushRunning},
                          {"LinkBlinksAsItsPushEnds", PinWaitBlink::PushEnded},
                          {"NoBlink", PinWaitBlink::None}};
    for (const Step& step : steps)
        for (const bool cardAgain : {false, true}) {
            const bool blinks = step.at != PinWaitBlink::None;
            if (cardAgain && !blinks)
                continue;
            Row r = readingRow(std::string("ChipChoicePin_PinWaitStepped_") + step.name +
                                   (!blinks     ? ""
                                    : cardAgain ? "_ThenACard"
                                                : "_ThenCancel"),
                               "ChipChoicePin", nullptr);
            const QList<QJsonObject> words =
                step.at == PinWaitBlink::WordHeld ? QList{choice, pin} : QList{pin};
            r.reshape = [words, cardAgain](sim::CardProfile& card) {
                card.steps.insert("TransactionInit#1", words);
                card.steps.insert("TransactionInit#2", cardAgain
                                                           ? QList<QJsonObject>{chipCard(card)}
                                                           : QList<QJsonObject>{});
            };
            r.pinWaitStepped = step.at;
            if (blinks) {
                endsAfterTheStartAgain(r, cardAgain);
            } else {
                // The PIN wait's stop calls the reader's reading off.
                r.status = "failure";
                r.errorCode = "9001";
                r.namesNoOrder = true;
                r.starts = 1;
            }
            r.namesNoResultCode = !cardAgain;
            if (step.at == PinWaitBlink::WordHeld)
                r.neverShown = "PsInputPIN";
            out.push_back(r);
        }
}

// A member card's accrual out: the reader drops and comes back over it, and
// says a card's word; the accrual is refused 115, and after the alert's OK
// the next member card is read and credited, named. Or the reader's cancel
// key while the accrual is out, the accrual credited, then the cancel's
// alert tapped: the payment has its ending, and no start goes to the reader
// (the control: the member card's word again, refused by the ledger).
void memberCardOverItsAccrualRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const QJsonObject swipe{{"ConnectionKind", "MSRCardInfo"},
                            {"DeviceSN", "SIM0000123"},
                            {"CardInfo", "7A3F9C21D04B58E6A1C2"},
                            {"TopDigitNumber", "454545"},
                            {"KSN", "FFFF9876543210E00009"}};
    for (const bool drop : {true, false}) {
        Row r = readingRow(
            std::string("MileageMemberCard_") +
                (drop ? "ReaderBackWhileItsAccrualIsOut" : "NoDropWhileItsAccrualIsOut") +
                "_ThenACardsWord_Refused115_ThenAMemberCardCredited",
            "MileageMemberCard", nullptr);
        r.reshape = [](sim::CardProfile& card) {
            card.answers[C::MileAccural] = {
                sim::ScriptedReply::json(refusedMemberReply("115")),
                sim::ScriptedReply::json({{"status", "success"},
                                          {"resultCode", "000"},
                                          {"orderID", "OD-CREDITED"},
                                          {"paymentTime", "20020304050607"}})};
            card.steps.insert("TransactionInitForMileage#2",
                              card.steps.value("TransactionInitForMileage"));
        };
        r.backWhileOut = {{C::MileAccural, 1}};
        r.blinks = drop ? 1 : 0;
        r.wordWhileOutAt = {{C::MileAccural, 1}};
        r.wordWhileOut = swipe;
        r.method = "A01";
        r.starts = 2;
        r.moneyInOrder = {{C::MileAccural, 1}, {C::MileAccural, 2}};
        r.namesExactly = true;
        r.answerOrder = 2;
        r.answerReference = 2;
        out.push_back(r);
    }
    // The reader pulled out while it waits for the member card, and plugged
    // in again: the payment went on without it, and the reader back is
    // heard, asked for the member card, which is credited.
    Row again = readingRow("MileageMemberCard_ReaderPulledOutAndPluggedInAgain_ThenTheMemberCard",
                           "MileageMemberCard", nullptr);
    again.reshape = [](sim::CardProfile& card) {
        card.steps.insert("TransactionInitForMileage#2",
                          card.steps.value("TransactionInitForMileage"));
        card.steps.insert("TransactionInitForMileage#1",
                          {{{"action", "pause"}}, {{"action", "pause"}}});
    };
    again.readerUnpluggedAtPause = true;
    again.pluggedInAgain = true;
    again.method = "A01";
    again.starts = 2;
    again.moneyInOrder = {{C::MileAccural, 1}};
    again.answerOrder = 1;
    out.push_back(again);
    const sim::CardProfile member = profileOf(flows()[flowNamed("MileageMemberCard")]);
    const std::pair<const char*, QJsonObject> words[] = {
        {"TheCancelKey", {{"ConnectionKind", "TransactionCancel"}, {"CancelCode", "MP200HardKey"}}},
        {"TheMemberCardAgain", faultStep(ReaderFault::CardAgain, member)},
    };
    for (const auto& [name, word] : words) {
        Row r = readingRow(std::string("MileageMemberCard_") + name +
                               "WhileItsAccrualIsOut_TheAccrualCredited",
                           "MileageMemberCard", nullptr);
        r.wordWhileOutAt = {{C::MileAccural, 1}};
        r.wordWhileOut = word;
        r.method = "A01";
        r.starts = 1;
        r.moneyInOrder = {{C::MileAccural, 1}};
        r.answerOrder = 1;
        out.push_back(r);
    }
}

// The member card's accrual out, or its 115 refusal's alert up, and the
// reader pulled out and plugged back in, or a second reader taking over:
// the accrual decides, and the reader on the link afterwards is the
// payment's. Refused 115, the alert's OK sends it the start, once; refused
// with a code that reads the member card again (103, 104, 107, 201), the
// reader reads it again. Either way the member card it reads next is
// credited, and the answer names that card's order and reference. Beside
// each, the controls: no loss, and a blink of the link.
void memberCardBackOverItsAccrualRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    enum class Turn { NoLoss, Blink, PluggedBack, OtherReader };
    struct TurnOf {
        const char* name;
        Turn turn;
    };
    const TurnOf turns[] = {{"NoLoss", Turn::NoLoss},
                            {"ReaderBlinks", Turn::Blink},
                            {"ReaderPulledOutAndPluggedBack", Turn::PluggedBack},
                            {"OtherReaderTakesOver", Turn::OtherReader}};
    const QJsonObject credited{{"status", "success"},
                               {"resultCode", "000"},
                               {"orderID", "OD-CREDITED"},
                               {"paymentTime", "20020304050607"}};
    const ScreenAct ok{"AlertController", "alertButton0"};
    for (const char* code : {"115", "103", "104", "107", "201"})
        for (const bool underTheAlert : {false, true})
            for (const TurnOf& t : turns) {
                const bool startsAgain = std::string_view(code) == "115";
                // Only 115 leaves its alert up; with no loss the moment is moot.
                if ((underTheAlert && !startsAgain) || (underTheAlert && t.turn == Turn::NoLoss))
                    continue;
                // The second reader plays the flow's own card, which has no
                // word for a refusal that reads the card again.
                if (!startsAgain && t.turn == Turn::OtherReader)
                    continue;
                Row r = readingRow(std::string("MileageMemberCard_") + t.name +
                                       (t.turn == Turn::NoLoss ? ""
                                        : underTheAlert        ? "UnderItsRefusalsAlert"
                                                               : "WhileItsAccrualIsOut") +
                                       "_Refused" + code +
                                       (startsAgain ? "_ThenOk" : "_ThenReadAgain") +
                                       "_TheNextMemberCardCredited",
                                   "MileageMemberCard", nullptr);
                const QJsonObject refused = refusedMemberReply(code);
                const QString next = startsAgain ? QStringLiteral("TransactionInitForMileage#2")
                                                 : QStringLiteral("Error;") + code;
                r.reshape = [refused, credited, next](sim::CardProfile& card) {
                    card.answers[C::MileAccural] = {sim::ScriptedReply::json(refused),
                                                    sim::ScriptedReply::json(credited)};
                    card.steps.insert(next, card.steps.value("TransactionInitForMileage"));
                };
                const ComeBack way =
                    t.turn == Turn::PluggedBack ? ComeBack::PluggedBack : ComeBack::Link;
                if (underTheAlert) {
                    r.act = ok;
                    r.holdsAtAct = true;
                    r.handOnceAlertsSettle = true;
                    if (t.turn == Turn::OtherReader)
                        r.otherReaderAt = "AlertController";
                    else
                        r.comeBackAt = "AlertController";
                    r.comeBackBy = way;
                } else if (t.turn != Turn::NoLoss) {
                    r.backWhileOut = {{C::MileAccural, 1}};
                    r.otherReaderOverMoney = t.turn == Turn::OtherReader;
                    r.comeBackBy = way;
                }
                // One start per reading: the first, and the one the 115
                // alert's OK sends to the reader on the link then.
                const bool other = t.turn == Turn::OtherReader;
                r.starts = startsAgain && !other ? 2 : 1;
                if (other)
                    r.otherReaderStarts = 1;
                r.method = "A01";
                r.resultCode = "000";
                r.moneyInOrder = {{C::MileAccural, 1}, {C::MileAccural, 2}};
                r.namesExactly = true;
                r.answerOrder = 2;
                r.answerReference = 2;
                out.push_back(r);
            }
}

// A chip refused with a code that asks for the card again, at its
// authorisation (103, 104, 201) or at its advice (103, 104, 107, 201), the
// refusal carrying an order number, then the reader's error: that refusal
// ended nothing, and the reader's ending is the answer, with no result code
// and no order. The controls: a refusal that ends the payment on its alert
// (102; and 107 at the authorisation with no chip data), which stays the
// answer with its order.
void readAgainThenTheReaderErrorRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Refusal {
        Command at;
        const char* code;
        bool endsThePayment;
    };
    const Refusal refusals[] = {{C::EmvAuthorize, "103", false}, {C::EmvAuthorize, "104", false},
                                {C::EmvAuthorize, "201", false}, {C::EmvAuthorize, "107", true},
                                {C::EmvAuthorize, "102", true},  {C::EmvAdvice, "103", false},
                                {C::EmvAdvice, "104", false},    {C::EmvAdvice, "107", false},
                                {C::EmvAdvice, "201", false},    {C::EmvAdvice, "102", true}};
    for (const auto& [at, code, endsThePayment] : refusals) {
        Row r = readingRow(std::string("ChipChoicePin_Refused") + code + "At" + test::nameOf(at) +
                               "_ThenTheReaderError",
                           "ChipChoicePin", "chip-approved");
        const QString number = QStringLiteral("OD%1").arg(QLatin1String(code));
        r.reshape = [at = at, code = code, number](sim::CardProfile& card) {
            card.answers[at] = {sim::ScriptedReply::json(
                {{"status", "failure"},
                 {"resultCode", code},
                 {"message", QStringLiteral("Refused: %1").arg(QLatin1String(code))},
                 {"orderID", number}})};
            card.steps.insert(QStringLiteral("Error;") + QLatin1String(code),
                              {faultStep(ReaderFault::Error, card)});
        };
        r.status = "failure";
        r.moneyInOrder = {{C::EmvAuthorize, 1}};
        if (at == C::EmvAdvice)
            r.moneyInOrder.push_back({C::EmvAdvice, 1});
        if (endsThePayment) {
            r.errorCode = code;
            r.resultCode = code;
            r.answerTexts = {{ZorvResponseParam::orderId(), number}};
        } else {
            r.errorCode = kReaderErrorCode;
            r.answerTexts = {{ZorvResponseParam::resultCode(), ""}};
            r.namesNoOrder = true;
        }
        out.push_back(r);
    }
}

// The reader's error while a card's money request is out (a tap's, a chip's
// authorisation, a swipe's fast payment): the approval that comes is
// withdrawn. The withdrawal refused, the order may stand: 9010 names it, by
// the number its approval gave and its reference. The control: the
// withdrawal accepted, and the reader's error names no order.
void orderMayStandAfterTheReaderRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Card {
        const char* flow;
        const char* profile;
        Command request;
    };
    const Card cards[] = {{"Contactless", "contactless-captured", C::EmvclAuthorize},
                          {"ChipChoicePin", "chip-approved", C::EmvAuthorize},
                          {"MagstripeSignature", "magstripe-approved", C::Payment}};
    for (const Card& card : cards)
        for (const bool withdrawn : {false, true}) {
            Row r = readingRow(std::string(card.flow) + "_ReaderErrorWhileItsRequestIsOut_" +
                                   (withdrawn ? "ApprovalWithdrawn" : "WithdrawalRefused"),
                               card.flow, card.profile);
            const QJsonObject read = firstCardOf(card.profile);
            r.reshape = [read, withdrawn](sim::CardProfile& c) {
                c.steps.insert("TransactionInit", {read, faultStep(ReaderFault::Error, c)});
                if (!withdrawn)
                    c.answers[C::Terminate] = {*replyFor(GatewayFault::Refusal)};
            };
            r.status = "failure";
            r.moneyInOrder = {{card.request, 1}, {C::Terminate, 1}};
            if (withdrawn) {
                r.errorCode = kReaderErrorCode;
                r.namesNoOrder = true;
            } else {
                r.errorCode = "9010";
                r.orderMayStand = true;
                r.answerOrder = 1;
                r.failureNamesOrder = true;
            }
            out.push_back(r);
        }
    // The tap's approval gave an empty order number: the order that may
    // stand has no number to name, and the answer names none, never an
    // empty one.
    Row r = readingRow("Contactless_ApprovedWithAnEmptyOrderNumber_"
                       "ReaderErrorWhileItsRequestIsOut_WithdrawalRefused",
                       "Contactless", "contactless-captured");
    const QJsonObject read = firstCardOf("contactless-captured");
    r.reshape = [read](sim::CardProfile& c) {
        c.steps.insert("TransactionInit", {read, faultStep(ReaderFault::Error, c)});
        sim::ScriptedReply unnumbered = sim::ScriptedReply::json({{"orderID", ""}});
        unnumbered.contentType = "application/json; merge";
        c.answers[C::EmvclAuthorize] = {unnumbered};
        c.answers[C::Terminate] = {*replyFor(GatewayFault::Refusal)};
    };
    r.status = "failure";
    r.errorCode = "9010";
    r.orderMayStand = true;
    r.namesNoOrder = true;
    r.moneyInOrder = {{C::EmvclAuthorize, 1}, {C::Terminate, 1}};
    out.push_back(r);
}

// The notice that the reader's application cannot take the payment is up
// over the reading, a card read beneath it, and the person taps its OK: the
// money is asked first, as the card scene's Cancel asks it. A UnionPay chip
// approved beneath it is withdrawn before the notice's 1008 answers (its
// withdrawal refused or unanswered: 9010, naming the approved order). A
// second reader that takes over the member card's scene brings no notice
// once it turns out to read member cards. Beside them the controls: the
// Cancel over the same approval, and the OK with no card read (1008, no
// money asked).
void noticeRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const ScreenAct ok{"AlertController", "alertButton0"};
    // UnionPay: the reader comes once the card scene shows, its application
    // too old for UnionPay (the notice), or new enough (no notice).
    struct OverApproval {
        const char* hand;
        ScreenAct act;
        const char* version;
        GatewayFault withdrawal;
    };
    const OverApproval overApproval[] = {
        {"VersionNoticeOk", ok, "4", GatewayFault::None},
        {"VersionNoticeOk", ok, "4", GatewayFault::Refusal},
        {"VersionNoticeOk", ok, "4", GatewayFault::Held},
        {"CardCancel", kStopReading, "11", GatewayFault::None},
    };
    for (const OverApproval& o : overApproval) {
        Row r = readingRow(std::string("UnionPayChipSignature_ReaderAfterTheScene_ApprovalHeld_") +
                               o.hand,
                           "UnionPayChipSignature", nullptr);
        r.readerAfterScene = "PsCardRead";
        r.readerAppVersion = o.version;
        r.act = o.act;
        r.holdsAtAct = true;
        r.actOverApproval = true;
        r.noAdvice = true;
        r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::Terminate, 1}};
        r.namesExactly = true;
        // A cancel names no order; a failure the payment's latest reference.
        r.answerReference = o.act.status ? 0 : 1;
        if (o.withdrawal == GatewayFault::None) {
            r.status = o.act.status ? o.act.status : "failure";
            r.errorCode = o.act.status ? "" : "1008";
            r.cancelsOrder = true;
        } else {
            r.name += std::string("_Withdrawal") + nameOf(o.withdrawal);
            r.command = C::Terminate;
            r.gatewayFault = o.withdrawal;
            r.status = "failure";
            r.errorCode = "9010";
            r.orderMayStand = true;
            r.answerOrder = 1;
        }
        out.push_back(r);
    }
    // A member card: a second reader takes over while the member-card scene
    // waits. The takeover is the first reader's loss; the notice asked for
    // while nothing is known of the second one tells nothing once its facts
    // say it reads member cards, and never comes up. The second reader reads
    // the member card (the accrual credited, the person's Done), or reads
    // none (the person's Cancel).
    for (const bool credited : {true, false}) {
        Row r = readingRow(std::string("MileageMemberCard_OtherReaderTakesOver_") +
                               (credited ? "TheMilesCredited" : "NoCardRead_ThenCancel"),
                           "MileageMemberCard", "mileage-waiting");
        r.otherReaderAt = "PsReadMenbersNumberCard";
        r.method = flows()[r.flow].method;
        r.noticeNeverShown = true;
        if (credited) {
            r.moneyInOrder = {{C::MileAccural, 1}};
            r.answerOrder = 1;
            r.namesExactly = true;
            r.answerReference = 1;
        } else {
            r.otherProfile = "mileage-waiting";
            r.act = kStopMemberCard;
            r.status = "cancel";
            r.noMoneyRequest = true;
            r.namesNoOrder = true;
        }
        out.push_back(r);
    }
}

// What a success carries where a value is missing: `orderId` null without an
// order number (never the empty text, which a host would file as an order),
// and `resultCode` as the answer that completed the payment gave it, the
// empty text included. A tap approved with an empty order number; a member
// card's accrual, and a chip's advice, lost and found captured by the
// inquiry, whose order record gives an empty result code. Beside each, the
// control that has the value: the tap approved with its number, the accrual
// and the advice answered.
void answerKeyRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    using R = ZorvResponseParam;
    for (const bool numbered : {true, false}) {
        Row r = readingRow(std::string("Contactless_Approved") +
                               (numbered ? "WithItsOrderNumber" : "WithAnEmptyOrderNumber") +
                               "_AnswerKeys",
                           "Contactless", "contactless-captured");
        if (!numbered)
            r.reshape = [](sim::CardProfile& c) {
                sim::ScriptedReply unnumbered = sim::ScriptedReply::json({{"orderID", ""}});
                unnumbered.contentType = "application/json; merge";
                c.answers[C::EmvclAuthorize] = {unnumbered};
            };
        r.method = "010";
        r.moneyInOrder = {{C::EmvclAuthorize, 1}};
        r.namesExactly = true;
        r.answerOrder = numbered ? 1 : 0;
        r.answerReference = 1;
        r.answerKeys = {{R::resultCode(), "000"}};
        if (!numbered)
            r.answerKeys.push_back({R::orderId(), "null"});
        out.push_back(r);
    }
    struct Lost {
        const char* flow;
        const char* profile;
        Command request;
        const char* method;
        std::vector<std::pair<Command, int>> money;
    };
    const Lost losts[] = {
        {"MileageMemberCard", nullptr, C::MileAccural, "A01", {{C::MileAccural, 1}}},
        {"ChipChoicePin",
         "chip-approved",
         C::EmvAdvice,
         nullptr,
         {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}}},
    };
    // A chip the gateway declined into its advice (905), the advice then
    // accepted: the success names the advice's code, not the decline's.
    Row declined = readingRow("ChipChoicePin_DeclinedIntoAdvice_AdviceAccepted_AnswerKeys",
                              "ChipChoicePin", "chip-905-to-advice");
    declined.reshape = [](sim::CardProfile& card) {
        card.answers.erase(C::EmvAdvice);
    };
    declined.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
    declined.namesExactly = true;
    declined.answerOrder = 1;
    declined.answerReference = 1;
    declined.answerKeys = {{R::resultCode(), "000"}};
    out.push_back(declined);
    for (const Lost& lost : losts)
        for (const bool answered : {true, false}) {
            Row r = readingRow(std::string(lost.flow) + "_" + test::nameOf(lost.request) +
                                   (answered ? "Answered" : "Lost_TheInquiryFindsItCaptured") +
                                   "_AnswerKeys",
                               lost.flow, lost.profile);
            r.method = lost.method;
            r.moneyInOrder = lost.money;
            if (answered) {
                r.namesExactly = true;
                r.answerOrder = 1;
                r.answerReference = 1;
                r.answerKeys = {{R::resultCode(), "000"}};
            } else {
                r.command = lost.request;
                r.gatewayFault = GatewayFault::CloseBeforeReply;
                r.inquiry = InquiryAnswer::Captured;
                r.namesFoundOrder = true;
                r.answerKeys = {{R::resultCode(), "\"\""}};
            }
            out.push_back(r);
        }
}

// The signature's Cancel, or the host taking its window back there, over an
// approval (a swipe's, a tap's, a UnionPay chip's): the approval is
// withdrawn, and the 9010 of the cancelled signature names the order it
// withdrew, with its reference, for the host to find cancelled in the
// history; the failure scene said the payment was cancelled. Beside them:
// the withdrawal refused, the same 9010 naming the same order, its text
// saying the order may stand; and the card scene's Cancel over the same
// UnionPay chip's approval, withdrawn, whose cancel names no order.
void signatureCancelNamesRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    using R = ZorvResponseParam;
    struct Hand {
        const char* flow;
        const char* name;
        std::optional<ScreenAct> act; // none: the host leaves at the signature
        Command request;
        // The withdrawal refused too.
        bool refusedToo;
    };
    const Hand hands[] = {
        {"MagstripeSignature", "SignatureCancel", onSignature("PsSignature").front(), C::Payment,
         true},
        {"MagstripeSignature", "HostLeavesAtTheSignature", std::nullopt, C::Payment, true},
        {"ContactlessSignature", "SignatureCancel", onSignature("PsSignature").front(),
         C::EmvclAuthorize, false},
        {"UnionPayChipSignature", "SignatureCancel", onSignature("PsSignatureCupShinhan").front(),
         C::EmvAuthorize, false},
        {"UnionPayChipSignature", "CardSceneCancelOverTheApproval", kStopReading, C::EmvAuthorize,
         false},
    };
    for (const Hand& hand : hands)
        for (const bool withdrawn : {true, false}) {
            if (!withdrawn && !hand.refusedToo)
                continue;
            Row r = readingRow(std::string(hand.flow) + "_" + hand.name +
                                   (withdrawn ? "_ApprovalWithdrawn" : "_WithdrawalRefused") +
                                   "_WhichOrderItNames",
                               hand.flow, nullptr);
            r.act = hand.act;
            if (!hand.act)
                r.takeBackAt = "PsSignature";
            if (!withdrawn) {
                r.command = C::Terminate;
                r.gatewayFault = GatewayFault::Refusal;
            }
            r.moneyInOrder = {{hand.request, 1}, {C::Terminate, 1}};
            r.namesExactly = true;
            r.answerKeys = {{R::resultCode(), "-"}};
            if (hand.act && hand.act->status) {
                // Over the card scene: the approval held there is withdrawn
                // and the person's cancel is the answer.
                r.actOverApproval = true;
                r.noAdvice = true;
                r.status = hand.act->status;
                out.push_back(r);
                continue;
            }
            r.status = "failure";
            r.errorCode = "9010";
            r.orderMayStand = !withdrawn;
            r.saysCancelled = withdrawn;
            r.answerOrder = 1;
            r.answerReference = 1;
            out.push_back(r);
        }
}

// A member number refused with the code that offers another (the typed
// number's 114, the MP200 member card's 115), then the next refused for good
// with a time of its own: the failure scene shows that refusal's time, never
// the first's, and the answer names the second order. The controls: the
// typed number refused for good at once, its own time shown; the camera's
// 116 and then the same refusal, whose failure scene shows the current date,
// not even the deciding refusal's time.
void refusalTimeRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    using R = ZorvResponseParam;
    constexpr const char* kDecidingReplyDate = "2002/03/04 05:06:07";
    const auto refusedAt = [](const char* code, const char* time) {
        QJsonObject reply = refusedMemberReply(code);
        reply.insert("paymentTime", time);
        return sim::ScriptedReply::json(reply);
    };
    struct Attempt {
        const char* flow;
        const char* retryCode; // null: the first refusal ends the payment
        QStringList taps;
        const char* dateShown;
        const char* dateNeverShown;
    };
    const Attempt attempts[] = {
        {"MileageTyped", "114", {"payButton"}, kDecidingReplyDate, kRefusedReplyDate},
        {"MileageMemberCard", "115", {}, kDecidingReplyDate, kRefusedReplyDate},
        {"MileageTyped", nullptr, {}, kRefusedReplyDate, nullptr},
        {"MileageCamera", "116", {}, nullptr, kDecidingReplyDate},
    };
    for (const Attempt& a : attempts) {
        Row r = readingRow(std::string(a.flow) + "_" +
                               (a.retryCode ? std::string("Refused") + a.retryCode + "_Then" : "") +
                               "Refused102WithItsOwnTime_TheFailureShowsWhichTime",
                           a.flow, nullptr);
        const bool retried = a.retryCode != nullptr;
        r.reshape = [=](sim::CardProfile& card) {
            if (retried)
                card.answers[C::MileAccural] = {refusedAt(a.retryCode, "20010203040506"),
                                                refusedAt("102", "20020304050607")};
            else
                card.answers[C::MileAccural] = {refusedAt("102", "20010203040506")};
        };
        r.taps = a.taps;
        r.method = flows()[r.flow].method;
        r.status = "failure";
        r.errorCode = "102";
        r.resultCode = "102";
        r.moneyInOrder = {{C::MileAccural, 1}};
        if (retried)
            r.moneyInOrder.push_back({C::MileAccural, 2});
        r.namesExactly = true;
        r.answerOrder = retried ? 2 : 1;
        r.answerReference = r.answerOrder;
        r.answerKeys = {{R::resultCode(), "102"}};
        r.dateShown = a.dateShown;
        r.dateNeverShown = a.dateNeverShown;
        out.push_back(r);
    }
}

// An alert whose button is the payment's ending is up: the UnionPay chip
// refused 102, its authorisation unanswered (the doubt's alert), the member
// card refused 102, the member card's accrual answer lost (the alert that
// asks the order inquiry). A second reader takes over beneath it: the
// library knows nothing of that reader until its facts come, and the card
// scene asks for the version notice meanwhile. Once the new reader's facts
// are heard and no alert is on its way up, the person taps the alert on
// top, or the host takes its window back (its stand-in answers the alert on
// top): the money's ending answers, exactly as the same alert answers with
// no second reader, the row beside it. The notice never comes up, not over
// the failure scene nor during the inquiry: the new reader takes the payment.
void endingAlertUnderTakeoverRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const auto refusedNaming = [](C command) {
        return [command](sim::CardProfile& card) {
            card.answers[command] = {sim::ScriptedReply::json({{"status", "failure"},
                                                               {"resultCode", "102"},
                                                               {"message", "Refused: 102"},
                                                               {"orderID", "OD102"}})};
        };
    };
    struct Ending {
        const char* name;
        const char* flow;
        std::function<void(sim::CardProfile&)> reshape;
        std::optional<C> lost;
        std::optional<InquiryAnswer> inquiry;
        // The answer, the person at the alert; and once the host took its
        // window back (a member card's refusal gives way to the host).
        const char* status;
        const char* errorCode;
        const char* statusTakenBack;
        const char* errorCodeTakenBack;
        const char* resultCode; // null: no code (unchecked for a success)
        int answerOrder;        // 0: no order
        bool namesFoundOrder;
        std::vector<std::pair<C, int>> money;
    };
    const Ending endings[] = {
        {"UnionPayChipSignature_Refused102",
         "UnionPayChipSignature",
         refusedNaming(C::EmvAuthorize),
         std::nullopt,
         std::nullopt,
         "failure",
         "102",
         "failure",
         "102",
         "102",
         1,
         false,
         {{C::EmvAuthorize, 1}}},
        {"UnionPayChipSignature_AuthorizationUnanswered",
         "UnionPayChipSignature",
         nullptr,
         C::EmvAuthorize,
         std::nullopt,
         "failure",
         "9009",
         "failure",
         "9009",
         nullptr,
         0,
         false,
         {{C::EmvAuthorize, 1}}},
        {"MileageMemberCard_Refused102",
         "MileageMemberCard",
         refusedNaming(C::MileAccural),
         std::nullopt,
         std::nullopt,
         "failure",
         "102",
         "cancel",
         "",
         "102",
         1,
         false,
         {{C::MileAccural, 1}}},
        {"MileageMemberCard_AccrualUnanswered_TheInquiryFindsItCaptured",
         "MileageMemberCard",
         nullptr,
         C::MileAccural,
         InquiryAnswer::Captured,
         "success",
         "",
         "success",
         "",
         nullptr,
         0,
         true,
         {{C::MileAccural, 1}}},
    };
    for (const Ending& e : endings)
        for (const bool takesOver : {false, true})
            for (const bool hostTakesBack : {false, true}) {
                Row r = readingRow(std::string(e.name) +
                                       (takesOver ? "_OtherReaderTakesOverUnderItsAlert" : "") +
                                       (hostTakesBack ? "_ThenTheHostTakesBack" : "_ThenItsOk"),
                                   e.flow, nullptr);
                r.reshape = e.reshape;
                if (e.lost) {
                    r.command = e.lost;
                    r.gatewayFault = GatewayFault::CloseBeforeReply;
                    r.inquiry = e.inquiry;
                }
                if (takesOver)
                    r.otherReaderAt = "AlertController";
                if (hostTakesBack)
                    r.takeBackAt = "AlertController";
                else {
                    r.act = ScreenAct{"AlertController", "alertButton0"};
                    r.holdsAtAct = true;
                }
                r.handOnceAlertsSettle = true;
                r.endingScenes = true;
                r.noticeNeverShown = true;
                r.status = hostTakesBack ? e.statusTakenBack : e.status;
                r.errorCode = hostTakesBack ? e.errorCodeTakenBack : e.errorCode;
                const bool refusalStands = std::string_view(r.status) == "failure";
                if (e.resultCode && refusalStands)
                    r.answerTexts = {{ZorvResponseParam::resultCode(), e.resultCode}};
                else if (std::string_view(r.status) != "success")
                    r.namesNoResultCode = true;
                r.moneyInOrder = e.money;
                r.namesFoundOrder = e.namesFoundOrder;
                if (!e.namesFoundOrder) {
                    // The order its ending decided, and the reference that
                    // opened it; a cancel names neither.
                    r.namesExactly = true;
                    r.answerOrder = refusalStands ? e.answerOrder : 0;
                    r.answerReference = refusalStands ? 1 : 0;
                }
                out.push_back(r);
            }
}

// The reader's own alert is up with nothing out (its error, its cancel key
// before the card): its OK is the payment's ending, the reader's own code. A
// second reader takes over beneath it, its application new enough for
// UnionPay or too old for it: the takeover is the first reader's loss, and
// the version notice about the second tells nothing once the reading has
// ended that way. The payment answers the first reader's ending, and no
// reading starts on the second; beside each, the same alert with no
// takeover.
void readerAlertUnderTakeoverRows(std::vector<Row>& out) {
    struct Ending {
        ReaderFault fault;
        const char* errorCode;
    };
    const Ending endings[] = {{ReaderFault::Error, nullptr}, {ReaderFault::Cancel, "9001"}};
    for (const Ending& e : endings)
        for (const char* version : {static_cast<const char*>(nullptr), "11", "4"}) {
            Row r = readingRow(std::string("UnionPayChipSignature_ReaderSays") + nameOf(e.fault) +
                                   "BeforeTheCard" +
                                   (version ? std::string("_OtherReaderVersion") + version +
                                                  "TakesOverUnderItsAlert"
                                            : std::string()) +
                                   "_ThenItsOk",
                               "UnionPayChipSignature", nullptr);
            r.stepKey = "TransactionInit";
            r.position = 0;
            r.readerFault = e.fault;
            if (version) {
                r.otherReaderAt = "AlertController";
                r.otherReaderVersion = version;
                r.otherReaderStarts = 0;
            }
            r.act = ScreenAct{"AlertController", "alertButton0"};
            r.holdsAtAct = true;
            r.handOnceAlertsSettle = true;
            r.noticeNeverShown = true;
            r.status = "failure";
            if (e.errorCode)
                r.errorCode = e.errorCode;
            r.noMoneyRequest = true;
            r.namesNoOrder = true;
            out.push_back(r);
        }
}

// The reader in session goes away expected back while the chip's
// authorisation is out or its approval is held, a second reader is plugged
// in meanwhile, and then the first leaves for good: its link ends while it
// is away, or it comes back and is pulled out or its link ends. The reader
// arriving is not the one coming back: the payment still hears the first
// one's loss, withdraws the approval and answers it, and the second reader
// is sent no start. Beside each, the same with no second reader.
void otherReaderWhileAwayRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Moment {
        const char* name;
        std::optional<std::pair<C, int>> out;
    };
    const Moment moments[] = {{"ItsAuthorisationOut", {{C::EmvAuthorize, 1}}},
                              {"ItsApprovalHeld", std::nullopt}};
    struct Leaving {
        const char* name;
        bool back;
        FinalLoss loss;
    };
    const Leaving leavings[] = {{"ItsLinkEndsWhileAway", false, FinalLoss::LinkEnds},
                                {"BackThenPulledOut", true, FinalLoss::PulledOut},
                                {"BackThenItsLinkEnds", true, FinalLoss::LinkEnds}};
    for (const Moment& m : moments)
        for (const Leaving& l : leavings)
            for (const bool other : {true, false}) {
                Row r = readingRow(std::string("ChipChoicePin_AwayOver") + m.name +
                                       (other ? "_AnotherReaderArrives_" : "_") + l.name,
                                   "ChipChoicePin", "chip-approved");
                r.backWhileOut = m.out;
                r.backOverApproval = !m.out;
                r.awayOverMoney = true;
                r.otherReaderWhileAway = other;
                r.backAfterAway = l.back;
                r.lostAfterBack = l.loss;
                if (other)
                    r.otherReaderStarts = 0;
                r.starts = 1;
                r.status = "failure";
                r.errorCode = "5003";
                r.namesNoOrder = true;
                r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::Terminate, 1}};
                out.push_back(r);
            }
}

// The member card's accrual refused 102, its alert up as the payment's
// ending; then the reader's cancel key. The reader's word takes the ending
// over: its alert's OK has the reader read the next member card, which is
// credited and named. The control: the refusal's alert tapped with no word
// of the reader (MileageMemberCard_Refused102WithItsOrder_TheRefusalDecides).
void cancelKeyOverMemberRefusalRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    Row r = readingRow("MileageMemberCard_Refused102_ThenTheCancelKey_ThenAMemberCardCredited",
                       "MileageMemberCard", nullptr);
    r.reshape = [](sim::CardProfile& card) {
        card.answers[C::MileAccural] = {
            sim::ScriptedReply::json(refusedMemberReply("102")),
            sim::ScriptedReply::json({{"status", "success"},
                                      {"resultCode", "000"},
                                      {"orderID", "OD-CREDITED"},
                                      {"paymentTime", "20020304050607"}})};
        card.steps.insert("Error;102", {faultStep(ReaderFault::Cancel, card)});
        card.steps.insert("TransactionInitForMileage#2",
                          card.steps.value("TransactionInitForMileage"));
    };
    r.method = "A01";
    r.starts = 2;
    r.moneyInOrder = {{C::MileAccural, 1}, {C::MileAccural, 2}};
    r.namesExactly = true;
    r.answerOrder = 2;
    r.answerReference = 2;
    r.answerTexts = {{ZorvResponseParam::resultCode(), "000"}};
    r.dateNeverShown = kRefusedReplyDate;
    out.push_back(r);
}

// A UnionPay reading's ending alert up (the authorisation refused 102, or
// unanswered), and a second reader whose application is too old for
// UnionPay takes over beneath it: its version notice waits behind the
// ending. The host asked for the result scenes: once
// the ending ran, the notice tells nothing and never comes up over the
// failure scene. The controls: the same endings with a reader new enough
// (endingAlertUnderTakeoverRows).
void noticeBehindTheEndingRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Ending {
        const char* name;
        std::function<void(sim::CardProfile&)> reshape;
        std::optional<C> lost;
        const char* errorCode;
        const char* resultCode;
        int answerOrder;
        std::vector<std::pair<C, int>> money;
    };
    const Ending endings[] = {
        {"Refused102",
         [](sim::CardProfile& card) {
             card.answers[C::EmvAuthorize] = {sim::ScriptedReply::json({{"status", "failure"},
                                                                        {"resultCode", "102"},
                                                                        {"message", "Refused: 102"},
                                                                        {"orderID", "OD102"}})};
         },
         std::nullopt,
         "102",
         "102",
         1,
         {{C::EmvAuthorize, 1}}},
        {"AuthorizationUnanswered",
         nullptr,
         C::EmvAuthorize,
         "9009",
         nullptr,
         0,
         {{C::EmvAuthorize, 1}}},
    };
    for (const Ending& e : endings) {
        Row r = readingRow(std::string("UnionPayChipSignature_") + e.name +
                               "_OtherReaderVersion4TakesOverUnderItsAlert_ThenItsOk_"
                               "ResultScenesAskedFor",
                           "UnionPayChipSignature", nullptr);
        r.reshape = e.reshape;
        if (e.lost) {
            r.command = e.lost;
            r.gatewayFault = GatewayFault::CloseBeforeReply;
        }
        r.otherReaderAt = "AlertController";
        r.otherReaderVersion = "4";
        r.otherReaderStarts = 0;
        r.act = ScreenAct{"AlertController", "alertButton0"};
        r.holdsAtAct = true;
        r.handOnceAlertsSettle = true;
        r.endingScenes = true;
        r.noticeNeverShown = true;
        r.status = "failure";
        r.errorCode = e.errorCode;
        if (e.resultCode)
            r.answerTexts = {{ZorvResponseParam::resultCode(), e.resultCode}};
        else
            r.namesNoResultCode = true;
        r.moneyInOrder = e.money;
        r.namesExactly = true;
        // The order its ending decided, and the reference the card's
        // request opened.
        r.answerOrder = e.answerOrder;
        r.answerReference = 1;
        out.push_back(r);
    }
}

// A money request's answer lost, and the order inquiry after it unanswered:
// its retry confirmation is up, the payment's ending. A second reader takes
// over beneath it, its version notice asked for (a UnionPay reading's reader
// too old for UnionPay, a member card's reader not known yet): the
// confirmation stays on top, and its give-up answers 9009. Beside each, the
// confirmation with no takeover.
void retryConfirmUnderTakeoverRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    struct Lost {
        const char* flow;
        C command;
        const char* version;
        std::vector<std::pair<C, int>> money;
        // The order the approval numbered, named in the failure.
        int answerOrder;
    };
    const Lost losts[] = {
        {"UnionPayChipSignature", C::EmvAdvice, "4", {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}}, 1},
        {"MileageMemberCard", C::MileAccural, nullptr, {{C::MileAccural, 1}}, 0},
    };
    for (const Lost& l : losts)
        for (const bool takesOver : {true, false}) {
            Row r = readingRow(
                std::string(l.flow) + "_" + test::nameOf(l.command) + "Lost_InquiryUnanswered_" +
                    (takesOver ? "OtherReaderTakesOverUnderItsRetry_" : "") + "GivenUp",
                l.flow, nullptr);
            const C command = l.command;
            r.reshape = [command](sim::CardProfile& card) {
                card.answers[command] = {*replyFor(GatewayFault::CloseBeforeReply)};
                card.answers[C::Inquiry] = {*replyFor(GatewayFault::CloseBeforeReply)};
            };
            if (takesOver) {
                r.otherReaderAt = "AlertController";
                r.otherReaderAtTheRetry = true;
                r.otherReaderVersion = l.version;
                r.otherReaderStarts = 0;
                r.handOnceAlertsSettle = true;
            }
            r.act = ScreenAct{"AlertController", "alertButton0"};
            r.actAfterInquiry = true;
            r.method = flows()[r.flow].method;
            r.status = "failure";
            r.errorCode = "9009";
            r.moneyInOrder = l.money;
            r.answerOrder = l.answerOrder;
            r.failureNamesOrder = l.answerOrder > 0;
            r.namesNoOrder = l.answerOrder == 0;
            out.push_back(r);
        }
}

// On a reading of chip, stripe and tap the reader tells a tap's AOSA (the
// payment readies a tap's method), then drops and comes back with nothing
// out: the reading started again asks the reader for the reading the
// payment was asked for, as the first start did, and the chip then read
// pays with its own method. The control: the drop with no AOSA before it.
void startAgainAfterAnAosaRows(std::vector<Row>& out) {
    using C = TransactionCommandType;
    const QJsonObject aosa{{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", "000300"}};
    const QJsonObject pause{{"action", "pause"}};
    for (const bool told : {true, false}) {
        Row r = readingRow(
            std::string("ChipChoicePin_ReadingChipStripeAndTap_") +
                (told ? "AosaThenTheReaderDropsAndComesBack" : "TheReaderDropsAndComesBack") +
                "_ThenAChip",
            "ChipChoicePin", "chip-approved");
        r.reshape = [aosa, pause, told](sim::CardProfile& card) {
            card.steps.insert("TransactionInit#1", told ? QList<QJsonObject>{aosa, pause}
                                                        // Held at the pause: the drop comes there.
                                                        : QList<QJsonObject>{pause, pause});
            card.steps.insert("TransactionInit#2", card.steps.value("TransactionInit"));
        };
        r.threeWay = true;
        r.readerBackAt = "PsCardRead";
        r.backWhen = told ? BackWhen::OnceTheAosaIsTold : BackWhen::SceneSettled;
        r.starts = 2;
        r.startsAlike = true;
        r.method = "001";
        r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
        r.answerOrder = 1;
        out.push_back(r);
    }
}

std::vector<Row> readingRows() {
    using C = TransactionCommandType;
    // The advice that completes the decline is accepted.
    const auto adviceAccepted = [](sim::CardProfile& card) {
        card.answers.erase(C::EmvAdvice);
    };
    const auto reading = [](const char* name, const char* flow, const char* profile) {
        Row r;
        r.name = name;
        r.flow = flowNamed(flow);
        r.profile = profile;
        r.withoutGivingUp = true;
        r.status = "success";
        return r;
    };
    std::vector<Row> out;
    // Back before the declined authorisation's advice; the payment once
    // more, where the reader's advice request of the first card comes before
    // the new card.
    Row back =
        reading("ChipChoicePin_DeclinedIntoAdvice_BackBeforeItsAdvice_ThenItsAdviceRequestFirst",
                "ChipChoicePin", "chip-905-to-advice");
    back.reshape = [adviceAccepted](sim::CardProfile& card) {
        adviceAccepted(card);
        const QJsonObject stray = card.steps.value("EMVAuthorize").front();
        card.steps.insert("EMVAuthorize#1", {{{"action", "pause"}}});
        card.steps.insert("TransactionInit#2", {stray, chipCard(card)});
    };
    back.amountEntry = true;
    back.taps = {"payButton", "payButton"};
    // The reader holds what follows the chip's authorisation until the
    // person has gone back.
    back.act = ScreenAct{"PsCardRead", "buttonBack"};
    back.actOverApproval = true;
    back.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAuthorize, 2}, {C::EmvAdvice, 2}};
    out.push_back(back);
    // The card again while the declined authorisation's advice is due, as a
    // chip or as a UnionPay swipe: the advice decides.
    for (const bool cupSwipe : {false, true})
        for (const bool adviceRefused : {false, true}) {
            Row r = reading("", "ChipChoicePin", "chip-905-to-advice");
            r.name = std::string("ChipChoicePin_DeclinedIntoAdvice_") +
                     (cupSwipe ? "UnionPaySwipe" : "CardAgain") + "BesideItsAdvice" +
                     (adviceRefused ? "_AdviceRefused" : "_AdviceAccepted");
            r.reshape = [=](sim::CardProfile& card) {
                if (!adviceRefused)
                    adviceAccepted(card);
                const QJsonObject again =
                    cupSwipe ? faultStep(ReaderFault::CupSwipe, card) : chipCard(card);
                card.steps.insert("EMVAuthorize",
                                  QList<QJsonObject>{again} + card.steps.value("EMVAuthorize"));
            };
            if (adviceRefused) {
                r.status = "failure";
                r.resultCode = "905";
            }
            r.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
            out.push_back(r);
        }
    // A tap refused with a code that asks for the card again, then the chip
    // the reader reads: declined into its advice, which asks for the
    // signature; the chip's advice finishes it (refused, as a decline's
    // advice is), and nothing captures it.
    Row threeWay =
        reading("ContactlessSignature_TapRefused103_ThenAChipDeclinedIntoAdviceWithItsSignFlag",
                "ContactlessSignature", "chip-905-to-advice");
    threeWay.reshape = [](sim::CardProfile& card) {
        const auto tap = sim::CardProfile::named("contactless-signature");
        QJsonObject advice = faultStep(ReaderFault::AdviceAgain, card);
        advice.insert("SignFlag", "1");
        card.steps.insert("TransactionInit", tap->steps.value("TransactionInit"));
        card.steps.insert("Error;103", {chipCard(*sim::CardProfile::named("chip-905-to-advice"))});
        card.steps.insert("EMVAuthorize", {advice});
        card.answers[C::EmvclAuthorize] = {*replyFor(GatewayFault::Retry103)};
    };
    threeWay.status = "failure";
    threeWay.resultCode = "905";
    threeWay.moneyInOrder = {{C::EmvclAuthorize, 1}, {C::EmvAuthorize, 2}, {C::EmvAdvice, 2}};
    out.push_back(threeWay);
    // A UnionPay chip approved, the signature's Return withdrawing it; on
    // the reading Return brings back, a UnionPay card swiped with its PIN:
    // the swipe's own payment, not the chip's advice.
    Row swipe = reading("UnionPayChipSignature_ApprovedThenReturn_ThenASwipeWithItsPin",
                        "UnionPayChipSignature", "unionpay-chip-signature");
    swipe.reshape = [](sim::CardProfile& card) {
        const auto other = sim::CardProfile::named("unionpay-swipe-with-pin");
        card.steps.insert("TransactionInit#2", other->steps.value("TransactionInit"));
        card.answers[C::Payment] = other->answers.at(C::Payment);
    };
    swipe.taps = {"buttonReturn"};
    swipe.moneyInOrder = {{C::EmvAuthorize, 1}, {C::Terminate, 1}, {C::Payment, 2}};
    out.push_back(swipe);
    // The tap's AOSA, in a word of its own before the tap: the tap keeps it,
    // and the result scene shows it.
    Row aosa = reading("Contactless_AosaThenTheTap_TheResultShowsIt", "Contactless",
                       "contactless-captured");
    aosa.reshape = [](sim::CardProfile& card) {
        const QJsonObject word{{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", "001200"}};
        card.steps.insert("TransactionInit",
                          QList<QJsonObject>{word} + card.steps.value("TransactionInit"));
    };
    aosa.aosaShown = "1,200";
    aosa.method = "010";
    aosa.moneyInOrder = {{C::EmvclAuthorize, 1}};
    aosa.answerOrder = 1;
    out.push_back(aosa);
    // A second AOSA word that is no number tells no balance: the tap shows
    // the one told before it.
    for (const auto& [name, word] : {std::pair{"Empty", ""}, std::pair{"12A", "12A"}}) {
        Row r = readingRow(std::string("Contactless_AosaThenAWordThatIsNoNumber") + name +
                               "_ThenTheTap_TheResultShowsTheFirst",
                           "Contactless", "contactless-captured");
        r.reshape = [word = QString::fromLatin1(word)](sim::CardProfile& card) {
            const QList<QJsonObject> words{
                {{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", "012000"}},
                {{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", word}}};
            card.steps.insert("TransactionInit", words + card.steps.value("TransactionInit"));
        };
        r.aosaShown = "12,000";
        r.method = "010";
        r.moneyInOrder = {{C::EmvclAuthorize, 1}};
        r.answerOrder = 1;
        out.push_back(r);
    }
    // The AOSA word, then a chip in place of the tap it told of: the chip
    // pays, and its result shows no AOSA line.
    Row chipAfterAosa =
        readingRow("ChipChoicePin_AosaThenAChipPays_NoAosaLine", "ChipChoicePin", "chip-approved");
    chipAfterAosa.reshape = [](sim::CardProfile& card) {
        const QJsonObject word{{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", "012000"}};
        card.steps.insert("TransactionInit",
                          QList<QJsonObject>{word} + card.steps.value("TransactionInit"));
    };
    chipAfterAosa.noAosaLine = true;
    chipAfterAosa.moneyInOrder = {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}};
    chipAfterAosa.answerOrder = 1;
    out.push_back(chipAfterAosa);
    // A member card's accrual lost, the order inquiry finding it: not
    // captured, 9010 names the order found; the control, captured: success
    // naming it.
    for (const InquiryAnswer found : {InquiryAnswer::NotCaptured, InquiryAnswer::Captured}) {
        const bool captured = found == InquiryAnswer::Captured;
        Row r = readingRow(std::string("MileageMemberCard_AccrualLost_TheInquiryFindsIt") +
                               (captured ? "Captured" : "NotCaptured"),
                           "MileageMemberCard", nullptr);
        r.command = C::MileAccural;
        r.gatewayFault = GatewayFault::CloseBeforeReply;
        r.inquiry = found;
        r.method = "A01";
        r.moneyInOrder = {{C::MileAccural, 1}};
        r.namesFoundOrder = true;
        if (!captured) {
            r.status = "failure";
            r.errorCode = "9010";
        }
        out.push_back(r);
    }
    tapDuringChipRows(out);
    cardDuringTapRows(out);
    unionPayRetryThenSwipeRows(out);
    lastReadingNamesNothingRows(out);
    promptRows(out);
    chipAfterRefusedTapRows(out);
    inDoubtAfterARefusalRows(out);
    inDoubtAfterADeclinedAdviceRows(out);
    unionPayPinWithoutItsSwipeRows(out);
    cardReadAgainRows(out);
    tapRefusedThenOfflineDeclineRows(out);
    promptEndsWithItsCardRows(out);
    readerBackOverMoneyRows(out);
    linkEndsAfterItsReturnRows(out);
    returnMarksItsOwnMoneyRows(out);
    readingStartedAgainRows(out);
    pinWaitAtEveryPaceRows(out);
    memberCardOverItsAccrualRows(out);
    memberCardBackOverItsAccrualRows(out);
    refusedCardThenReaderBackRows(out);
    memberRefusalThenReaderErrorRows(out);
    readerEndingAfterADeclineRows(out);
    readAgainThenTheReaderErrorRows(out);
    orderMayStandAfterTheReaderRows(out);
    noticeRows(out);
    answerKeyRows(out);
    signatureCancelNamesRows(out);
    refusalTimeRows(out);
    endingAlertUnderTakeoverRows(out);
    readerAlertUnderTakeoverRows(out);
    otherReaderWhileAwayRows(out);
    cancelKeyOverMemberRefusalRows(out);
    noticeBehindTheEndingRows(out);
    retryConfirmUnderTakeoverRows(out);
    startAgainAfterAnAosaRows(out);
    return out;
}

class Mp200Readings : public Mp200Faults {
protected:
    // The money requests, each with the index (from 1) of the order it
    // names, in order of first use: by its order reference, or by the
    // gateway's order number where it names none (a capture); and the order
    // number the gateway gave each order.
    struct Orders {
        std::vector<std::pair<Command, int>> requests;
        std::map<int, QString> numbers;
        QStringList references;
    };
    Orders orders() const {
        static const std::vector<Command> kinds{
            Command::Payment, Command::EmvAuthorize, Command::EmvclAuthorize, Command::EmvAdvice,
            Command::Capture, Command::Terminate,    Command::MileAccural};
        QStringList references;
        std::map<QString, int> byNumber;
        Orders out;
        for (const auto& r : gateway.requests()) {
            if (!r.command || std::find(kinds.begin(), kinds.end(), *r.command) == kinds.end())
                continue;
            const QJsonObject body = r.json();
            const QString reference = body.value("orderReferenceID").toString();
            int index = 0;
            if (!reference.isEmpty()) {
                if (!references.contains(reference))
                    references << reference;
                index = int(references.indexOf(reference)) + 1;
            } else if (const auto known = byNumber.find(body.value("orderID").toString());
                       known != byNumber.end()) {
                index = known->second;
            }
            const QString number =
                QJsonDocument::fromJson(r.replyBody).object().value("orderID").toString();
            if (index > 0 && !number.isEmpty()) {
                byNumber.emplace(number, index);
                out.numbers.emplace(index, number);
            }
            out.requests.emplace_back(*r.command, index);
        }
        out.references = references;
        return out;
    }
    std::vector<std::pair<Command, int>> moneyInOrder() const { return orders().requests; }

    // The first scene of a card's reading the person saw once the signature
    // had shown: the card-reading scene or a prompt of the reader.
    QString readingSceneAfterTheSignature() const {
        static const QStringList kReading{"PsCardRead", "PsInputPIN", "PsSelectICApp"};
        bool signatureShown = false;
        for (const QString& screen : screensSeen()) {
            const QString name = screen.section(u';', 0, 0).section(u' ', 0, 0);
            signatureShown = signatureShown || name.startsWith(QLatin1String("PsSignature"));
            if (signatureShown && kReading.contains(name))
                return name;
        }
        return {};
    }

    // The flow's own card again, nothing changed: it pays.
    ::testing::AssertionResult nextPaymentRuns(const Row& row) {
        player.reset();
        answers.clear();
        gateway.clearRequests();
        if (windows && windows->tookBack())
            windows->handOverAgain();
        if (row.readerAfterScene || row.otherReaderAt || row.otherReaderOverMoney ||
            row.otherReaderWhileAway)
            unplugReaders();
        Row plain;
        plain.flow = row.flow;
        play(plain);
        if (!endsWithOneAnswer())
            return ::testing::AssertionFailure() << "the next payment did not answer once";
        if (status() != "success")
            return ::testing::AssertionFailure()
                   << "the next payment answered " << answer().toJson().toStdString();
        return ::testing::AssertionSuccess();
    }
};

TEST_P(Mp200Readings, EachMoneyRequestGoesOutOnceForTheOrderItsReadingHolds) {
    const Row& row = GetParam();
    play(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(presentations()));
    EXPECT_FALSE(gaveUp) << "the flow waited on a person who could not move it";
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    if (!row.resultCode.isEmpty()) {
        EXPECT_EQ(answer().text(ZorvResponseParam::resultCode()), row.resultCode);
    }
    if (!row.errorCode.isEmpty()) {
        EXPECT_EQ(errorCode(), row.errorCode) << answer().toJson().toStdString();
    }
    if (row.act) {
        EXPECT_TRUE(screenActDone) << "the person never got to " << row.act->control;
    }
    EXPECT_EQ(moneyInOrder(), row.moneyInOrder);
    if (row.returnsToReading) {
        EXPECT_EQ(readingSceneAfterTheSignature(), "PsCardRead")
            << screensSeen().join("\n  ").toStdString();
    }
    if (row.neverShown) {
        for (const QString& screen : screensSeen())
            EXPECT_FALSE(screen.startsWith(QLatin1String(row.neverShown)))
                << "a prompt showed for a card the payment could not take";
    }
    for (const auto& r : gateway.requests()) {
        const QJsonObject body = r.json();
        // A chip read after a refused tap is paid as the chip it is, where
        // the payment was not asked for as a tap.
        if (r.command == Command::EmvAuthorize && !row.asked) {
            EXPECT_NE(body.value("paymentMethodCode").toString(), QStringLiteral("010"));
        }
        if (row.method && body.contains("paymentMethodCode")) {
            EXPECT_EQ(body.value("paymentMethodCode").toString(), row.method)
                << r.path.toStdString();
        }
        if (!row.strayCardData.isEmpty()) {
            EXPECT_FALSE(r.body.contains(row.strayCardData.toUtf8()))
                << r.path.toStdString() << " carries the card of a word the payment refused";
        }
    }
    if (row.method && status() == "success") {
        EXPECT_EQ(answer().text(ZorvResponseParam::paymentMethodCode()), row.method);
    }
    if (row.aosaShown) {
        EXPECT_TRUE(resultAosa.contains(QLatin1String(row.aosaShown)))
            << "the result scene's AOSA line: \"" << resultAosa.toStdString() << '"';
    }
    if (row.noAosaLine) {
        EXPECT_TRUE(resultShown) << "the result scene never showed";
        EXPECT_EQ(resultAosa, QString()) << "the result scene shows an AOSA the tap never had";
    }
    if (row.dateShown) {
        ASSERT_FALSE(endingDates.isEmpty()) << "no failure or result scene showed";
        EXPECT_TRUE(endingDates.last().endsWith(QLatin1String(row.dateShown)))
            << "the ending scene's date line: \"" << endingDates.last().toStdString() << '"';
    }
    if (row.dateNeverShown) {
        EXPECT_FALSE(endingDates.isEmpty()) << "no failure or result scene showed";
        for (const QString& date : endingDates)
            EXPECT_FALSE(date.contains(QLatin1String(row.dateNeverShown)))
                << "an ending scene shows a refused reply's time: \"" << date.toStdString() << '"';
    }
    if (row.namesFoundOrder) {
        QString found;
        QString asked;
        for (const auto& r : gateway.requests())
            if (r.command == Command::Inquiry) {
                found = QJsonDocument::fromJson(r.replyBody)
                            .object()
                            .value("orderInfo")
                            .toObject()
                            .value("orderID")
                            .toString();
                asked = r.json().value("orderReferenceID").toString();
            }
        ASSERT_FALSE(found.isEmpty()) << "no inquiry found an order";
        EXPECT_EQ(answer().text(ZorvResponseParam::orderId()), found)
            << answer().toJson().toStdString();
        // With the reference the inquiry asked after.
        EXPECT_FALSE(asked.isEmpty());
        EXPECT_EQ(answer().text(ZorvResponseParam::orderReferenceId()), asked)
            << answer().toJson().toStdString();
    }
    if (row.lookAt) {
        ASSERT_FALSE(stackAtLook.isEmpty()) << "the request looked at never went out";
        EXPECT_EQ(stackAtLook.last(), "PsCardRead") << stackAtLook.join(", ").toStdString();
        EXPECT_FALSE(stackAtLook.contains("PsInputPIN") || stackAtLook.contains("PsSelectICApp"))
            << "a prompt of an earlier card lies in the stack: "
            << stackAtLook.join(", ").toStdString();
    }
    if (row.hintThen) {
        EXPECT_EQ(hintAtLook, localizedString(row.hintThen));
    }
    if (row.noticeNeverShown) {
        EXPECT_FALSE(noticeShown)
            << "the version notice of a reader that takes the payment came up";
    }
    if (row.readerBackAt) {
        EXPECT_TRUE(readerCameBack) << "the reader never dropped at " << row.readerBackAt;
    }
    if (row.pinWaitStepped) {
        // As the step ended, only the PIN wait of a reading still going on
        // had a stop a finger could tap.
        EXPECT_TRUE(pinWaitStepDone) << "the PIN wait's push was never stepped";
        EXPECT_EQ(stoppedAtStepOn, *row.pinWaitStepped == PinWaitBlink::None ? "PsInputPIN" : "");
    }
    if (row.starts > 0) {
        EXPECT_EQ(startsReceived(), row.starts) << "the reading's starts the reader received";
    }
    if (row.otherReaderStarts >= 0) {
        EXPECT_EQ(otherStartsReceived(), row.otherReaderStarts)
            << "the starts the reader that took over received";
    }
    if (row.startsAlike) {
        const QStringList asked = startsAsked();
        ASSERT_FALSE(asked.isEmpty());
        for (const QString& start : asked)
            EXPECT_EQ(start, asked.front()) << "a start asked for another reading";
    }
    if (row.failureTellsRefusal) {
        // What the failure scene shows beneath its title.
        EXPECT_EQ(PmTransactionEntity::instance().errorMessage.value_or(QString()),
                  BrCommunicator::errorMessage(QString::fromLatin1(row.failureTellsRefusal)));
    }
    if (row.backWhileOut || row.backOverApproval) {
        // The card's money decides: the reader coming back changes no scene,
        // and under the wait no stop takes a tap.
        EXPECT_TRUE(readerCameBack) << "the reader never came back over the money";
        EXPECT_EQ(stackAfterBack, stackBeforeBack);
        if (!row.stopReachableOverMoney) {
            EXPECT_EQ(stopsAfterBack, QStringList()) << "a stop took taps while the money was out";
        }
    }
    if (row.cancelOnceBack) {
        // The reading started again: the card scene is on top, no prompt of
        // the card before is left, and the Cancel a finger reaches is its own.
        EXPECT_TRUE(cancelTappedOnceBack) << "the flow never rested once the reader was back";
        EXPECT_EQ(stackAfterBack.value(stackAfterBack.size() - 1), "PsCardRead")
            << stackAfterBack.join(", ").toStdString();
        EXPECT_FALSE(stackAfterBack.contains("PsInputPIN") ||
                     stackAfterBack.contains("PsSelectICApp"))
            << stackAfterBack.join(", ").toStdString();
        EXPECT_TRUE(stopsAfterBack.contains("buttonCancel"))
            << stopsAfterBack.join(", ").toStdString();
    }
    if (!row.paidWith.isEmpty()) {
        QJsonObject paid;
        for (const auto& r : gateway.requests())
            if (r.command == Command::Payment)
                paid = r.json();
        for (const QString& data : row.paidWith)
            EXPECT_TRUE(QJsonDocument(paid).toJson().contains(data.toUtf8()))
                << "the fast payment does not carry " << data.toStdString();
    }
    if (row.answerOrder > 0) {
        const QString named = answer().text(ZorvResponseParam::orderId());
        const auto numbers = orders().numbers;
        const auto number = numbers.find(row.answerOrder);
        const QString given = number == numbers.end() ? QString() : number->second;
        if (status() == "success" || !named.isEmpty() || row.failureNamesOrder) {
            EXPECT_EQ(named, given) << "the answer does not name the order its outcome is about";
        }
        // Named, the order comes with the reference that opened it.
        const QStringList references = orders().references;
        if (!named.isEmpty() && row.answerOrder <= references.size()) {
            EXPECT_EQ(answer().text(ZorvResponseParam::orderReferenceId()),
                      references.at(row.answerOrder - 1));
        }
    }
    if (row.namesNoOrder) {
        EXPECT_FALSE(answer().contains(ZorvResponseParam::orderId()))
            << "the answer names an order none of its outcome is about";
    }
    if (row.namesNoResultCode) {
        EXPECT_FALSE(answer().contains(ZorvResponseParam::resultCode()))
            << answer().toJson().toStdString();
    }
    if (row.namesExactly) {
        const Orders seen = orders();
        // What names the order `index`: none for 0, or for an order the
        // gateway gave no number (never an empty text).
        const auto numbered = [](const auto& all, int index) -> std::optional<QString> {
            if (index <= 0 || index > int(all.size()) || all[index - 1].isEmpty())
                return std::nullopt;
            return all[index - 1];
        };
        std::vector<QString> numbers;
        for (int i = 1; i <= int(seen.references.size()); ++i)
            numbers.push_back(seen.numbers.count(i) ? seen.numbers.at(i) : QString());
        // A success's null names no order, as a failure's missing key does.
        const auto named = [this](const ZorvResponseParam& key) -> std::optional<QString> {
            if (!answer().contains(key) || answer().value(key).isNull())
                return std::nullopt;
            return answer().text(key);
        };
        EXPECT_EQ(named(ZorvResponseParam::orderId()), numbered(numbers, row.answerOrder))
            << answer().toJson().toStdString();
        EXPECT_EQ(named(ZorvResponseParam::orderReferenceId()),
                  numbered(seen.references, row.answerReference))
            << answer().toJson().toStdString();
    }
    for (const auto& [key, text] : row.answerTexts) {
        EXPECT_EQ(answer().text(key), text) << answer().toJson().toStdString();
    }
    for (const auto& [key, shown] : row.answerKeys) {
        EXPECT_EQ(shownKey(answer(), key), shown)
            << key.rawValue().toStdString() << ": " << answer().toJson().toStdString();
    }
    if (row.orderMayStand) {
        EXPECT_EQ(answer().text(ZorvResponseParam::errorMessage()),
                  localizedString("Zorv_SDK_Error_OrderMayStand"));
    }
    if (row.saysCancelled) {
        // The failure scene said the payment was cancelled, and the answer
        // does not say the order may stand.
        EXPECT_FALSE(PmTransactionEntity::instance().isTransactionIncompleteError);
        EXPECT_EQ(PmTransactionEntity::instance().errorMessage.value_or(QString()),
                  localizedString("TransactionCanceled"));
        EXPECT_NE(answer().text(ZorvResponseParam::errorMessage()),
                  localizedString("Zorv_SDK_Error_OrderMayStand"));
    }
    EXPECT_TRUE(nextPaymentRuns(row));
}

INSTANTIATE_TEST_SUITE_P(Table, Mp200Readings, ::testing::ValuesIn(readingRows()), rowName);

// A reader gets one start for each reading, and none once the payment no
// longer hears it.
//
// A second reader takes over while the card-reading scene waits with
// nothing out: the takeover is the first reader's loss, whose alert ends
// the payment (5003). The payment stopped hearing the reader with that
// loss, so the facts of the reader that took over start no reading, on a
// reading of chip, stripe and tap (which starts once the reader's version
// is known) as on the chip's alone (the control). A member card's payment
// goes on after its reader's loss: the reader that took over gets one start
// and reads the member.
//
// The reader blinks while the host application is in the background, on
// the card-reading or the member-card scene, and a reader beside it
// (plugged in before, or in the background) is pulled out while the return
// waits: the return is heard once the application is back, with one start
// in the form the reader speaks, and its card pays (the member's miles
// credited). The control: the same return with no reader beside.
std::vector<Row> startsOnceRows() {
    using C = TransactionCommandType;
    std::vector<Row> out;
    for (const bool threeWay : {true, false}) {
        Row r = readingRow(std::string("ChipChoicePin_") +
                               (threeWay ? "ReadingChipStripeAndTap" : "ReadingTheChip") +
                               "_NothingOut_OtherReaderTakesOver_ThenTheLossOk",
                           "ChipChoicePin", nullptr);
        r.threeWay = threeWay;
        r.holdCard = true;
        r.otherReaderAt = "PsCardRead";
        r.act = ScreenAct{"AlertController", "alertButton0"};
        r.holdsAtAct = true;
        r.handOnceAlertsSettle = true;
        r.status = "failure";
        r.errorCode = "5003";
        r.namesNoOrder = true;
        r.namesNoResultCode = true;
        r.otherReaderStarts = 0;
        out.push_back(r);
    }
    Row member = readingRow("MileageMemberCard_NothingOut_OtherReaderTakesOver_ItReadsTheMember",
                            "MileageMemberCard", "mileage-waiting");
    member.otherReaderAt = "PsReadMenbersNumberCard";
    member.method = flows()[member.flow].method;
    member.moneyInOrder = {{C::MileAccural, 1}};
    member.answerOrder = 1;
    member.answerReference = 1;
    member.otherReaderStarts = 1;
    out.push_back(member);
    const std::pair<Beside, const char*> besides[] = {
        {Beside::None, ""},
        {Beside::PluggedBefore, "_AReaderBesidePulledWhileTheReturnWaits"},
        {Beside::PluggedInTheBackground, "_AReaderPluggedInBesideAndPulledWhileTheReturnWaits"},
    };
    // The reading the reader waits in when it blinks, its card given only
    // to the start that follows the return.
    struct Waiting {
        const char* flow;
        const char* scene;
        std::function<void(sim::CardProfile&)> reshape;
        std::vector<std::pair<C, int>> money;
    };
    const Waiting waitings[] = {
        {"ChipChoicePin",
         "PsCardRead",
         [](sim::CardProfile& card) {
             // The end of a choice the reader would still say of the reading
             // before is forgotten.
             card.steps.insert("TransactionInit#1",
                               {{{"action", "pause"}}, {{"ConnectionKind", "SelectICAppEnd"}}});
             card.steps.insert("TransactionInit#2", {chipCard(card)});
         },
         {{C::EmvAuthorize, 1}, {C::EmvAdvice, 1}}},
        {"MileageMemberCard",
         "PsReadMenbersNumberCard",
         [](sim::CardProfile& card) {
             card.steps.insert("TransactionInitForMileage#2",
                               card.steps.value("TransactionInitForMileage"));
             card.steps.insert("TransactionInitForMileage#1",
                               {{{"action", "pause"}}, {{"action", "pause"}}});
         },
         {{C::MileAccural, 1}}},
    };
    for (const Waiting& w : waitings)
        for (const auto& [beside, name] : besides) {
            Row r =
                readingRow(std::string(w.flow) + "_ReaderBlinksInTheBackgroundAt" + w.scene + name,
                           w.flow, nullptr);
            r.reshape = w.reshape;
            r.readerBackAt = w.scene;
            r.comeBackBy = ComeBack::Background;
            r.beside = beside;
            r.starts = 2;
            r.moneyInOrder = w.money;
            r.answerOrder = 1;
            r.answerReference = 1;
            out.push_back(r);
        }
    return out;
}

class Mp200StartsOnce : public Mp200Readings {
protected:
    // The kinds of the reading's starts `sim` received, each marked by the
    // form it came in.
    static QStringList startsIn(const sim::Mp200Simulator* sim) {
        QStringList starts;
        if (sim)
            for (const auto& m : sim->received())
                if (m.kind.startsWith("TransactionInit"))
                    starts << m.kind + (m.json ? "" : " (older form)");
        return starts;
    }
};

TEST_P(Mp200StartsOnce, EachReadingHasOneStartAndAReaderNobodyHearsNone) {
    const Row& row = GetParam();
    play(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(presentations()));
    EXPECT_FALSE(gaveUp) << "the flow waited on a person who could not move it";
    if (row.act) {
        EXPECT_TRUE(screenActDone) << "the person never got to " << row.act->control;
    }
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    if (!row.errorCode.isEmpty()) {
        EXPECT_EQ(errorCode(), row.errorCode) << answer().toJson().toStdString();
    }
    if (row.namesNoResultCode) {
        EXPECT_FALSE(answer().contains(ZorvResponseParam::resultCode()))
            << answer().toJson().toStdString();
    }
    EXPECT_EQ(moneyInOrder(), row.moneyInOrder);
    // The order named and the reference that opened it, or no key at all.
    const Orders seen = orders();
    const auto named = [this](const ZorvResponseParam& key) -> std::optional<QString> {
        return answer().contains(key) ? std::optional(answer().text(key)) : std::nullopt;
    };
    const auto numbered = [&seen](int order) -> std::optional<QString> {
        return seen.numbers.count(order) ? std::optional(seen.numbers.at(order)) : std::nullopt;
    };
    const auto referenced = [&seen](int order) -> std::optional<QString> {
        return order > 0 && order <= seen.references.size()
                   ? std::optional(seen.references.at(order - 1))
                   : std::nullopt;
    };
    EXPECT_EQ(named(ZorvResponseParam::orderId()), numbered(row.answerOrder))
        << answer().toJson().toStdString();
    EXPECT_EQ(named(ZorvResponseParam::orderReferenceId()), referenced(row.answerReference))
        << answer().toJson().toStdString();
    if (row.readerBackAt) {
        EXPECT_TRUE(readerCameBack) << "the reader never dropped at " << row.readerBackAt;
    }
    const QStringList starts = startsIn(&reader);
    if (row.starts > 0) {
        EXPECT_EQ(starts.size(), row.starts) << starts.join(", ").toStdString();
    }
    const QStringList otherStarts = startsIn(otherReader.get());
    if (row.otherReaderStarts >= 0) {
        EXPECT_EQ(otherStarts.size(), row.otherReaderStarts)
            << "the starts the reader that took over received: "
            << otherStarts.join(", ").toStdString();
    }
    for (const QString& start : starts + otherStarts)
        EXPECT_FALSE(start.endsWith("(older form)"))
            << "a start in a form the reader does not speak: " << start.toStdString();
    if (row.beside != Beside::None) {
        ASSERT_TRUE(besideReader) << "no reader stood beside";
        EXPECT_EQ(besideReader->receivedKinds(), QStringList())
            << "the reader beside the one in session was spoken to";
    }
    EXPECT_TRUE(nextPaymentRuns(row));
}

INSTANTIATE_TEST_SUITE_P(Table, Mp200StartsOnce, ::testing::ValuesIn(startsOnceRows()), rowName);

INSTANTIATE_TEST_SUITE_P(Table, Mp200Faults, ::testing::ValuesIn(rowsWhere(Known::No)), rowName);
INSTANTIATE_TEST_SUITE_P(TwoFaults, Mp200Faults, ::testing::ValuesIn(twoFaultRows()), rowName);

// Open faults, each on its own until mended: a UnionPay chip advice refused
// with a retry code after Submit leaves the signature scene ignoring Submit;
// a reader's cancel while the magstripe's fast payment is in flight goes on
// to the capture and answers success.
INSTANTIATE_TEST_SUITE_P(UnionPayChipRetryAfterSubmit, Mp200Faults,
                         ::testing::ValuesIn(rowsWhere(Known::UnionPayChipRetryAfterSubmit)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(
    MagstripeReaderCancelDuringFastPayment, Mp200Faults,
    ::testing::ValuesIn(rowsWhere(Known::MagstripeReaderCancelDuringFastPayment)), rowName);
// The reader lost just after the chip card, with the card's messages still
// held behind a scene change or its authorisation out at the gateway: the
// loss alert must stay tappable and end the payment.
INSTANTIATE_TEST_SUITE_P(ChipReaderLostWhileChoiceHeld, Mp200Faults,
                         ::testing::ValuesIn(rowsWhere(Known::ChipReaderLostWhileChoiceHeld)),
                         rowName);
// A reader error while the gateway takes the money (the chip's advice, a
// captured tap, a member card's miles): the host once heard a failure while
// the money stayed taken.
INSTANTIATE_TEST_SUITE_P(ReaderErrorAfterMoneyTaken, Mp200Faults,
                         ::testing::ValuesIn(rowsWhere(Known::ReaderErrorAfterMoneyTaken)),
                         rowName);

} // namespace
} // namespace zorv::test
