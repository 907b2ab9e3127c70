#include "FaultRig.h"

#include "sim/mp200/Mp200Simulator.h"
#include "support/AnswerKeyShown.h"

#include "gateway/APIManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/audio/MicrophonePermission.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/HostedWindow.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "reader/ipos/MPOSService.h"
#include "scenes/card/TouchDrawingView.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "sim/gateway/CommandReplies.h"
#include "sim/gateway/ConfigReplies.h"
#include "support/Tap.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"
#include "transaction/PcMP200Transaction.h"

#include <QApplication>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <map>

namespace zorv::test {

using K = ZorvRequestParam;
using R = ZorvResponseParam;
using Command = TransactionCommandType;

namespace {

// How long, on the clock, a person tries again (a silent reader's Start, say)
// before giving up; and how long the library may take to answer a row: the
// person's patience, then an unanswered exchange at the gateway client's
// limit and the reader facade's longest wait.
constexpr qint64 kPatienceOnClockMs = 5 * 60 * 1000;
constexpr qint64 kRowBoundMs = 15 * 60 * 1000;
// How long the flow rests before a wait on a reader that will not answer is
// taken to have begun.
constexpr int kHeldQuietMs = 300;
// How long a flow may run before the row counts as hung: only a hang meets
// it, a flow that is merely slow comes to rest or answers well before. And
// how long the call has to answer once the person gave up.
constexpr int kHangMs = 120000;
constexpr int kAfterGivingUpMs = 12000;
// How long the flow rests after a tap before the person taps again.
constexpr int kTapAgainMs = 300;
// How far the clock runs on each time a person who waits sees nothing move.
constexpr qint64 kWaitOnMs = 5000;
constexpr int kWatchMs = 20;
// How long after the answer a second one is watched for; the row's checks
// run meanwhile.
constexpr int kLateAnswerWatchMs = 100;
// How long the flow rests (nothing moves, the process idle) before the
// person takes it that the flow waits on them.
constexpr int kQuietMs = 2000;

sim::ScriptedReply refusal(const char* code) {
    return sim::ScriptedReply::json({{"status", "failure"},
                                     {"resultCode", code},
                                     {"message", QStringLiteral("Refused: %1").arg(code)}});
}

// The requests that move money (or miles): each goes once per presentation.
bool movesMoney(Command c) {
    switch (c) {
    case Command::Payment:
    case Command::EmvAuthorize:
    case Command::EmvAdvice:
    case Command::EmvclAuthorize:
    case Command::Capture:
    case Command::MileAccural:
    case Command::MultiCodePayment:
    case Command::Alipay:
    case Command::WeChat:
    case Command::LinePay:
    case Command::DocomoPay:
    case Command::PayPay:
        return true;
    default:
        return false;
    }
}

bool flagSet(const QJsonValue& v) {
    return v.toString() == u"1" || v.toBool() || v.toInt() == 1;
}

// A fast payment's "captureFlag" leaves the order authorised until its
// capture; "withCapture" takes the money with the approval.
bool withCapture(const QJsonObject& request) {
    return flagSet(request.value("withCapture"));
}

// What a successful reply to `r` leaves on the gateway's record: +1 taken,
// -1 given back, 0 nothing.
int ledgerEffect(const sim::RecordedRequest& r) {
    if (!r.command || r.replyStatus != 200)
        return 0;
    const QJsonObject reply = QJsonDocument::fromJson(r.replyBody).object();
    if (reply.value("status").toString() != u"success")
        return 0;
    switch (*r.command) {
    case Command::Capture:
    case Command::MileAccural:
        return 1;
    case Command::Payment:
    case Command::EmvAdvice:
    case Command::EmvclAuthorize:
    case Command::MultiCodePayment:
    case Command::Alipay:
    case Command::WeChat:
    case Command::LinePay:
    case Command::DocomoPay:
    case Command::PayPay:
        return withCapture(r.json()) || *r.command == Command::MultiCodePayment ? 1 : 0;
    case Command::Inquiry: {
        const QJsonObject order = reply.value("orderInfo").toObject();
        return order.value("orderProcessCode").toString() == u"00" &&
                       order.value("orderStatus").toString().toLower() == u"capture"
                   ? 1
                   : 0;
    }
    case Command::Cancel:
    case Command::Terminate:
        return -1;
    default:
        return 0;
    }
}

// The names `r` gives the order it concerns: its order reference and order
// number, and those of the reply (an inquiry's order among them). A reply's
// names count only beside the request's own: the fake makes an order number
// up for a request that names none.
QStringList orderNames(const sim::RecordedRequest& r) {
    QStringList names;
    const auto add = [&names](const QJsonObject& o) {
        for (const char* key : {"orderReferenceID", "orderReferenceId"})
            if (const QString name = o.value(key).toString(); !name.isEmpty())
                names << QStringLiteral("reference ") + name;
        if (const QString name = o.value("orderID").toString(); !name.isEmpty())
            names << QStringLiteral("order ") + name;
    };
    add(r.json());
    if (names.isEmpty())
        return names;
    const QJsonObject reply = QJsonDocument::fromJson(r.replyBody).object();
    add(reply);
    add(reply.value("orderInfo").toObject());
    return names;
}

// The gateway's orders, each known by every name any request or reply gave it.
class KnownOrders {
public:
    explicit KnownOrders(const std::vector<sim::RecordedRequest>& requests) {
        for (const auto& r : requests) {
            const QStringList names = orderNames(r);
            if (names.isEmpty())
                continue;
            QSet<QString> joined(names.begin(), names.end());
            for (auto it = orders_.begin(); it != orders_.end();)
                if (it->intersects(joined)) {
                    joined.unite(*it);
                    it = orders_.erase(it);
                } else {
                    ++it;
                }
            orders_.push_back(std::move(joined));
        }
    }
    // The order `names` belong to; none when they name no order.
    std::optional<std::size_t> of(const QStringList& names) const {
        for (std::size_t i = 0; i < orders_.size(); ++i)
            for (const QString& name : names)
                if (orders_[i].contains(name))
                    return i;
        return std::nullopt;
    }

private:
    std::vector<QSet<QString>> orders_;
};

// The gateway answered with a refusal: nothing moved, and the request may
// go again.
bool refused(const sim::RecordedRequest& r) {
    if (r.replyStatus != 200)
        return false;
    const QJsonObject reply = QJsonDocument::fromJson(r.replyBody).object();
    return reply.value("status").toString() == u"failure" &&
           !reply.value("resultCode").toString().isEmpty();
}

QWidget* shownControl(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget* w : top->findChildren<QWidget*>(name))
            if (w->isVisible() && w->isEnabled())
                return w;
    }
    return nullptr;
}

bool settled() {
    return Animator::runningCount() == 0 && !Application::shared().isIgnoringInteractionEvents();
}

} // namespace

const char* nameOf(GatewayFault fault) {
    switch (fault) {
    case GatewayFault::None:
        return "None";
    case GatewayFault::Http500:
        return "Http500";
    case GatewayFault::CloseBeforeReply:
        return "ClosedBeforeReply";
    case GatewayFault::CloseAfterHeader:
        return "ClosedAfterHeader";
    case GatewayFault::Refusal:
        return "Refused";
    case GatewayFault::Retry103:
        return "Retry103";
    case GatewayFault::Retry104:
        return "Retry104";
    case GatewayFault::Retry107:
        return "Retry107";
    case GatewayFault::Retry201:
        return "Retry201";
    case GatewayFault::MalformedBody:
        return "MalformedBody";
    case GatewayFault::Held:
        return "Held";
    }
    return "?";
}

std::string nameOf(TransactionCommandType command) {
    std::string name = TransactionCommandTypes::urlPath(command).toStdString();
    std::erase(name, '/');
    return name;
}

const std::vector<GatewayFault>& everyGatewayFault() {
    static const std::vector<GatewayFault> all{
        GatewayFault::Http500,  GatewayFault::CloseBeforeReply, GatewayFault::CloseAfterHeader,
        GatewayFault::Refusal,  GatewayFault::Retry103,         GatewayFault::Retry104,
        GatewayFault::Retry107, GatewayFault::Retry201,         GatewayFault::MalformedBody,
        GatewayFault::Held};
    return all;
}

const char* nameOf(InquiryAnswer answer) {
    switch (answer) {
    case InquiryAnswer::Captured:
        return "Captured";
    case InquiryAnswer::NotCaptured:
        return "NotCaptured";
    case InquiryAnswer::NotCapturedUnnumbered:
        return "NotCapturedUnnumbered";
    case InquiryAnswer::None:
        return "NoOrder";
    case InquiryAnswer::InProcess:
        return "InProcess";
    case InquiryAnswer::NoAnswer:
        return "Unanswered";
    }
    return "?";
}

const std::vector<InquiryAnswer>& everyInquiryAnswer() {
    static const std::vector<InquiryAnswer> all{InquiryAnswer::Captured, InquiryAnswer::NotCaptured,
                                                InquiryAnswer::None, InquiryAnswer::InProcess,
                                                InquiryAnswer::NoAnswer};
    return all;
}

std::optional<sim::ScriptedReply> replyFor(GatewayFault fault) {
    using Ending = sim::ScriptedReply::Ending;
    switch (fault) {
    case GatewayFault::None:
        return std::nullopt;
    case GatewayFault::Http500:
        return sim::ScriptedReply::json({{"status", "failure"}}, 500);
    case GatewayFault::CloseBeforeReply:
        return sim::ScriptedReply::endWith(Ending::Close);
    case GatewayFault::CloseAfterHeader: {
        sim::ScriptedReply r = sim::ScriptedReply::endWith(Ending::CloseAfterHeader);
        r.body = QByteArray(64, ' ');
        return r;
    }
    case GatewayFault::Refusal:
        return refusal("102");
    case GatewayFault::Retry103:
        return refusal("103");
    case GatewayFault::Retry104:
        return refusal("104");
    case GatewayFault::Retry107:
        return refusal("107");
    case GatewayFault::Retry201:
        return refusal("201");
    case GatewayFault::MalformedBody: {
        sim::ScriptedReply r;
        r.body = R"({"status":"success","resultCode":"000","orderID":)";
        return r;
    }
    case GatewayFault::Held:
        return sim::ScriptedReply::held();
    }
    return std::nullopt;
}

namespace {
sim::ScriptedReply inquiryReply(InquiryAnswer answer, const QJsonObject& request) {
    QJsonObject reply = sim::defaultReply(Command::Inquiry, request);
    QJsonObject order = reply.value("orderInfo").toObject();
    switch (answer) {
    case InquiryAnswer::Captured:
        break;
    case InquiryAnswer::NotCaptured:
        order.insert("orderStatus", "cancel");
        break;
    case InquiryAnswer::NotCapturedUnnumbered:
        order.insert("orderStatus", "cancel");
        order.insert("orderID", "");
        break;
    case InquiryAnswer::None:
        reply.remove("orderInfo");
        return sim::ScriptedReply::json(reply);
    case InquiryAnswer::InProcess:
        order.insert("orderProcessCode", "01");
        order.insert("orderStatus", "init");
        break;
    case InquiryAnswer::NoAnswer:
        return sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close);
    }
    reply.insert("orderInfo", order);
    return sim::ScriptedReply::json(reply);
}
} // namespace

AccessoryPtr plugInMp200(sim::Mp200Simulator& reader, const char* serialNumber) {
    AccessoryEndpoint endpoint;
    endpoint.kind = AccessoryEndpoint::Kind::LocalSocket;
    endpoint.address = reader.socketPath();
    endpoint.name = QStringLiteral("MP200");
    endpoint.protocolStrings = {reader.config().protocolString};
    endpoint.serialNumber = QString::fromLatin1(serialNumber);
    return AccessoryManager::shared().attach(endpoint);
}

void FaultRig::SetUp() {
    Animator::setInstant(true);
    APIManager::sharedSession().timing.clock = &clock();
    gateway.setAccount("merchant-7", "pass-7");
    gateway.setRefuseBadBodies(true);
    ASSERT_TRUE(gateway.listenPlain());
    ASSERT_TRUE(gateway.pointLibraryHere(makeTempFolder("faults-gateway")));
    host = std::make_unique<demo::DemoHostScreen>();
    QObject::connect(&watch_, &QTimer::timeout, [this] { watch(); });
}

void FaultRig::TearDown() {
    if (answeredAt_.isValid()) {
        runUntil([] { return false; },
                 int(std::max<qint64>(0, kLateAnswerWatchMs - answeredAt_.elapsed())));
        EXPECT_EQ(answers.size(), 1u) << "a second answer came later";
    }
    watch_.stop();
    driver.reset();
    handler.reset();
    drainEvents();
    host.reset();
    gateway.setFault({});
    APIManager::sharedSession().timing = APIManager::Timing{};
    Animator::setInstant(false);
}

SkippingClock& FaultRig::clock() {
    // For the process: the shared reader facade keeps it between rows.
    static SkippingClock* clock = new SkippingClock;
    return *clock;
}

void FaultRig::injectAt(Command command, int occurrence, GatewayFault fault,
                        std::optional<InquiryAnswer> inquiry, std::function<void()> atFault) {
    auto seen = std::make_shared<int>(0);
    auto inquiryDue = std::make_shared<bool>(false);
    gateway.setFault([=, this](const sim::RecordedRequest& r) -> std::optional<sim::ScriptedReply> {
        if (r.command == command && ++*seen == occurrence) {
            if (atFault)
                atFault();
            *inquiryDue = inquiry.has_value();
            if (fault == GatewayFault::Held)
                ++heldExchanges_;
            if (onFault_)
                onFault_();
            return replyFor(fault);
        }
        if (r.command == Command::Inquiry && *inquiryDue) {
            *inquiryDue = false;
            if (onInquiry_)
                onInquiry_();
            return inquiryReply(*inquiry, r.json());
        }
        if (r.command == Command::Terminate)
            return replyFor(withdrawalFault_);
        return std::nullopt;
    });
}

void FaultRig::startDriver(demo::DemoActing acting, std::optional<ScreenAct> act) {
    act_ = act;
    screenActDone = false;
    settledTurns_ = 0;
    driver = std::make_unique<demo::DemoScreenDriver>(host->window(), std::move(acting));
    // A person who gave up only looks for a way out: nothing the willing
    // person would start (a reading again, say) races the way back.
    driver->holdWhile([this] { return gaveUp || personHeld(); });
    driver->actOnlyWhere([](const QWidget* control) { return reachable(control); });
    startedOnClockMs_ = clock().nowMs();
    watch_.start(kWatchMs);
}

ZorvRequestDictionary FaultRig::header(const char* readerType) const {
    ZorvRequestDictionary h;
    h.insert(K::userId(), "merchant-7");
    h.insert(K::userPassword(), "pass-7");
    h.insert(K::locale(), "en");
    if (readerType)
        h.insert(K::readerType(), readerType);
    return h;
}

ZorvCompletion FaultRig::collect() {
    return [this](const ZorvResponseDictionary& r) {
        answers.push_back(r);
    };
}

void FaultRig::skipPastHolds() {
    // The client reckoned the exchange's deadline before the gateway saw it:
    // one limit on from now is past it.
    if (heldExchanges_ > exchangesSkipped_) {
        ++exchangesSkipped_;
        clock().skipMs(APIManager::sharedSession().timing.requestTimeoutMs);
        rest_.restart();
    }
    if (held_ && answers.empty() && held_() && restedFor(kHeldQuietMs) &&
        clock().waiterCount() > 0) {
        clock().skipMs(heldSkipMs_);
        rest_.restart();
    }
}

void FaultRig::watch() {
    skipPastHolds();
    if (!answers.empty())
        return;
    if (onWatch_)
        onWatch_();
    noteScreen();
    if (!act_ || screenActDone || !driver || !actReady())
        return;
    const QString waiting = driver->describeWaiting();
    const QString screen = waiting.section(u';', 0, 0).section(u' ', 0, 0);
    if (screen != QLatin1String(act_->screen) || !settled()) {
        settledTurns_ = 0;
        return;
    }
    if (++settledTurns_ < 2)
        return;
    // A scene pushed over another leaves the one below shown, with controls
    // of the same names: the person taps the one a finger reaches.
    QWidget* control = reachableControl(QString::fromLatin1(act_->control));
    if (!control)
        return;
    if (act_->afterSigning) {
        auto* canvas = qobject_cast<TouchDrawingView*>(shownControl(QStringLiteral("canvasView")));
        if (!canvas || canvas->isBlank())
            return;
    }
    screenActDone = true;
    // A second tap comes at once: what the first brought up may cover it.
    if (tap(control) && act_->taps > 1)
        tryTap(control, act_->taps - 1);
}

void FaultRig::noteScreen() {
    if (!driver)
        return;
    const QString now = driver->describeWaiting();
    if (screens_.isEmpty() || screens_.last() != now)
        screens_ << now;
}

void FaultRig::noteProgress() {
    // The screens are noted on the watch's beat; describing them on every
    // turn of the loop would cost more than the flow itself.
    const qint64 activity = qint64(gateway.requests().size()) + readerActivity();
    rest_.note((qint64(screens_.size()) << 32) + activity);
}

bool FaultRig::restedFor(qint64 ms) {
    noteProgress();
    return rest_.restedFor(ms);
}

bool FaultRig::quiet() {
    return restedFor(kQuietMs);
}

bool FaultRig::tookInEveryWord(const sim::Mp200Simulator& reader) {
    const auto& payment = PmTransactionEntity::instance().mp200TransactionObject;
    BcSceneChangerController* changer = currentSceneChanger();
    return reader.hostHasReadAll() && (!payment || !payment->waitsForASceneChange()) &&
           (!changer || !changer->isAnimating()) && Animator::runningCount() == 0;
}

QString FaultRig::screenNow() const {
    return driver ? driver->describeWaiting().section(u';', 0, 0).section(u' ', 0, 0) : QString();
}

bool FaultRig::personHeld() const {
    if (!act_ || screenActDone || !actReady() || screenNow() != QLatin1String(act_->screen))
        return false;
    // An act after signing waits for the person's signature, and comes
    // before the person's Submit.
    if (!act_->afterSigning)
        return true;
    auto* canvas = qobject_cast<TouchDrawingView*>(shownControl(QStringLiteral("canvasView")));
    return canvas && !canvas->isBlank();
}

::testing::AssertionResult FaultRig::endsWithOneAnswer() {
    const auto answered = [this] {
        return !answers.empty();
    };
    rest_.restart();
    const auto patienceLost = [this] {
        return clock().nowMs() - startedOnClockMs_ > kPatienceOnClockMs;
    };
    if (!runUntil([&] { return answered() || quiet() || patienceLost(); }, kHangMs) ||
        !answered()) {
        // Nothing moves: the person gives up, any way back on whatever shows.
        gaveUp = true;
        const QString before = driver ? driver->describeWaiting() : QString();
        std::fprintf(stderr, "faults: gave up on %s\n", qPrintable(before));
        // A person taps again only when the flow came to rest after a tap,
        // and taps only what lies on top. With nothing on top to tap (a wait
        // with no control), the person waits on: the clock runs on to the
        // library's next limit instead of the row giving up on real time.
        bool tapped = false;
        const bool ended = runUntil(
            [&] {
                if (answered())
                    return true;
                if (!settled() || (tapped && !restedFor(kTapAgainMs)))
                    return false;
                for (const char* name : {"buttonCancel", "cancelButton", "buttonReturn",
                                         "buttonClose", "alertButton0", "buttonPaymentOnceAgain"})
                    if (QWidget* w = reachableControl(QString::fromLatin1(name))) {
                        tryTap(w);
                        tapped = true;
                        rest_.restart();
                        return false;
                    }
                if (restedFor(kTapAgainMs) && clock().waiterCount() > 0 && !patienceLost()) {
                    clock().skipMs(kWaitOnMs);
                    rest_.restart();
                }
                return false;
            },
            kAfterGivingUpMs);
        if (!ended)
            return ::testing::AssertionFailure()
                   << "no answer, even after giving up; waiting on " << before.toStdString()
                   << "; screens:\n  " << screens_.join("\n  ").toStdString();
    }
    // A second answer would come on a later turn; TearDown watches on.
    drainEvents();
    answeredAt_.start();
    if (answers.size() != 1)
        return ::testing::AssertionFailure() << answers.size() << " answers";
    const qint64 tookMs = clock().nowMs() - startedOnClockMs_;
    if (tookMs > kRowBoundMs)
        return ::testing::AssertionFailure() << "answered after " << tookMs << " ms on the clock";
    // What the row ended with, for a reader of the test report.
    RecordProperty("answerStatus", status().toStdString());
    RecordProperty("errorCode", errorCode().toStdString());
    RecordProperty("gaveUp", gaveUp ? "yes" : "no");
    RecordProperty("moneyTaken", moneyTaken() ? "yes" : "no");
    RecordProperty("msOnClock", std::to_string(tookMs));
    return ::testing::AssertionSuccess();
}

QString FaultRig::status() const {
    return answers.empty() ? QString() : answers.front().text(R::status());
}

QString FaultRig::errorCode() const {
    return answers.empty() ? QString() : answers.front().text(R::errorCode());
}

bool moneyStaysTaken(const std::vector<sim::RecordedRequest>& requests) {
    // Each order keeps its own money: a withdrawal or cancel gives back only
    // the order it names, so another call's cancel of another order leaves
    // the payment's money where it was. Money taken by a request that names
    // no order can be given back by none.
    const KnownOrders orders(requests);
    std::map<std::size_t, int> taken;
    bool unnamedTaken = false;
    for (const auto& r : requests) {
        const int effect = ledgerEffect(r);
        if (effect == 0)
            continue;
        if (const std::optional<std::size_t> order = orders.of(orderNames(r)))
            taken[*order] = std::clamp(taken[*order] + effect, 0, 1);
        else
            unnamedTaken = unnamedTaken || effect > 0;
    }
    return unnamedTaken ||
           std::any_of(taken.begin(), taken.end(), [](const auto& t) { return t.second > 0; });
}

bool FaultRig::moneyTaken() const {
    return moneyStaysTaken(gateway.requests());
}

int FaultRig::unrefused(Command command) const {
    return int(std::count_if(gateway.requests().begin(), gateway.requests().end(),
                             [&](const auto& r) { return r.command == command && !refused(r); }));
}

bool FaultRig::useIposReader() {
    ipos::IPosTiming timing;
    timing.clock = &clock();
    if (!IPosAudioRig::shared().facade().setTiming(timing))
        return false;
    MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Authorized);
    gateway.setCommandScript(Command::Config, sim::configScript("cardLump"));
    return true;
}

void FaultRig::leaveIposReader() {
    IPosAudioRig::shared().unplug();
    runUntil([] { return IPosAudioRig::shared().isSettled(); });
    PmTransactionEntity::instance().reset(false);
}

int FaultRig::moneyRequestsFrom(std::size_t index) const {
    const auto& all = gateway.requests();
    return int(std::count_if(all.begin() + std::ptrdiff_t(std::min(index, all.size())), all.end(),
                             [](const auto& r) { return r.command && movesMoney(*r.command); }));
}

int FaultRig::sent(Command command) const {
    return int(std::count_if(gateway.requests().begin(), gateway.requests().end(),
                             [&](const auto& r) { return r.command == command; }));
}

bool FaultRig::hostScreenBack() const {
    return runUntil([this] {
        const auto* window = qobject_cast<const HostedWindow*>(&host->window());
        const ViewController* root = window ? window->rootViewController() : nullptr;
        // The library's window over the shop holds nothing of the library's
        // and has let the shop be seen again.
        return root && root == window->emptyRoot() && root->childViewControllers().empty() &&
               !root->presentedViewController() && !window->isVisible() && host->shop().isVisible();
    });
}

::testing::AssertionResult FaultRig::invariantsHold(int presentations) {
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    const QString answerText = answers.empty() ? QString() : answers.front().toJson();
    const auto fail = [&](const std::string& what) {
        if (result)
            result = ::testing::AssertionFailure() << answerText.toStdString();
        result << "\n  " << what;
    };
    // A call refused because a payment still runs says nothing of this row.
    if (errorCode() == u"3999")
        fail("refused as busy: an earlier payment still runs");
    if (status() == u"success" && !moneyTaken())
        fail("success, but the gateway took no money");
    if (status() != u"success" && moneyTaken() && !orderMayStand)
        fail("answered " + status().toStdString() + ", but the gateway kept the money");
    // An answer names an order and its reference, or says it has none: never
    // with the empty text, which a host would file as an order. A success
    // lists the key and carries null; a failure or a cancel has no key.
    for (const ZorvResponseParam& key :
         {ZorvResponseParam::orderId(), ZorvResponseParam::orderReferenceId()}) {
        const QString shown = answers.empty() ? QString() : shownKey(answers.front(), key);
        if (shown == u"\"\"")
            fail("names an empty " + key.rawValue().toStdString());
        if (shown == u"null" && status() != u"success")
            fail("a " + status().toStdString() + " with a null " + key.rawValue().toStdString());
    }
    for (Command c : TransactionCommandTypes::all())
        if (movesMoney(c) && unrefused(c) > presentations)
            fail(TransactionCommandTypes::urlPath(c).toStdString() + " sent " +
                 std::to_string(unrefused(c)) + " times, not refused, for " +
                 std::to_string(presentations) + " presentations");
    if (!hostScreenBack())
        fail("the library's screens stayed up; screens:\n  " + screens_.join("\n  ").toStdString());
    if (!runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 2000))
        fail("user input left suspended");
    for (const auto& r : gateway.requests())
        if (!r.bodyProblems.isEmpty())
            fail("a malformed " + r.path.toStdString() + ": " +
                 r.bodyProblems.join("; ").toStdString());
    return result;
}

} // namespace zorv::test
