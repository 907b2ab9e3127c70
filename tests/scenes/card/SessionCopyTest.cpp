/*
 * Checks how PaymentResultCopy moves a gateway reply into the payment session, and what it leaves
 * alone. Three copies are tried, for a sale, an inquiry and a card reading, and they differ in the
 * replies they accept and the fields they take. The tests start from one prefilled session, so a
 * field that still holds its old value afterwards was not copied. The sale and card reading copies
 * return false for a reply they do not take, and the session must then be as it was.
 */
#include "entities/PmCaptureEntity.h"
#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmInquiryOrderInfo.h"
#include "entities/PmOrderIssueCancelEntity.h"
#include "model/PmTransactionEntity.h"
#include "scenes/card/PaymentResultCopy.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Fills the session with values no reply here uses, so old and new can be told apart. The card
// number stays unset and the process stays at None, which later checks rely on.
std::unique_ptr<PmTransactionEntity> approvedSession() {
    auto s = PmTransactionEntity::makeForTesting();
    s->amount = 12345;
    s->card.authorizedCode = QStringLiteral("OLD-AUTH");
    s->card.orderID = QStringLiteral("A1");
    s->card.cardProviderCode = QStringLiteral("VI");
    s->card.qlrsResultCode = QStringLiteral("G12");
    s->card.qlrsMessage = QStringLiteral("earlier refusal");
    return s;
}

// An empty text in the reply normally means the gateway sent nothing, so the session's value
// stands. The result code and message are the exception: they describe this reply and replace the
// earlier refusal even when empty.
TEST(SessionCopyTest, SaleReplyOverwritesOnlyWithTextExceptResultCodeAndMessage) {
    struct Case {
        const char* name;
        QString authCode, amount, resultCode;
        QString wantAuth;
        // The reply carries its amount as text and the session holds a number. "2000" becomes
        // 2000, while "12a" and "" do not convert and leave 12345.
        qint64 wantAmount;
    };
    const std::vector<Case> cases = {
        {"every value given", "123456", "2000", "000", "123456", 2000},
        {"an empty authorisation code keeps the session's", "", "2000", "000", "OLD-AUTH", 2000},
        {"an amount that is no whole number keeps the session's", "9", "12a", "", "9", 12345},
        {"an empty amount keeps the session's", "9", "", "", "9", 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = approvedSession();
        PmCaptureEntity reply;
        reply.authCode = c.authCode;
        reply.amount = c.amount;
        reply.resultCode = c.resultCode;
        reply.orderID = QStringLiteral("ORD-9");
        reply.cardNumber = QStringLiteral("411111******1111");
        reply.centerProcessID = QStringLiteral("CP-1");
        ASSERT_TRUE(PaymentResultCopy::storeSaleResult(reply, *session));
        EXPECT_EQ(session->paymentProcess, PaymentProcess::Capture);
        EXPECT_EQ(session->card.authorizedCode, c.wantAuth);
        EXPECT_EQ(session->amount, c.wantAmount);
        EXPECT_EQ(session->card.orderID, QStringLiteral("ORD-9"));
        EXPECT_EQ(session->card.cardNumber, QStringLiteral("411111******1111"));
        EXPECT_EQ(session->card.centerProcessId, QStringLiteral("CP-1"));
        // The reply's cardProviderCode was never set, so it counts as empty.
        EXPECT_EQ(session->card.cardProviderCode, QStringLiteral("VI")) << "empty brand kept";
        // Written as read, the empty text included.
        EXPECT_EQ(session->card.qlrsResultCode, c.resultCode);
        // The message was never set either, yet "earlier refusal" must go. The field then holds an
        // empty text, which is not the same as std::nullopt.
        EXPECT_EQ(session->card.qlrsMessage, QString());
    }
}

// An order record is stored as Inquiry although its own status says "capture": the process tells
// which reply brought the result, not what became of the order.
TEST(SessionCopyTest, CapturedOrderRecordIsStoredAsInquiry) {
    auto session = approvedSession();
    PmInquiryOrderInfo order;
    order.orderID = QStringLiteral("ORD-7");
    order.authCode = QStringLiteral("777");
    order.cvmr = QStringLiteral("410300");
    order.aosa = QStringLiteral("5000");
    order.orderStatus = QStringLiteral("capture");
    ASSERT_TRUE(PaymentResultCopy::storeSaleResult(order, *session));
    EXPECT_EQ(session->paymentProcess, PaymentProcess::Inquiry);
    EXPECT_EQ(session->card.orderID, QStringLiteral("ORD-7"));
    EXPECT_EQ(session->card.authorizedCode, QStringLiteral("777"));
    EXPECT_EQ(session->card.cvmr, QStringLiteral("410300"));
    EXPECT_EQ(session->card.aosa, QStringLiteral("5000"));
}

TEST(SessionCopyTest, OtherRepliesAreNotCopied) {
    auto session = approvedSession();
    // A process other than the initial None, so that a reset would show as well as an overwrite.
    session->paymentProcess = PaymentProcess::FastPayment;
    PmOrderIssueCancelEntity other;
    other.orderID = QStringLiteral("X");
    other.resultCode = QStringLiteral("000");
    EXPECT_FALSE(PaymentResultCopy::storeSaleResult(other, *session));
    EXPECT_EQ(session->paymentProcess, PaymentProcess::FastPayment);
    EXPECT_EQ(session->card.orderID, QStringLiteral("A1"));
    EXPECT_EQ(session->card.qlrsResultCode, QStringLiteral("G12"));
}

// The inquiry copy returns nothing and takes a pointer that may be null. Whatever it is given, the
// authorisation code and the process stay as they were.
TEST(SessionCopyTest, InquiryResultKeepsOrderCardNumberAndBrandOnly) {
    PmEmvAdviceEntity advice;
    advice.orderID = QStringLiteral("ORD-3");
    // An empty card number must not be stored as an empty text: the session's stays std::nullopt
    // in the first case.
    advice.cardNumber = QString();
    advice.cardProviderCode = QStringLiteral("MS");
    advice.authCode = QStringLiteral("not copied here");
    PmInquiryOrderInfo order;
    order.cardNumber = QStringLiteral("540000******0001");
    PmOrderIssueCancelEntity other;
    other.orderID = QStringLiteral("X");

    struct Case {
        const char* name;
        // Points at the locals above, which outlive the loop.
        const BmEntity* reply;
        QString orderID, brand;
        std::optional<QString> cardNumber;
    };
    const std::vector<Case> cases = {
        {"a sales reply", &advice, "ORD-3", "MS", std::nullopt},
        {"an order record", &order, "A1", "VI", QStringLiteral("540000******0001")},
        {"another entity", &other, "A1", "VI", std::nullopt},
        {"nothing", nullptr, "A1", "VI", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = approvedSession();
        PaymentResultCopy::storeInquiryResult(c.reply, *session);
        EXPECT_EQ(session->card.orderID, c.orderID);
        EXPECT_EQ(session->card.cardProviderCode, c.brand);
        EXPECT_EQ(session->card.cardNumber, c.cardNumber);
        EXPECT_EQ(session->card.authorizedCode, QStringLiteral("OLD-AUTH"));
        EXPECT_EQ(session->paymentProcess, PaymentProcess::None);
    }
}

} // namespace

// Both accepted reply types must give the same session except for the process, which names the
// type that was copied.
TEST(SessionCopyTest, CardReadingCopyTakesAnAdviceOrOrderRecordWithoutBrandVerificationOrResult) {
    PmEmvAdviceEntity advice;
    PmInquiryOrderInfo order;
    // Filling by field name through the base class gives both types the same values in one loop.
    for (BmEntity* reply : {static_cast<BmEntity*>(&advice), static_cast<BmEntity*>(&order)}) {
        reply->setFieldValue(QStringLiteral("authCode"), QStringLiteral("NEW-AUTH"));
        reply->setFieldValue(QStringLiteral("centerProcessID"), QStringLiteral("CP-2"));
        reply->setFieldValue(QStringLiteral("cupRequestTime"), QStringLiteral("20261214150000"));
        reply->setFieldValue(QStringLiteral("amount"), QStringLiteral("2000"));
        // These are filled on purpose: had one been copied, the session would read "from reply"
        // instead of its own value.
        for (const char* skipped :
             {"cardProviderCode", "cvmr", "tvr", "tsi", "resultCode", "message"})
            reply->setFieldValue(QString::fromLatin1(skipped), QStringLiteral("from reply"));
    }
    const struct {
        const char* name;
        const BmEntity* reply;
        PaymentProcess process;
    } cases[] = {
        {"advice", &advice, PaymentProcess::EmvAdvice},
        {"order record", &order, PaymentProcess::Inquiry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = approvedSession();
        // approvedSession() leaves these three unset, so they get a value here that can be seen to
        // survive.
        session->card.cvmr = QStringLiteral("kept");
        session->card.tvr = QStringLiteral("kept");
        session->card.tsi = QStringLiteral("kept");
        ASSERT_TRUE(PaymentResultCopy::storeCardReadResult(*c.reply, *session));
        EXPECT_EQ(session->paymentProcess, c.process);
        EXPECT_EQ(session->card.authorizedCode, QStringLiteral("NEW-AUTH"));
        EXPECT_EQ(session->card.centerProcessId, QStringLiteral("CP-2"));
        EXPECT_EQ(session->card.cupRequestTime, QStringLiteral("20261214150000"));
        EXPECT_EQ(session->amount, 2000);
        EXPECT_EQ(session->card.cardProviderCode, QStringLiteral("VI"));
        EXPECT_EQ(session->card.cvmr, QStringLiteral("kept"));
        EXPECT_EQ(session->card.tvr, QStringLiteral("kept"));
        EXPECT_EQ(session->card.tsi, QStringLiteral("kept"));
        // The reply's code is not read, and the earlier refusal's is no
        // part of the approval: the card holds none.
        EXPECT_EQ(session->card.qlrsResultCode, std::nullopt);
        // Cleared to std::nullopt, unlike the sale copy, which would leave the reply's text here.
        EXPECT_EQ(session->card.qlrsMessage, std::nullopt);
    }

    // Any other reply, a sales reply included, is not copied at all.
    auto session = approvedSession();
    // The sale copy takes this same type, so the refusal belongs to the card reading copy alone.
    PmCaptureEntity capture;
    capture.authCode = QStringLiteral("NEW-AUTH");
    EXPECT_FALSE(PaymentResultCopy::storeCardReadResult(capture, *session));
    EXPECT_EQ(session->card.authorizedCode, QStringLiteral("OLD-AUTH"));
    EXPECT_EQ(session->paymentProcess, PaymentProcess::None);
}
