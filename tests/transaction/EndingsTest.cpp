// Endings, card-read mode rules, scene changes and the messages to the reader
// that belong to no card step.
#include "TransactionFixture.h"

#include "entities/PmEmvAuthorizeEntity.h"
#include "entities/PmInquiryOrderInfo.h"
#include "entities/PmMileAccrual.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/ResultCodeContext.h"
#include "model/PmTransactionEntity.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/MileInputGoodsInfo.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/TestSupport.h"
#include "transaction/PcTransactionObj.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// The mileage member-card scene as the endings see it.
class EndingsMemberCard : public MileInputGoodsInfo, public ITransactionScene {
public:
    TransactionSceneRole transactionSceneRole() const override {
        return TransactionSceneRole::MemberCard;
    }
};

// Fixture for tests that end or steer a payment directly, with no card played. They begin with the
// card scene up and a transaction started, and share the one PmTransactionEntity instance, so a
// test that depends on an old value there sets it first.
class Endings : public TransactionTest {
protected:
    void SetUp() override {
        TransactionTest::SetUp();
        showCardRead();
        startTransaction();
        // Starting the transaction may already have sent messages to the reader. Clearing them
        // lets a test compare the whole list of received messages with what it caused itself.
        reader.clearReceived();
    }
};

using Text = std::optional<QString>;

} // namespace

TEST_F(Endings, FailureWritesOnlyTheValuesItIsGiven) {
    // An empty optional stands for a value the caller did not give, and the field then keeps what
    // it held. In the last row the order becomes O2 and the card 5500, while the message stays
    // "old".
    struct Case {
        Text orderId, cardNumber, message;
        Text expectedOrder, expectedCard, expectedMessage;
    } cases[] = {
        {{}, {}, {}, QString("OLD"), QString("4111"), QString("old")},
        // An empty number names no order: the one held stays.
        {QString(""), {}, QString("m"), QString("OLD"), QString("4111"), QString("m")},
        {QString("O2"), QString("5500"), {}, QString("O2"), QString("5500"), QString("old")},
    };
    endOnFinishStatus = false;
    // The entity outlives the transactions, so its three fields are put back in every round. The
    // transaction has to be new as well, because one that has ended ignores a further ending and
    // the later rows would then write nothing.
    for (const auto& c : cases) {
        auto& s = PmTransactionEntity::instance();
        s.card.orderID = "OLD";
        s.card.cardNumber = "4111";
        s.errorMessage = "old";
        auto t = std::make_shared<PcMP200Transaction>();
        t->finishWithFailure(c.orderId, c.cardNumber, c.message);
        EXPECT_EQ(s.card.orderID, c.expectedOrder);
        EXPECT_EQ(s.card.cardNumber, c.expectedCard);
        EXPECT_EQ(s.errorMessage, c.expectedMessage);
    }
    // A failure leads to the result scene, whereas the successes in the next test stop at the
    // signature scene first.
    EXPECT_TRUE(runUntil([this] { return TransactionScenes::isResultScene(activeScene()); }));
}

TEST_F(Endings, OneEndingPerTransaction) {
    endOnFinishStatus = false;
    auto& s = PmTransactionEntity::instance();
    // The arguments are, in order, the order number, jpo, authorized code, payment time and
    // transaction ID.
    transaction->finishWithSuccess(QString("ORD1"), QString("10"), QString("A1"), QString("T"),
                                   QString("X1"));
    ASSERT_TRUE(settle());
    // Kept for comparison: had a late ending changed the scene, the active one would no longer be
    // this pointer.
    ViewController* signature = activeScene();
    EXPECT_TRUE(TransactionScenes::hasRole(signature, TransactionSceneRole::Signature));
    transaction->finishWithFailure(QString("ORD2"), {}, QString("late"));
    transaction->finishWithSuccess(QString("ORD3"), {}, {}, {}, {});
    ASSERT_TRUE(settle());
    EXPECT_EQ(activeScene(), signature);
    // ORD1 shows that neither the late failure nor the second success wrote its order, and the
    // missing error message shows that the failure was dropped whole.
    EXPECT_EQ(s.card.orderID, "ORD1");
    EXPECT_FALSE(s.errorMessage.has_value());
}

TEST_F(Endings, SuccessWritesEveryValueAbsentOnesIncluded) {
    auto& s = PmTransactionEntity::instance();
    // Gives the absent jpo something to clear. Unlike a failure, which leaves a field alone when
    // no value is given, a success overwrites it with nothing, so no value of an earlier payment
    // survives.
    s.card.jpo = "22";
    transaction->finishWithSuccess(QString("ORD1"), std::nullopt, QString("A1"),
                                   QString("20240102"), QString("X1"));
    EXPECT_EQ(s.card.orderID, "ORD1");
    EXPECT_FALSE(s.card.jpo.has_value());
    EXPECT_EQ(s.card.authorizedCode, "A1");
    EXPECT_EQ(s.card.paymentTime, "20240102");
    EXPECT_EQ(s.card.transactionID, "X1");
}

TEST_F(Endings, CardReadModeRules) {
    // The three-way setting matters for credit here: from mode 3 with it off the result is 0, and
    // from mode 0 with it on the result is 4. Mileage leaves the mode as it was.
    struct Case {
        PaymentMethod method;
        bool threeWay;
        int before, after;
    } cases[] = {
        {PaymentMethod::credit(), false, 3, 0},      {PaymentMethod::credit(), true, 0, 4},
        {PaymentMethod::contactless(), false, 0, 3}, {PaymentMethod::unionPay(), false, 0, 1},
        {PaymentMethod::anaMileage(), false, 2, 2},
    };
    for (const auto& c : cases) {
        PcHttpConfig::instance().setCardThreeWay(c.threeWay);
        transaction->cardReadMode.set(c.before);
        int notices = 0;
        // Subscribed after the starting mode is set, so the count covers just the update: one
        // notice for a changed mode, none for mileage.
        auto sub = transaction->cardReadMode.subscribe([&](int, int) { ++notices; });
        transaction->updateCardReadMode(c.method);
        EXPECT_EQ(transaction->cardReadMode.get(), c.after) << c.method.code().toStdString();
        EXPECT_EQ(notices, c.method == PaymentMethod::anaMileage() ? 0 : 1);
    }
    // This choice goes by the mode in force, not by the setting, which the last row above left
    // off: 4 still stays 4, while 0, 1 and 3 become 2.
    for (auto [before, after] : {std::pair{0, 2}, {1, 2}, {3, 2}, {4, 4}}) {
        transaction->cardReadMode.set(before);
        transaction->setCardReadModeTwoOrFour();
        EXPECT_EQ(transaction->cardReadMode.get(), after);
    }
    transaction->setCardReadModeOne();
    EXPECT_EQ(transaction->cardReadMode.get(), 1);
    transaction->closeInputPINScene();
    EXPECT_EQ(activeScene(), cardRead.get()) << "nothing to close on the card scene";

    // The gateway's texts follow the three-way reading of the session's transaction.
    transaction->cardReadMode.set(4);
    EXPECT_TRUE(ResultCodeContext::isThreeWayReadMode());
    transaction->cardReadMode.set(0);
    EXPECT_FALSE(ResultCodeContext::isThreeWayReadMode());
}

TEST_F(Endings, MessagesToTheReaderInItsForm) {
    auto& facts = PcCardReaderMP200Controller::instance().mp200Data();
    ASSERT_TRUE(facts.isMP200DataFormatJSON());
    transaction->cancelTransaction();
    // The screen services' way of cancelling must put the same message on the wire as the
    // transaction's own.
    PcScreenServices::instance().cancelMp200Transaction(*transaction);
    // With no EMV data set, the reader still gets both fields, as an empty text and the length
    // "0". The order number and cvmType are not sent; they are stored in the shared entity, as
    // checked at the end.
    PmEmvAuthorizeEntity empty;
    empty.orderID = "ORD7";
    empty.cvmType = "1";
    transaction->sendEmvAuthorizeResultToReader(empty);
    // The form is read when a message is made. The three messages before this switch arrive as
    // JSON although the test has not yet waited for them, and the two after it arrive as bare
    // names.
    facts.setIsMP200DataFormatJSON(false);
    transaction->cancelTransaction();
    transaction->sendChangeReadyWait();
    ASSERT_TRUE(runUntil([this] { return reader.received().size() == 5; }));
    EXPECT_EQ(sentToReader(),
              (QStringList{R"({"CancelCode":"Zorv2App","ConnectionKind":"TransactionCancel"})",
                           R"({"CancelCode":"Zorv2App","ConnectionKind":"TransactionCancel"})",
                           R"({"ConnectionKind":"EMVAuthorize","EMVData":"","EMVDataLength":"0"})",
                           "TransactionCancel", "ChangeReadyWait"}));
    EXPECT_EQ(PmTransactionEntity::instance().card.orderID, "ORD7");
    EXPECT_EQ(PmTransactionEntity::instance().card.cvmType, "1");
}

// By the card read, not by the method the payment was asked with: a chip
// read in a payment asked for as a tap sends its advice first.
TEST_F(Endings, ASignedContactlessAdviceGoesToTheSignatureFirst) {
    // The one row that leads to the signature must stay last. Going there ends the transaction,
    // and hasEnded() would then be true for any row after it.
    struct Case {
        CardReadedType card;
        PaymentMethod method;
        const char* signFlag;
        bool toSignature;
    } cases[] = {{CardReadedType::Emv, PaymentMethod::credit(), "1", false},
                 {CardReadedType::Emv, PaymentMethod::contactless(), "1", false},
                 {CardReadedType::Contactless, PaymentMethod::contactless(), "0", false},
                 {CardReadedType::Contactless, PaymentMethod::contactless(), "1", true}};
    for (const auto& c : cases) {
        PmTransactionEntity::instance().card.kind = c.card;
        PmTransactionEntity::instance().paymentMethod = c.method;
        auto m = message({{"ConnectionKind", "EMVAdviceRequest"}, {"SignFlag", c.signFlag}});
        EXPECT_EQ(transaction->showSignatureBeforeAdvice(*m), c.toSignature);
        EXPECT_EQ(transaction->hasEnded(), c.toSignature);
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::Signature));
}

TEST_F(Endings, MileageEndingsCarryTheMemberCardScenesGoods) {
    endOnFinishStatus = false;
    auto member = std::make_shared<EndingsMemberCard>();
    member->airline = Airline::ANA;
    member->amount = 3000;
    member->goodsDescription = "Duty free";
    // The scene must be in place before the ending, since airline, amount and goods description
    // are in no field of the accrual set below and can reach the result just from here.
    currentSceneChanger()->pushSceneWithStyle(member,
                                              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(settle());
    PmMileAccrual accrual;
    accrual.orderID = "M-ORD";
    accrual.paymentTime = "20240102030405";
    accrual.paymentMethodCode = "A01";
    accrual.amcNumber = "AMC1";
    accrual.mileageMembershipNo = "MB1";
    accrual.usageType = "U";
    accrual.lastUseDate = "20231231";
    accrual.receiptURL = "https://r";
    const PmEmvAuthorizeEntity otherKind;
    // An entity of another kind is turned down with false and leaves the stored receipt address
    // unset.
    EXPECT_FALSE(PcTransactionObj::storeAccrualFacts(&otherKind));
    EXPECT_FALSE(PmTransactionEntity::instance().card.receiptStoredURL);
    transaction->mileAccrualFinished(&accrual);
    ASSERT_TRUE(settle());
    auto* result = dynamic_cast<PsResultBase*>(activeScene());
    // Stops the test here if the active scene is not a result, before the null pointer from the
    // cast is used.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->airline, Airline::ANA);
    EXPECT_EQ(result->amount, 3000);
    EXPECT_EQ(result->goodsDescription, "Duty free");
    EXPECT_EQ(result->orderID, "M-ORD");
    EXPECT_EQ(result->amcNumber, "AMC1");
    EXPECT_EQ(result->usageType, "U");
    EXPECT_EQ(result->lastUseDate, "20231231");
    EXPECT_EQ(result->paymentTime, "20240102030405");
    // The accrual's facts go to two places, the result scene and the shared entity.
    EXPECT_EQ(PmTransactionEntity::instance().card.orderID, "M-ORD");
    EXPECT_EQ(PmTransactionEntity::instance().card.mileageMembershipNo, "MB1");

    PmInquiryOrderInfo order;
    order.receiptURL = "https://r2";
    // An inquiry's order is the second kind accepted, and storing it needs no transaction object
    // and no new ending.
    EXPECT_TRUE(PcTransactionObj::storeAccrualFacts(&order));
    EXPECT_EQ(PmTransactionEntity::instance().card.receiptStoredURL, "https://r2");
}
