/*
 * Runs trades through the adapter and a facade whose link to the simulated reader is held in
 * memory, so the reader's protocol runs without audio. A card player scripts the reader for one
 * card and notes any mismatch; the scene delegate answers the adapter and records its lines.
 * begin() loads a card, resets the adapter and starts a trade, and finish() waits for the final
 * line and an idle facade. Time-outs are reached by skipping a test clock. Other tests cover
 * resets, stopping, unplugging, the swipe-only setting and the link to the screens' services.
 */
#include "AdapterHarness.h"

#include "gateway/PcHttpConfig.h"
#include "model/PaymentMethod.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "reader/ipos-device/VPosMemory.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/PpCardReaderStatus.h"
#include "sim/ipos/IPosCardProfile.h"
#include "sim/ipos/IPosReaderSim.h"
#include "support/SceneGrab.h"
#include "support/SkippingClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>

using namespace zorv;
using namespace zorv::ipos;
using namespace zorv::sim;
using namespace zorv::test;

namespace {
// The reader runs on a thread of its own, which a loaded machine may run late:
// it gets its real time limits, on a clock that a test which means a time-out
// skips. Only the reset's wait for another thread's teardown, which no other
// thread does here and every reset sits out, is short.
IPosTiming readerTiming(Clock* clock) {
    IPosTiming t = IPosTiming::scaled(1000, clock);
    t.exitWaitMs = IPosTiming::scaled(20).exitWaitMs;
    return t;
}

// The adapter over a facade on an in-memory link to a simulated reader.
class ReaderTrade : public ::testing::Test {
protected:
    // The transport is registered before the plug goes in, so that the facade finds it when it
    // looks for a reader. The registration is static and not tied to this facade: a second service
    // made by a test gets the same transport.
    ReaderTrade() : facade(readerTiming(&clock), &route) {
        PmTransactionEntity::instance().reset(false);
        PmTransactionEntity::instance().paymentMethod = PaymentMethod::credit();
        PmTransactionEntity::instance().amount = 1000;
        PmPaymentConfigEntity::instance().txnTypeCapability.clear();
        MPOSService::registerTransport(0, [this] { return &transport; });
        adapter = PcCardReaderiPosController::create(&facade, route, permission, status);
        scene->adapter = adapter.get();
        route.plug("Headset");
        EXPECT_TRUE(test::runUntil([&] { return status.get() == "Connected"; }));
    }
    // A reset still under way uses the facade, so it has to end before the audio stops and the
    // members are destroyed.
    ~ReaderTrade() override {
        waitForReset();
        facade.stopAudio();
    }

    // The old player is destroyed first. Assigning the new one directly would construct it while
    // the old one still held the same simulated reader.
    void play(const IPosCardProfile& card) {
        player.reset();
        TradeTerms terms;
        terms.terminalTime.clear(); // the adapter sends the clock's time
        player = std::make_unique<IPosCardPlayer>(sim, card, terms);
    }
    // What the scene does before each trade: the reset, then the setting of
    // a swipe-only trade where the scene wants one, then the trade.
    void begin(const IPosCardProfile& card, bool swipeOnly = false) {
        play(card);
        scene->lines.clear();
        adapter->setDelegate(scene);
        bool reset = false;
        adapter->resetPos([&] { reset = true; });
        ASSERT_TRUE(test::runUntil([&] { return reset; }));
        // Has to come after the reset, because a reset clears the swipe-only setting.
        if (swipeOnly)
            adapter->useOnlySwipeCard();
        adapter->startTrade();
    }
    // The final line may arrive while the facade is still finishing, so its state is awaited as
    // well. The sync and the drained events then let any further report come in before the test
    // counts them.
    void finish() {
        ASSERT_TRUE(test::runUntil([&] {
            return !scene->finals().isEmpty() && facade.isIdle() && facade.discontState() != 1;
        })) << scene->lines.join(", ").toStdString();
        sim.sync();
        test::drainEvents();
    }
    void waitForReset() {
        EXPECT_TRUE(test::runUntil([&] { return !adapter->isResetting() && facade.isIdle(); }));
    }
    // The card trade mode byte of the last poll-card command: after the
    // amount "1000" and its length.
    int sentTradeMode() {
        // Searches the received frames from the newest back, since earlier trades of the same test
        // leave theirs in the list. The mode lies 5 bytes after position 9, one length byte and
        // four digits, so position 14 is right only for a four-digit amount such as the fixture's
        // 1000. The result is -1 if no such frame was sent.
        sim.sync();
        const QList<QByteArray> frames = sim.received();
        for (auto f = frames.rbegin(); f != frames.rend(); ++f)
            if (f->at(3) == CmdId::Command && f->at(4) == 0x16 && f->at(5) == 0x20)
                return int(f->at(9 + 5));
        return -1;
    }

    // The order matters: the facade is built from the clock and the route and so stands below
    // them, and the player, which uses the simulated reader, comes last and is destroyed first.
    SkippingClock clock;
    LoopbackAudioRoute route;
    MicrophonePermission permission;
    Observable<QString> status;
    VPosMemory transport;
    IPosReaderSim sim{transport};
    MPOSService facade;
    std::shared_ptr<PcCardReaderiPosController> adapter;
    std::shared_ptr<SceneDelegate> scene = std::make_shared<SceneDelegate>();
    std::unique_ptr<IPosCardPlayer> player;
};

} // namespace

// The issuer's answer is what the scene returns to an online request: 30 30 is "00" and lets the
// batch through, 30 35 is "05" and ends in a decline. The number in a card's name is the reader's
// own and not the one reported, so "error-25" arrives as error 13 and "error-47" as result 12. An
// empty mismatch list shows that the reader was sent what the card's script expected.
TEST_F(ReaderTrade, EveryCardEndsInExactlyOneReport) {
    struct Case {
        const char* card;
        QString issuerAnswer;
        QStringList lines;
    };
    const Case cases[] = {
        {"swipe", "", Start + QStringList{"swipe"}},
        {"chip-online", "8A023030", Chip + QStringList{"online", "batch"}},
        {"chip-online", "8A023035", Chip + QStringList{"online", "state Declined result 2"}},
        {"chip-two-apps", "8A023030", Chip + QStringList{"apps VISA,JCB", "online", "batch"}},
        {"chip-pin-bypassed", "8A023030", Chip + QStringList{"online", "batch"}},
        {"offline-decline", "", Chip + QStringList{"state Declined result 2"}},
        {"accept-then-reversal", "8A023030", Chip + QStringList{"online", "batch"}},
        {"no-card-data", "", Start + QStringList{"state Swipe_FAIL_3TIMES"}},
        {"card-kind-4", "", Start + QStringList{"state Card_NOT_SUPPORTED result 8"}},
        {"error-25", "", Start + QStringList{"state Cmd_TIMEOUT error 13"}},
        {"error-31", "", Start + QStringList{"state Not_ICC result 5"}},
        {"error-47", "", Chip + QStringList{"state Fallback result 12"}},
    };
    for (const Case& c : cases) {
        scene->issuerAnswer = c.issuerAnswer;
        begin(cardProfile(c.card));
        finish();
        EXPECT_EQ(scene->lines, c.lines) << c.card;
        EXPECT_EQ(scene->finals().size(), 1) << c.card;
        EXPECT_EQ(player->mismatches(), QStringList()) << c.card;
        EXPECT_EQ(adapter->cardData().cardReaderId, "A1B2C3D4E5F60718") << c.card;
    }
}

// The scene fails a reading whose reader names no identity; a trade started
// all the same would hand it a card it no longer waits for.
TEST_F(ReaderTrade, AReaderWithoutIdentityGetsNoTrade) {
    IPosReaderSim::Identity nameless;
    nameless.posId.clear();
    sim.setIdentity(nameless);
    begin(cardProfile("swipe"));
    // finish() would wait in vain here, as no final line comes. The identity state and an idle
    // facade mark the end instead, and zero player steps show that the card was never asked for.
    ASSERT_TRUE(test::runUntil([&] {
        return scene->lines.contains("state Mpos_ID_RESULT") && facade.isIdle() &&
               facade.discontState() != 1;
    }));
    sim.sync();
    test::drainEvents();
    EXPECT_EQ(scene->lines, QStringList{"state Mpos_ID_RESULT"});
    EXPECT_EQ(player->stepsTaken(), 0);
    EXPECT_EQ(adapter->cardData().cardReaderId, "");
    EXPECT_TRUE(adapter->isIdle());
}

TEST_F(ReaderTrade, SwipedCardDataReachesTheScene) {
    begin(cardProfile("swipe"));
    finish();
    ASSERT_EQ(scene->finals(), QStringList{"swipe"});
    EXPECT_FALSE(scene->card.encrypedData.isEmpty());
    EXPECT_FALSE(scene->card.ksn.isEmpty());
    // The masked number is passed to the scene and stored with the transaction, and the two must
    // agree.
    EXPECT_EQ(PmTransactionEntity::instance().card.topDigitNumber, scene->card.maskedPAN);
}

// The swipe card falls silent at its first step and the chip card at its second, once the card has
// been accepted. Both end in the same single time-out.
TEST_F(ReaderTrade, SilenceIsOneTimeOut) {
    for (const char* card : {"swipe", "chip-online"}) {
        // QLatin1String makes this a comparison of text; the bare pointers might differ for equal
        // names.
        const int step = card == QLatin1String("swipe") ? 0 : 1;
        begin(silentAt(cardProfile(card), step));
        // Once the card has fallen silent, nothing more comes.
        EXPECT_TRUE(runOut(clock, [&] {
            // The clock may run out only after the silent step has been taken. For the swipe that
            // is when stepsTaken() reaches 1, for the chip card when it reaches 2.
            if (player->stepsTaken() <= step)
                return false;
            sim.sync();
            return true;
        })) << card;
        finish();
        EXPECT_EQ(scene->finals(), QStringList{"state Timer_OUT error 0"}) << card;
    }
}

// Stopping does its work in two parts. The delegate and the card data are gone when the call
// returns, while the reader leaves its trade afterwards, with isResetting() true until then.
TEST_F(ReaderTrade, StopTradeWhileTheReaderWaitsEndsTheTradeSilently) {
    scene->answerOnline = false;
    begin(cardProfile("chip-online"));
    ASSERT_TRUE(test::runUntil([&] { return scene->lines.contains("online"); }));
    adapter->stopTrade();
    EXPECT_EQ(adapter->delegate(), nullptr);
    EXPECT_TRUE(adapter->cardData().tlv().isEmpty()) << "emptied at once";
    EXPECT_TRUE(adapter->isResetting()) << "the reader leaves its trade on the reset queue";
    bool joined = false;
    // A reset asked for during the stop's own reset does not overtake it; its callback runs once
    // the reader is out of the trade.
    adapter->resetPos([&] { joined = true; });
    ASSERT_TRUE(test::runUntil([&] { return joined; }));
    EXPECT_TRUE(facade.isIdle());
    test::drainEvents();
    EXPECT_EQ(scene->finals(), QStringList()) << "the scene left: nothing more reaches it";
}

TEST_F(ReaderTrade, CancelledApplicationChoiceThenStop) {
    scene->cancelApps = true;
    begin(cardProfile("chip-two-apps"));
    ASSERT_TRUE(test::runUntil([&] { return scene->lines.contains("apps VISA,JCB"); }));
    // No final line comes after a cancelled choice, so the end of the stop's reset is awaited
    // instead.
    waitForReset();
    EXPECT_EQ(adapter->delegate(), nullptr);
    EXPECT_EQ(scene->finals(), QStringList());
}

// The first trade is kept waiting by a silent card. The second start ends it with the busy error,
// and the time-out of the first is not reported as well.
TEST_F(ReaderTrade, ASecondStartDuringATradeIsRefusedAsBusy) {
    begin(silentAt(cardProfile("swipe"), 0));
    ASSERT_TRUE(test::runUntil([&] { return scene->lines.contains("waiting"); }));
    adapter->startTrade();
    ASSERT_TRUE(test::runUntil([&] { return !scene->finals().isEmpty(); }));
    waitForReset();
    test::drainEvents();
    EXPECT_EQ(scene->finals(), QStringList{"state Card_READER_BUSY error 5"});
}

// Here the facade hears of the pulled plug by itself and tells the adapter, where AdapterTest
// makes these calls by hand.
TEST_F(ReaderTrade, UnpluggedMidTradeEndsInOneReport) {
    begin(silentAt(cardProfile("swipe"), 0));
    ASSERT_TRUE(test::runUntil([&] { return scene->lines.contains("waiting"); }));
    route.unplug();
    ASSERT_TRUE(test::runUntil([&] { return facade.isIdle() && facade.discontState() != 1; }));
    sim.sync();
    test::drainEvents();
    EXPECT_EQ(status.get(), "Disconnected");
    EXPECT_EQ(scene->finals(), QStringList{"state Device_ERROR result 7"})
        << scene->lines.join(", ").toStdString();
    EXPECT_FALSE(adapter->isHeadphonesPlugged());
    bool reset = false;
    adapter->resetPos([&] { reset = true; });
    // Without headphones the callback has run by the time resetPos returns, so a caller must not
    // count on it coming later.
    EXPECT_TRUE(reset) << "no headphones: nothing to reset";
}

// The second request joins the reset already running. Neither callback runs inside its call, and
// they come in the order in which they were asked for.
TEST_F(ReaderTrade, TwoResetsShareOneReaderResetAndRunInOrder) {
    play(cardProfile("swipe"));
    QStringList ran;
    adapter->resetPos([&] { ran << "first"; });
    adapter->resetPos([&] { ran << "second"; });
    EXPECT_TRUE(ran.isEmpty());
    ASSERT_TRUE(test::runUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, QStringList({"first", "second"}));
    EXPECT_TRUE(adapter->isPosExist());
    EXPECT_TRUE(adapter->isIdle());
}

TEST_F(ReaderTrade, TheScreensReachTheReaderThroughTheirServices) {
    PcScreenServices& services = PcScreenServices::instance();
    Observable<QString>& shown = services.iPosReaderStatusString;
    // Creating this adapter makes it the facade's listener in place of the fixture's, so the
    // fixture's has to be put back at the end.
    auto wired = PcCardReaderiPosController::create(&facade, route, permission, shown);
    wired->installScreenServices();
    EXPECT_EQ(shown.get(), "Disconnected");
    EXPECT_TRUE(services.isPosExist());
    play(cardProfile("swipe"));
    bool done = false;
    services.resetPos([&] { done = true; });
    // The reset was asked of the services, and this adapter is the one busy with it, which shows
    // that the call reached it.
    EXPECT_TRUE(wired->isResetting());
    ASSERT_TRUE(test::runUntil([&] { return done && !wired->isResetting(); }));
    facade.setDelegate(adapter); // the fixture's adapter hears the reader again
    services.resetForTesting();
}

// The mode is read from the frame sent to the reader: 2 for the swipe-only trade, 3 for the next
// one, which nobody had to switch back. Told to take a swipe only, the reader ends a chip card as
// three failed swipes.
TEST_F(ReaderTrade, SwipeOnlyModeHoldsForOneTrade) {
    // The reader, told to take a swipe only, does not read the chip.
    begin(cardProfile("chip-online"), true);
    finish();
    EXPECT_EQ(sentTradeMode(), 2);
    EXPECT_EQ(scene->finals(), QStringList{"state Swipe_FAIL_3TIMES"});
    begin(cardProfile("chip-online"));
    finish();
    EXPECT_EQ(sentTradeMode(), 3);
    EXPECT_EQ(scene->finals(), QStringList{"batch"});
    EXPECT_EQ(player->mismatches(), QStringList());
    EXPECT_EQ(facade.cardTmode(), 2);
}

// A scene that asked for a swipe-only trade and gave the reader up before
// starting it (its reset as it leaves, or the stop of its trade): the next
// trade, another scene's, reads the chip.
TEST_F(ReaderTrade, ASwipeOnlySettingEndsWithTheResetOrTheStop) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "reset");
        adapter->useOnlySwipeCard();
        if (stop) {
            adapter->stopTrade();
            waitForReset();
            // Does by hand what begin() does, without its reset. That reset would clear the
            // setting as well and hide whether the stop had done so.
            play(cardProfile("chip-online"));
            scene->lines.clear();
            adapter->setDelegate(scene);
            adapter->startTrade();
        } else {
            begin(cardProfile("chip-online"));
        }
        finish();
        EXPECT_EQ(sentTradeMode(), 3);
        EXPECT_EQ(scene->finals(), QStringList{"batch"});
        EXPECT_EQ(player->mismatches(), QStringList());
    }
}

TEST_F(ReaderTrade, StopTradeReturnsAtOnceWhileTheReaderTakesItsExitTime) {
    // Hides the fixture's clock. This one moves only when told to, so the reader's exit time lasts
    // until the test lets it pass.
    ManualClock clock;
    MPOSService manual(IPosTiming::scaled(1000, &clock), &route);
    auto stopping = PcCardReaderiPosController::create(&manual, route, permission, status);
    // The plug went in before this service was made, so the test tells it that a reader is there.
    manual.setPosPresent(true);
    stopping->setDelegate(scene);
    // The cues are used in order: the first command is received but held, so the trade hangs
    // there, and the next, the exit command, gets no answer.
    IPosReaderSim::Cue hold;
    hold.hold = true;
    sim.pushCue(hold);
    IPosReaderSim::Cue silent; // the exit command is never answered
    silent.silent = true;
    sim.pushCue(silent);
    stopping->startTrade();
    // Waits until the reader has the first command and one thread waits on the clock, so that the
    // stop really meets a trade in progress.
    ASSERT_TRUE(
        test::runUntil([&] { return sim.receivedCount() == 1 && clock.waiterCount() == 1; }));

    stopping->stopTrade();
    bool done = false;
    stopping->resetPos([&] { done = true; });
    test::drainEvents();
    EXPECT_TRUE(stopping->isResetting()) << "the reader is still leaving its trade";
    EXPECT_FALSE(done);
    // Time moves in steps of 100 ms, and only while somebody waits on the clock, so each wait can
    // begin before the time for it is spent.
    ASSERT_TRUE(test::runUntil([&] {
        if (clock.waiterCount() > 0)
            clock.advanceMs(100);
        return done;
    }));
    EXPECT_FALSE(stopping->isResetting());
    EXPECT_TRUE(manual.isIdle());
    sim.release();
    sim.sync();
    test::drainEvents();
    EXPECT_EQ(scene->finals(), QStringList()) << "the stopped trade reports nothing";
    facade.setPosType(0); // hand the transport back to the fixture's facade
}

TEST_F(ReaderTrade, ReaderStatusPartFollowsPlugAndUnplug) {
    // The reader type is a global setting that other tests see, so it is put back on the last
    // line.
    PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
    PcScreenServices& services = PcScreenServices::instance();
    auto wired = PcCardReaderiPosController::create(&facade, route, permission,
                                                    services.iPosReaderStatusString);
    wired->installScreenServices();
    route.unplug();
    // The status must have settled on unplugged before the part is built, because the first
    // caption is checked without waiting.
    ASSERT_TRUE(test::runUntil([&] { return !wired->isPosExist(); }));

    QWidget screen;
    screen.resize(360, 120);
    // The layout and labels belong to the screen, which deletes them; they need no delete here.
    auto* layout = new QHBoxLayout(&screen);
    auto* lamp = new QLabel(&screen);
    lamp->setFixedSize(16, 16);
    auto* caption = new QLabel(&screen);
    layout->addWidget(lamp);
    layout->addWidget(caption, 1);
    {
        // The block ends the part's life before the labels it writes to are destroyed and before
        // the services are reset.
        PpCardReaderStatus part(caption, lamp, {});
        EXPECT_EQ(caption->text(), localizedString("PleaseInsertReader"));
        route.plug("Headset");
        // The iPos takes no taps: its caption asks for an insert or a swipe.
        ASSERT_TRUE(
            test::runUntil([&] { return caption->text() == localizedString("Text_008_3"); }));
        EXPECT_TRUE(PpCardReaderStatus::isHighlighted(lamp));
        EXPECT_EQ(wired->readerStatusFlag(), iPosConnectType::Connected);
        screen.show();
        test::grabToPng(&screen, "ipos-reader-status-plugged");
        route.unplug();
        ASSERT_TRUE(test::runUntil(
            [&] { return caption->text() == localizedString("PleaseInsertReader"); }));
        EXPECT_FALSE(PpCardReaderStatus::isHighlighted(lamp));
        test::grabToPng(&screen, "ipos-reader-status-unplugged");
    }
    route.plug("Headset");
    // The second adapter took over as the facade's listener; this gives the place back to the
    // fixture's, whose teardown follows.
    facade.setDelegate(adapter);
    services.resetForTesting();
    PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
}
