/*
 * Runs whole card trades through the facade against a simulated reader that plays one card profile
 * at a time. The host listener stands in for the application: it records every callback it
 * overrides as a line and answers the requests, except those a test puts on hold to stop the trade
 * at that point. The reader's side is judged by the card player, which counts the steps taken, the
 * exits and any data that differ from the expected terms. A trade is started after play(), and
 * finish() waits for the last answer and the closed link before anything is compared.
 */
#include "reader/ipos/MPOSService.h"

#include "platform/audio/AudioRoute.h"
#include "reader/ipos-device/Packet.h"
#include "reader/ipos-device/VPosMemory.h"
#include "sim/ipos/IPosCardProfile.h"
#include "sim/ipos/IPosReaderSim.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <set>

// Lines read as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using namespace zorv;
using namespace zorv::ipos;
using namespace zorv::sim;
using Expect = CardStep::Expect;

namespace {
// Plays the host application: answers every request of the facade the way
// the payment flow does, except the ones it is told to hold back.
class HostListener : public MPOSServiceListener {
public:
    // Keeps a reference because the answers go straight back into the facade from inside its
    // callbacks.
    explicit HostListener(MPOSService& facade) : facade(facade) {}

    // The pattern of all the requests: add() records the line and says whether to answer. It has
    // released the mutex by the time the facade is called, so a callback made in turn can record
    // too.
    void onRequestSetAmount() override {
        if (add("amount?"))
            facade.setAmount(amount, cashback, currency, transactionType);
    }
    void onRequestWaitingUser() override { add("waiting"); }
    void onDoTradeResult(qint64 r, const TextDictionary& d) override {
        {
            // The inner block ends this lock before add() takes the same one; std::mutex is not
            // recursive, so holding it would hang. An empty dictionary leaves the last card data
            // in place.
            std::lock_guard guard(mutex);
            if (!d.isEmpty())
                card = d;
        }
        // 2 means that a chip card was found, and the trade goes on only when the application
        // starts the chip run. With other results there is nothing to answer.
        if (add(QStringLiteral("trade %1").arg(r)) && r == 2)
            facade.doEmvApp(0);
    }
    void onRequestTime() override {
        if (add("time?"))
            facade.sendTime("20241224103000");
    }
    void onRequestSelectEmvApp(const QStringList& apps) override {
        if (add("apps " + apps.join(',')))
            facade.selectEmvApp(1);
    }
    void onRequestPinEntry() override {
        if (!add("pin?"))
            return;
        // A missing PIN bypasses the entry, while an empty one is sent as an answer. The two take
        // different calls, and the cases cover both.
        if (pin)
            facade.sendPinEntryResult(*pin);
        else
            facade.bypassPinEntry();
    }
    void onRequestIsServerConnected() override {
        if (add("server?"))
            facade.isServerConnected(true);
    }
    void onRequestOnlineProcess(const QString& tlv) override {
        if (add("online " + tlv))
            facade.sendOnlineProcessResult(issuerAnswer);
    }
    void onRequestDisplay(qint64 d) override { add(QStringLiteral("display %1").arg(d)); }
    void onRequestTransactionResult(TransactionResult r) override {
        add(QStringLiteral("result %1").arg(qint64(r)));
    }
    void onError(ErrorPrefix e) override { add(QStringLiteral("error %1").arg(qint64(e))); }
    void onRequestBatchData(const QString&) override { add("batch"); }
    void onReturnReversalData(const QString&) override { add("reversal"); }
    void onRequestNoMposDetected() override { add("no reader"); }
    void onReturnGetPinResult(const TextDictionary& d) override {
        add("pin " + d.value("pinKsn") + " " + d.value("pinBlock"));
    }
    void onRequestMposConnected() override { add("connected"); }

    // Records the line; true when the request is to be answered.
    bool add(const QString& line) {
        std::lock_guard guard(mutex);
        lines << line;
        // Compares only the first word, so a request with data, such as "online 9F26...", is held
        // by "online". The question mark is part of the word: "pin?" must be written with it.
        return !hold.count(line.section(' ', 0, 0));
    }
    QStringList seen() {
        std::lock_guard guard(mutex);
        return lines;
    }
    // Matches the whole line or its leading words up to a space. "online" thus finds the line with
    // its data, but "trade 1" is not found in "trade 10".
    bool has(const QString& line) {
        const QStringList all = seen();
        return std::any_of(all.begin(), all.end(),
                           [&](const QString& l) { return l == line || l.startsWith(line + ' '); });
    }
    // Answers that end a trade, one per trade.
    QStringList terminal() {
        // "trade 2" and "trade 3" are left out because the trade goes on after them, into the chip
        // run or to another swipe. Errors always count, even one for a refused PIN that leaves the
        // trade running.
        QStringList out;
        for (const QString& l : seen())
            if (l.startsWith("result ") || l.startsWith("error ") || l == "no reader" ||
                (l.startsWith("trade ") && l != "trade 2" && l != "trade 3"))
                out << l;
        return out;
    }
    void clear() {
        std::lock_guard guard(mutex);
        lines.clear();
    }

    MPOSService& facade;
    // Guards lines and card, which callbacks write while the test reads. It must not be held
    // during a call into the facade.
    std::mutex mutex;
    QStringList lines;
    TextDictionary card;
    std::set<QString> hold; // first words of requests left unanswered
    // Tag 8A with two characters: 3030 is the response code "00", approved. The cases also use
    // 3035, "05", which ends in result 2.
    QString issuerAnswer = "8A023030";
    std::optional<QString> pin = "1234"; // none: bypassPinEntry
    QString amount = "1000";
    QString currency = "392";
    QString cashback;
    qint64 transactionType = 0;
};

// Reader time-outs of 20 ms a second; the application's answers, which come
// through the main loop, get far more, so a busy machine does not make them
// run out.
IPosTiming quickTiming() {
    IPosTiming t = IPosTiming::scaled(20);
    t.answerWaitMs = 10000;
    t.onlineAnswerMs = 20000;
    return t;
}

// A facade on an in-memory link to a simulated reader playing one card.
class Trade : public ::testing::Test {
protected:
    explicit Trade(const IPosTiming& timing = quickTiming(), bool withKey = true)
        : facade(timing, &route) {
        // The transport is registered on the class, not on this facade, and the function points
        // into this fixture. Every fixture therefore registers its own before it selects type 0.
        MPOSService::registerTransport(0, [this] { return &transport; });
        facade.setPosType(0);
        facade.setDelegate(host);
        facade.startAudio();
        route.plug("Headset");
        // Plugging in is reported later as "connected". The test waits for it and then drops the
        // line, so that the lists compared below start with the trade.
        EXPECT_TRUE(test::runUntil([&] { return host->has("connected"); }));
        host->clear();
        if (withKey)
            facade.setDesKey("0123456789ABCDEF");
    }
    // Stops the facade's audio while the route, the transport and the listener still exist.
    ~Trade() override { facade.stopAudio(); }

    void play(const IPosCardProfile& card, const TradeTerms& terms = {}) {
        player.reset(); // gives the reader back before the next card takes it
        player = std::make_unique<IPosCardPlayer>(sim, card, terms);
    }
    // Runs until the trade has answered and the facade let go of the reader.
    // A refused reply frees the facade before its run closes the link, so the
    // closed link, not idleness alone, marks the end of the run.
    void finish() {
        ASSERT_TRUE(test::runUntil([&] {
            return !host->terminal().isEmpty() && facade.isIdle() && facade.discontState() != 1 &&
                   !transport.isConnected();
        })) << host->seen().join(", ").toStdString();
        // Lets the simulator finish what it has received, then delivers callbacks still waiting in
        // the main loop, so that a surplus answer is in the list before the checks.
        sim.sync();
        test::drainEvents();
    }
    void expectCleanEnd(const char* name) {
        // One trade, one final answer. Tests in which refused input adds error lines cannot use
        // this check and compare terminal() themselves.
        EXPECT_EQ(host->terminal().size(), 1)
            << name << ": " << host->seen().join(", ").toStdString();
        EXPECT_TRUE(facade.isIdle()) << name;
        EXPECT_FALSE(transport.isConnected()) << name << ": the link is closed";
        EXPECT_EQ(player->mismatches(), QStringList()) << name;
    }

    // The order matters: the facade's constructor is given the route, and the simulator is built
    // on the transport, so both must be declared earlier. Members are destroyed in reverse order,
    // so they also go later.
    LoopbackAudioRoute route;
    VPosMemory transport;
    IPosReaderSim sim{transport};
    MPOSService facade;
    std::shared_ptr<HostListener> host = std::make_shared<HostListener>(facade);
    std::unique_ptr<IPosCardPlayer> player;
};

// These lists build on one another. Objects at namespace scope in one file are initialised in the
// order written, so Online has to stay above Approved and TradeStart above ChipStart.
const QString Online = "online " + QString::fromLatin1(onlineChipData().toHex().toUpper());
const QStringList TradeStart = {"amount?", "waiting", "waiting"};
const QStringList ChipStart = TradeStart + QStringList{"trade 2", "time?", "display 1"};
const QStringList Approved = {"display 4", "server?", Online, "display 2", "batch", "result 0"};
} // namespace

TEST_F(Trade, EveryCardFromTradeToItsLastAnswer) {
    struct Case {
        const char* card;
        QString issuerAnswer;
        std::optional<QString> pin;
        QStringList lines;
    };
    // The profile decides what the reader says; the other columns are the application's answers
    // and the complete list of lines. The same profile appears twice where only the issuer's
    // answer or the PIN changes the outcome.
    const Case cases[] = {
        {"swipe", "", "1234", TradeStart + QStringList{"trade 1"}},
        {"swipe-mac", "", "1234", TradeStart + QStringList{"trade 1"}},
        {"swipe-compact", "", "1234", TradeStart + QStringList{"trade 1"}},
        {"bad-swipe-then-good", "", "1234", TradeStart + QStringList{"trade 3", "trade 1"}},
        {"no-card-data", "", "1234", TradeStart + QStringList{"trade 0"}},
        {"card-kind-4", "", "1234", TradeStart + QStringList{"trade 8"}},
        {"chip-online", "8A023030", "1234", ChipStart + Approved},
        {"chip-online", "8A023035", "1234",
         ChipStart + QStringList{"display 4", "server?", Online, "display 2", "batch", "result 2"}},
        {"chip-two-apps", "8A023030", "1234", ChipStart + QStringList{"apps VISA,JCB"} + Approved},
        {"chip-pin", "8A023030", "1234",
         ChipStart + QStringList{"pin?", "display 6", "display 4"} + Approved},
        {"chip-pin-bypassed", "8A023030", std::nullopt,
         ChipStart + QStringList{"pin?", "display 6", "display 4"} + Approved},
        {"chip-pin-empty", "8A023030", "",
         ChipStart + QStringList{"pin?", "display 6", "display 4"} + Approved},
        {"offline-decline", "", "1234", ChipStart + QStringList{"display 2", "batch", "result 2"}},
        {"accept-then-reversal", "8A023030", "1234",
         ChipStart +
             QStringList{"display 4", "server?", Online, "display 2", "reversal", "result 2"}},
        {"error-25", "", "1234", TradeStart + QStringList{"error 13"}},
        {"error-28", "", "1234", TradeStart + QStringList{"display 5", "result 3"}},
        {"error-31", "", "1234", TradeStart + QStringList{"trade 5"}},
        {"error-44", "", "1234", ChipStart + QStringList{"result 10"}},
        {"error-47", "", "1234", ChipStart + QStringList{"result 12"}},
    };
    // All cases share one facade, so each trade also proves that the one before it, whether
    // approved, declined or failed, left nothing behind.
    for (const Case& c : cases) {
        host->clear();
        host->issuerAnswer = c.issuerAnswer;
        host->pin = c.pin;
        play(cardProfile(c.card));
        facade.doTrade();
        finish();
        EXPECT_EQ(host->seen(), c.lines) << c.card;
        expectCleanEnd(c.card);
        // Taking every step rules out a trade that gave the right answer but left part of the
        // exchange undone.
        EXPECT_EQ(player->stepsTaken(), cardProfile(c.card).steps.size()) << c.card;
    }
}

TEST_F(Trade, SwipedCardDataReachesTheListener) {
    play(cardProfile("swipe-mac"));
    facade.doTrade();
    finish();
    EXPECT_EQ(host->card.value("maskedPAN"), "355600******1000");
    EXPECT_EQ(host->card.value("posId"), "A1B2C3D4E5F607180910");
}

TEST_F(Trade, WithoutPinPadTheTradeAsksNoAmount) {
    facade.setPinPadFlag(false);
    // The terms are what the card player expects to be sent. No amount is asked for, so the amount
    // is empty and the currency is 0156, not the 392 the listener would have given.
    TradeTerms terms;
    terms.amount = "";
    terms.currency = QByteArray::fromHex("0156");
    play(cardProfile("swipe"), terms);
    facade.doTrade();
    finish();
    EXPECT_EQ(host->seen(), QStringList({"waiting", "trade 1"}));
    expectCleanEnd("no pin pad");
}

TEST_F(Trade, TheChipRunTellsTheCardTheTradesAmountAndCurrency) {
    struct Case {
        const char* amount;
        const char* currency;
        const char* sentCurrency;
    };
    // A three-digit currency is padded to 0392, and an empty one falls back to 0156. A wrong value
    // would show as a mismatch, which expectCleanEnd() requires to be absent.
    const Case cases[] = {
        {"FFFFFFFF", "392", "0392"}, // keyed in on the reader
        {"1000", "", "0156"},
    };
    for (const Case& c : cases) {
        host->clear();
        host->amount = c.amount;
        host->currency = c.currency;
        TradeTerms terms;
        terms.amount = c.amount;
        terms.currency = QByteArray::fromHex(c.sentCurrency);
        play(cardProfile("chip-online"), terms);
        facade.doTrade();
        finish();
        EXPECT_EQ(host->terminal(), QStringList({"result 0"}))
            << c.amount << ": " << host->seen().join(", ").toStdString();
        expectCleanEnd(c.amount);
    }
}

TEST_F(Trade, SilenceAtEachStepIsOneTimeOut) {
    struct Case {
        const char* card;
        int step;
    };
    const Case cases[] = {
        {"swipe", 0},         {"chip-online", 1}, {"chip-online", 2},
        {"chip-two-apps", 2}, {"chip-pin", 2},    {"bad-swipe-then-good", 1},
    };
    for (const Case& c : cases) {
        host->clear();
        // Makes the reader fall silent at one step, counted from 0, the poll for a card. Wherever
        // it happens, the application sees one time-out and the link is closed.
        const IPosCardProfile card = silentAt(cardProfile(c.card), c.step);
        play(card);
        facade.doTrade();
        finish();
        EXPECT_EQ(host->terminal(), QStringList({"error 0"})) << card.name.toStdString();
        expectCleanEnd(c.card);
    }
}

// A reply that cannot be read is treated like none at all: the wait goes on until it runs out.
// Hence the same "error 0" as for silence, and no separate error for the damage.
TEST_F(Trade, BrokenAnswersAtEachStepAreOneTimeOut) {
    using Damage = CardStep::Damage;
    struct Case {
        const char* card;
        int step;
        Damage damage;
    };
    const Case cases[] = {
        {"swipe", 0, Damage::BadCheckByte},    {"swipe", 0, Damage::Truncated},
        {"swipe", 0, Damage::Garbage},         {"chip-online", 1, Damage::BadCheckByte},
        {"chip-online", 1, Damage::Truncated}, {"chip-online", 2, Damage::Garbage},
        {"chip-pin", 2, Damage::BadCheckByte},
    };
    for (const Case& c : cases) {
        host->clear();
        const IPosCardProfile card = damagedAt(cardProfile(c.card), c.step, c.damage);
        play(card);
        facade.doTrade();
        finish();
        EXPECT_EQ(host->terminal(), QStringList({"error 0"})) << card.name.toStdString();
        expectCleanEnd(c.card);
    }
}

TEST_F(Trade, CardTradeModeHoldsForOneTrade) {
    // Mode byte of the poll-card data: after the amount "1000" and its length.
    const auto sentMode = [&] {
        sim.sync();
        // The header takes 9 bytes, then come the length byte and the four digits of "1000", so
        // the mode is at index 14. The byte sent is the mode plus one: 1 for mode 0 and 7 for mode
        // 6.
        return int(sim.received().back().at(9 + 5));
    };
    facade.setCardTradeMode(0);
    play(cardProfile("no-card-data"));
    facade.doTrade();
    finish();
    EXPECT_EQ(sentMode(), 1);
    EXPECT_EQ(facade.cardTmode(), 2) << "the teardown puts the default back";

    // Set during a trade, the mode stops that trade first.
    host->clear();
    host->hold = {"amount?"};
    play(cardProfile("no-card-data"));
    facade.doTrade();
    ASSERT_TRUE(test::runUntil([&] { return host->has("amount?"); }));
    // Ends the held trade without a line for the application. The new mode must survive the
    // teardown of that trade, which would otherwise put the default 2 back and make the next trade
    // send 3.
    facade.setCardTradeMode(6);
    EXPECT_TRUE(facade.isIdle());
    EXPECT_EQ(facade.cardTmode(), 6);
    host->hold.clear();
    // Drops the lines of the stopped trade, so the final list would show anything it still had to
    // say next to the new trade's answer.
    host->clear();
    play(cardProfile("no-card-data"));
    facade.doTrade();
    finish();
    EXPECT_EQ(host->terminal(), QStringList({"trade 0"})) << "the stopped trade said nothing";
    EXPECT_EQ(sentMode(), 7);
}

TEST_F(Trade, AmountSymbols) {
    struct Case {
        qint64 type;
        QString text;
        const char* symbol;
    };
    // Types 1 and 2 give fixed codes whatever the text. Type 3 takes the text itself, one byte a
    // character: the yen sign becomes A5, not its UTF-8 form. Other types give 01.
    const Case cases[] = {{1, "x", "02"},       {2, "x", "03"}, {3, "", ""},   {3, "¥", "A5"},
                          {3, "RMB", "524D42"}, {0, "x", "01"}, {7, "x", "01"}};
    for (const Case& c : cases) {
        facade.setAmountIcon(c.type, c.text);
        EXPECT_EQ(facade.amtIcon(), c.symbol) << c.type << " " << c.text.toStdString();
    }
    facade.setAmountIcon("$");
    EXPECT_EQ(facade.amtIcon(), "24");
}

// Holds one request at a time, so that the newer call arrives in exactly that wait. The
// application hears of it once, as error 5, and the reader is told to leave the trade.
TEST_F(Trade, NewerCallDuringEachWaitEndsTheTradeOnce) {
    struct Case {
        const char* card;
        const char* held;
    };
    const Case cases[] = {
        {"swipe", "amount?"}, {"chip-online", "time?"},   {"chip-two-apps", "apps"},
        {"chip-pin", "pin?"}, {"chip-online", "server?"}, {"chip-online", "online"},
    };
    for (const Case& c : cases) {
        host->clear();
        host->hold = {QString(c.held)};
        play(cardProfile(c.card));
        facade.doTrade();
        ASSERT_TRUE(test::runUntil([&] { return host->has(c.held); })) << c.held;
        facade.getMPosId();
        finish();
        // The stop's own run ends the reader's trade after it has answered.
        ASSERT_TRUE(test::runUntil([&] {
            return facade.rstState() == 2 && facade.isIdle() && facade.discontState() != 1;
        }));
        sim.sync();
        EXPECT_EQ(host->terminal(), QStringList({"error 5"}))
            << c.held << ": " << host->seen().join(", ").toStdString();
        EXPECT_GE(player->exits(), 1) << c.held << ": the reader is told to leave the trade";
        EXPECT_TRUE(facade.isIdle());
    }
}

TEST_F(Trade, ResetDuringEachWaitSaysNothingMore) {
    const char* const held[] = {"amount?", "time?", "server?", "online"};
    for (const char* h : held) {
        host->clear();
        host->hold = {QString(h)};
        play(cardProfile("chip-online"));
        facade.doTrade();
        ASSERT_TRUE(test::runUntil([&] { return host->has(h); })) << h;
        EXPECT_TRUE(facade.resetPosStatus());
        // finish() cannot be used here: it waits for a final answer, and a trade stopped by a
        // reset gives none. Idle state and the end of disconnecting are awaited instead.
        ASSERT_TRUE(test::runUntil([&] { return facade.isIdle() && facade.discontState() != 1; }));
        sim.sync();
        EXPECT_GE(player->exits(), 1) << h << ": the reader is told to leave the trade";
        // The next trade queues behind the released run: anything that run
        // still had to say would come before this trade's answer.
        host->hold.clear();
        play(cardProfile("swipe"));
        facade.doTrade();
        finish();
        // The lines were not cleared since the stopped trade began, so this one answer also shows
        // that the reset itself reported nothing.
        EXPECT_EQ(host->terminal(), QStringList({"trade 1"}))
            << h << ": " << host->seen().join(", ").toStdString();
    }
}

TEST_F(Trade, RefusedAnswersLeaveTheRequestOpen) {
    host->hold = {"pin?"};
    play(cardProfile("chip-pin"));
    facade.doTrade();
    ASSERT_TRUE(test::runUntil([&] { return host->has("pin?"); }));
    // Three digits are too few, thirteen too many, and a letter is not allowed. Each is refused
    // with error 7 while the request stays open, so the fourth answer still completes the trade.
    for (const char* pin : {"123", "1234567890123", "12a4"})
        facade.sendPinEntryResult(pin);
    ASSERT_TRUE(test::runUntil([&] { return host->seen().count("error 7") == 3; }));
    facade.sendPinEntryResult("1234");
    finish();
    EXPECT_EQ(host->terminal(), QStringList({"error 7", "error 7", "error 7", "result 0"}));
    EXPECT_EQ(player->mismatches(), QStringList());
}

TEST_F(Trade, MalformedIssuerAnswerNeverReachesTheCard) {
    // G is not a hex digit. The answer is refused as a whole, which ends the trade with error 7
    // instead of leaving the request open as a wrong PIN does.
    host->issuerAnswer = "8A0230G0";
    play(cardProfile("chip-online"));
    facade.doTrade();
    finish();
    EXPECT_EQ(host->terminal(), QStringList({"error 7"}));
    // The two steps are the poll and the start of the chip run. The reader still waits for the
    // issuer's answer at that point, so it has to be told to leave.
    EXPECT_EQ(player->stepsTaken(), 2) << "the online answer is not sent";
    EXPECT_EQ(player->exits(), 1);
    EXPECT_FALSE(transport.isConnected());
}

// The facade's argument checks: each refusal is one error and nothing queued.
TEST_F(Trade, ArgumentChecksRefuseBeforeAnythingIsQueued) {
    struct Case {
        const char* name;
        std::function<void(MPOSService&)> call;
        const char* error;
    };
    const Case cases[] = {
        {"time of 13", [](MPOSService& f) { f.doTrade(QString("2024122410300"), 60); }, "error 7"},
        {"time with a letter", [](MPOSService& f) { f.doTrade(QString("2024122410300A"), 60); },
         "error 7"},
        {"random of 5", [](MPOSService& f) { f.doTrade("12345", "", 60); }, "error 7"},
        {"random not hex", [](MPOSService& f) { f.doTrade("12345G", "", 60); }, "error 7"},
        {"key index 5", [](MPOSService& f) { f.doTrade("", "", "", 5, 60); }, "error 7"},
        {"trade dictionary key index 5",
         [](MPOSService& f) {
             // The index is refused although the display text next to it is valid; one bad entry
             // stops the whole trade.
             f.doTradeAll({{"keyIndex", 5}, {"customDisplayString", "C8CB"}});
         },
         "error 7"},
        {"trade dictionary currency",
         [](MPOSService& f) {
             f.doTradeAll({{"currencyCode", "JPY"}});
         },
         "error 7"},
        {"trade dictionary display of 256 bytes",
         [](MPOSService& f) {
             // 512 hex digits are 256 bytes, one more than a single length byte can express. Data
             // that is too long gives error 6, malformed data error 7.
             f.doTradeAll({{"customDisplayString", QString(512, 'A')}});
         },
         "error 6"},
        {"PIN data of 25", [](MPOSService& f) { f.getPin(QString(25, '1')); }, "error 6"},
    };
    // A card is ready although none should be read: the zero steps at the end would otherwise
    // prove little.
    play(cardProfile("swipe"));
    for (const Case& c : cases) {
        host->clear();
        c.call(facade);
        ASSERT_TRUE(test::runUntil([&] { return !host->seen().isEmpty(); })) << c.name;
        // The refusal comes through the main loop. Emptying the loop afterwards would bring up a
        // second line, such as the "amount?" of a trade that had started after all.
        test::drainEvents();
        EXPECT_EQ(host->seen(), QStringList({c.error})) << c.name;
        EXPECT_TRUE(facade.isIdle()) << c.name;
    }
    sim.sync();
    EXPECT_EQ(player->stepsTaken(), 0);
}

TEST_F(Trade, AmountAndCashbackChecks) {
    struct Case {
        const char* amount;
        qint64 type;
        const char* cashback;
        QStringList terminal;
        // Null and empty differ here. {} is null and means that the trade is refused; "" is empty
        // but not null and means that it goes on without an amount.
        QByteArray sentAmount; // when the trade goes on
        bool keyedOnReader = false;
    };
    // Covers the limits. Eight digits pass and nine are error 6; a leading zero as in "0100" is
    // error 9; other characters are error 7. All zeros go on with an empty amount. Type 4 needs no
    // amount, and type 3 needs a cashback under similar rules.
    const Case cases[] = {
        {"FFFFFFFF", 0, "", {"trade 0"}, "FFFFFFFF", true},
        {"00000000", 0, "", {"trade 0"}, ""},
        {"0100", 0, "", {"error 9"}, {}},
        {"10a0", 0, "", {"error 7"}, {}},
        {"-100", 0, "", {"error 7"}, {}},
        {"123456789", 0, "", {"error 6"}, {}},
        {"12345678", 0, "", {"trade 0"}, "12345678"},
        {"", 4, "", {"trade 0"}, ""},
        {"", 0, "", {"error 9"}, {}},
        {"1000", 3, "", {"error 9"}, {}},
        {"1000", 3, "500", {"trade 0"}, "1000"},
        {"1000", 3, "050", {"error 9"}, {}},
        {"1000", 3, "5x0", {"error 7"}, {}},
    };
    for (const Case& c : cases) {
        host->clear();
        host->amount = c.amount;
        host->transactionType = c.type;
        host->cashback = c.cashback;
        TradeTerms terms;
        terms.amount = c.sentAmount;
        // getTradeType() returns hex text, so it is parsed in base 16: "0A" becomes the single
        // byte 10 that the reader expects.
        terms.tradeType = QByteArray(1, char(MPOSService::getTradeType(c.type).toInt(nullptr, 16)));
        play(cardProfile("no-card-data"), terms);
        facade.doTrade();
        finish();
        const std::string name = std::string(c.amount) + "/" + c.cashback;
        EXPECT_EQ(host->terminal(), c.terminal) << name;
        EXPECT_EQ(player->mismatches(), QStringList()) << name;
        // One step, the poll, if the trade went on; none if the amount or cashback was refused
        // first.
        EXPECT_EQ(player->stepsTaken(), c.sentAmount.isNull() ? 0 : 1) << name;
        if (c.keyedOnReader) {
            // The input flag: the frame ends with the flags, type, currency,
            // display length and check byte.
            const QByteArray frame = sim.received().back();
            // Counted from the end: the check byte, the display length, two bytes of currency and
            // the type take five places, so the seventh lies in the flags. It is 1 when the amount
            // is keyed in on the reader.
            EXPECT_EQ(frame.at(frame.size() - 7), 1) << name;
        }
    }
}

TEST_F(Trade, PinEntryOnTheReader) {
    sim.setReply(0x10, 0x70, QByteArray::fromHex("00 02 AABB 03 010203"));
    const QString data(24, '7');
    facade.getPin(data);
    ASSERT_TRUE(test::runUntil([&] { return host->has("pin"); }));
    // A PIN entry ends in a "pin" line, which terminal() does not count, so finish() would never
    // return successfully and the idle state is awaited directly.
    ASSERT_TRUE(test::runUntil([&] { return facade.isIdle() && facade.discontState() != 1; }));
    EXPECT_EQ(host->seen(), QStringList({"pin AABB 010203"}));
    sim.sync();
    const QByteArray frame = sim.received().back();
    // Cuts off the nine header bytes and the check byte. What is left is 06, the length 0x18,
    // which is 24, the digits themselves and a closing zero.
    EXPECT_EQ(frame.mid(9, frame.size() - 10),
              QByteArray::fromHex("0618") + data.toLatin1() + QByteArray(1, '\0'));
    EXPECT_EQ(facade.transactionData(), "") << "the PIN data does not outlive the run";
}

TEST(TradeTypes, PublicTypeToReaderByte) {
    // Low types map to the type plus one, so 9 gives 0A. From 12 the step is four: 12 gives 0x10
    // and 15 gives 0x13. 16 shares 0A with 9, and values outside the range fall back to 01.
    const std::pair<qint64, const char*> cases[] = {{0, "01"},  {1, "02"},  {8, "09"},  {9, "0A"},
                                                    {11, "0C"}, {12, "10"}, {15, "13"}, {16, "0A"},
                                                    {17, "01"}, {-1, "01"}};
    for (const auto& [type, byte] : cases)
        EXPECT_EQ(MPOSService::getTradeType(type), byte) << type;
}

TEST_F(Trade, TerminalTimeOfTwelveDigitsTakesTheCentury) {
    facade.sendTime("241224103000");
    // Twelve digits lack the century, which is taken from today's date, so the expectation is
    // worked out in the same way rather than fixed at "20".
    EXPECT_EQ(facade.terminalTime(),
              QDate::currentDate().toString("yyyy").left(2) + "241224103000");
    facade.sendTime("20241224103000");
    EXPECT_EQ(facade.terminalTime(), "20241224103000");
    // Fourteen characters, but the last is a letter. The refusal must leave the time stored before
    // untouched.
    facade.sendTime("2024122410300A");
    EXPECT_EQ(facade.terminalTime(), "20241224103000") << "refused, error 7";
    EXPECT_TRUE(test::runUntil([&] { return host->has("error 7"); }));
}

TEST_F(Trade, TradeDictionaryKeepsKeyIndexAndDisplayWhenRefused) {
    facade.doTradeAll({{"keyIndex", 5}, {"customDisplayString", "C8CB"}});
    ASSERT_TRUE(test::runUntil([&] { return host->has("error 7"); }));
    // Both values are stored before the index is checked, so they can still be read after the
    // refusal.
    EXPECT_EQ(facade.m_keyIndex(), 5);
    EXPECT_EQ(facade.customDisplayString(), "C8CB");
    EXPECT_TRUE(facade.isIdle());
}

namespace {
// Holds the clock in a base class so that it exists before the Trade base is built, whose
// constructor already takes the timing with a pointer to it. It is also destroyed after Trade,
// while the facade may still be using it.
struct ManualTime {
    ManualClock clock;
    IPosTiming timing() {
        IPosTiming t;
        t.clock = &clock;
        return t;
    }
};

// The same trade on a clock that moves only when the test moves it.
class TradeOnManualClock : private ManualTime, public Trade {
protected:
    // ManualTime is listed first among the bases and is therefore constructed first; timing()
    // needs the clock. The time-outs have their full default length here, as no real time passes.
    TradeOnManualClock() : Trade(ManualTime::timing()) {}
    // Lets the held request's wait run out.
    void expire(const QString& held, qint64 ms) {
        // The line alone is not enough: time moved forward before the run has started waiting
        // would not count towards its limit, and the trade would hang. A waiter on the clock shows
        // that the wait has begun.
        ASSERT_TRUE(test::runUntil([&] { return host->has(held) && clock.waiterCount() > 0; }))
            << held.toStdString() << ": " << host->seen().join(", ").toStdString();
        clock.advanceMs(ms);
    }
    using ManualTime::clock;
};

// The defaults, result 0 under reply id 0x24, describe a step that succeeds. Result 2 makes the
// facade ask for an application and 10 for a PIN; id 0x28 is the reader's cancellation.
CardStep stepOf(Expect expect, const QByteArray& data, quint8 result = 0, quint8 replyId = 0x24) {
    CardStep s;
    s.expect = expect;
    s.data = data;
    s.result = result;
    s.replyId = replyId;
    return s;
}
} // namespace

TEST_F(TradeOnManualClock, EachUnansweredRequestRunsOutIntoTheRefusingAnswer) {
    const CardStep chip = stepOf(Expect::PollCard, QByteArray::fromHex("0100"));
    // A count of 02, then for each application two bytes and the length in front of its name: 04
    // for "VISA" and 03 for "JCB".
    const QByteArray apps =
        QByteArray::fromHex("02 0000 04") + "VISA" + QByteArray::fromHex("0000 03") + "JCB";
    // The reader's answer to "no application" and to a cancelled PIN.
    const CardStep cancelled = stepOf(Expect::NoApp, {}, 0, 0x28);
    // Same reply, different command expected: an unanswered PIN request must be sent to the reader
    // as a cancelled PIN, not as "no application".
    CardStep pinCancelled = cancelled;
    pinCancelled.expect = Expect::PinCancelled;
    struct Case {
        const char* held;
        IPosCardProfile card;
        qint64 limitMs;
        QStringList terminal;
        int exits;
    };
    // Built with the same defaults as the fixture's timing, so the limits in the table are exactly
    // those the facade waits for.
    const IPosTiming limits;
    // exits tells who ended the trade. It is 0 if no card was polled yet or the reader itself
    // answered with a cancellation, and 1 if the chip run was still open and the facade had to
    // leave it.
    const Case cases[] = {
        {"amount?", cardProfile("swipe"), 60000, {"result 3"}, 0},
        {"time?", cardProfile("chip-online"), limits.answerWaitMs, {"result 1"}, 1},
        {"apps",
         {"apps", {chip, stepOf(Expect::EmvStart, apps, 2), cancelled}},
         limits.answerWaitMs,
         {"result 3"},
         0},
        {"pin?",
         {"pin", {chip, stepOf(Expect::EmvStart, {}, 10), pinCancelled}},
         limits.answerWaitMs,
         {"result 3"},
         0},
        {"server?", cardProfile("chip-online"), limits.answerWaitMs, {"result 3"}, 1},
        {"online", cardProfile("chip-online"), limits.onlineAnswerMs, {"error 18"}, 1},
    };
    for (const Case& c : cases) {
        host->clear();
        host->hold = {QString(c.held)};
        play(c.card);
        facade.doTrade();
        expire(c.held, c.limitMs);
        finish();
        EXPECT_EQ(host->terminal(), c.terminal)
            << c.held << ": " << host->seen().join(", ").toStdString();
        EXPECT_EQ(player->exits(), c.exits) << c.held;
        EXPECT_EQ(player->mismatches(), QStringList()) << c.held;
        EXPECT_TRUE(facade.isIdle()) << c.held;
        EXPECT_FALSE(transport.isConnected()) << c.held;
    }
}

namespace {
class TradeWithoutKey : public Trade {
protected:
    // Skips the session key the other fixtures set, so that the first trade meets a facade without
    // one.
    TradeWithoutKey() : Trade(quickTiming(), false) {}
};
} // namespace

TEST_F(TradeWithoutKey, MacProtectedTradeWaitsForTheSessionKey) {
    play(cardProfile("swipe"));
    facade.doTrade_QF(0, "RND", "");
    // The missing key is noticed before the amount is asked for: one error, no card step, and the
    // facade is free again at once.
    ASSERT_TRUE(test::runUntil([&] { return host->has("error 1"); }));
    test::drainEvents();
    EXPECT_EQ(host->seen(), QStringList({"error 1"}));
    EXPECT_TRUE(facade.isIdle());
    sim.sync();
    EXPECT_EQ(player->stepsTaken(), 0);

    host->clear();
    host->hold = {"amount?"};
    // With the key in place the same call gets as far as the amount request, which proves that the
    // key alone was missing. Cancelling there ends the trade with result 3.
    facade.setDesKey("0123456789ABCDEF");
    facade.doTrade_QF(0, "RND", "");
    ASSERT_TRUE(test::runUntil([&] { return host->has("amount?"); }));
    facade.cancelSetAmount();
    finish();
    EXPECT_EQ(host->terminal(), QStringList({"result 3"}));
}
