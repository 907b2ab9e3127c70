// Whole payments through startPayment in the demo host's screen: the
// simulated MP200 on a local socket plays a card, the fake gateway answers,
// and the host's screen driver does what a person would. Each payment
// answers the host once, and never "success" without the gateway's approval.
#include "DemoHostScreen.h"
#include "DemoScreenDriver.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Window.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/payment/EntryFixture.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::demo;
using Command = TransactionCommandType;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

namespace {

// A card the reader is asked for and never presents.
const QByteArray kNoCard = R"({"reader": {"appVersion": "11"}, "steps": {}})";

// The simulators and the host are fresh members of each test's own fixture object, but the
// animator setting, the MP200 link, the accessory manager and PmTransactionEntity are
// process-wide. SetUp and TearDown put the first, second and fourth back, so one payment leaves
// nothing there for the next.
class PaymentEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        Animator::setInstant(true);
        test::resetMp200Link();
        gateway.setAccount("merchant-7", "pass-7");
        gateway.setRefuseBadBodies(true);
        // A fatal failure here or below ends SetUp early. Google Test then skips the test body but
        // still runs TearDown, so TearDown has to cope with a host that was not created.
        ASSERT_TRUE(gateway.listenPlain());
        ASSERT_TRUE(gateway.pointLibraryHere(test::makeTempFolder("e2e-gateway")));
        // A new UUID per test keeps the socket name from clashing with a parallel run or a socket
        // left behind; Id128 writes it without braces or dashes.
        ASSERT_TRUE(reader.listen(QStringLiteral("zorv-e2e-") +
                                  QUuid::createUuid().toString(QUuid::Id128)));
        host = std::make_unique<DemoHostScreen>();
    }
    void TearDown() override {
        // The player goes first because it was built on the reader and the gateway, then the
        // handler. Events still queued are drained while the host is alive, and the host follows.
        player.reset();
        handler.reset();
        test::drainEvents();
        host.reset();
        // The singleton outlives the fixture, so its transaction object is dropped by hand.
        PmTransactionEntity::instance().mp200TransactionObject.reset();
        test::resetMp200Link();
        Animator::setInstant(false);
    }

    // Plugs the reader in, playing `card`, and pays 1,500 yen.
    void pay(const sim::CardProfile& card, DemoActing acting, const char* config = "cardLump",
             const char* method = nullptr) {
        // The card player and the config script are in place before the reader is attached and the
        // payment starts, so a request finds its answer ready.
        player = std::make_unique<sim::CardProfilePlayer>(card, reader, gateway);
        gateway.setCommandScript(Command::Config, sim::configScript(config));
        AccessoryEndpoint endpoint;
        endpoint.kind = AccessoryEndpoint::Kind::LocalSocket;
        endpoint.address = reader.socketPath();
        endpoint.name = QStringLiteral("MP200");
        // Taken from the simulator's own config, so that endpoint and reader agree on the
        // protocol.
        endpoint.protocolStrings = {reader.config().protocolString};
        endpoint.serialNumber = QStringLiteral("SN-E2E");
        AccessoryManager::shared().attach(endpoint);

        ZorvRequestDictionary header;
        // User id and password must match the account SetUp gave the gateway.
        header.insert(K::userId(), "merchant-7");
        header.insert(K::userPassword(), "pass-7");
        header.insert(K::locale(), "en");
        header.insert(K::readerType(), "ctMP200");
        ZorvRequestDictionary request;
        request.insert(K::amount(), "1500");
        // With a null method the key is left out altogether, which is different from sending an
        // empty code.
        if (method)
            request.insert(K::paymentMethodCode(), method);
        // The driver is attached to the window before startPayment, so it is there for the first
        // scene. `acting` is moved from and must not be read after this.
        driver = std::make_unique<DemoScreenDriver>(host->window(), std::move(acting));
        handler = std::make_unique<ZorvHandler>();
        // Answers are appended rather than overwritten, so a second one shows up as a count of 2
        // in oneAnswer().
        handler->startPayment(header, request,
                              [this](const ZorvResponseDictionary& r) { answers.push_back(r); });
    }
    ::testing::AssertionResult oneAnswer() {
        // On a time-out the failure text names what the driver was still waiting for, which tells
        // at which scene the payment stuck.
        if (!test::runUntil([this] { return !answers.empty(); }, 20000))
            return ::testing::AssertionFailure()
                   << "no answer; waiting on " << driver->describeWaiting().toStdString();
        // Waiting stops at the first answer; draining the queue afterwards gives a wrongly
        // repeated one the chance to arrive before the count.
        test::drainEvents();
        if (answers.size() != 1)
            return ::testing::AssertionFailure() << answers.size() << " answers";
        return ::testing::AssertionSuccess();
    }
    // The library's window has gone and the shop shows alone again.
    bool hostScreenBack() {
        // Polls instead of looking once, as the window may close after the answer was given. The
        // root is tested for null before its children are read.
        return test::runUntil([this] {
            ViewController* root = host->window().rootViewController();
            return !host->window().isVisible() && host->shop().isVisible() && root &&
                   root->childViewControllers().empty() && !root->presentedViewController();
        });
    }
    // Counts over the gateway's whole request log, which covers this test alone because the
    // gateway belongs to the fixture.
    int sent(Command command) const {
        return int(std::count_if(gateway.requests().begin(), gateway.requests().end(),
                                 [&](const auto& r) { return r.command == command; }));
    }
    // Searches from the newest request back. A command that was not sent gives an empty object,
    // whose values read as empty text, so callers check sent() first.
    QJsonObject lastSent(Command command) const {
        for (auto it = gateway.requests().rbegin(); it != gateway.requests().rend(); ++it)
            if (it->command == command)
                return it->json();
        return {};
    }
    static sim::CardProfile named(const char* name) {
        QString error;
        auto card = sim::CardProfile::named(name, &error);
        // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns
        // a value. An unknown name fails the test and yields a default profile.
        EXPECT_TRUE(card) << error.toStdString();
        return card.value_or(sim::CardProfile{});
    }

    // Members are destroyed in reverse order, so the gateway and the reader, declared first,
    // outlive the player that was built on them.
    sim::FakeGateway gateway;
    sim::Mp200Simulator reader;
    std::unique_ptr<sim::CardProfilePlayer> player;
    std::unique_ptr<DemoHostScreen> host;
    std::unique_ptr<DemoScreenDriver> driver;
    std::unique_ptr<ZorvHandler> handler;
    std::vector<ZorvResponseDictionary> answers;
};

TEST_F(PaymentEndToEnd, AChipCardPaysWithoutATapAndAnswersWithTheAdvisedOrder) {
    pay(named("chip-approved"), {});
    ASSERT_TRUE(oneAnswer());
    const ZorvResponseDictionary& answer = answers.front();
    EXPECT_EQ(answer.text(R::status()), "success");
    EXPECT_EQ(answer.text(R::amount()), "1500");
    ASSERT_EQ(sent(Command::EmvAuthorize), 1);
    ASSERT_EQ(sent(Command::EmvAdvice), 1);
    // The order id in the answer must be the one the advice request carried. The next check rules
    // out a match of two empty texts.
    EXPECT_EQ(answer.text(R::orderId()), lastSent(Command::EmvAdvice).value("orderID").toString());
    EXPECT_FALSE(answer.text(R::orderId()).isEmpty());
    // The advice's set: the chip's own keys are there.
    EXPECT_TRUE(answer.contains(R::emvAppId()));
    EXPECT_TRUE(answer.contains(R::txnCryptogram()));
    EXPECT_EQ(sent(Command::Config), 1);
    EXPECT_TRUE(hostScreenBack());
}

// One row of the table: a card profile, how the driver acts, and the outcome expected.
struct Whole {
    const char* profile;
    bool cooperate;
    const char* status;    // the answer's
    const char* errorCode; // for a failure; "": not looked at
    // Read when the payment succeeds; the failure rows fill it with Capture to no effect.
    Command approval;      // the command whose approval a success rests on
};

class WholePayment : public PaymentEndToEnd, public ::testing::WithParamInterface<Whole> {};

TEST_P(WholePayment, AnswersOnceAndSucceedsOnlyOnApproval) {
    const Whole& w = GetParam();
    pay(named(w.profile), {w.cooperate, {}, {}, {}});
    ASSERT_TRUE(oneAnswer());
    const ZorvResponseDictionary& answer = answers.front();
    EXPECT_EQ(answer.text(R::status()), w.status) << answer.toJson().toStdString();
    // Branches on the status received, not the one expected, so even a success that should not
    // have happened must show its one approval, and an unexpected failure must show no capture.
    if (answer.text(R::status()) == "success") {
        EXPECT_EQ(sent(w.approval), 1);
    } else {
        // An empty code starts with the terminating zero and skips the comparison, as in the
        // chip-refused row.
        if (*w.errorCode) {
            EXPECT_EQ(answer.text(R::errorCode()), w.errorCode);
        }
        EXPECT_EQ(sent(Command::Capture), 0) << "no money taken";
    }
    EXPECT_TRUE(hostScreenBack());
}

INSTANTIATE_TEST_SUITE_P(
    Cards, WholePayment,
    ::testing::Values(Whole{"contactless-captured", false, "success", "", Command::EmvclAuthorize},
                      Whole{"magstripe-approved", true, "success", "", Command::Capture},
                      Whole{"magstripe-garbage-split", true, "success", "", Command::Capture},
                      Whole{"disconnect-before-card", true, "failure", "5003", Command::Capture},
                      Whole{"magstripe-no-answer", true, "failure", "1006", Command::Capture},
                      Whole{"magstripe-connection-dropped", true, "failure", "1006",
                            Command::Capture},
                      Whole{"chip-refused", true, "failure", "", Command::Capture}),
    [](const auto& info) {
        // Google Test accepts no dashes in a parameter's name, so "chip-refused" becomes
        // "chip_refused".
        std::string name = info.param.profile;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(PaymentEndToEnd, AUnionPaySwipeIsPaidAfterItsPinAndSignature) {
    pay(named("unionpay-swipe-with-pin"), {true, {}, {}, {}}, "allServices", "002");
    // The PIN is typed on the reader once its wait is up.
    ASSERT_TRUE(test::runUntil([this] { return player->paused(); }));
    player->release();
    ASSERT_TRUE(oneAnswer());
    EXPECT_EQ(answers.front().text(R::status()), "success");
    EXPECT_EQ(answers.front().text(R::paymentMethodCode()), "002");
    EXPECT_EQ(sent(Command::Payment), 1);
}

TEST_F(PaymentEndToEnd, CancelOnTheCardReadingSceneAnswersCancelOnce) {
    const auto card = sim::CardProfile::fromJson(kNoCard, "no-card");
    ASSERT_TRUE(card);
    pay(*card, {false, {"buttonCancel"}, {}, {}});
    ASSERT_TRUE(oneAnswer());
    EXPECT_EQ(answers.front().text(R::status()), "cancel");
    // Counts cannot be negative, so a sum of 0 means that neither command was sent.
    EXPECT_EQ(sent(Command::Payment) + sent(Command::EmvAuthorize), 0);
    EXPECT_TRUE(hostScreenBack());
}

} // namespace
