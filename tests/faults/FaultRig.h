#pragma once

#include "DemoHostScreen.h"
#include "DemoScreenDriver.h"
#include "FlowRest.h"
#include "gateway/TransactionCommandType.h"
#include "platform/accessory/AccessoryManager.h"
#include "sim/gateway/FakeGateway.h"
#include "support/SkippingClock.h"
#include "support/Tap.h"
#include "zorv/ZorvHandler.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorv::sim {
class Mp200Simulator;
}

namespace zorv::test {

// What is done to one gateway exchange.
enum class GatewayFault {
    None,
    Http500,
    CloseBeforeReply,
    CloseAfterHeader,
    Refusal, // a decline that is not a retry code
    Retry103,
    Retry104,
    Retry107,
    Retry201,
    MalformedBody,
    Held, // never answered: the library's time limit has to end it
};
const char* nameOf(GatewayFault fault);
const std::vector<GatewayFault>& everyGatewayFault();

// What an order inquiry made after a doubtful exchange answers.
// NotCapturedUnnumbered: found not captured, the gateway's order number
// empty. Outside everyInquiryAnswer(): rows name it where it matters.
enum class InquiryAnswer {
    Captured,
    NotCaptured,
    NotCapturedUnnumbered,
    None,
    InProcess,
    NoAnswer
};
const char* nameOf(InquiryAnswer answer);
const std::vector<InquiryAnswer>& everyInquiryAnswer();

// A command as a test name's part: its URL path without the slashes.
std::string nameOf(TransactionCommandType command);

// The gateway's record after `requests`: an order keeps money (or miles)
// taken, by its own requests, an inquiry that found it captured, and no
// withdrawal or cancel naming it since.
bool moneyStaysTaken(const std::vector<sim::RecordedRequest>& requests);

// The reply a fault puts in place of the gateway's own; none for None.
std::optional<sim::ScriptedReply> replyFor(GatewayFault fault);
sim::ScriptedReply replyFor(InquiryAnswer answer);

// A person's act on one screen, once it shows and has settled.
struct ScreenAct {
    const char* screen;  // the screen's class name, as the screen driver names it
    const char* control; // object name of the control
    int taps = 1;        // 2: the second tap of a button
    // Done once the person has signed (a signature's Submit).
    bool afterSigning = false;
    // The answer's status where the act fixes it; null: open.
    const char* status = nullptr;
};

// Plugs the simulated MP200 in as a reader on a local socket, named by
// `serialNumber` in the log.
AccessoryPtr plugInMp200(sim::Mp200Simulator& reader, const char* serialNumber);

// The demo host's screen, a fake gateway the library points at, a person at
// the screen, and what every row checks afterwards: one answer, success only
// when the gateway took the money, no money-moving request twice for one
// presentation of the card, the host's screen back and input not suspended;
// and no other answer while the gateway keeps the money. The gateway client
// and the iPos reader's facade keep their own limits, on a clock the rig skips
// past a limit once the wait it bounds can only run out, so an unanswered
// exchange or a silent reader takes no real time; the answer must come within
// a bound on that clock.
class FaultRig : public ::testing::Test {
protected:
    using Command = TransactionCommandType;

    void SetUp() override;
    void TearDown() override;

    // The fault for the `occurrence`-th request (from 1) of `command`; when it
    // leaves the outcome in doubt, the first order inquiry after it answers
    // `inquiry`. `atFault` runs as the faulted request arrives, before its
    // reply goes out (a second fault at that moment, say).
    void injectAt(Command command, int occurrence, GatewayFault fault,
                  std::optional<InquiryAnswer> inquiry = std::nullopt,
                  std::function<void()> atFault = {});

    // Called as the exchange `injectAt` faults reaches the gateway, before
    // its reply.
    void setOnFault(std::function<void()> onFault) { onFault_ = std::move(onFault); }
    // Called as the inquiry whose answer `injectAt` gave reaches the gateway,
    // before its reply.
    void setOnInquiry(std::function<void()> onInquiry) { onInquiry_ = std::move(onInquiry); }
    // What is done to the withdrawal of an approval (the order "terminate")
    // while a fault `injectAt` set up is in place.
    void faultWithdrawal(GatewayFault fault) { withdrawalFault_ = fault; }

    // The person at the screen: cooperating or not, with named taps first,
    // and `act` done once on the screen it names.
    void startDriver(demo::DemoActing acting, std::optional<ScreenAct> act = std::nullopt);
    // The act waits until `ready` holds as well as for its screen.
    void setActWhen(std::function<bool()> ready) { actWhen_ = std::move(ready); }
    bool actReady() const { return !actWhen_ || actWhen_(); }
    // Called on each turn of the watch while no answer has come (releases a
    // reader's pause, say).
    void setOnWatch(std::function<void()> watch) { onWatch_ = std::move(watch); }
    // Once `held` holds (the reader took a command it will not answer, say)
    // and the flow has come to rest, the clock is skipped on by `ms`, again
    // each time it comes to rest after that.
    void skipWhenHeld(std::function<bool()> held, qint64 ms) {
        held_ = std::move(held);
        heldSkipMs_ = ms;
    }
    // The clock of the library's time limits: the system's time, skipped on.
    static SkippingClock& clock();

    ZorvRequestDictionary header(const char* readerType) const;
    ZorvCompletion collect();

    // Waits for the first answer; when the flow comes to rest without one
    // while the person cooperates, the person gives up (Cancel, Return,
    // Close, an alert's OK or the failure scene's button, whichever is on
    // top) and the call must answer then. Checks the invariants of
    // every row.
    ::testing::AssertionResult endsWithOneAnswer();
    ::testing::AssertionResult invariantsHold(int presentations);
    const ZorvResponseDictionary& answer() const { return answers.front(); }
    // Each screen the person saw, in order, as the screen driver describes it.
    const QStringList& screensSeen() const { return screens_; }
    QString status() const;
    QString errorCode() const;

    // Pays on the shared iPos reader behind the jack, its waits on the rig's
    // clock, the microphone allowed and the card methods configured; false
    // when the reader would not take the clock.
    bool useIposReader();
    // Unplugs the shared iPos reader and lets it settle for the next test.
    void leaveIposReader();
    // The gateway's record: the money (miles) of this payment stays taken.
    bool moneyTaken() const;
    int sent(Command command) const;
    // Requests that move money among the gateway's requests from `index` on.
    int moneyRequestsFrom(std::size_t index) const;
    // Requests of `command` the gateway did not refuse outright.
    int unrefused(Command command) const;

    // The library's screens are gone and the host's screen shows as it was.
    virtual bool hostScreenBack() const;
    // Whether the person at the screen holds back for now: the row's own
    // act on the screen showing comes first.
    virtual bool personHeld() const;
    // The class name of the screen on top, as the person sees it.
    QString screenNow() const;
    // True once nothing has moved (no screen, no request, no reader message)
    // for `ms` while the process had next to nothing to work on.
    bool restedFor(qint64 ms);
    // The MP200 payment has taken in every word `reader` said so far: the
    // host has read them all, the payment holds none back (nor the closing
    // of a prompt) behind a scene change, and no scene change runs. Whatever screen the words bring
    // up is on top now, however slowly the machine got there.
    static bool tookInEveryWord(const sim::Mp200Simulator& reader);
    // The row saw the flow move where the rig does not look (a reader's
    // pause, say): the rest starts over.
    void flowMoved() { rest_.restart(); }
    // How long a flow rests before a screen still to come is taken not to
    // come without the reader going on.
    static constexpr qint64 kScreenShowsMs = 200;

    sim::FakeGateway gateway;
    std::unique_ptr<demo::DemoHostScreen> host;
    std::unique_ptr<demo::DemoScreenDriver> driver;
    std::unique_ptr<ZorvHandler> handler;
    std::vector<ZorvResponseDictionary> answers;
    bool screenActDone = false;
    // The person gave up waiting for the answer.
    bool gaveUp = false;
    // The withdrawal of an approval was refused or went unanswered: the
    // answer may be a failure while the gateway keeps the money (its code
    // says the order may stand; the row checks it).
    bool orderMayStand = false;
    // Messages the reader has exchanged so far: a sign the flow still moves.
    std::function<int()> readerActivity = [] {
        return 0;
    };

private:
    void watch();
    void skipPastHolds();
    void noteScreen();
    void noteProgress();
    bool quiet();

    QTimer watch_;
    std::optional<ScreenAct> act_;
    std::function<bool()> actWhen_;
    int settledTurns_ = 0;
    std::function<void()> onWatch_;
    std::function<void()> onFault_;
    std::function<void()> onInquiry_;
    GatewayFault withdrawalFault_ = GatewayFault::None;
    QStringList screens_; // each screen the person saw, in order
    FlowRest rest_;
    // Exchanges the gateway holds open, and those the clock was skipped past.
    int heldExchanges_ = 0;
    int exchangesSkipped_ = 0;
    std::function<bool()> held_;
    qint64 heldSkipMs_ = 0;
    qint64 startedOnClockMs_ = 0;
    QElapsedTimer answeredAt_;
};

} // namespace zorv::test
