/*
 * Drives the one payment record that PmTransactionEntity::instance() shares across the program,
 * and checks the rules for clearing it, announcing its finish status and turning its fields into
 * display texts and codes. The fixture resets that record before and after each of its tests,
 * because what one test writes would otherwise be read by the next. Most tests set a few fields,
 * call a method and compare the result, often row by row from a table. Static helpers such as
 * isUnionPayChipRead read the same shared record, so the fields must be set before they are
 * called.
 */
#include "ModelTestSupport.h"
#include "model/CardReadMode.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"

#include <QRegularExpression>
#include <thread>

using namespace zorv;

namespace {
// Gives each test the shared record in its reset state. A reset does not clear every field: the
// payment process and the mileage description survive it, so a test that depends on those must set
// them itself.
class Session : public zorv::test::CatalogueFixture {
protected:
    void SetUp() override { tx().reset(false); }
    // The record outlives the test, so it is put back first, while whatever the base fixture set
    // up still stands.
    void TearDown() override {
        tx().reset(false);
        CatalogueFixture::TearDown();
    }
    static PmTransactionEntity& tx() { return PmTransactionEntity::instance(); }
};

// Entities standing in for the reply classes, which a higher layer defines.
#define TEST_REPLY(Class, Name)                                                                    \
    class Class : public BmEntity {                                                                \
        ZORV_ENTITY(Class)                                                                         \
    public:                                                                                        \
        QString status;                                                                            \
    };                                                                                             \
    ZORV_DEFINE_ENTITY(Class, Name, Z_TEXT(status))
// The quoted name is what matters to the code under test. PaymentProcesses::fromEntity cannot know
// these local classes, so it can tell them apart only by what is registered for them.
TEST_REPLY(TFastPayment, "PmFastPayment")
TEST_REPLY(TCapture, "PmCaptureEntity")
TEST_REPLY(TEmvAdvice, "PmEmvAdviceEntity")
TEST_REPLY(TEmvclAuthorize, "PmEmvclAuthorizeEntity")
TEST_REPLY(TInquiry, "PmInquiry")
TEST_REPLY(TInquiryOrderInfo, "PmInquiryOrderInfo")
TEST_REPLY(TEmvAuthorize, "PmEmvAuthorizeEntity")
} // namespace

// A new record is not in the same state as a reset one: its payment method is unknown, and the
// first reset turns that into credit.
TEST(SessionConstruction, HoldsTheInitialValuesUntilTheFirstReset) {
    // A separate record is needed here, since the shared one may already have been reset by an
    // earlier test and cannot show its first state again.
    const auto fresh = PmTransactionEntity::makeForTesting();
    EXPECT_TRUE(fresh->paymentMethod.isSameInstance(PaymentMethod::unknown()));
    EXPECT_TRUE(fresh->multiCodePaymentMethod.isSameInstance(PaymentMethod::unknown()));
    // The UnionPay centre's texts are empty, not absent, before it answers.
    EXPECT_EQ(fresh->card.centerProcessId, QString());
    EXPECT_EQ(fresh->card.cupRequestTime, QString());
    EXPECT_FALSE(fresh->mp200TransactionObject);
    EXPECT_EQ(fresh->sdkPaymentFinishStatus.get(), "idle");
    EXPECT_EQ(fresh->paymentPlan, PaymentPlan::Lump);
    fresh->reset(false);
    EXPECT_TRUE(fresh->paymentMethod.isSameInstance(PaymentMethod::credit()));
    EXPECT_EQ(fresh->card.centerProcessId, QString());
    EXPECT_EQ(fresh->card.cupRequestTime, QString());
}

// Fills the record, then resets it twice. The first reset keeps the amounts and the second drops
// them, so the order matters: the other way round there would be no amounts left to keep.
TEST_F(Session, ResetClearsThePaymentAndKeepsWhatItMust) {
    auto& t = tx();
    EXPECT_EQ(&t, &PmTransactionEntity::instance());
    t.paymentMethod = PaymentMethod::payPay();
    t.paymentSource = PaymentSource::fromCode("PAYPAY");
    t.paymentProcess = PaymentProcess::EmvAdvice;
    t.paymentPlan = PaymentPlan::Installment;
    t.installTimes = 3;
    t.amount = 1500;
    t.goodsDescription = "coffee";
    t.mileAmount = 20;
    t.mileGoodsDescription = "miles";
    t.orderReferenceId = "KXNQBLWE-X";
    t.card.orderID = "order";
    t.card.qlrsResultCode = "000";
    t.card.cardProviderCode = "VI";
    t.card.tvr = "0000";
    t.centerTradeID = "trade";
    // Set to an empty text rather than left alone, so that the later check can tell a cleared
    // message from one that is merely empty.
    t.errorMessage = "";
    t.isTransactionIncompleteError = true;
    t.sdkPaymentParameters.amount = 99;
    t.sdkPaymentParameters.showPaymentResultView = true;
    // The address is remembered to show that a reset clears the parameters in place. Code that
    // took a pointer before the reset goes on reading the current values.
    const SdkPaymentParams* params = &t.sdkPaymentParameters;

    // With true as the second argument the amount, goods description and mileage amount stay,
    // while the order reference and the card data go.
    t.reset(false, true);
    EXPECT_EQ(t.amount, 1500);
    EXPECT_EQ(t.goodsDescription, "coffee");
    EXPECT_EQ(t.mileAmount, 20);
    // Cleared fields end in two different states. This one becomes an empty text, while
    // card.orderID and errorMessage become absent, and callers that test for presence depend on
    // the difference.
    EXPECT_EQ(t.orderReferenceId, "");
    EXPECT_FALSE(t.card.orderID);
    EXPECT_FALSE(t.card.qlrsResultCode);
    EXPECT_FALSE(t.errorMessage); // absent, not an empty text
    EXPECT_EQ(t.card.cardProviderCode, "");
    EXPECT_EQ(t.card.tvr, "");
    EXPECT_EQ(t.centerTradeID, "");
    EXPECT_FALSE(t.isTransactionIncompleteError);
    // The method falls back to credit but the source falls back to unknown, so the two defaults
    // must not be mixed up.
    EXPECT_TRUE(t.paymentMethod.isSameInstance(PaymentMethod::credit()));
    EXPECT_TRUE(t.paymentSource.isSameInstance(PaymentSource::unknown()));
    EXPECT_EQ(t.paymentPlan, PaymentPlan::Lump);
    EXPECT_EQ(t.installTimes, 0);
    EXPECT_EQ(t.card.centerProcessId, QString());
    EXPECT_EQ(t.card.cupRequestTime, QString());
    // Kept: the step of the previous payment and the mileage description.
    EXPECT_EQ(t.paymentProcess, PaymentProcess::EmvAdvice);
    EXPECT_EQ(t.mileGoodsDescription, "miles");
    EXPECT_EQ(&t.sdkPaymentParameters, params);
    EXPECT_EQ(t.sdkPaymentParameters.amount, 0);
    EXPECT_FALSE(t.sdkPaymentParameters.showPaymentResultView);

    // Without the second argument the amounts are cleared as well, 1500 becoming 0. The first
    // argument ends up in placticeMode.
    t.reset(true);
    EXPECT_EQ(t.amount, 0);
    EXPECT_EQ(t.goodsDescription, "");
    EXPECT_EQ(t.mileAmount, 0);
    EXPECT_TRUE(t.placticeMode);
}

// The finish status tells its subscribers about each write, even one that repeats the current
// value. A listener can therefore rely on hearing from every reset, also when the status was idle
// already.
TEST_F(Session, FinishStatusNotifiesEveryWriteAndSeesAResetRecord) {
    auto& t = tx();
    QStringList seen;
    // Each notification overwrites this, so at the end it holds what the last one saw. The
    // starting text differs from the expected empty one, so a callback that never ran would fail
    // the check.
    QString referenceDuringReset = "unset";
    t.orderReferenceId = "KXNQBLWE-OLD";
    PmTransactionEntity::instance().card.kind = CardReadedType::IC;
    // The callback refers to the locals above by reference. The subscription is declared after
    // them and so is destroyed before them, even when the test leaves early.
    Subscription sub = t.sdkPaymentFinishStatus.subscribe([&](const QString& now, const QString&) {
        seen << now;
        referenceDuringReset = t.orderReferenceId;
    });
    t.sdkPaymentFinishStatus = "doing";
    t.sdkPaymentFinishStatus = "doing";
    t.reset(false);
    t.reset(false); // already idle: still told
    EXPECT_EQ(seen, QStringList({"doing", "doing", "idle", "idle"}));
    EXPECT_EQ(referenceDuringReset, "");
    EXPECT_EQ(PmTransactionEntity::instance().card.kind, CardReadedType::None);
    // Ending the subscription stops the notifications: the write of "success" that follows leaves
    // the count at 4.
    sub.reset();
    t.sdkPaymentFinishStatus = "success";
    EXPECT_EQ(seen.size(), 4);
}

// The raw texts mix cases: "Fail" and "Cancel" start with a capital, the other three do not.
// Matching is exact, so evening out the spelling would make existing values unreadable.
TEST_F(Session, FinishStatusRawValuesAreExact) {
    EXPECT_EQ(SdkPaymentProgresses::fromRawValue("Fail"), SdkPaymentProgress::Fail);
    EXPECT_EQ(SdkPaymentProgresses::fromRawValue("idle"), SdkPaymentProgress::Idle);
    // Near misses give no value instead of a default. "idle " shows that blanks are not trimmed,
    // and "fail" that case is not ignored.
    for (const char* text : {"fail", "FAIL", "Success", "idle ", "cancel", ""})
        EXPECT_FALSE(SdkPaymentProgresses::fromRawValue(QString::fromLatin1(text))) << text;
    QStringList raws;
    for (auto p : {SdkPaymentProgress::Success, SdkPaymentProgress::Fail,
                   SdkPaymentProgress::Cancel, SdkPaymentProgress::Doing, SdkPaymentProgress::Idle})
        raws << SdkPaymentProgresses::rawValue(p);
    EXPECT_EQ(raws, QStringList({"success", "Fail", "Cancel", "doing", "idle"}));
}

TEST_F(Session, OrderReferenceIsKeptUntilRenewedOrReset) {
    // The prefix is followed by a random (version 4) UUID in upper case. The fixed 4 is its
    // version digit, and the group that starts with 8, 9, A or B carries its variant.
    static const QRegularExpression form(
        "^KXNQBLWE-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    // SetUp has just emptied the reference, so one is made although no renewal is asked for. Its
    // length is 9 characters of prefix and 36 of UUID, 45 in all.
    const QString first = PmTransactionEntity::makeOrderReferenceId(false);
    EXPECT_EQ(first.size(), 45);
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(tx().orderReferenceId, first);
    EXPECT_EQ(PmTransactionEntity::makeOrderReferenceId(false), first);
    const QString renewed = PmTransactionEntity::makeOrderReferenceId(true);
    EXPECT_NE(renewed, first);
    EXPECT_TRUE(form.match(renewed).hasMatch());
    // The reset empties the stored reference, so the same call with false now makes a new one
    // where it earlier returned the old.
    tx().reset(false);
    const QString afterReset = PmTransactionEntity::makeOrderReferenceId(false);
    EXPECT_NE(afterReset, renewed);
}

TEST_F(Session, PaymentProcessComesFromTheReplyClass) {
    // Both inquiry replies lead to the same process. TEmvAuthorize gives None although its near
    // namesake TEmvclAuthorize has a process of its own, and a null reply gives None too.
    const std::pair<std::shared_ptr<BmEntity>, PaymentProcess> cases[] = {
        {std::make_shared<TFastPayment>(), PaymentProcess::FastPayment},
        {std::make_shared<TCapture>(), PaymentProcess::Capture},
        {std::make_shared<TEmvAdvice>(), PaymentProcess::EmvAdvice},
        {std::make_shared<TEmvclAuthorize>(), PaymentProcess::EmvclAuthorize},
        {std::make_shared<TInquiry>(), PaymentProcess::Inquiry},
        {std::make_shared<TInquiryOrderInfo>(), PaymentProcess::Inquiry},
        {std::make_shared<TEmvAuthorize>(), PaymentProcess::None},
        {std::make_shared<PmLocalizedText>(), PaymentProcess::None},
        {nullptr, PaymentProcess::None},
    };
    for (const auto& [reply, process] : cases)
        EXPECT_EQ(PaymentProcesses::fromEntity(reply.get()), process)
            << (reply ? reply->entityClass().name.toStdString() : "null");
}

TEST_F(Session, UnionPayChipReadNeedsBothTheMethodAndTheChip) {
    const struct {
        const PaymentMethod& method;
        CardReadedType read;
        bool chip;
    } cases[] = {
        {PaymentMethod::unionPay(), CardReadedType::IC, true},
        {PaymentMethod::unionPay(), CardReadedType::Contactless, false},
        {PaymentMethod::credit(), CardReadedType::IC, false},
    };
    // Both fields are written for each row, because the record carries its values over from the
    // row before.
    for (const auto& c : cases) {
        tx().paymentMethod = c.method;
        tx().card.kind = c.read;
        EXPECT_EQ(PmTransactionEntity::isUnionPayChipRead(), c.chip);
    }
    // After the reset no card has been read, so choosing UnionPay alone is not enough.
    tx().reset(false);
    tx().paymentMethod = PaymentMethod::unionPay();
    EXPECT_FALSE(PmTransactionEntity::isUnionPayChipRead());
}

TEST_F(Session, InstanceIsOneObjectAcrossThreads) {
    // Each thread writes its own slot and both are joined before the slots are read, so the array
    // needs no lock.
    const PmTransactionEntity* seen[2] = {};
    std::thread a([&] { seen[0] = &PmTransactionEntity::instance(); });
    std::thread b([&] { seen[1] = &PmTransactionEntity::instance(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &tx());
}

// ---- Card read mode ----

TEST(CardRead, ModeFromInteger) {
    // Converts each valid number to a mode and back. 0 to 4 are the whole range: the neighbours -1
    // and 5 give no value, so a caller must check before using the result.
    for (int v = 0; v <= 4; ++v)
        EXPECT_EQ(CardReadModes::toInt(*CardReadModes::fromInt(v)), v);
    EXPECT_FALSE(CardReadModes::fromInt(5));
    EXPECT_FALSE(CardReadModes::fromInt(-1));
    EXPECT_NE(CardReadedType::IC, CardReadedType::Contactless);
}

// ---- Display values ----

TEST_F(Session, AmountText) {
    // The minus sign comes after the currency sign, as in ¥-5,000, and grouping starts at four
    // digits: 999 has no comma, 1000 has one.
    const std::pair<qint64, const char*> cases[] = {
        {1000, "¥1,000"}, {-5000, "¥-5,000"},      {100, "¥100"},  {0, "¥0"},
        {999, "¥999"},    {1234567, "¥1,234,567"}, {-100, "¥-100"}};
    for (const auto& [amount, text] : cases) {
        tx().amount = amount;
        EXPECT_EQ(tx().amountText(), QString::fromUtf8(text)) << amount;
    }
}

TEST_F(Session, JpoCode) {
    // An instalment code is 61, then A and the start month, then C and the number of payments, so
    // month 4 with 12 payments gives 61A04C12. Month 0 drops the A part. Two digits are a minimum
    // width, not a limit: 100 payments give C100. The bonus month plan uses only the month, and
    // the last three plans ignore both numbers.
    const struct {
        PaymentPlan plan;
        qint64 startMonth, installTimes;
        const char* code;
    } cases[] = {
        {PaymentPlan::Installment, 4, 12, "61A04C12"}, {PaymentPlan::Installment, 0, 3, "61C03"},
        {PaymentPlan::Installment, 0, 0, "61C00"},     {PaymentPlan::Installment, 0, 100, "61C100"},
        {PaymentPlan::Installment, -1, 3, "61A-1C03"}, {PaymentPlan::MonthWithBonus, 7, 5, "23F07"},
        {PaymentPlan::MonthWithBonus, 12, 0, "23F12"}, {PaymentPlan::Lump, 7, 12, "10"},
        {PaymentPlan::Revolving, 4, 12, "80"},         {PaymentPlan::LumpWithBonus, 0, 0, "21"},
    };
    for (const auto& c : cases) {
        tx().paymentPlan = c.plan;
        tx().startMonth = c.startMonth;
        tx().installTimes = c.installTimes;
        EXPECT_EQ(tx().jpoCode(), c.code) << c.code;
    }
}

TEST_F(Session, BrandsAndLogos) {
    // Image names depend on the kind of device, so it is fixed before the first lookup.
    setPad(false);
    EXPECT_EQ(PmTransactionEntity::cardBrandName("SHC"), "KOREA CARD");
    EXPECT_EQ(PmTransactionEntity::cardBrandImageName("SHC"), "card_shinhan");
    // Codes must match exactly. Lower case, a leading blank or an extra letter gives an empty
    // name, as an unknown code does.
    for (const char* code : {"", "vi", " VI", "VIS", "XX"}) {
        EXPECT_EQ(PmTransactionEntity::cardBrandName(code), "") << code;
        EXPECT_EQ(PmTransactionEntity::cardBrandImageName(code), "") << code;
    }
    tx().paymentMethod = PaymentMethod::credit();
    tx().card.cardProviderCode = "MS";
    EXPECT_EQ(tx().logoImageName(), "card_mastercard");
    // The first code decides before the card brand does: 020 gives its own logo whatever the
    // brand, while 001 and an empty code fall through to the brand. 130 gives no logo even though
    // JC has one.
    EXPECT_EQ(PmTransactionEntity::logoImageNameForCode("020", "VI"), "card_alipay");
    EXPECT_EQ(PmTransactionEntity::logoImageNameForCode("001", "JC"), "card_jcb");
    EXPECT_EQ(PmTransactionEntity::logoImageNameForCode("130", "JC"), "");
    EXPECT_EQ(PmTransactionEntity::logoImageNameForCode("", "DN"), "card_diners");

    // The method and provider code set above are still in the record, so only the suffix changes.
    setPad(true);
    EXPECT_EQ(tx().logoImageName(), "card_mastercard_ipad");
    EXPECT_EQ(PmTransactionEntity::cardBrandImageName("XX"), ""); // never a lone suffix
    EXPECT_EQ(PmTransactionEntity::logoImageNameForCode("A01", "VI"), "card_ana_ipad");
}

TEST_F(Session, DateAndTimeTexts) {
    EXPECT_EQ(PmTransactionEntity::formatDate("20240315093007"), "2024/03/15");
    EXPECT_EQ(PmTransactionEntity::formatTime("20240315093007"), "09:30");
    EXPECT_EQ(PmTransactionEntity::formatTimeWithSeconds("20240315093007"), "09:30:07");
    // The text is cut by position and only its length is checked, so letters pass through. Callers
    // must not take a non-empty result as proof of a real date.
    EXPECT_EQ(PmTransactionEntity::formatDate("ABCDEFGHIJKLMN"), "ABCD/EF/GH");
    // Only 14 characters are accepted; these have 0, 13 and 15.
    for (const char* bad : {"", "2024031509300", "202403150930071"}) {
        EXPECT_EQ(PmTransactionEntity::formatDate(bad), "") << bad;
        EXPECT_EQ(PmTransactionEntity::formatTime(bad), "") << bad;
        EXPECT_EQ(PmTransactionEntity::formatTimeWithSeconds(bad), "") << bad;
    }
}

// Fields unrelated to the result are filled beforehand, to show that the practice values leave the
// amount, card number and order reference as they were.
TEST_F(Session, PracticeResultTouchesOnlyItsFields) {
    tx().amount = 700;
    tx().card.cardNumber = "4111********1111";
    tx().orderReferenceId = "KXNQBLWE-KEEP";
    tx().fillPracticeResult();
    EXPECT_EQ(tx().card.orderID, "dummyo");
    EXPECT_EQ(tx().card.jpo, "10");
    EXPECT_EQ(tx().card.authorizedCode, "00");
    EXPECT_EQ(tx().card.transactionID, "000000000000000");
    // The payment time may be absent and the next line dereferences it, so the test has to stop
    // here if it is.
    ASSERT_TRUE(tx().card.paymentTime);
    EXPECT_TRUE(QRegularExpression("^\\d{14}$").match(*tx().card.paymentTime).hasMatch());
    EXPECT_EQ(tx().amount, 700);
    EXPECT_EQ(tx().card.cardNumber, "4111********1111");
    EXPECT_EQ(tx().orderReferenceId, "KXNQBLWE-KEEP");
}
