// Whole payments from the card-reading scene over the simulated MP200 and
// the fake gateway, buttons tapped as a person would: each ends once, on the
// screen its outcome calls for.
#include "CardReadFixture.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/Application.h"
#include "scenes/card/PsInputPIN.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/PsSignature.h"
#include "scenes/card/PsSignatureCupShinhan.h"
#include "sim/cards/CardProfile.h"
#include "support/TestSupport.h"
#include "transaction/PcMP200Transaction.h"

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

class CardPayment : public CardReadTest {
protected:
    // Plays `profile` from card reading on.
    ::testing::AssertionResult play(const char* profile) {
        QString error;
        auto card = sim::CardProfile::named(QString::fromLatin1(profile), &error);
        if (!card)
            return ::testing::AssertionFailure() << error.toStdString();
        player_ = std::make_unique<sim::CardProfilePlayer>(*card, reader, gateway);
        plugInReader();
        if (!showCardRead())
            return ::testing::AssertionFailure() << "no card-reading scene";
        return ::testing::AssertionSuccess();
    }
    // Signs on the signature scene once it is up.
    ::testing::AssertionResult signWhenAsked() {
        if (!runUntil([this] { return activeAs<PsSignature>() && !changer()->isAnimating(); },
                      8000))
            return ::testing::AssertionFailure()
                   << "no signature scene; active: "
                   << (active() ? active()->metaObject()->className() : "none");
        runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000);
        PsSignature* scene = activeAs<PsSignature>();
        sign(scene->canvasView);
        tap(scene->buttonSubmit);
        return ::testing::AssertionSuccess();
    }
    template <typename T> bool endsOn() {
        return runUntil([this] { return activeAs<T>() && !changer()->isAnimating(); }, 8000);
    }
    void TearDown() override {
        player_.reset();
        CardReadTest::TearDown();
    }

    std::unique_ptr<sim::CardProfilePlayer> player_;
};

TEST_F(CardPayment, SwipedCardIsSignedCapturedAndSucceeds) {
    ASSERT_TRUE(play("magstripe-approved"));
    grabToPng(window.get(), "cardread-common");
    ASSERT_TRUE(signWhenAsked());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    grabToPng(window.get(), "cardread-payment-success");
    EXPECT_EQ(sent(Command::Payment), 1);
    ASSERT_EQ(sent(Command::Capture), 1);
    for (const auto& r : gateway.requests())
        if (r.command == Command::Capture) {
            EXPECT_TRUE(r.isMultipart()) << "the signature travels with the capture";
        }
    EXPECT_TRUE(alert() == nullptr);
}

TEST_F(CardPayment, RetryAnswerShowsTheHintAndTheNextCardIsTaken) {
    ASSERT_TRUE(play("magstripe-104-then-approved"));
    PsCardRead* scene = activeAs<PsCardRead>();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(signWhenAsked());
    // The refusal's hint was on the card-reading scene below.
    EXPECT_EQ(scene->errorMessageLabel->text(), localizedString(QStringLiteral("result_code_104")));
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    EXPECT_EQ(sent(Command::Payment), 2);
    EXPECT_EQ(sent(Command::Capture), 1);
}

TEST_F(CardPayment, UnionPaySwipeAfterThePinWaitIsSignedAndPaidAtOnce) {
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
    ASSERT_TRUE(play("unionpay-swipe-with-pin"));
    // The PIN is typed on the reader while the wait is shown.
    ASSERT_TRUE(runUntil([this] { return activeAs<PsInputPIN>() && !changer()->isAnimating(); }));
    player_->release();
    ASSERT_TRUE(signWhenAsked());
    EXPECT_TRUE(activeAs<PsSignatureCupShinhan>() || activeAs<PsPaymentSuccess>());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    ASSERT_EQ(sent(Command::Payment), 1);
    EXPECT_EQ(sent(Command::Capture), 0) << "the fast payment captures itself";
    const QJsonObject json = gateway.requests().front().json();
    EXPECT_EQ(json.value("stripeData").toString(), "5C0E7B19A2D4F6830B11");
    // A swiped card's message carries no PIN block; the scene sends none.
    EXPECT_FALSE(json.contains("pinBlock"));
    EXPECT_EQ(json.value("withCapture").toString(), "1");
    EXPECT_TRUE(gateway.requests().front().isMultipart());
}

struct Fault {
    const char* profile;
    const char* errorCode;
};

class CardFault : public CardPayment, public ::testing::WithParamInterface<Fault> {};

TEST_P(CardFault, EndsOnceOnTheFailureScene) {
    const Fault& f = GetParam();
    ASSERT_TRUE(play(f.profile));
    ASSERT_TRUE(tapAlertsUntilResult());
    EXPECT_TRUE(activeAs<PsPaymentFailure>());
    EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, QString(f.errorCode));
    EXPECT_EQ(sent(Command::Capture), 0) << "no money taken";
    grabToPng(window.get(), QStringLiteral("cardread-fault-") + f.profile);
    // Nothing later moves the flow.
    drainEvents();
    EXPECT_TRUE(activeAs<PsPaymentFailure>());
}

INSTANTIATE_TEST_SUITE_P(Readers, CardFault,
                         ::testing::Values(Fault{"disconnect-before-card", "5003"},
                                           Fault{"reader-cancel", "9001"},
                                           Fault{"magstripe-no-answer", "1006"}),
                         [](const auto& info) {
                             std::string name = info.param.profile;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

TEST_F(CardPayment, SilentGatewayEndsWithNoAnswer) {
    gateway.setCommandScript(
        Command::Payment, [](const sim::RecordedRequest&) { return sim::ScriptedReply::held(); });
    ASSERT_TRUE(play("magstripe-approved"));
    ASSERT_TRUE(tapAlertsUntilResult());
    EXPECT_TRUE(activeAs<PsPaymentFailure>());
    EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, "1006");
    EXPECT_EQ(sent(Command::Capture), 0);
    gateway.setCommandScript(Command::Payment, {});
}

TEST_F(CardPayment, LeavingTheScreensLeavesNoTransactionOrHandler) {
    ASSERT_TRUE(play("magstripe-approved"));
    const std::weak_ptr<PcMP200Transaction> weak =
        PmTransactionEntity::instance().mp200TransactionObject;
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(signWhenAsked());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    driver.reset();
    drainEvents();
    EXPECT_FALSE(PmTransactionEntity::instance().mp200TransactionObject);
    EXPECT_TRUE(weak.expired()) << "a handler or the scene still holds the transaction";
}

} // namespace
