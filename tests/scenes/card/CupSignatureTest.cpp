// The UnionPay signature on the MP200: a swiped card pays by fast payment
// with the reader's card data and the signature; a chip card by the advice.
#include "CardFixture.h"

#include "model/PmTransactionConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/PsSignatureCupShinhan.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

class CupSignatureTest : public CardSceneTest {
protected:
    void SetUp() override {
        CardSceneTest::SetUp();
        PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
        PmTransactionEntity::instance().orderID.reset();
        PmTransactionConfigEntity::instance().cardReadMode = CardReadedType::Msr;
    }
    void TearDown() override {
        PsSignatureCupShinhan::setCupAdviceSender({});
        PmTransactionConfigEntity::instance().reset();
        CardSceneTest::TearDown();
    }
    PsSignatureCupShinhan* show(const SelectNextScene::SignatureValues& values) {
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
        restart();
    }
}

TEST_F(CupSignatureTest, ChipReadWithoutAReaderMessageSendsNothing) {
    PmTransactionConfigEntity::instance().cardReadMode = CardReadedType::IC;
    bool asked = false;
    PsSignatureCupShinhan::setCupAdviceSender([&](const PcBlueToothData&, const QByteArray&,
                                                  std::function<void(bool)>) { asked = true; });
    PsSignatureCupShinhan* scene = show({});
    ASSERT_TRUE(scene);
    signAndSubmit(scene);
    drainEvents();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_EQ(active(), scene);
}

TEST_F(CupSignatureTest, ChipAdviceDecidesTheResultScene) {
    for (bool approved : {false, true}) {
        PmTransactionConfigEntity::instance().cardReadMode = CardReadedType::IC;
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
        EXPECT_TRUE(signature.startsWith("\x89PNG"));
        EXPECT_TRUE(gateway.requests().empty());
        restart();
    }
}

} // namespace
