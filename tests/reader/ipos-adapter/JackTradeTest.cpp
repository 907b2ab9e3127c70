/*
 * Runs whole trades through the adapter, over a simulated reader on the audio jack, with a fake
 * gateway behind the scene. The scene turns an online request into an authorisation and hands the
 * reply's chip data back to the adapter; batch data it sends on as an advice. The fixture connects
 * the gateway, settings, reader and adapter once per test, begin() starts a trade with a given
 * card, and finish() waits until reader, scene and gateway are all done. The tests then compare
 * the scene's lines and the requests the gateway recorded. A last test does a swipe over the
 * shared rig and the adapter's single instance.
 */
#include "AdapterHarness.h"

#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmEmvAuthorizeEntity.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/requests/PrEmvAdvice.h"
#include "gateway/requests/PrEmvAuthorize.h"
#include "model/PaymentMethod.h"
#include "model/PmTransactionEntity.h"
#include "sim/gateway/CommandReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "support/LedgerPass.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"
#include "transaction/PcTransactionController.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using sim::cardProfile;
using Command = TransactionCommandType;

namespace {

// The card-reading scene with its gateway part: a chip card is authorised at
// the gateway and the gateway's answer handed to the reader; batch data is
// advised to the gateway.
class GatewayScene : public SceneDelegate {
public:
    // Runs in the middle of a trade, while the reader waits for the issuer's answer. The request
    // is sent and the method returns; the reply continues the trade later through
    // sendOnlineProcessResult. A failed request is only noted in the lines.
    void iPosRequestOnlineProcess(const ipos::PcIposCardInfo& card) override {
        lines << "online";
        this->card = card;
        // Counted up before sending and down in both replies. The replies hold a plain this, so
        // the scene must outlive them.
        ++inFlight;
        const auto request = PcTransactionController::makeEmvAuthorizeRequest(
            card.cardReaderId, card.encrypedData, card.ksn, {}, {});
        test::withMoneyPass([&](const MoneyPass& pass) {
            request->send(
                pass, false,
                [this](std::shared_ptr<PmEmvAuthorizeEntity> reply) {
                    --inFlight;
                    lines << "authorised";
                    if (adapter)
                        adapter->sendOnlineProcessResult(reply->emvData);
                },
                [this](std::shared_ptr<PmEmvAuthorizeEntity>) {
                    --inFlight;
                    lines << "not authorised";
                });
        });
    }
    // Reached for an approved trade and also for a reversal, whose data takes the same path. The
    // advice ends nothing at the reader; its outcome is only recorded.
    void iPosBatchData(const ipos::PcIposCardInfo& card) override {
        lines << "batch";
        this->card = card;
        ++inFlight;
        const auto request = PcTransactionController::makeEmvAdviceRequest(
            card.cardReaderId, card.encrypedData, card.ksn, card.needSignature, {});
        test::withMoneyPass([&](const MoneyPass& pass) {
            request->send(
                pass, false,
                [this](std::shared_ptr<PmEmvAdviceEntity>) {
                    --inFlight;
                    lines << "advised";
                },
                [this](std::shared_ptr<PmEmvAdviceEntity>) {
                    --inFlight;
                    lines << "advice failed";
                });
        });
    }

    // Requests sent but not yet answered. finish() and the fixture's destructor wait for zero.
    int inFlight = 0;
};

// The gateway's own chip data approves (8A "00"); this issuer declines ("05").
const QString Approve;
// Starts with tag 8A, length 02 and the bytes 30 35, which are the characters "05".
const QString Decline = "8A023035910A1A2B3C4D5E6F70803035";

// Reader time-outs of 100 ms a second; the scene's answers, which go through
// the gateway, get far more.
ipos::IPosTiming jackTiming() {
    ipos::IPosTiming t = ipos::IPosTiming::scaled(100);
    // Set after the scaling, so these two count as written, 10 and 20 seconds, while the other
    // times stay at a tenth.
    t.answerWaitMs = 10000;
    t.onlineAnswerMs = 20000;
    return t;
}

// The adapter on the audio jack of a simulated reader, the scene answering
// through a fake gateway.
class JackTrade : public ::testing::Test {
protected:
    // The adapter is created before the plug goes in, so that it hears the reader connect. No
    // trade may begin until its status says so, which is the wait at the end.
    JackTrade() {
        // The checks here are EXPECT because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(gateway.listenPlain());
        gateway.setAccount("merchant-7", "s3cret-pass");
        gateway.setRefuseBadBodies(true);
        EXPECT_TRUE(gateway.pointLibraryHere(makeTempFolder("ipos-jack-gateway")));
        PcHttpConfig& config = PcHttpConfig::instance();
        config.setLoginId("merchant-7");
        config.setPassword("s3cret-pass");
        config.setMerchantPassword(QString());
        auto& session = PmTransactionEntity::instance();
        session.reset(false);
        session.paymentMethod = PaymentMethod::credit();
        session.amount = 1000;
        session.goodsDescription = "Lunch set";

        adapter =
            PcCardReaderiPosController::create(&rig.facade(), rig.route(), permission, status);
        scene->adapter = adapter.get();
        rig.plug();
        EXPECT_TRUE(runUntil([&] { return status.get() == "Connected"; }));
    }
    // Replies still under way call into the scene and the adapter, and a reset may still be
    // running at the reader. Both have to end before the members are destroyed.
    ~JackTrade() override {
        EXPECT_TRUE(runUntil([&] { return scene->inFlight == 0; }));
        EXPECT_TRUE(runUntil([&] { return !adapter->isResetting() && rig.isSettled(); }));
        drainEvents();
        PmTransactionEntity::instance().reset(false);
    }

    // What the scene does before each trade.
    void begin(const sim::IPosCardProfile& card) {
        // The card is presented and the old lines and requests are cleared before the reset. The
        // delegate is set anew each time, since stopping a trade takes it away. A failed ASSERT in
        // here leaves this helper only, not the test that called it.
        rig.present(card);
        scene->lines.clear();
        gateway.clearRequests();
        adapter->setDelegate(scene);
        bool reset = false;
        adapter->resetPos([&] { reset = true; });
        ASSERT_TRUE(runUntil([&] { return reset; }));
        adapter->startTrade();
    }
    // A final line alone is not the end: the advice may still be unanswered and the reader still
    // busy. The sync and the drained events after the wait let a surplus second report arrive, so
    // that the tests can count it.
    void finish() {
        ASSERT_TRUE(runUntil([&] {
            return !scene->finals().isEmpty() && scene->inFlight == 0 && rig.isSettled();
        })) << scene->lines.join(", ").toStdString();
        rig.reader().sync();
        drainEvents();
    }
    int sent(Command command) const {
        int count = 0;
        for (const sim::RecordedRequest& r : gateway.requests())
            count += r.command == command;
        return count;
    }
    // With an empty text the script is taken away and the gateway answers in its own way.
    // Otherwise its default reply is kept and only the emvData in it is replaced. The script runs
    // later, so it holds its own copy of the text.
    void issuerAnswers(const QString& emvData) {
        if (emvData.isEmpty())
            return gateway.setCommandScript(Command::EmvAuthorize, {});
        gateway.setCommandScript(Command::EmvAuthorize, [emvData](const sim::RecordedRequest& r) {
            QJsonObject reply = sim::defaultReply(Command::EmvAuthorize, r.json());
            reply.insert("emvData", emvData);
            return sim::ScriptedReply::json(reply);
        });
    }

    sim::FakeGateway gateway;
    IPosAudioRig rig{jackTiming()};
    MicrophonePermission permission;
    Observable<QString> status;
    std::shared_ptr<PcCardReaderiPosController> adapter;
    std::shared_ptr<GatewayScene> scene = std::make_shared<GatewayScene>();
};

} // namespace

// A swipe reaches the gateway with no request in this scene. A chip card that goes online costs
// one authorisation, and an advice follows only if batch data comes: one for the approved card,
// none for the issuer's decline. A decline made offline sends nothing.
TEST_F(JackTrade, EveryCardEndsInOneReportAndTheGatewayHearsOnlyOfMoneyTaken) {
    struct Case {
        const char* card;
        QString issuer;
        QStringList lines;
        int authorisations;
        int advices;
    };
    const Case cases[] = {
        {"swipe", Approve, Start + QStringList{"swipe"}, 0, 0},
        {"chip-online", Approve, Chip + QStringList{"online", "authorised", "batch", "advised"}, 1,
         1},
        {"chip-two-apps", Approve,
         Chip + QStringList{"apps VISA,JCB", "online", "authorised", "batch", "advised"}, 1, 1},
        {"chip-online", Decline,
         Chip + QStringList{"online", "authorised", "state Declined result 2"}, 1, 0},
        {"offline-decline", Approve, Chip + QStringList{"state Declined result 2"}, 0, 0},
        // The reversal reaches the gateway as an advice of the reversal data.
        {"accept-then-reversal", Approve,
         Chip + QStringList{"online", "authorised", "batch", "advised"}, 1, 1},
    };
    for (const Case& c : cases) {
        // "chip-online" appears twice in the table, so the declined row gets a suffix to tell the
        // failures apart.
        const std::string name = std::string(c.card) + (c.issuer == Decline ? " declined" : "");
        issuerAnswers(c.issuer);
        begin(cardProfile(c.card));
        finish();
        EXPECT_EQ(scene->lines, c.lines) << name;
        EXPECT_EQ(scene->finals().size(), 1) << name;
        EXPECT_EQ(rig.player()->mismatches(), QStringList()) << name;
        EXPECT_EQ(sent(Command::EmvAuthorize), c.authorisations) << name;
        EXPECT_EQ(sent(Command::EmvAdvice), c.advices) << name;
        // The authorisation and the advice must both carry the reader's id, its ksn and some chip
        // data. Rows without requests pass through here with nothing to check.
        for (const sim::RecordedRequest& r : gateway.requests()) {
            EXPECT_TRUE(r.bodyProblems.isEmpty()) << name << r.bodyProblems.join(';').toStdString();
            const QJsonObject body = r.json();
            EXPECT_EQ(body.value("cardReaderId").toString(), "A1B2C3D4E5F60718") << name;
            EXPECT_EQ(body.value("ksn").toString(), "FFFF9876543210E00002") << name;
            EXPECT_FALSE(body.value("emvData").toString().isEmpty()) << name;
        }
    }
}

// Cancelling and stopping are both done by the scene when it is asked for the application, as the
// test makes neither call. The delegate is gone afterwards, and the gateway has heard nothing.
TEST_F(JackTrade, ApplicationChoiceCancelledThenStoppedLeavesTheReaderIdle) {
    scene->cancelApps = true;
    begin(cardProfile("chip-two-apps"));
    ASSERT_TRUE(runUntil([&] { return scene->lines.contains("apps VISA,JCB"); }));
    ASSERT_TRUE(runUntil([&] { return !adapter->isResetting() && rig.isSettled(); }));
    drainEvents();
    EXPECT_EQ(adapter->delegate(), nullptr);
    EXPECT_EQ(scene->finals(), QStringList());
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(JackTrade, UnpluggedMidTradeEndsInOneReport) {
    struct Case {
        const char* name;
        sim::IPosCardProfile card;
        QString unplugAfter;
    };
    // Leaves the choice of application open, so that the plug is pulled while the reader still
    // waits for it.
    scene->answerApps = false;
    const Case cases[] = {
        {"waiting for the card", sim::silentAt(cardProfile("swipe"), 0), "waiting"},
        {"choosing the application", cardProfile("chip-two-apps"), "apps VISA,JCB"},
    };
    for (const Case& c : cases) {
        begin(c.card);
        ASSERT_TRUE(runUntil([&] { return scene->lines.contains(c.unplugAfter); })) << c.name;
        rig.unplug();
        ASSERT_TRUE(runUntil([&] { return rig.isSettled(); })) << c.name;
        rig.reader().sync();
        drainEvents();
        EXPECT_EQ(status.get(), "Disconnected") << c.name;
        EXPECT_EQ(scene->finals(), QStringList{"state Device_ERROR result 7"})
            << c.name << scene->lines.join(", ").toStdString();
        // The next row needs a connected reader before begin() can reset it and start.
        rig.plug();
        ASSERT_TRUE(runUntil([&] { return status.get() == "Connected"; })) << c.name;
    }
}

// The first trade gets no answer from the card and runs into the time-out. In the second, a start
// during the wait is refused as busy, and that refusal is the single report of both starts.
TEST_F(JackTrade, ASilentReaderAndASecondStartEachEndInOneReport) {
    begin(sim::silentAt(cardProfile("swipe"), 0));
    finish();
    EXPECT_EQ(scene->finals(), QStringList{"state Timer_OUT error 0"});

    begin(sim::silentAt(cardProfile("swipe"), 0));
    ASSERT_TRUE(runUntil([&] { return scene->lines.contains("waiting"); }));
    adapter->startTrade();
    finish();
    EXPECT_EQ(scene->finals(), QStringList{"state Card_READER_BUSY error 5"});
}

// The screens reach the reader through the adapter's instance, on the shared
// facade and route; the shared rig sits behind them at the reader's own pace.
TEST(SharedJack, TheAdapterInstanceTradesOverTheSharedRig) {
    IPosAudioRig& rig = IPosAudioRig::shared();
    PcCardReaderiPosController& adapter = PcCardReaderiPosController::instance();
    auto scene = std::make_shared<SceneDelegate>();
    scene->adapter = &adapter;
    rig.plug();
    // The facade knows at once; the adapter's status follows by the main loop.
    ASSERT_TRUE(runUntil([&] {
        return adapter.isPosExist() && adapter.readerStatusFlag() == iPosConnectType::Connected;
    }));

    PmTransactionEntity::instance().reset(false);
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::credit();
    PmTransactionEntity::instance().amount = 1000;
    rig.present(cardProfile("swipe"));
    adapter.setDelegate(scene);
    bool reset = false;
    adapter.resetPos([&] { reset = true; });
    ASSERT_TRUE(runUntil([&] { return reset; }));
    adapter.startTrade();
    ASSERT_TRUE(runUntil([&] { return !scene->finals().isEmpty() && rig.isSettled(); }));
    drainEvents();
    EXPECT_EQ(scene->finals(), QStringList{"swipe"});
    EXPECT_EQ(rig.player()->mismatches(), QStringList());

    rig.unplug();
    ASSERT_TRUE(runUntil([&] { return !adapter.isPosExist(); }));
    // The adapter instance outlives this test while the scene does not, so the trade is stopped to
    // take the scene off it.
    adapter.stopTrade();
    PmTransactionEntity::instance().reset(false);
}
