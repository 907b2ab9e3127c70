/*
 * Takes the host's window away from the library in the middle of a payment and checks what that
 * leaves behind. HostWindows owns two host widgets, snapshots them right after the till is handed
 * over, and compares against those snapshots later. TakeBackRig drives it: a row picks a moment (a
 * settled screen or an arriving request), takeBack notes how many requests had gone out and moves
 * or removes the person, and the expect methods then judge the answer, the withdrawal and any
 * later money requests. A separate clock can hold back alerts that replace one another, and it
 * must be released before the row ends.
 */
#include "HostTakeBack.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/HostedWindow.h"
#include "scenes/framework/PpAlertViewController.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <QApplication>
#include <utility>

namespace zorv::test {

const char* nameOf(Way way) {
    switch (way) {
    case Way::HandedBack:
        return "HandedBack";
    case Way::OtherHandedOver:
        return "OtherHandedOver";
    case Way::Destroyed:
        return "Destroyed";
    }
    return "?";
}

// Either `screen` or `request` must be given, as a null screen makes the name read `*request`.
// Parts that are None or empty are left out: flow Chip at PsCardRead with no faults gives
// "Chip_PsCardRead_HandedBack". The way has to stay last, because paymentRows counts its length
// back from the end to insert a detail before it.
std::string takeBackRowName(const std::string& flow, const char* screen,
                            std::optional<TransactionCommandType> request, GatewayFault fault,
                            std::optional<InquiryAnswer> inquiry, GatewayFault withdrawal,
                            Way way) {
    // A screen met after a request's fault names both.
    std::string name =
        flow + "_" +
        (screen ? std::string(screen) + (request ? "After" + test::nameOf(*request) : std::string())
                : "During" + test::nameOf(*request));
    if (fault != GatewayFault::None)
        name += std::string("_") + nameOf(fault);
    if (inquiry)
        name += std::string("_Inquiry") + nameOf(*inquiry);
    if (withdrawal != GatewayFault::None)
        name += std::string("_Withdrawal") + nameOf(withdrawal);
    return name + "_" + nameOf(way);
}

// A null code means expectEndedUnattended does not check the code.
const std::vector<OwnRequestEnding>& ownRequestEndings() {
    using F = GatewayFault;
    using I = InquiryAnswer;
    static const std::vector<OwnRequestEnding> all{
        {F::None, std::nullopt, "success", nullptr},
        {F::Http500, I::Captured, "success", nullptr},
        {F::Http500, I::NotCaptured, "failure", "9010"},
        {F::Http500, I::InProcess, "failure", "9009"},
        {F::Http500, I::NoAnswer, "failure", "9009"},
    };
    return all;
}

namespace {
std::unique_ptr<QWidget> shownWidget(const char* name, QRect geometry) {
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    w->show();
    return w;
}
} // namespace

HostWindows::HostWindows()
    : till_(shownWidget("Till", QRect(30, 40, 420, 760))),
      other_(shownWidget("OtherTill", QRect(500, 40, 420, 760))) {
    // The snapshots come after this call, so they describe the widgets with the till already
    // handed over.
    ZorvHandler::setHostWindow(till_.get());
    tillBefore_ = stateOf(*till_);
    otherBefore_ = stateOf(*other_);
}

HostWindows::~HostWindows() {
    // Runs before the members are destroyed, so the library is told while the remaining widgets
    // still exist.
    ZorvHandler::setHostWindow(nullptr);
}

HostWindows::State HostWindows::stateOf(const QWidget& w) {
    return {w.parentWidget(), w.geometry(), w.isVisible()};
}

void HostWindows::takeBack(Way way) {
    // Set first, so that code run by the hand-over or by the widget's destruction already sees the
    // window as taken back.
    tookBack_ = true;
    switch (way) {
    case Way::HandedBack:
        ZorvHandler::setHostWindow(nullptr);
        break;
    case Way::OtherHandedOver:
        ZorvHandler::setHostWindow(other_.get());
        break;
    case Way::Destroyed:
        // The library gets no call here: the widget's destruction is the only sign. till_ stays
        // null, and asTheHostHadThem then skips it.
        till_.reset();
        break;
    }
}

// Clears the mark as well, so a later take-back can be triggered afresh; handOverOther leaves it
// alone.
void HostWindows::handOverAgain() {
    ZorvHandler::setHostWindow(till_.get());
    tookBack_ = false;
}

void HostWindows::handOverOther() {
    ZorvHandler::setHostWindow(other_.get());
}

bool HostWindows::asTheHostHadThem() const {
    if ((till_ && !(stateOf(*till_) == tillBefore_)) || !(stateOf(*other_) == otherBefore_))
        return false;
    // Searches the whole application, since a library window left over need not be a child of
    // either host widget. One may still exist if it is hidden, has a host and is back at its empty
    // root.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* hosted = qobject_cast<HostedWindow*>(w))
            if (hosted->isVisible() || !hosted->host() ||
                hosted->rootViewController() != hosted->emptyRoot())
                return false;
    return true;
}

void TakeBackRig::SetUp() {
    FaultRig::SetUp();
    windows_ = std::make_unique<HostWindows>();
}

void TakeBackRig::TearDown() {
    // Goes first, while the windows still exist. It may put the rig's clock back for replacements,
    // which the step after the base's teardown then removes.
    releaseReplacements();
    FaultRig::TearDown();
    if (std::exchange(replacingOnTheClock_, false))
        PpAlertViewController::setReplaceClock(nullptr);
    windows_.reset();
    drainEvents();
}

bool TakeBackRig::hostScreenBack() const {
    // Polls instead of looking once, so closings still under way in the event loop can finish.
    // Needs windows_, so it is valid only between SetUp and the reset in TearDown.
    return runUntil([this] { return windows_->asTheHostHadThem(); });
}

void TakeBackRig::takeBack(Way way) {
    // A request the gateway is receiving now went out before.
    requestsAtTakeBack_ = gateway.requests().size();
    // The count above is taken before this call, so a request set off by the take-back itself
    // counts as later: with 3 recorded, the check starts at the fourth.
    windows_->takeBack(way);
    // The person stood at the till: at the other window the person is there
    // again; otherwise nobody is at the library's screens.
    driver.reset();
    // If the payment is already over there may be no library window, and then no person is needed.
    if (way == Way::OtherHandedOver && Application::shared().window())
        driver = std::make_unique<demo::DemoScreenDriver>(*Application::shared().window(),
                                                          demo::DemoActing{true, {}, {}, {}});
}

// Goes to windows_ directly, not through the rig's takeBack, so the driver stays and the request
// baseline is not moved.
void TakeBackRig::takeBackAndHandOverAgain() {
    const auto* hosted = qobject_cast<const HostedWindow*>(Application::shared().window());
    EXPECT_TRUE(hosted && hosted->holdsLibraryContent())
        << "nothing of the library's was in the window the host took back";
    windows_->takeBack(Way::HandedBack);
    windows_->handOverAgain();
}

sim::FakeGateway::Script TakeBackRig::handingOverAgainAtSetUp(sim::FakeGateway::Script config) {
    return [this, config = std::move(config), done = false](const sim::RecordedRequest& r) mutable {
        // The flag lives in the closure: the first set-up request swaps the window before its
        // reply is made, and later ones go straight to `config`.
        if (!std::exchange(done, true))
            takeBackAndHandOverAgain();
        return config(r);
    };
}

void TakeBackRig::takeBackDuring(Command command, Way way, GatewayFault fault,
                                 std::optional<InquiryAnswer> inquiry) {
    injectAt(command, 1, fault, inquiry, [this, way] { takeBack(way); });
}

void TakeBackRig::expectEndedUnattended(const char* status, const char* errorCode, bool withdraws,
                                        GatewayFault withdrawal, bool orderCouldStand) {
    // The parameters hide the rig's status() and errorCode(), hence `this->` below. An answer must
    // have arrived, as answer() reads the first one.
    EXPECT_FALSE(gaveUp) << "the payment waited on a person nobody could be";
    EXPECT_EQ(this->status(), status) << answer().toJson().toStdString();
    if (errorCode) {
        EXPECT_EQ(this->errorCode(), errorCode);
    }
    // Counts withdrawals sent, not accepted: a refused one still counts as 1, and a repeat would
    // fail the row.
    EXPECT_EQ(sent(Command::Terminate), withdraws ? 1 : 0);
    EXPECT_EQ(moneyRequestsAfterTakeBack(), 0) << "money was asked for after the host left";
    if (!orderCouldStand) {
        // Nothing approved could stand, whatever the withdrawal met.
        EXPECT_FALSE(PmTransactionEntity::instance().isTransactionIncompleteError);
        EXPECT_EQ(PmTransactionEntity::instance().errorMessage.value_or(QString()),
                  localizedString("TransactionCanceled"));
    } else if (withdrawal != GatewayFault::None) {
        // The failure scene showed its incomplete notice.
        EXPECT_EQ(answer().text(ZorvResponseParam::errorMessage()),
                  localizedString("Zorv_SDK_Error_OrderMayStand"));
        EXPECT_TRUE(PmTransactionEntity::instance().isTransactionIncompleteError);
    }
}

void TakeBackRig::replaceAlertsOnTheClock() {
    replacingOnTheClock_ = true;
    PpAlertViewController::setReplaceClock(&clock());
}

namespace {
ManualClock& heldReplacementClock() {
    // For the process: a replacement left waiting on it must find it.
    static ManualClock* held = new ManualClock;
    return *held;
}
} // namespace

void TakeBackRig::holdReplacements() {
    replacementsHeld_ = true;
    PpAlertViewController::setReplaceClock(&heldReplacementClock());
}

void TakeBackRig::releaseReplacements() {
    if (!std::exchange(replacementsHeld_, false))
        return;
    // The clock is switched before the held one advances, so an alert asked for while the held
    // ones come up waits on the usual clock and not on the held one.
    PpAlertViewController::setReplaceClock(replacingOnTheClock_ ? &clock() : nullptr);
    heldReplacementClock().advanceMs(PpAlertViewController::replaceDelayMs + 1);
}

void TakeBackRig::expectNothingLeftForTheNextWindow() {
    windows_->handOverOther();
    if (replacingOnTheClock_) {
        // Past the delay of every replacement asked for so far: each was due
        // before this mark, and has come up, or not, by the time it runs.
        const qint64 delay = PpAlertViewController::replaceDelayMs + 1;
        // Shared with the callback, which may still run after this method has returned if the wait
        // below fails.
        auto passed = std::make_shared<bool>(false);
        mainAfter(clock(), delay, [passed] { *passed = true; });
        clock().skipMs(delay);
        EXPECT_TRUE(runUntil([passed] { return *passed; }));
    }
    EXPECT_TRUE(hostScreenBack()) << "the window handed over next shows what the payment left";
}

bool TakeBackRig::personHeld() const {
    return FaultRig::personHeld() ||
           (takeBackAt_ && !tookBack() && screenNow() == QLatin1String(takeBackAt_));
}

void TakeBackRig::takeBackOnceSettledAt(const char* screen, Way way,
                                        const std::function<void()>& first) {
    // Keeps the pointer, not a copy, so the name must outlive the row, as a literal does. From the
    // first call on, personHeld stops the person from acting on that screen.
    takeBackAt_ = screen;
    const bool settled =
        Animator::runningCount() == 0 && !Application::shared().isIgnoringInteractionEvents();
    // Counts consecutive turns only: two settled turns followed by a running animation go back to
    // 0, and three more are needed. After the take-back the count stays at 0, so it does not fire
    // twice.
    settledTurns_ =
        !tookBack() && settled && screenNow() == QLatin1String(screen) ? settledTurns_ + 1 : 0;
    if (settledTurns_ < 3)
        return;
    if (first)
        first();
    takeBack(way);
}

} // namespace zorv::test
