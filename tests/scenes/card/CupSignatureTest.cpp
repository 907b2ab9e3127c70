// The UnionPay signature on the MP200: a swiped card pays by fast payment
// with the reader's card data and the signature; a chip card by the advice.
#include "CardFixture.h"

#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"

#include "model/PmTransactionEntity.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/PsSignatureCupShinhan.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

// Every test here runs a UnionPay payment, and the card kind in the session decides the way: Msr,
// the default from SetUp, pays by a payment request, while IC sends the advice for a payment
// already approved.
class CupSignatureTest : public CardSceneTest {
protected:
    void SetUp() override {
        CardSceneTest::SetUp();
        PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
        PmTransactionEntity::instance().card.orderID.reset();
        PmTransactionEntity::instance().card.kind = CardReadedType::Msr;
    }
    void TearDown() override {
        // The sender is static and the tests give it lambdas that refer to their own local
        // variables, so it must be emptied before the next test. With no sender set, the advice
        // goes to the gateway.
        PsSignatureCupShinhan::setCupAdviceSender({});
        PmTransactionEntity::instance().card.kind = CardReadedType::None;
        CardSceneTest::TearDown();
    }
    // The card kind has to be set before this call. The result is null if the scene does not come
    // up, which the callers assert.
    PsSignatureCupShinhan* show(const SelectNextScene::SignatureValues& values) {
        // A chip card's signature shows over its approval; a swiped card's
        // pays with an order of its own.
        if (PmTransactionEntity::instance().card.kind == CardReadedType::IC) {
            // Leaves the ledger with an approved order, the state in which a chip payment reaches
            // its signature.
            const auto ledger = PaymentLedger::begin();
            ledger->send(PaymentLedger::Ask::NewOrder, "approved chip", {});
            ledger->approved();
        }
        SelectNextScene::showSignature(changer(), true, values);
        runUntil([this] { return activeAs<PsSignatureCupShinhan>() && !changer()->isAnimating(); });
        // The landscape request has been carried out.
        runUntil([] { return PcOrientationManager::isLandscape(); }, 2000);
        return activeAs<PsSignatureCupShinhan>();
    }
    void signAndSubmit(PsSignatureCupShinhan* scene) {
        sign(scene->canvasView);
        tap(scene->buttonSubmit);
    }
};

TEST_F(CupSignatureTest, SwipedCardPaysWithItsCardDataAndThePinBlockOnlyWhenGiven) {
    // The two rows differ only in the PIN block. Without one, both pinBlock and pinLength must be
    // missing from the request, not present with empty values.
    const struct {
        const char* pinBlock;
        bool carriesPin;
    } cases[] = {{"", false}, {"8A1C44F0B2D39E07", true}};
    for (const auto& c : cases) {
        SelectNextScene::SignatureValues values;
        values.readerDeviceSN = QStringLiteral("SIM0000123");
        values.PINblock = QString::fromLatin1(c.pinBlock);
        values.readerCardInfo = QStringLiteral("7A3F9C21D04B58E6A1C2");
        values.readerKsn = QStringLiteral("FFFF9876543210E00001");
        PsSignatureCupShinhan* scene = show(values);
        ASSERT_TRUE(scene);
        signAndSubmit(scene);
        ASSERT_TRUE(runUntil(
            [this] { return activeAs<PsPaymentSuccess>() && !changer()->isAnimating(); }, 8000))
            << "PIN block \"" << c.pinBlock << "\"";
        ASSERT_EQ(sent(Command::Payment), 1);
        // A reference into the gateway's record, so it is used up before restart at the end of the
        // pass.
        const sim::RecordedRequest& request = gateway.requests().front();
        EXPECT_TRUE(request.isMultipart()) << "the signature travels with the payment";
        const QJsonObject json = request.json();
        EXPECT_EQ(json.value("cardReaderId").toString(), "SIM0000123");
        EXPECT_EQ(json.value("stripeData").toString(), "7A3F9C21D04B58E6A1C2");
        EXPECT_EQ(json.value("ksn").toString(), "FFFF9876543210E00001");
        EXPECT_EQ(json.value("withCapture").toString(), "1");
        EXPECT_EQ(json.contains("pinBlock"), c.carriesPin);
        EXPECT_EQ(json.contains("pinLength"), c.carriesPin);
        if (c.carriesPin) {
            EXPECT_EQ(json.value("pinBlock").toString(), c.pinBlock);
        }
        EXPECT_FALSE(logText().contains("7A3F9C21D04B58E6A1C2")) << "card data in the log";
        // The next pass again expects exactly one payment, so the gateway's record and the screen
        // have to start afresh.
        restart();
    }
}

// The values carry no reader message, so there is nothing to build an advice from. Submitting must
// then reach neither the sender nor the gateway, and the scene stays usable.
TEST_F(CupSignatureTest, ChipReadWithoutAReaderMessageSendsNothingAndCancelStillEnds) {
    PmTransactionEntity::instance().card.kind = CardReadedType::IC;
    bool asked = false;
    PsSignatureCupShinhan::setCupAdviceSender([&](const PcBlueToothData&, const QByteArray&,
                                                  std::function<void(bool)>) { asked = true; });
    PsSignatureCupShinhan* scene = show({});
    ASSERT_TRUE(scene);
    signAndSubmit(scene);
    // Runs what the tap may have queued, so that a late request would be seen by the checks below.
    drainEvents();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_EQ(active(), scene);
    // Nothing went out, so the scene still ends the payment on Cancel.
    tap(scene->buttonCancel);
    ASSERT_TRUE(
        runUntil([this] { return activeAs<PsPaymentFailure>() && !changer()->isAnimating(); }));
    // The failure scene alone does not end the payment; its button does. Here that tap also leads
    // to the single Terminate request and the finish Fail.
    tap(activeAs<PsPaymentFailure>()->buttonPaymentOnceAgain);
    EXPECT_EQ(sent(Command::Terminate), 1);
    EXPECT_EQ(finishes, QStringList{"Fail"});
}

TEST_F(CupSignatureTest, ChipAdviceRefusedWithAReadAgainCodeEndsThePayment) {
    // The reader has stopped once the signature scene shows, so a code that
    // asks for the card again cannot be met: the payment ends, once.
    for (const char* code : {"103", "104", "107", "201"}) {
        SCOPED_TRACE(code);
        PmTransactionEntity::instance().card.kind = CardReadedType::IC;
        // No sender is set in this test, so the advice really goes to the gateway, where this
        // script refuses it with the code of the current pass.
        gateway.setCommandScript(Command::EmvAdvice, [code](const sim::RecordedRequest&) {
            return sim::ScriptedReply::json({{"status", "failure"},
                                             {"resultCode", code},
                                             {"orderID", "ORD-CUP-7"},
                                             {"message", "read again"}});
        });
        SelectNextScene::SignatureValues values;
        values.bluetoothData = std::make_shared<PcBlueToothData>();
        values.bluetoothData->deviceSN = QStringLiteral("SIM0000123");
        values.bluetoothData->CardInfo = QStringLiteral("9F2608AA");
        values.bluetoothData->KSN = QStringLiteral("FFFF9876543210E00002");
        PsSignatureCupShinhan* scene = show(values);
        ASSERT_TRUE(scene);
        signAndSubmit(scene);
        // The alert shows the app's own text for the code, not the message field of the reply.
        ASSERT_TRUE(answerAlert(BrCommunicator::errorMessage(QString::fromLatin1(code)),
                                localizedString("kq_t_006")));
        ASSERT_TRUE(runUntil(
            [this] { return activeAs<PsPaymentFailure>() && !changer()->isAnimating(); }, 8000));
        tap(activeAs<PsPaymentFailure>()->buttonPaymentOnceAgain);
        EXPECT_EQ(finishes, QStringList{"Fail"});
        EXPECT_EQ(sent(Command::EmvAdvice), 1);
        const PmTransactionEntity& session = PmTransactionEntity::instance();
        // The refusal still leaves its result code and the order number in the session.
        EXPECT_EQ(session.card.qlrsResultCode, QString::fromLatin1(code));
        EXPECT_EQ(session.card.orderID, QStringLiteral("ORD-CUP-7"));
        // A second finish could come from an event still waiting, so the count is checked again
        // after those have run.
        drainEvents();
        EXPECT_EQ(finishes.size(), 1);
        restart();
        // Takes the refusal out again, since the script would otherwise stay for later advice
        // requests.
        gateway.setCommandScript(Command::EmvAdvice, {});
    }
}

// Covers both outcomes with a sender that answers at once, inside the submit. Passing false to the
// callback must lead to the failure scene and true to the success scene.
TEST_F(CupSignatureTest, ChipAdviceDecidesTheResultScene) {
    for (bool approved : {false, true}) {
        PmTransactionEntity::instance().card.kind = CardReadedType::IC;
        QByteArray signature;
        PsSignatureCupShinhan::setCupAdviceSender(
            [&](const PcBlueToothData&, const QByteArray& png, std::function<void(bool)> done) {
                signature = png;
                done(approved);
            });
        SelectNextScene::SignatureValues values;
        values.bluetoothData = std::make_shared<PcBlueToothData>();
        PsSignatureCupShinhan* scene = show(values);
        ASSERT_TRUE(scene);
        signAndSubmit(scene);
        const bool ended =
            approved ? runUntil([this] {
                return activeAs<PsPaymentSuccess>() && !changer()->isAnimating();
            })
                     : runUntil([this] {
                           return activeAs<PsPaymentFailure>() && !changer()->isAnimating();
                       });
        EXPECT_TRUE(ended) << (approved ? "approved" : "failed");
        // These are the opening bytes of a PNG file, so the sender was handed an encoded picture
        // and not raw pixels.
        EXPECT_TRUE(signature.startsWith("\x89PNG"));
        // The sender stands in place of the gateway, so not a single request may be recorded.
        EXPECT_TRUE(gateway.requests().empty());
        restart();
    }
}

} // namespace
