/*
 * Checks a handful of small replies that each have their own set of fields. Every case decodes a
 * short JSON text and looks at which fields were filled, often with a near miss in spelling or a
 * value of the wrong kind beside the good ones. The account reply is also converted to a
 * dictionary, which has the same three keys whatever the reply contained.
 */
#include "EntityTestSupport.h"
#include "entities/PmChangePasswordEntity.h"
#include "entities/PmMileAccrual.h"
#include "entities/PmMultiCodePayment.h"
#include "entities/PmOrderIssueCancelEntity.h"
#include "entities/PmResultInqueryEntity.h"
#include "entities/PmTCardAccountEntity.h"

#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::json;

namespace {

TEST(TCardAccount, ReportsExactlyStatusResultCodeAndCardNumber) {
    // The second spelling, with a capital T, comes later with the value "no" and must not
    // overwrite the card number.
    const auto e = JsonUtility::decodeEntity<PmTCardAccountEntity>(json(
        R"({"status":"success","resultCode":"000","message":"m","txnVersion":"2",
            "tcardNumber":"6001","TcardNumber":"no"})"));
    const ZorvResponseDictionary d = e->convertEntityToResponseDic();
    // The message and the version are decoded but not reported.
    EXPECT_EQ(d.size(), 3);
    EXPECT_EQ(d.text(ZorvResponseParam::status()), "success");
    EXPECT_EQ(d.text(ZorvResponseParam::resultCode()), "000");
    EXPECT_EQ(d.text(ZorvResponseParam::tcardNumber()), "6001");
    // Converting does not change the entity, so a second call gives an equal dictionary.
    EXPECT_EQ(d, e->convertEntityToResponseDic());

    // The card number comes as a number and the result code is missing. All three keys are there
    // nonetheless, with an empty text for the card number.
    const auto bare = JsonUtility::decodeEntity<PmTCardAccountEntity>(
        json(R"({"status":"success","tcardNumber":6001})"));
    const ZorvResponseDictionary b = bare->convertEntityToResponseDic();
    EXPECT_EQ(b.size(), 3);
    EXPECT_EQ(b.value(ZorvResponseParam::tcardNumber()), ZorvResponseValue(QString()));
}

TEST(ShortReplies, EachTakesItsOwnFieldsOnly) {
    const auto issue = JsonUtility::decodeEntity<PmOrderIssueCancelEntity>(json(
        R"({"status":"success","orderReferenceID":"upper","orderReferenceId":"lower",
            "paymentMethodCode":"001"})"));
    EXPECT_EQ(issue->orderReferenceId, "lower");
    EXPECT_EQ(issue->paymentMethodCode, "001");

    const auto result = JsonUtility::decodeEntity<PmResultInqueryEntity>(
        json(R"({"status":"failure","resultCode":"R","message":"m"})"));
    // The result code and the message are given but find no field in this class, so only the
    // status is kept.
    EXPECT_EQ(test::filledTextFields(*result), QStringList({"status"}));

    // None of them is a common reply, not even the one with the four common fields.
    PmChangePasswordEntity password;
    // Seen as its base class, so that the cast has to ask the object and is not settled by the
    // declared type.
    BmEntity& base = password;
    EXPECT_EQ(dynamic_cast<ICommonEntity*>(&base), nullptr);
    EXPECT_EQ(password.entityClass().fields.size(), 4u);
}

TEST(WalletAndMileageReplies, FillByExactNames) {
    const auto wallet = JsonUtility::decodeEntity<PmMultiCodePayment>(
        test::everyTextField(PmMultiCodePayment::staticClass()));
    // Every text field of the class was given a value, so the count of filled ones is the count of
    // its text fields.
    EXPECT_EQ(test::filledTextFields(*wallet).size(), 24);
    EXPECT_EQ(wallet->centerTerminalID, "v-centerTerminalID");
    EXPECT_EQ(wallet->receiptURL, "v-receiptURL");

    const auto bare = JsonUtility::decodeEntity<PmMultiCodePayment>(
        json(R"({"status":"failure","resultCode":"113","orderReferenceId":"lower"})"));
    // orderReferenceId in this spelling is not this reply's field and leaves no trace.
    EXPECT_EQ(test::filledTextFields(*bare), QStringList({"status", "resultCode"}));

    const auto miles = JsonUtility::decodeEntity<PmMileAccrual>(json(
        R"({"status":"success","resultCode":"000","orderReferenceID":"R","amcNumber":"A",
            "usageType":1,"lastUseDate":null})"));
    // Four of the sixteen fields are filled. The number and the null count as not given, and the
    // names come in the order of the fields.
    EXPECT_EQ(test::filledTextFields(*miles),
              QStringList({"status", "resultCode", "orderReferenceID", "amcNumber"}));
    EXPECT_EQ(miles->entityClass().fields.size(), 16u);
}

} // namespace
