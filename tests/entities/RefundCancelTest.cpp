/*
 * Pins what the refund and cancel replies hand on to the host as a response dictionary. Replies
 * are decoded from JSON, either empty, partly wrong or with "v-" and the field's name in each text
 * field, and then converted, so a value found under a key shows which field it came from. The
 * number of keys is fixed for each reply and does not depend on what was filled in.
 */
#include "EntityTestSupport.h"
#include "entities/PmCancelEntity.h"
#include "entities/PmRefundEntity.h"

#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::json;

namespace {

// Keeps the order in which the dictionary hands out its keys, so a comparison with a list checks
// that order too.
QStringList keyTexts(const ZorvResponseDictionary& d) {
    QStringList out;
    for (const auto& key : d.keys())
        out << key.rawValue();
    return out;
}

// Every key is there; the order number alone is null, since a host would
// file an empty one as an order.
ZorvResponseValue emptyAnswerValue(const ZorvResponseParam& key) {
    return key == ZorvResponseParam::orderId() ? ZorvResponseValue::null()
                                               : ZorvResponseValue(QString());
}

TEST(RefundReply, EmptyReplyConvertsToThirtyEightEmptyTextsAndANullOrder) {
    // A default-built entity stands for a reply in which no field was given.
    const ZorvResponseDictionary d = PmRefundEntity().convertEntityToResponseDic();
    EXPECT_EQ(d.size(), 38);
    for (const auto& key : d.keys())
        EXPECT_EQ(d.value(key), emptyAnswerValue(key)) << key.rawValue().toStdString();
    // A missing key and an empty text could look alike in the loop above, so the presence of these
    // two is checked by itself.
    EXPECT_TRUE(d.contains(ZorvResponseParam::status()));
    EXPECT_TRUE(d.contains(ZorvResponseParam::resultCode()));
}

TEST(RefundReply, ReportsUnderThePublicKeysAndLeavesTheRestOut) {
    const auto e = JsonUtility::decodeEntity<PmRefundEntity>(
        test::everyTextField(PmRefundEntity::staticClass()));
    // Of the 44 fields, the six looked for at the end of this check are not reported, which leaves
    // 38.
    EXPECT_EQ(e->entityClass().fields.size(), 44u);
    const ZorvResponseDictionary d = e->convertEntityToResponseDic();
    EXPECT_EQ(d.size(), 38);
    // The key and the field may be spelled differently: centerAcquirerId() is filled from
    // centerAcquirerID.
    EXPECT_EQ(d.text(ZorvResponseParam::centerAcquirerId()), "v-centerAcquirerID");
    EXPECT_EQ(d.text(ZorvResponseParam::orderId()), "v-orderID");
    EXPECT_EQ(d.text(ZorvResponseParam::centerTerminalId()), "v-centerTerminalID");
    EXPECT_EQ(d.text(ZorvResponseParam::status()), "v-status");
    QStringList values;
    // Cuts off the leading "v-", which leaves the name of the field that each value came from.
    for (const auto& key : d.keys())
        values << d.text(key).mid(2);
    for (const char* field :
         {"message", "txnVersion", "transactionID", "centerErrorCode", "paymentTime", "amcNumber"})
        EXPECT_FALSE(values.contains(QLatin1String(field))) << field;

    const auto one = JsonUtility::decodeEntity<PmRefundEntity>(json(R"({"centerAcquirerID":"A"})"));
    EXPECT_EQ(one->convertEntityToResponseDic().text(ZorvResponseParam::centerAcquirerId()), "A");
}

TEST(CancelReply, EmptyReplyConvertsToTenKeysWithANullOrder) {
    const ZorvResponseDictionary d = PmCancelEntity().convertEntityToResponseDic();
    // Equal lists must have the same order, so this also fixes that the keys come sorted by their
    // text.
    EXPECT_EQ(keyTexts(d), QStringList({"acquirerCode", "authCode", "cardExpiry", "cardNumber",
                                        "cardProviderCode", "jpo", "orderID", "paymentMethodCode",
                                        "resultCode", "status"}));
    for (const auto& key : d.keys())
        EXPECT_EQ(d.value(key), emptyAnswerValue(key)) << key.rawValue().toStdString();
}

TEST(CancelReply, ReportsItsEightFieldsOnly) {
    const auto e = JsonUtility::decodeEntity<PmCancelEntity>(
        test::everyTextField(PmCancelEntity::staticClass()));
    EXPECT_EQ(e->entityClass().fields.size(), 16u);
    const ZorvResponseDictionary d = e->convertEntityToResponseDic();
    // Eight fields of the cancel reply plus the status and the result code, out of sixteen fields
    // decoded.
    EXPECT_EQ(d.size(), 10);
    // Apart from the order number, whose field is spelled out, the key's own text is the field's
    // name, so jpo must hold "v-jpo".
    for (const auto& key : d.keys())
        EXPECT_EQ(d.text(key), QStringLiteral("v-") + (key == ZorvResponseParam::orderId()
                                                           ? QStringLiteral("orderID")
                                                           : key.rawValue()));
    EXPECT_FALSE(d.contains(ZorvResponseParam::cardType()));
}

TEST(RefundCancelReplies, WrongKindsLeaveFieldsEmpty) {
    const auto refund = JsonUtility::decodeEntity<PmRefundEntity>(
        json(R"({"status":"success","resultCode":7,"cardNumber":null,"amount":100,"tvr":[]})"));
    // The 7 and the 100 are not turned into texts; a field of another kind counts as not given and
    // does not spoil the good ones beside it.
    EXPECT_EQ(test::filledTextFields(*refund), QStringList({"status"}));
    EXPECT_EQ(refund->convertEntityToResponseDic().size(), 38);
    const auto cancel = JsonUtility::decodeEntity<PmCancelEntity>(
        json(R"({"status":{"x":1},"orderID":"O","cardExpiry":12})"));
    EXPECT_EQ(test::filledTextFields(*cancel), QStringList({"orderID"}));
}

} // namespace
