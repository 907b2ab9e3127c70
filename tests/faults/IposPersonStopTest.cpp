// The person taps Cancel or Back on an iPos payment's card-reading scene, or
// on the member card's, at each point where money is at stake or an ending
// is on its way: while the reader waits for the card (and, during the
// reset that follows the tap, the reader still reports the card it read,
// its error or its time-out, or is unplugged), during the reset that follows
// the reader's own time-out, while the reader is reset before the alert
// of a lost or refused payment, while the fast payment, the chip's
// authorisation or advice, the inquiry after its lost answer or the withdrawal
// of an approval is out once another call's answer took the wait overlay away,
// and while a refusal's text offers Start again. The payment answers once: a decided ending stands;
// with money out the tap is not taken and the money's ending is the answer; otherwise nothing is
// taken and the answer is cancel (after Back, the person cancels at the amount). No money request
// goes out after the tap, and nothing of the payment is left on the host's window.
#include "IposReaderEnd.h"
#include "IposRig.h"
#include "OtherCalls.h"

#include "reader/ipos/MPOSService.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QAbstractButton>
#include <QTest>
#include <algorithm>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;
using F = GatewayFault;

enum class Stop { Cancel, Back };

const char* nameOf(Stop stop) {
    return stop == Stop::Cancel ? "Cancel" : "Back";
}

// Where the person stops the payment.
enum class At {
    RequestOut,             // as the gateway receives the money request
    Reading,                // the reader waits for the card
    ReaderResetBeforeAlert, // the ending's reset, before its alert
    RefusalOnScreen,        // a refusal's text, Start offered again
    AdviceOut,              // the chip's advice out, the wait overlay taken away
                            // by another call's answer
    ResetAfterTimeOut,      // the reset after the reader's own time-out, before
                            // its alert
    InquiryOut,             // the inquiry after the advice's lost answer out, the
                            // wait overlay taken away by another call's answer
    WithdrawalOut,          // the withdrawal of an approval the reader's error
                            // left out, the wait overlay taken away by another
                            // call's answer
    RequestHeld,            // the money request held at the gateway, the wait
                            // overlay taken away by another call's answer
};

const char* nameOf(At at) {
    static const char* const names[] = {
        "RequestOut",        "Reading",    "ReaderResetBeforeAlert", "RefusalOnScreen", "AdviceOut",
        "ResetAfterTimeOut", "InquiryOut", "WithdrawalOut",          "RequestHeld"};
    return names[int(at)];
}

// What the reader library still reports during the stop's reset.
enum class Word { None, Swipe, Error, TimedOut, Unplugged };

const char* nameOf(Word word) {
    static const char* const names[] = {"", "_ThenSwipe", "_ThenReaderError", "_ThenTimedOut",
                                        "_ThenUnplugged"};
    return names[int(word)];
}

struct Row {
    const char* flow;
    const char* profile;
    const char* accrual; // the member card, for this airline's miles
    At at = At::Reading;
    std::optional<Command> request = std::nullopt; // the request whose fault leads to `at`
    F fault = F::None;
    // What the inquiry after the request's lost answer finds.
    std::optional<InquiryAnswer> inquiry = std::nullopt;
    Word word = Word::None;
    const char* status = "cancel";
    const char* errorCode = nullptr; // null: not checked
    Stop stop = Stop::Cancel;
    // After Back, the person taps Cancel while Back's reset runs: the
    // payment ends cancelled there, not at the amount.
    bool cancelDuringReset = false;
    std::string name = {};
    // The money requests in order, as IposRig::moneyTrail lists them, and
    // the order and method the answer names; unread where empty.
    QStringList money = {};
    const char* answerNames = nullptr;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> rows() {
    std::vector<Row> points;
    // Nothing is at stake: whatever the reader says during the stop's reset,
    // its loss included, is dropped and nothing of it is told.
    for (const Row& flow :
         {Row{"IposSwipe", "swipe", nullptr}, Row{"IposMemberCard", "member-jis2", "A01"}})
        for (Word word : {Word::Swipe, Word::Error, Word::TimedOut, Word::Unplugged}) {
            Row r = flow;
            r.at = At::Reading;
            r.word = word;
            points.push_back(r);
        }
    // With the money out the application takes no input: the tap is not
    // taken, and the money's ending is the answer.
    points.push_back({"IposSwipe", "swipe", nullptr, At::RequestOut, Command::Payment});
    points.push_back(
        {"IposMemberCard", "member-jis2", "A01", At::RequestOut, Command::MileAccural});
    for (Row& p : points)
        if (p.at == At::RequestOut)
            p.status = "success";
    // A decided ending is the answer, and the tap changes nothing; a refusal
    // that offers the card again took nothing.
    const struct {
        At at;
        F fault;
        const char* status;
        const char* errorCode;
    } afterPayment[] = {
        {At::ReaderResetBeforeAlert, F::CloseBeforeReply, "failure", "1006"},
        {At::ReaderResetBeforeAlert, F::Refusal, "failure", "102"},
        {At::RefusalOnScreen, F::Retry103, "cancel", nullptr},
    };
    for (const auto& a : afterPayment) {
        Row r{"IposSwipe", "swipe", nullptr, a.at, Command::Payment, a.fault};
        r.status = a.status;
        r.errorCode = a.errorCode;
        points.push_back(r);
    }
    // The person's reset after the reader's time-out: the reader's retry
    // gives way to the stop, and nothing of it is told.
    for (const Row& flow :
         {Row{"IposSwipe", "swipe", nullptr}, Row{"IposMemberCard", "member-jis2", "A01"}}) {
        Row r = flow;
        r.at = At::ResetAfterTimeOut;
        points.push_back(r);
    }
    // The advice out, or its answer lost, its alert tapped and the inquiry
    // out: the tap is not taken, and the advice's answer or the inquiry's
    // verdict is the payment's. The approval is never withdrawn over them.
    using Q = InquiryAnswer;
    const struct {
        const char* flow;
        const char* profile;
        At at;
        F fault;
        std::optional<InquiryAnswer> inquiry;
        const char* status;
        const char* errorCode;
        QStringList money;
        const char* answerNames;
    } moneyOut[] = {
        {"IposChipOfflineApproved",
         "offline-approved",
         At::AdviceOut,
         F::None,
         std::nullopt,
         "success",
         nullptr,
         {"EmvAdvice R1 - O1", "Capture - O1 O1"},
         "O1 001"},
        {"IposChipOfflineApproved",
         "offline-approved",
         At::AdviceOut,
         F::Refusal,
         std::nullopt,
         "failure",
         "102",
         {"EmvAdvice R1 - -"},
         "- "},
        {"IposChipOnline",
         "chip-online",
         At::AdviceOut,
         F::None,
         std::nullopt,
         "success",
         nullptr,
         {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 O1"},
         "O1 001"},
        {"IposChipOnline",
         "chip-online",
         At::AdviceOut,
         F::Refusal,
         std::nullopt,
         "failure",
         "102",
         {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 -"},
         "O1 "},
        {"IposChipOfflineApproved",
         "offline-approved",
         At::InquiryOut,
         F::CloseBeforeReply,
         Q::Captured,
         "success",
         nullptr,
         {"EmvAdvice R1 - -", "Inquiry R1 - O1", "Capture - O1 O1"},
         "O1 001"},
        {"IposChipOfflineApproved",
         "offline-approved",
         At::InquiryOut,
         F::CloseBeforeReply,
         Q::NotCaptured,
         "failure",
         "9010",
         {"EmvAdvice R1 - -", "Inquiry R1 - O1"},
         // The inquiry numbered the card's own approval: the 9010 names it.
         "O1 "},
        {"IposChipOfflineApproved",
         "offline-approved",
         At::InquiryOut,
         F::CloseBeforeReply,
         Q::None,
         "failure",
         "9010",
         {"EmvAdvice R1 - -", "Inquiry R1 - -"},
         "- "},
        {"IposChipOnline",
         "chip-online",
         At::InquiryOut,
         F::CloseBeforeReply,
         Q::Captured,
         "success",
         nullptr,
         {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 -", "Inquiry R1 - O1"},
         "O1 001"},
        {"IposChipOnline",
         "chip-online",
         At::InquiryOut,
         F::CloseBeforeReply,
         Q::NotCaptured,
         "failure",
         "9010",
         {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 -", "Inquiry R1 - O1"},
         "O1 "},
        {"IposChipOnline",
         "chip-online",
         At::InquiryOut,
         F::CloseBeforeReply,
         Q::None,
         "failure",
         "9010",
         {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 -", "Inquiry R1 - -"},
         "O1 "},
    };
    for (const auto& m : moneyOut) {
        Row r{m.flow, m.profile, nullptr, m.at, Command::EmvAdvice, m.fault};
        r.inquiry = m.inquiry;
        r.status = m.status;
        r.errorCode = m.errorCode;
        r.money = m.money;
        r.answerNames = m.answerNames;
        points.push_back(r);
    }
    // The fast payment or the chip's authorisation held: the tap is not
    // taken, and the approval (completed by the signature's capture, or by
    // the chip's advice) is the payment's.
    const struct {
        const char* flow;
        const char* profile;
        Command request;
        QStringList money;
    } held[] = {
        {"IposSwipe", "swipe", Command::Payment, {"FastPayment R1 - O1", "Capture - O1 O1"}},
        {"IposChipOnline",
         "chip-online",
         Command::EmvAuthorize,
         {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 O1"}},
    };
    for (const auto& h : held) {
        Row r{h.flow, h.profile, nullptr, At::RequestHeld, h.request};
        r.status = "success";
        r.money = h.money;
        r.answerNames = "O1 001";
        points.push_back(r);
    }
    // The chip's authorisation approved, the reader's error before its
    // advice: the approval is withdrawn, the tap is not taken while the
    // withdrawal is out, and the reader's failure is the answer.
    {
        Row r{"IposChipOnline", "chip-online", nullptr, At::WithdrawalOut};
        r.status = "failure";
        r.errorCode = "5107";
        r.money = {"EmvAuthorize R1 - O1", "Terminate R1 - -"};
        points.push_back(r);
    }
    std::vector<Row> out;
    for (const Row& p : points)
        for (Stop stop : {Stop::Cancel, Stop::Back}) {
            // The member card's Cancel starts its reset after a pause on the
            // wall clock: with the time-out's reset held, the rig would have
            // to race that pause.
            if (p.at == At::ResetAfterTimeOut && p.accrual && stop == Stop::Cancel)
                continue;
            Row r = p;
            r.stop = stop;
            r.name =
                std::string("PersonStop_") + p.flow + "_" + nameOf(stop) + "_At" + nameOf(p.at) +
                (p.request ? "_" + test::nameOf(*p.request) + "_" + test::nameOf(p.fault)
                           : std::string()) +
                (p.inquiry ? std::string("_Inquiry") + test::nameOf(*p.inquiry) : std::string()) +
                nameOf(p.word);
            out.push_back(r);
        }
    {
        Row r{"IposSwipe", "swipe", nullptr};
        r.stop = Stop::Back;
        r.cancelDuringReset = true;
        r.name = std::string("PersonStop_") + r.flow + "_Back_AtReading_ThenCancelDuringItsReset";
        out.push_back(r);
    }
    for (const Row& flow :
         {Row{"IposSwipe", "swipe", nullptr}, Row{"IposMemberCard", "member-jis2", "A01"}}) {
        Row r = flow;
        r.at = At::ResetAfterTimeOut;
        r.stop = Stop::Back;
        r.cancelDuringReset = true;
        r.name = std::string("PersonStop_") + r.flow +
                 "_Back_AtResetAfterTimeOut_ThenCancelDuringItsReset";
        out.push_back(r);
    }
    return out;
}

class IposPersonStop : public IposRig, public ::testing::WithParamInterface<Row> {
protected:
    // Taps the stop's button; false where it is not offered.
    bool tapStop(Stop stop) {
        QAbstractButton* button =
            libraryButton(stop == Stop::Cancel ? "buttonCancel" : "buttonBack");
        if (!button)
            return false;
        tap(button);
        return true;
    }

    // The button of that name a finger reaches, or else one that shows
    // beneath what is on top; null when none shows.
    static QWidget* shownButton(const char* name) {
        Window* window = Application::shared().window();
        if (!window)
            return nullptr;
        QWidget* covered = nullptr;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>(QLatin1String(name))) {
            if (reachable(b))
                return b;
            if (b->isVisible())
                covered = b;
        }
        return covered;
    }

    // The reader library reports `word` as it would on its own.
    void say(Word word, bool memberCard) {
        switch (word) {
        case Word::None:
            return;
        case Word::Swipe:
            return rig().facade().onDoTradeResult(1, swipeData(memberCard));
        case Word::Error:
            return endReader(ReaderEnd::Error);
        case Word::TimedOut:
            return endReader(ReaderEnd::TimedOut);
        case Word::Unplugged:
            return endReader(ReaderEnd::Unplugged);
        }
    }

    // Once `ready` holds on the card scene: the person stops the payment,
    // and at once the reader says `word`. After Back the person cancels at
    // the amount.
    void stopWhen(const Row& row, std::function<bool()> ready) {
        const char* scene = row.accrual ? "PsReadMenbersNumberCard" : "PsCardRead";
        setOnWatch([this, row, scene, ready = std::move(ready)] {
            if (!stopped_) {
                if (!settledOn(scene) || !ready())
                    return;
                // Back's reset waits on an exit the reader does not answer.
                if (row.cancelDuringReset && row.at == At::Reading)
                    rig().player()->silenceNextExit();
                if (!tapStop(row.stop))
                    return;
                stopped_ = true;
                requestsAtStop_ = gateway.requests().size();
                screensAtStop_ = screensSeen().size();
                say(row.word, row.accrual != nullptr);
                return;
            }
            // The wait lies over the card scene while Back's reset runs: the
            // person's Cancel there lands on the wait.
            if (row.cancelDuringReset && !triedDuringReset_ &&
                rig().player()->unansweredExits() > 0) {
                if (QWidget* cancel = shownButton("buttonCancel")) {
                    triedDuringReset_ = true;
                    cancelTakenDuringReset_ = tryTap(cancel);
                    return;
                }
            }
            // Back at the amount, the person cancels there; the person's
            // own driver would pay again.
            const char* amount = row.accrual ? "PsMileAccrualEnter" : "PsPaymentEnter";
            if (row.stop == Stop::Back && !cancelledAtAmount_ &&
                driver->describeWaiting().startsWith(QLatin1String(amount))) {
                cancelledAtAmount_ = true;
                driver = std::make_unique<demo::DemoScreenDriver>(
                    *Application::shared().window(),
                    demo::DemoActing{false, {"buttonCancel"}, {}, {}});
            }
        });
    }

    // Another public call, answered by the gateway while the money request
    // (the advice, the inquiry, the withdrawal) is held there: its answer
    // takes the wait overlay away. Then the person tries the stop wherever
    // its button shows.
    void holdMoneyWhileThePersonStops(const Row& row) {
        const OtherCall& other = kOtherCalls[otherCallIndex("Refund")];
        ZorvRequestDictionary request;
        for (const auto& [key, value] : other.request)
            request.insert(key(), value);
        bool answered = false;
        (handler.get()->*other.call)(
            header("iPOS"), request,
            [&answered](const ZorvResponseDictionary&) { answered = true; });
        ASSERT_TRUE(runUntil([&] {
            return answered && Animator::runningCount() == 0 &&
                   screenNow() == QLatin1String("PsCardRead");
        })) << "the other call's answer left the card scene covered: "
            << screenNow().toStdString();
        drainEvents();
        stopped_ = true;
        requestsAtStop_ = gateway.requests().size();
        screensAtStop_ = screensSeen().size();
        QWidget* button = shownButton(row.stop == Stop::Cancel ? "buttonCancel" : "buttonBack");
        ASSERT_NE(button, nullptr) << "no " << nameOf(row.stop) << " shows on the card scene";
        stopTaken_ = tryTap(button);
        drainEvents();
    }

    void pay(const Row& row) {
        sim::IPosCardProfile card = sim::cardProfile(row.profile);
        // The reader waits for the card, or for the chip's online answer.
        if (row.at == At::Reading || row.at == At::ResetAfterTimeOut)
            card = sim::silentAt(card, 0);
        // The reader holds the chip's approval, then fails.
        if (row.at == At::WithdrawalOut)
            card = sim::silentAt(card, 2);
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = row.accrual ? "2000" : "1500";
        rig().present(card, terms);
        rig().plug();
        switch (row.at) {
        case At::RequestOut:
            injectAt(*row.request, 1, F::None, std::nullopt, [this, row] {
                stopped_ = true;
                requestsAtStop_ = gateway.requests().size();
                tapStop(row.stop);
            });
            break;
        case At::Reading:
            // The reader's word comes in the same turn as the tap: the
            // stop's reset (and the member card's wait before it) cannot
            // have ended yet.
            stopWhen(row, [] { return rig().player()->stepsTaken() > 0; });
            // Once the person tried Cancel, the reset gives up on the reader.
            if (row.cancelDuringReset)
                skipWhenHeld([this] { return triedDuringReset_; },
                             ipos::IPosTiming().onlineAnswerMs);
            break;
        case At::ReaderResetBeforeAlert:
            injectAt(*row.request, 1, row.fault, std::nullopt,
                     [] { rig().player()->silenceNextExit(); });
            stopWhen(row, [] { return rig().player()->unansweredExits() > 0; });
            // Once the person stopped, the reset gives up on the reader.
            skipWhenHeld([this] { return stopped_; }, ipos::IPosTiming().onlineAnswerMs);
            break;
        case At::AdviceOut:
        case At::RequestHeld:
            injectAt(*row.request, 1, row.fault, std::nullopt,
                     [this, row] { holdMoneyWhileThePersonStops(row); });
            break;
        case At::WithdrawalOut:
            injectAt(Command::Terminate, 1, F::None, std::nullopt,
                     [this, row] { holdMoneyWhileThePersonStops(row); });
            setOnWatch([this] {
                if (!readerFailed_ && rig().player() && rig().player()->stepsTaken() > 2) {
                    readerFailed_ = true;
                    endReader(ReaderEnd::Error);
                }
            });
            break;
        case At::InquiryOut:
            // The person taps the lost answer's alert, which sends the
            // inquiry.
            injectAt(*row.request, 1, row.fault, row.inquiry);
            setOnInquiry([this, row] { holdMoneyWhileThePersonStops(row); });
            break;
        case At::ResetAfterTimeOut:
            // The reader times out waiting for the card; its reset waits on
            // an exit the reader does not answer, and the person stops then.
            stopWhen(row, [this] {
                if (!timedOut_) {
                    if (rig().player()->stepsTaken() == 0)
                        return false;
                    timedOut_ = true;
                    rig().player()->silenceNextExit();
                    endReader(ReaderEnd::TimedOut);
                    return false;
                }
                return rig().player()->unansweredExits() > 0;
            });
            // Once the person stopped (and tried Cancel after Back), the
            // reset gives up on the reader.
            skipWhenHeld(
                [this, row] { return stopped_ && (!row.cancelDuringReset || triedDuringReset_); },
                ipos::IPosTiming().onlineAnswerMs);
            break;
        case At::RefusalOnScreen:
            // From the refusal on, the person does nothing but stop: a
            // willing one would start the next reading.
            injectAt(*row.request, 1, row.fault, std::nullopt, [this] {
                driver = std::make_unique<demo::DemoScreenDriver>(
                    *Application::shared().window(), demo::DemoActing{false, {}, {}, {}});
            });
            stopWhen(row, [this, row] {
                return sent(*row.request) == 1 && libraryButton("buttonStartReading") != nullptr;
            });
            break;
        }
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        ZorvRequestDictionary request;
        request.insert(K::amount(), QString::fromLatin1(terms.amount));
        request.insert(K::inputAmountView(), "1");
        request.insert(K::completeView(), "0");
        if (row.accrual) {
            gateway.setCommandScript(Command::Config, sim::configScript("mileage"));
            gateway.setCommandScript(Command::MileAccural,
                                     sim::mileAccrualScript(sim::MileageAnswer::Credited));
            request.insert(K::paymentMethodCode(), row.accrual);
            request.insert(K::completeView(), "1");
        }
        startDriver({true, {"payButton"}, {}, {}});
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }

    bool stopped_ = false;
    // The stop's tap was taken.
    bool stopTaken_ = false;
    bool timedOut_ = false;
    bool readerFailed_ = false;
    bool cancelledAtAmount_ = false;
    bool triedDuringReset_ = false;
    bool cancelTakenDuringReset_ = false;
    std::size_t requestsAtStop_ = 0;
    qsizetype screensAtStop_ = 0;
};

TEST_P(IposPersonStop, AnswersOnceTrueToTheMoney) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(stopped_) << "the payment ended before the person stopped it";
    EXPECT_TRUE(invariantsHold(1));
    EXPECT_FALSE(gaveUp) << "the stop went unheeded";
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    if (row.errorCode) {
        EXPECT_EQ(errorCode(), row.errorCode);
    }
    EXPECT_EQ(sent(Command::Terminate), row.at == At::WithdrawalOut ? 1 : 0)
        << "only an approval the reader left is withdrawn";
    // With money out at the stop, the signature's capture may follow it.
    const bool moneyOut = row.at == At::RequestOut || row.at == At::AdviceOut ||
                          row.at == At::InquiryOut || row.at == At::WithdrawalOut ||
                          row.at == At::RequestHeld;
    if (!moneyOut) {
        EXPECT_EQ(moneyRequestsFrom(requestsAtStop_), 0) << "money was asked for after the stop";
    }
    if (row.request) {
        EXPECT_EQ(sent(*row.request), 1);
    }
    if (row.at == At::RequestOut) {
        // The payment went on as if nobody had tapped.
    } else if (moneyOut) {
        EXPECT_FALSE(stopTaken_) << nameOf(row.stop) << " was taken while the money was out";
        const QStringList after = screensSeen().mid(screensAtStop_);
        EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const QString& s) {
            return s.startsWith("PsPaymentEnter");
        })) << after.join("\n  ").toStdString();
    } else if (row.cancelDuringReset) {
        EXPECT_TRUE(triedDuringReset_) << "Back's reset ended before the Cancel";
        EXPECT_FALSE(cancelTakenDuringReset_) << "Cancel took a tap under Back's reset";
        EXPECT_TRUE(cancelledAtAmount_) << "Back did not lead to the amount";
    } else if (std::string(row.status) == "cancel") {
        EXPECT_TRUE(row.stop == Stop::Cancel || cancelledAtAmount_)
            << "Back did not lead to the amount";
        // The reader called off, nothing it says or loses is told.
        const QStringList after = screensSeen().mid(screensAtStop_);
        EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const QString& s) {
            return s.startsWith("AlertController");
        })) << after.join("\n  ").toStdString();
    } else {
        // The person is still there: the ending's alert tells of it.
        const QStringList after = screensSeen().mid(screensAtStop_);
        EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const QString& s) {
            return s.startsWith("AlertController");
        })) << after.join("\n  ").toStdString();
    }
    if (!row.money.isEmpty()) {
        EXPECT_EQ(moneyTrail(), row.money);
    }
    if (row.answerNames) {
        EXPECT_EQ(answerNames(), row.answerNames) << answer().toJson().toStdString();
    }
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    EXPECT_TRUE(nextSwipePaymentRuns());
}

INSTANTIATE_TEST_SUITE_P(Table, IposPersonStop, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
