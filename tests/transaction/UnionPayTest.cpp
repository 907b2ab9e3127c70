// UnionPay on the MP200: a swiped card waits for its PIN and goes to the
// UnionPay signature scene with the kept card data; a chip card asking for
// a signature goes there with its advice message, which the scene sends
// later with the signature; tapped cards are refused.
#include "TransactionFixture.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/TestSupport.h"
#include "transaction/PcMP200TransactionCup.h"

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

// A swiped card as the reader reports it. The swipe test changes CardInfo and KSN in a copy, to
// tell two readings apart.
const QJsonObject kCupSwipe{{"ConnectionKind", "MSRCardInfo"},
                            {"DeviceSN", "SN00765"},
                            {"CardInfo", "A1B2C3D4E5F60718"},
                            {"TopDigitNumber", "6212"},
                            {"KSN", "FFFF9876543210E00001"}};

// A chip reading with an empty PIN block. The advice message in the chip test repeats its serial
// and KSN but brings new card data and a PIN block.
const QJsonObject kCupChip{{"ConnectionKind", "EMVCardInfo"},
                           {"DeviceSN", "SN00765"},
                           {"CardInfo", "5F2A020156"},
                           {"TopDigitNumber", "6212"},
                           {"KSN", "FFFF9876543210E00002"},
                           {"AOSA", ""},
                           {"PINBlock", ""}};

// Starts every test with a running UnionPay transaction, and keeps what the signature scene was
// created with and how often.
class UnionPay : public TransactionTest {
protected:
    void SetUp() override {
        // Has to come first: it resets the session and installs its own signature factory, which
        // would undo the two settings below.
        TransactionTest::SetUp();
        // Set before startTransaction, where the method decides which transaction class is made.
        PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
        // The UnionPay signature scene, recording what it was given.
        SelectNextScene::setSignatureFactory(
            [this](bool unionPay, const SelectNextScene::SignatureValues& values) {
                ++signatures;
                given = values;
                return std::make_shared<SignatureStandIn>(unionPay);
            });
        showCardRead();
        startTransaction();
        // Drops the messages of the start, so that sentToReader shows just what a test's own steps
        // cause.
        reader.clearReceived();
    }
    int signatures = 0;
    SelectNextScene::SignatureValues given;
};

} // namespace

// Checks that the payment method led to the UnionPay class, and that its mode is 0, not the 4 that
// readerConnected takes as three-way.
TEST_F(UnionPay, StartsInOrdinaryReading) {
    EXPECT_NE(std::dynamic_pointer_cast<PcMP200TransactionCup>(transaction), nullptr);
    EXPECT_EQ(transaction->cardReadMode.get(), 0);
}

// Two swipes, a PIN request and the PIN data come one after another. The signature scene must get
// the second swipe's card together with the PIN block, and no request may go out before it.
TEST_F(UnionPay, SwipeWithPinHandsTheKeptCardAndThePinBlockToTheSignature) {
    transaction->handleReaderData(message(kCupSwipe));
    QJsonObject second = kCupSwipe;
    second["CardInfo"] = "FEEDFACE0102";
    second["KSN"] = "FFFF9876543210E00009";
    transaction->handleReaderData(message(second)); // replaces the first
    transaction->handleReaderData(message({{"ConnectionKind", "InputPIN"}}));
    // The PIN scene resumes the transaction when it appears, so the scene change has to finish
    // before the PIN data is handed over.
    ASSERT_TRUE(settle());
    EXPECT_EQ(pinScenes, 1);
    // The KSN here differs from both swipes, so the check below shows which of the three was kept.
    transaction->handleReaderData(message({{"ConnectionKind", "InputPINData"},
                                           {"PINBlock", "8A41C0FFEE2B9D17"},
                                           {"KSN", "FFFF0000000000000077"}}));
    ASSERT_TRUE(settle());

    EXPECT_TRUE(gateway.requests().empty()) << "the signature scene sends the payment";
    ASSERT_EQ(signatures, 1);
    EXPECT_EQ(given.readerDeviceSN, "SN00765");
    EXPECT_EQ(given.readerCardInfo, "FEEDFACE0102");
    EXPECT_EQ(given.readerKsn, "FFFF9876543210E00009") << "the swiped card's key serial";
    EXPECT_EQ(given.PINblock, "8A41C0FFEE2B9D17");
    // Stops the test on a null message, which the next line would dereference.
    ASSERT_TRUE(given.bluetoothData);
    EXPECT_EQ(given.bluetoothData->CardInfo, "FEEDFACE0102");
    EXPECT_EQ(PmTransactionEntity::instance().card.topDigitNumber, "6212");
}

// The refusal goes to the card scene as text; no request is sent and the transaction stays open.
TEST_F(UnionPay, TapIsRefusedWithItsText) {
    transaction->handleReaderData(message({{"ConnectionKind", "EMVContactless"},
                                           {"DeviceSN", "SN00765"},
                                           {"CardInfo", "9F26"},
                                           {"SignFlag", "0"},
                                           {"TxnOnline", "1"}}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(cardRead->errorTexts, QStringList{localizedString("Zorv_error_a2")});
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_FALSE(transaction->hasEnded());
}

// Covers two stages. The chip reading sends one request and something goes back to the reader; the
// advice message then opens the signature scene instead of sending a second request. The advice
// goes out later, from a separate transaction that gets the kept message and the image.
TEST_F(UnionPay, ChipWithSignatureIsAdvisedWithTheImageByTheSignatureScene) {
    transaction->handleReaderData(message(kCupChip));
    ASSERT_TRUE(runUntil([&] { return gateway.requests().size() == 1; }));
    ASSERT_TRUE(runUntil([&] { return !sentToReader().isEmpty(); }));
    EXPECT_EQ(PmTransactionEntity::instance().card.kind, CardReadedType::IC);
    EXPECT_FALSE(transaction->holdsInputSuspension()) << "a UnionPay chip reading frees input";

    // SignFlag 1 asks for the signature. The message is kept whole for the scene, with its PIN
    // block also passed on its own.
    transaction->handleReaderData(message({{"ConnectionKind", "EMVAdviceRequest"},
                                           {"DeviceSN", "SN00765"},
                                           {"CardInfo", "9F2608AA"},
                                           {"KSN", "FFFF9876543210E00002"},
                                           {"PINBlock", "77E1"},
                                           {"SignFlag", "1"}}));
    ASSERT_TRUE(settle());
    ASSERT_EQ(signatures, 1);
    ASSERT_TRUE(given.bluetoothData);
    EXPECT_EQ(given.PINblock, "77E1");
    EXPECT_EQ(gateway.requests().size(), 1u) << "no advice before the signature";

    // As the signature scene does: a new transaction of its own, not started.
    const PcBlueToothDataPtr kept = given.bluetoothData;
    auto sender = std::make_shared<PcMP200TransactionCup>();
    std::vector<bool> outcomes;
    // The length of 14 covers the whole literal, one byte for the escape and thirteen letters and
    // signs, without the closing null.
    sender->sendEmvAdviceWithSignature(kept, QByteArray("\x89PNG-signature", 14),
                                       [&](bool approved) { outcomes.push_back(approved); });
    ASSERT_TRUE(runUntil([&] { return !outcomes.empty(); }));
    // The chip reading's request is in the gateway's list as well, so the advice is looked up by
    // its command.
    const auto* advice = lastRequest(Command::EmvAdvice);
    ASSERT_NE(advice, nullptr);
    EXPECT_TRUE(advice->isMultipart());
    // The form must say that a signature exists and carry the card data of the advice message, not
    // that of the first chip reading.
    EXPECT_EQ(advice->json().value("signExist").toString(), "1");
    EXPECT_EQ(advice->json().value("emvData").toString(), "9F2608AA");
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    // Gives a second callback the chance to arrive, since the outcome must be reported exactly
    // once.
    drainEvents();
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(sender->holdsInputSuspension());
}
