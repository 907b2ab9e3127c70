#pragma once

// The three ways a host takes back the window it handed to the library, the
// host's own widgets meanwhile, and the payment rig's side of it: the person
// who stood at the handed-over window stands at the other one, or nowhere.
#include "FaultRig.h"

#include <QWidget>
#include <memory>

namespace zorv::test {

enum class Way { HandedBack, OtherHandedOver, Destroyed };
const char* nameOf(Way way);
inline constexpr Way kWays[] = {Way::HandedBack, Way::OtherHandedOver, Way::Destroyed};

// The host's till, handed over on construction, and another window it may
// hand over instead; both shown.
class HostWindows {
public:
    HostWindows();
    ~HostWindows();

    void takeBack(Way way);
    // Hands the till over again after it was handed back.
    void handOverAgain();
    // Hands the other window over.
    void handOverOther();
    bool tookBack() const { return tookBack_; }
    // Both as the host had them (the till, unless destroyed), and nothing of
    // the library's shows, nor lingers once its host took it back.
    bool asTheHostHadThem() const;

private:
    struct State {
        QWidget* parent = nullptr;
        QRect geometry;
        bool visible = false;
        bool operator==(const State&) const = default;
    };
    static State stateOf(const QWidget& w);

    std::unique_ptr<QWidget> till_;
    std::unique_ptr<QWidget> other_;
    State tillBefore_;
    State otherBefore_;
    bool tookBack_ = false;
};

// Names a payment row: its flow, where the window goes (at `screen`, or
// during `request`), the faults met there and at the withdrawal, and how.
std::string takeBackRowName(const std::string& flow, const char* screen,
                            std::optional<TransactionCommandType> request, GatewayFault fault,
                            std::optional<InquiryAnswer> inquiry, GatewayFault withdrawal, Way way);

// How a request a scene sends itself (a wallet payment, an accrual of miles)
// ends when the host took the window back while it was out: its answer
// stands, and so does the order inquiry's after a lost one, which is waited
// for: captured, the payment succeeded; not captured, the order failed;
// still in process or unanswered, the connection did.
struct OwnRequestEnding {
    GatewayFault fault;
    std::optional<InquiryAnswer> inquiry;
    const char* status;
    const char* errorCode;
};
const std::vector<OwnRequestEnding>& ownRequestEndings();

// A payment through the fault rig, whose host takes its window back at a
// screen or during a request.
class TakeBackRig : public FaultRig {
protected:
    void SetUp() override;
    void TearDown() override;
    bool hostScreenBack() const override;
    // The person also holds back at the screen the host takes its window
    // back at, until it has.
    bool personHeld() const override;

    // Takes the window back; the person goes on at the other window, or is
    // gone.
    void takeBack(Way way);
    bool tookBack() const { return windows_->tookBack(); }
    // Takes the window back and at once hands it over again: the person
    // stays at the till, and a later take-back must act as if it were the
    // first. Fails the row unless the library's screens were in the window.
    void takeBackAndHandOverAgain();
    // The gateway's answer to the payment's set-up, with the window taken
    // back and handed over again as the first set-up arrives.
    sim::FakeGateway::Script handingOverAgainAtSetUp(sim::FakeGateway::Script config);
    // Takes the window back as the gateway receives `command`, which then
    // meets `fault` (and the order inquiry after it `inquiry`).
    void takeBackDuring(Command command, Way way, GatewayFault fault = GatewayFault::None,
                        std::optional<InquiryAnswer> inquiry = std::nullopt);
    // Requests that move money sent after the host took its window back.
    int moneyRequestsAfterTakeBack() const { return moneyRequestsFrom(requestsAtTakeBack_); }
    // With nobody left at the screens: the payment ended without waiting on
    // a person, with `status` (and `errorCode`), withdrew its approval once
    // where `withdraws`, asked for no money after the take-back, and where
    // the withdrawal met `withdrawal` told that the order may stand; unless
    // no approved order `orderCouldStand`: then it told that the payment
    // was cancelled.
    void expectEndedUnattended(const char* status, const char* errorCode, bool withdraws,
                               GatewayFault withdrawal, bool orderCouldStand = true);
    // Once the payment has answered: a window handed over next shows nothing
    // left of it, nor once an alert it left waiting to replace another would
    // have come up.
    void expectNothingLeftForTheNextWindow();
    // An alert that replaces another comes up after its delay on the rig's
    // clock (which runs on its own), until the row ends.
    void replaceAlertsOnTheClock();
    // From now on an alert that replaces another waits on a clock of its
    // own, until released: a row about what happens within that delay (a
    // person's tap, another call's answer) holds it however slowly a loaded
    // machine brings that about.
    void holdReplacements();
    // The replacements held come up now; later ones wait on the clock they
    // waited on before.
    void releaseReplacements();
    // Counts the turns `screen` has shown settled; the window is taken back
    // on the third, in the same turn as `first` runs (which may put
    // something on a later one).
    void takeBackOnceSettledAt(const char* screen, Way way,
                               const std::function<void()>& first = {});

private:
    std::unique_ptr<HostWindows> windows_;
    bool replacingOnTheClock_ = false;
    bool replacementsHeld_ = false;
    int settledTurns_ = 0;
    // The screen the host takes its window back at, once a row named it.
    const char* takeBackAt_ = nullptr;
    std::size_t requestsAtTakeBack_ = 0;
};

} // namespace zorv::test
