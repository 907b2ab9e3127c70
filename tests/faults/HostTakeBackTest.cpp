// The host takes its window back while a payment shows its screens: it
// hands back the widget it handed over, hands over another one, or destroys
// its widget, at each screen of MP200 payments (card, mileage and wallet)
// and while each of their money requests is out, with or without a fault at
// that request or at the withdrawal of its approval. The payment answers
// once, the money rules of every row hold, the host's screen is left as it
// was, and the next payment runs. With nobody left at the screens, a payment
// whose card is read or whose money is out ends as its reader giving up
// would: no money request goes out after the take-back, an approval is
// withdrawn, and the answer is a cancel, or tells that the order may stand
// where the withdrawal failed. A wallet payment or an accrual of miles that
// its scene asks for itself ends as its answer, or the order inquiry after a
// lost one, says. A take-back after the window was handed over again acts
// as the first one would, and a window handed over after the answer shows
// nothing left of the payment.
#include "HostTakeBack.h"
#include "FaultRig.h"

#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "scenes/mileage-qr/BarcodeType.h"
#include "scenes/payment/EntryFixture.h"
#include "sim/camera/CodePictures.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/CommandReplies.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;

struct Flow {
    const char* name;
    const char* profile;
    const char* config;
    // The request's amount (none: the person enters it), and whether the
    // amount and the result are shown.
    const char* amount;
    bool amountEntry;
    bool results;
    // The status of the payment the person sees through.
    const char* status;
    // The payment method asked for; a mileage accrual's miles are credited.
    const char* method = nullptr;
    // Controls the person taps first, in order, to reach the flow's screens.
    QStringList taps = {};
    // A back camera that shows no code: its scene scans on.
    bool camera = false;
    // Or one that shows this code: its scene reads it at once.
    const char* code = nullptr;
};

const Flow kFlows[] = {
    {"Chip", "chip-ic-choice-pin", "cardLump", "1500", false, true, "success"},
    {"Magstripe", "magstripe-approved", "cardLump", "1500", false, false, "success"},
    {"Entry", "chip-approved", "cardLump", nullptr, true, false, "success"},
    {"Choice", "chip-approved", "allServices", "1500", false, false, nullptr},
    {"Refused", "chip-refused", "cardLump", "1500", false, true, "failure"},
    {"Unplugged", "disconnect-before-card", "cardLump", "1500", false, false, "failure"},
    {"Mileage", "mileage-waiting", "mileage", "2000", true, true, nullptr, "A02"},
    {"Contactless", "contactless-captured", "cardLump", "1500", false, false, "success"},
    {"ContactlessSignature", "contactless-signature", "cardLump", "1500", false, false, "success"},
    // clang-format off
    {"Plans", "chip-approved", "allServices", "1500", false, false, nullptr, "001"},
    {"Instalments", "chip-approved", "allServices", "1500", false, false, nullptr, "001",
     {"buttonInstallment"}},
    {"UnionPay", "unionpay-swipe-with-pin", "allServices", "1500", false, false, "success", "002"},
    {"MemberTyped", "mileage-waiting", "mileage", "2000", true, true, nullptr, "A02",
     {"payButton"}},
    // No member card comes to the reader.
    {"MemberCard", "mileage-waiting", "mileage", "2000", true, true, nullptr, "A01",
     {"payButton"}},
    {"MemberCamera", "mileage-waiting", "mileage", "2000", true, true, nullptr, "A01",
     {"payButton", "buttonQRCode"}, true},
    {"Wallet", "chip-approved", "multiCode", "1500", false, false, nullptr, "Z01", {}, true},
    {"WalletChoice", "chip-approved", "multiCode", "1500", false, false, nullptr, "Z01",
     {"buttonPaymentMethod"}, true},
    // The member number typed, swiped or shown to the camera, and the
    // wallet's code read: each scene asks for the miles or the money itself.
    {"MemberTypedSent", "mileage-waiting", "mileage", "2000", true, true, "success", "A02",
     {"payButton", "inputMemberNumber=AB12CD34", "payButton"}},
    {"MemberCardSwiped", "mileage-jis2", "mileage", "2000", true, true, "success", "A01",
     {"payButton"}},
    {"MemberCameraRead", "mileage-waiting", "mileage", "2000", true, true, "success", "A01",
     {"payButton", "buttonQRCode"}, true, sim::kMemberNumber},
    {"WalletRead", "chip-approved", "multiCode", "1500", false, false, "success", "Z01", {}, true,
     "PAYCODE-0001"},
    {"UnionPayChip", "unionpay-chip-signature", "allServices", "1500", false, false, "success",
     "002"},
    // The reader errs right behind the member card.
    {"MemberCardReaderError", "mileage-error-after-card", "mileage", "2000", true, true, nullptr,
     "A01", {"payButton"}},
    // The person taps the signature's Return over the approval.
    {"MagstripeReturn", "magstripe-approved", "cardLump", "1500", false, false, nullptr, nullptr,
     {"buttonReturn"}},
    {"UnionPayChipReturn", "unionpay-chip-signature", "allServices", "1500", false, false, nullptr,
     "002", {"buttonReturn"}},
    // clang-format on
};

// A code shown to the scanning camera as the host takes its window back: its
// frame reaches the decoder in the same turn, or comes on the turn after; or
// shown beneath the wallet choice right after the application came back to
// the foreground there, which must not start the camera beneath it.
enum class CodeAt { None, SameTurn, JustAfter, AfterForeground };

const char* nameOf(CodeAt at) {
    static const char* const names[] = {"", "CodeSameTurn", "CodeJustAfter", "ForegroundThenCode"};
    return names[int(at)];
}

struct Row {
    int flow = 0;
    // The screen at which the host takes its window back, or the request
    // during which it does.
    const char* screen = nullptr;
    std::optional<Command> request;
    // Or once the chip's approval is with the reader, which holds the card's
    // advice request.
    bool awaitingAdvice = false;
    // Or at the alert that offers to ask about the order again, after the
    // inquiry that followed `request`'s fault.
    bool atRetryAlert = false;
    // Or back on the card-reading scene after the signature's Return.
    bool afterReturn = false;
    // At the screen, with a code shown to the camera then.
    CodeAt code = CodeAt::None;
    // Or once `request`'s fault has dismissed the alert up then, and the
    // fault's own alert waits to take its place.
    bool atReplacement = false;
    // The gateway refuses `request` with this code, which asks for another
    // code to be shown, and answers the next one as it would.
    const char* rescan = nullptr;
    Way way = Way::HandedBack;
    // The host took the window back once before, at the payment's set-up,
    // and handed it over again at once.
    bool again = false;
    // What the gateway does to that request, to the inquiry after it, and to
    // the withdrawal of an approval.
    GatewayFault fault = GatewayFault::None;
    std::optional<InquiryAnswer> inquiry;
    GatewayFault withdrawal = GatewayFault::None;
    // With nobody left at the screens: the answer's status and code, and
    // whether the approval is withdrawn at the gateway.
    const char* status = nullptr;
    const char* errorCode = nullptr;
    bool withdraws = false;
    // The failure tells the order's state is open (incomplete notice); or
    // that the payment was cancelled, no approved order standing behind it.
    bool incomplete = false;
    bool saysCancelled = false;
    std::string name;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> paymentRows() {
    struct Point {
        int flow;
        const char* screen;
        std::optional<Command> request;
        const char* status;
        const char* errorCode;
        bool withdraws;
        GatewayFault fault = GatewayFault::None;
        std::optional<InquiryAnswer> inquiry = std::nullopt;
        GatewayFault withdrawal = GatewayFault::None;
        bool incomplete = false;
        bool saysCancelled = false;
        CodeAt code = CodeAt::None;
        const char* rescan = nullptr;
    };
    using F = GatewayFault;
    using I = InquiryAnswer;
    // Before any money moves nothing is at stake: cancelled. A request that
    // moves money, or the chip's authorisation, is answered first: an
    // approval is withdrawn and the payment is cancelled; a refusal cancels
    // it. A lost answer is settled by the order inquiry: captured, it is
    // withdrawn as well; not captured, the inquiry's ending stands. A
    // withdrawal refused or unanswered leaves the order standing, and says
    // so. A result on screen stands, and so does the signature's own
    // withdrawal, as does the capture the cardholder submitted.
    const Point points[] = {
        {0, nullptr, Command::Config, "cancel", nullptr, false},
        {0, "PsCardRead", std::nullopt, "cancel", nullptr, false},
        {0, "PsSelectICApp", std::nullopt, "cancel", nullptr, false},
        {0, "PsInputPIN", std::nullopt, "cancel", nullptr, false},
        {0, nullptr, Command::EmvAuthorize, "cancel", nullptr, true},
        {0, "AwaitingAdvice", std::nullopt, "cancel", nullptr, true},
        {0, nullptr, Command::EmvAdvice, "cancel", nullptr, true},
        {0, nullptr, Command::EmvAdvice, "cancel", nullptr, true, F::Http500, I::Captured},
        {0, nullptr, Command::EmvAdvice, "failure", "9010", false, F::Http500, I::NotCaptured},
        {0, nullptr, Command::EmvAdvice, "failure", "9010", true, F::None, std::nullopt,
         F::Refusal},
        {0, nullptr, Command::EmvAdvice, "failure", "9010", true, F::Http500, I::Captured,
         F::CloseBeforeReply},
        {0, "PsPaymentSuccess", std::nullopt, "success", nullptr, false},
        {1, "PsCardRead", std::nullopt, "cancel", nullptr, false},
        {1, nullptr, Command::Payment, "cancel", nullptr, true},
        {1, nullptr, Command::Payment, "cancel", nullptr, false, F::Refusal},
        // Unanswered, with no inquiry to settle it: the server's silence.
        {1, nullptr, Command::Payment, "failure", "1006", false, F::Http500},
        {1, nullptr, Command::Payment, "failure", "9010", true, F::None, std::nullopt, F::Http500},
        {1, "PsSignature", std::nullopt, "failure", "9010", true},
        {1, nullptr, Command::Capture, "success", nullptr, false},
        {2, "PsPaymentEnter", std::nullopt, "cancel", nullptr, false},
        {3, "PsServiceTypeSelect", std::nullopt, "cancel", nullptr, false},
        {4, nullptr, Command::EmvAuthorize, "cancel", nullptr, false},
        {4, "PsPaymentFailure", std::nullopt, "failure", nullptr, false},
        // The reader's loss on screen: its kept ending.
        {5, "AlertController", std::nullopt, "failure", "5003", false},
        {6, "PsMileAccrualEnter", std::nullopt, "cancel", nullptr, false},
        {7, nullptr, Command::EmvclAuthorize, "cancel", nullptr, true},
        {7, nullptr, Command::EmvclAuthorize, "cancel", nullptr, true, F::Http500, I::Captured},
        // Authorised only, its answer lost: no inquiry settles it.
        {8, nullptr, Command::EmvclAuthorize, "failure", "1006", false, F::Http500},
        // A choice, a member number or a wallet code on screen: nothing is
        // at stake yet. Before a UnionPay swipe's own payment its signature
        // holds no money: the order reference issued for it is closed at the
        // gateway, and the payment is cancelled.
        {9, "PsPaymentFrequency", std::nullopt, "cancel", nullptr, false},
        {10, "PsPaymentTimesSelect", std::nullopt, "cancel", nullptr, false},
        {11, "PsSignatureCupShinhan", std::nullopt, "failure", "9010", true},
        {12, "PsReadMenbersNumberManual", std::nullopt, "cancel", nullptr, false},
        {13, "PsReadMenbersNumberCard", std::nullopt, "cancel", nullptr, false},
        {14, "PsReadMenbersNumberQr", std::nullopt, "cancel", nullptr, false},
        {15, "PsReadQRPayment", std::nullopt, "cancel", nullptr, false},
        {16, "PsPaymentMethodSelect", std::nullopt, "cancel", nullptr, false},
        // An ending already on screen in the gateway's alert stands: nobody
        // knows whether the unanswered request took money, and the refusal
        // is the gateway's own answer.
        {1, "AlertController", Command::Payment, "failure", "1006", false, F::Http500},
        {8, "AlertController", Command::EmvclAuthorize, "failure", "1006", false, F::Http500},
        {21, "AlertController", Command::EmvAuthorize, "failure", "9009", false, F::Http500,
         std::nullopt, F::None, true},
        {4, "AlertController", std::nullopt, "failure", "905", false},
        // A chip authorisation left unanswered after the host left: the
        // server's silence, not a cancel.
        {0, nullptr, Command::EmvAuthorize, "failure", "1006", false, F::Http500},
        {21, nullptr, Command::EmvAuthorize, "failure", "9009", false, F::Http500, std::nullopt,
         F::None, true},
        // At the inquiry's offer to ask again, with the order still open:
        // nobody asks again, and the payment gives up on it.
        {0, "RetryAlert", Command::EmvAdvice, "failure", "9009", false, F::Http500, I::InProcess},
        {0, "RetryAlert", Command::EmvAdvice, "failure", "9009", false, F::Http500, I::NoAnswer},
        {7, "RetryAlert", Command::EmvclAuthorize, "failure", "9009", false, F::Http500,
         I::InProcess},
        {7, "RetryAlert", Command::EmvclAuthorize, "failure", "9009", false, F::Http500,
         I::NoAnswer},
        // The member card refused behind the reader's error: the refusal's
        // alert, waiting to replace the reader's, goes with the payment.
        {22, "AlertReplaced", Command::MileAccural, "cancel", nullptr, false, F::Refusal},
        // The MP200 member card's refused accrual, its alert up: the alert
        // gives way to the host's leaving, as it does to the reader's word.
        {18, "AlertController", Command::MileAccural, "cancel", nullptr, false, F::Refusal},
        // Behind the signature the approved order may stand where its
        // withdrawal fails; before a UnionPay swipe's payment nothing was
        // approved: whatever the gateway does to the closing of its
        // reference, no order is left to stand.
        {1, "PsSignature", std::nullopt, "failure", "9010", true, F::None, std::nullopt,
         F::Refusal},
        {11, "PsSignatureCupShinhan", std::nullopt, "failure", "9010", true, F::None, std::nullopt,
         F::Refusal, false, true},
        {11, "PsSignatureCupShinhan", std::nullopt, "failure", "9010", true, F::None, std::nullopt,
         F::CloseBeforeReply, false, true},
        // The signature's Return withdraws the approval before the card is
        // asked for again: nothing stands behind the cancel, whether the
        // window goes during the withdrawal or after it.
        {23, "AfterReturn", std::nullopt, "cancel", nullptr, true},
        {23, nullptr, Command::Terminate, "cancel", nullptr, true},
        {24, "AfterReturn", std::nullopt, "cancel", nullptr, true},
        {24, nullptr, Command::Terminate, "cancel", nullptr, true},
    };
    std::vector<Point> all(std::begin(points), std::end(points));
    // A code the scanning camera reads as the host takes its window back, or
    // just after: nobody is there to pay or accrue with it.
    for (const auto& [flow, screen] :
         {std::pair{14, "PsReadMenbersNumberQr"}, {15, "PsReadQRPayment"}})
        for (CodeAt at : {CodeAt::SameTurn, CodeAt::JustAfter}) {
            Point p{flow, screen, std::nullopt, "cancel", nullptr, false};
            p.code = at;
            all.push_back(p);
        }
    // Beneath the wallet choice nobody pays with the code.
    {
        Point p{16, "PsPaymentMethodSelect", std::nullopt, "cancel", nullptr, false};
        p.code = CodeAt::AfterForeground;
        all.push_back(p);
    }
    // The miles or the wallet's money asked for by the scene itself.
    for (const auto& [flow, request] : {std::pair{17, Command::MileAccural},
                                        {18, Command::MileAccural},
                                        {19, Command::MileAccural},
                                        {20, Command::MultiCodePayment}})
        for (const OwnRequestEnding& e : ownRequestEndings())
            all.push_back(
                {flow, nullptr, request, e.status, e.errorCode, false, e.fault, e.inquiry});
    // The code refused as the host took its window back: the alert asking
    // for another one is answered, and the camera stays off.
    for (const auto& [flow, request, code] :
         {std::tuple{19, Command::MileAccural, "116"}, {20, Command::MultiCodePayment, "113"}}) {
        Point p{flow, nullptr, request, "cancel", nullptr, false};
        p.rescan = code;
        all.push_back(p);
    }
    std::vector<Row> out;
    for (const Point& p : all)
        for (Way way : kWays) {
            Row r;
            r.flow = p.flow;
            r.awaitingAdvice = p.screen && std::string(p.screen) == "AwaitingAdvice";
            r.atRetryAlert = p.screen && std::string(p.screen) == "RetryAlert";
            r.atReplacement = p.screen && std::string(p.screen) == "AlertReplaced";
            r.afterReturn = p.screen && std::string(p.screen) == "AfterReturn";
            r.screen = r.awaitingAdvice || r.atReplacement || r.afterReturn ? nullptr
                       : r.atRetryAlert                                     ? "AlertController"
                                                                            : p.screen;
            r.request = p.request;
            r.way = way;
            r.fault = p.fault;
            r.inquiry = p.inquiry;
            r.withdrawal = p.withdrawal;
            r.status = p.status;
            r.errorCode = p.errorCode;
            r.withdraws = p.withdraws;
            r.incomplete = p.incomplete;
            r.saysCancelled = p.saysCancelled;
            r.code = p.code;
            r.rescan = p.rescan;
            r.name = takeBackRowName(kFlows[p.flow].name, p.screen, p.request, p.fault, p.inquiry,
                                     p.withdrawal, way);
            const std::string detail = p.code != CodeAt::None ? nameOf(p.code)
                                       : p.rescan             ? std::string("Refused") + p.rescan
                                                              : std::string();
            if (!detail.empty())
                r.name.insert(r.name.size() - std::strlen(nameOf(way)), detail + "_");
            out.push_back(r);
            // Taken back once before and handed over again: a take-back
            // while money is out, with an ending decided on screen, or as a
            // code is read acts as the first one would.
            const bool moneyPoint = r.awaitingAdvice || (p.request && p.request != Command::Config);
            const bool decided = r.atReplacement || p.code == CodeAt::SameTurn;
            if (way != Way::OtherHandedOver && p.withdrawal == F::None && !p.rescan &&
                ((moneyPoint && p.fault == F::None) || decided)) {
                r.again = true;
                r.name += "_Again";
                out.push_back(r);
            }
        }
    return out;
}

class PaymentTakeBack : public TakeBackRig, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        TakeBackRig::SetUp();
        replaceAlertsOnTheClock();
        resetMp200Link();
        ASSERT_TRUE(reader.listen(QStringLiteral("zorv-takeback-") +
                                  QUuid::createUuid().toString(QUuid::Id128)));
    }
    void TearDown() override {
        player.reset();
        TakeBackRig::TearDown();
        CaptureDevice::setStillCameras({});
        PmPaymentConfigEntity::instance().reset();
        gateway.setCommandScript(Command::MileAccural, {});
        gateway.setCommandScript(Command::MultiCodePayment, {});
        PmTransactionEntity::instance().mp200TransactionObject.reset();
        resetMp200Link();
    }

    void play(const Row& row) {
        const Flow& flow = kFlows[row.flow];
        QString error;
        auto card = sim::CardProfile::named(flow.profile, &error);
        ASSERT_TRUE(card) << error.toStdString();
        // At the reading screen the card waits for the window to go.
        if (row.screen && QByteArray(row.screen) == "PsCardRead")
            for (const QString& key : card->steps.keys())
                if (key.startsWith("TransactionInit") && !key.contains('#'))
                    card->steps.insert(key + "#1", QList<QJsonObject>{{{"action", "pause"}}} +
                                                       card->steps.value(key));
        // Back at the reading screen after the signature's Return, the card
        // read anew waits for the window to go.
        if (row.afterReturn)
            card->steps.insert("TransactionInit#2", QList<QJsonObject>{{{"action", "pause"}}} +
                                                        card->steps.value("TransactionInit"));
        if (row.awaitingAdvice)
            card->steps.insert("EMVAuthorize", QList<QJsonObject>{{{"action", "pause"}}} +
                                                   card->steps.value("EMVAuthorize"));
        player = std::make_unique<sim::CardProfilePlayer>(*card, reader, gateway);
        gateway.setCommandScript(Command::Config,
                                 row.again ? handingOverAgainAtSetUp(sim::configScript(flow.config))
                                           : sim::configScript(flow.config));
        if (flow.camera) {
            BarcodeTypes::resetAvailableTypesForTesting();
            camera = std::make_shared<StillFrameSource>();
            if (flow.code) {
                camera->show(sim::pictureWithCodes(
                    QSize(1280, 720),
                    {{MetadataObjectType::QRCode, flow.code, {0.38, 0.3, 0.24, 0.4}}}));
                camera->setRepeatInterval(250);
            }
            CaptureDevice::setStillCameras(
                {CaptureDevice::makeStillCamera("back", CaptureDevicePosition::Back, camera)});
            CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
        }
        // With a screen to take the window back at, the request's fault
        // only brings it up.
        if (row.request && row.atReplacement)
            // The fault comes once the alert it dismisses is up, and its own
            // alert waits to take that one's place until the window has gone.
            injectAt(*row.request, 1, row.fault, row.inquiry, [this] {
                runUntil([this] { return screenNow() == QLatin1String("AlertController"); });
                holdReplacements();
            });
        else if (row.request && row.screen)
            injectAt(*row.request, 1, row.fault, row.inquiry);
        else if (row.request)
            takeBackDuring(*row.request, row.way, row.fault, row.inquiry);
        else if (row.withdrawal != GatewayFault::None)
            injectAt(Command::Terminate, 1, row.withdrawal);
        faultWithdrawal(row.withdrawal);
        // A withdrawal that fails leaves the order standing, and the answer
        // says so.
        orderMayStand = row.withdrawal != GatewayFault::None;
        // The wallet's code, or the member's.
        const char* code = flow.method && std::string_view(flow.method) == "Z01"
                               ? "PAYCODE-0001"
                               : sim::kMemberNumber;
        setOnWatch([this, row, code, wasPaused = false]() mutable {
            const QString now = screenNow();
            // The reader's pause is a step of the flow, and so is its going
            // on, which may end in the next pause: what they bring up comes
            // after them.
            const bool paused = player && player->paused();
            if (paused && !wasPaused)
                flowMoved();
            wasPaused = paused;
            // The retry alert is the one after the inquiry went out.
            const bool due =
                row.screen && !tookBack() && (!row.atRetryAlert || sent(Command::Inquiry) > 0);
            if (due) {
                takeBackOnceSettledAt(row.screen, row.way, [this, at = row.code, code] {
                    if (at == CodeAt::AfterForeground)
                        NotificationCenter::defaultCenter().post(
                            Application::didBecomeActiveNotification);
                    if (at == CodeAt::SameTurn || at == CodeAt::AfterForeground)
                        showCode(code);
                    else if (at == CodeAt::JustAfter)
                        mainAsync([this, code] { showCode(code); });
                });
                if (row.code != CodeAt::None && tookBack())
                    cameraRunsAfterTakeBack = camera->isRunning();
            }
            if (row.afterReturn && !tookBack() && sent(Command::Terminate) > 0)
                takeBackOnceSettledAt("PsCardRead", row.way);
            if (row.awaitingAdvice && !tookBack() && player && player->paused() &&
                sent(Command::EmvAuthorize) > 0)
                takeBack(row.way);
            // The alert up as the fault came has gone to make way for the
            // fault's own.
            alertSeen = alertSeen || now == QLatin1String("AlertController");
            if (row.atReplacement && !tookBack() && alertSeen && sent(*row.request) > 0 &&
                now != QLatin1String("AlertController")) {
                takeBack(row.way);
                releaseReplacements();
            }
            // The cardholder goes on at the reader once it waits, but lets
            // the screen the reader's wait brings up show while the host's
            // act there is due: the payment takes in what the reader said
            // first; with nobody at the screens any more, the cardholder
            // waits for them for good.
            const bool atScreen = due && now == QLatin1String(row.screen);
            const bool personThere = !tookBack() || row.way == Way::OtherHandedOver;
            // The card read anew after Return waits for the window to go.
            const bool cardWaits = row.afterReturn && !tookBack();
            if (player && player->paused() && personThere && !atScreen && !cardWaits &&
                (!due || tookInEveryWord(reader))) {
                player->release();
                flowMoved();
            }
        });

        plugInMp200(reader, "SN-TAKEBACK");
        readerActivity = [this] {
            return int(reader.received().size());
        };

        ZorvRequestDictionary request;
        if (flow.amount)
            request.insert(K::amount(), flow.amount);
        if (flow.amountEntry)
            request.insert(K::inputAmountView(), "1");
        if (flow.results)
            request.insert(K::completeView(), "1");
        if (flow.method) {
            request.insert(K::paymentMethodCode(), flow.method);
            gateway.setCommandScript(Command::MileAccural,
                                     sim::mileAccrualScript(sim::MileageAnswer::Credited));
        }
        if (row.rescan)
            gateway.setCommandScript(*row.request, refusedOnce(*row.request, row.rescan));
        // The person signs and submits wherever asked.
        startDriver({true, flow.taps, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("ctMP200"), request, collect());
    }
    // Refuses the first `command` with `code`, then answers as the flow's
    // gateway would.
    sim::FakeGateway::Script refusedOnce(Command command, const char* code) {
        sim::FakeGateway::Script then =
            command == Command::MileAccural
                ? sim::mileAccrualScript(sim::MileageAnswer::Credited)
                : [command](const sim::RecordedRequest& r) {
                      return sim::ScriptedReply::json(sim::defaultReply(command, r.json()));
                  };
        return [then, code, refused = false](const sim::RecordedRequest& r) mutable {
            if (std::exchange(refused, true))
                return then(r);
            return sim::ScriptedReply::json(
                {{"status", "failure"}, {"resultCode", code}, {"message", "Show another code."}});
        };
    }
    // The customer's phone held up to the scanning camera.
    void showCode(const char* code) {
        codeReachedDecoder = camera->isRunning();
        camera->show(sim::pictureWithCodes(
            QSize(1280, 720), {{MetadataObjectType::QRCode, code, {0.38, 0.3, 0.24, 0.4}}}));
    }
    int presentations() const {
        const QStringList kinds = reader.receivedKinds();
        return std::max(1, int(std::count_if(kinds.begin(), kinds.end(), [](const QString& k) {
                            return k.startsWith("TransactionInit");
                        })));
    }

    // Nobody taps the alert the request's fault is to dismiss.
    bool personHeld() const override {
        return TakeBackRig::personHeld() || (GetParam().atReplacement && !tookBack() &&
                                             screenNow() == QLatin1String("AlertController"));
    }

    sim::Mp200Simulator reader;
    std::unique_ptr<sim::CardProfilePlayer> player;
    std::shared_ptr<StillFrameSource> camera;
    bool codeReachedDecoder = false;
    bool alertSeen = false;
    std::optional<bool> cameraRunsAfterTakeBack;
};

TEST_P(PaymentTakeBack, AnswersOnceAndLeavesTheHostsScreenAsItWas) {
    const Row& row = GetParam();
    play(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(tookBack()) << "the payment ended before the host took its window back";
    EXPECT_TRUE(invariantsHold(presentations()));
    if (row.code == CodeAt::SameTurn) {
        EXPECT_TRUE(codeReachedDecoder) << "the camera was not running at the take-back";
    }
    if (row.code == CodeAt::AfterForeground) {
        EXPECT_FALSE(codeReachedDecoder) << "the camera ran beneath the wallet choice";
    } else if (row.code != CodeAt::None) {
        // The camera stops as the host takes its window back, and runs on for
        // a person at the other window.
        EXPECT_EQ(cameraRunsAfterTakeBack, row.way == Way::OtherHandedOver);
    }
    if (row.way == Way::OtherHandedOver) {
        // The person at the other window pays, or accrues, with the code.
        if (row.code != CodeAt::None && row.code != CodeAt::AfterForeground) {
            EXPECT_EQ(status(), "success");
        }
        // The person goes on at the other window, to the flow's outcome where
        // the gateway does not change it.
        if (kFlows[row.flow].status && !gaveUp && row.fault == GatewayFault::None) {
            EXPECT_EQ(status(), kFlows[row.flow].status);
        }
        return;
    }
    expectEndedUnattended(row.status, row.errorCode, row.withdraws, row.withdrawal,
                          !row.saysCancelled);
    if (row.incomplete) {
        EXPECT_TRUE(PmTransactionEntity::instance().isTransactionIncompleteError);
    }
    if (row.request == Command::Config) {
        const QStringList kinds = reader.receivedKinds();
        EXPECT_TRUE(std::none_of(kinds.begin(), kinds.end(), [](const QString& k) {
            return k.startsWith("TransactionInit");
        })) << "the reader was asked for a card nobody would present";
    }
    // The next payment runs.
    answers.clear();
    ZorvHandler next;
    next.startPayment(header("ctMP200"), {{K::amount(), "1500"}}, collect());
    ASSERT_TRUE(runUntil([this] { return !answers.empty(); }, 10000));
    EXPECT_EQ(status(), "cancel") << "no host window: " << answer().toJson().toStdString();
    expectNothingLeftForTheNextWindow();
}

const auto rowName = [](const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
};

INSTANTIATE_TEST_SUITE_P(Table, PaymentTakeBack, ::testing::ValuesIn(paymentRows()), rowName);

} // namespace
} // namespace zorv::test
