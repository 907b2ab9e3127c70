/*
 * Decodes order histories from JSON replies and checks what the host gets from them. A reply
 * becomes a PmTransactionHistory holding a list of order records, and the conversion turns each
 * record into a dictionary under public keys, nested in the reply's own dictionary. Copying and
 * appending work on shared lists and records, so a change through one history can be seen in
 * another. The last test covers the raw texts of the order states.
 */
#include "EntityTestSupport.h"
#include "entities/OrderStatus.h"
#include "entities/PmTransactionHistory.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::json;

namespace {

TEST(OrderRecord, ConvertsToFortyNineEntriesUnderThePublicKeys) {
    const PmTransactionOrderInfo empty;
    const ZorvResponseDictionary none = empty.makeResponseDictionary();
    // The record has 55 fields and 6 of them are not reported, which leaves 49. A field without a
    // value still gets its entry, holding empty text.
    EXPECT_EQ(none.size(), 49);
    for (const auto& key : none.keys())
        EXPECT_EQ(none.value(key), ZorvResponseValue(QString())) << key.rawValue().toStdString();

    // Since each value carries its field's name, a value found under a key tells which field it
    // came from.
    const auto order = JsonUtility::decodeEntity<PmTransactionOrderInfo>(
        test::everyTextField(PmTransactionOrderInfo::staticClass()));
    EXPECT_EQ(order->entityClass().fields.size(), 55u);
    const ZorvResponseDictionary d = order->makeResponseDictionary();
    EXPECT_EQ(d.size(), 49);
    // Every reported field goes out under its public key; the key texts of
    // the identifiers differ from the field names.
    const std::pair<const ZorvResponseParam&, const char*> renamed[] = {
        {ZorvResponseParam::orderId(), "v-orderID"},
        {ZorvResponseParam::orderReferenceId(), "v-orderReferenceID"},
        {ZorvResponseParam::centerAcquirerId(), "v-centerAcquirerID"},
        {ZorvResponseParam::centerTradeId(), "v-centerTradeID"},
        {ZorvResponseParam::centerProcessId(), "v-centerProcessID"},
        {ZorvResponseParam::centerTerminalId(), "v-centerTerminalID"},
        {ZorvResponseParam::centerMerchantId(), "v-centerMerchantID"},
    };
    // Seven pairs are checked, but the key text of orderId is "orderID", the same as its field
    // name, so just six of them truly differ.
    for (const auto& [key, value] : renamed)
        EXPECT_EQ(d.text(key), value) << key.rawValue().toStdString();
    EXPECT_EQ(ZorvResponseParam::orderId().rawValue(), "orderID");
    EXPECT_EQ(ZorvResponseParam::orderReferenceId().rawValue(), "orderReferenceId");
    // The rest (orderID among them) go out under keys whose text is the field's own name.
    QStringList sameName;
    for (const auto& key : d.keys())
        if (d.text(key) == QStringLiteral("v-") + key.rawValue())
            sameName << key.rawValue();
    // Counts the keys that match their field name exactly: 49 less the six that differ, so 43. A
    // newly reported field changes both numbers.
    EXPECT_EQ(sameName.size(), 49 - 6);
    const QStringList unreported = {"transactionID", "message", "amcNumber",
                                    "receiptURL",    "email",   "phoneNo"};
    // Dropping the first two characters takes off the "v-", so "v-email" is looked up as "email".
    for (const auto& key : d.keys())
        EXPECT_FALSE(unreported.contains(d.text(key).mid(2))) << d.text(key).toStdString();
}

TEST(History, ConvertsEachOrderInReplyOrder) {
    const auto reply = JsonUtility::decodeEntity<PmTransactionHistory>(json(R"({
        "status":"success","resultCode":"000","message":"ok","txnVersion":"2",
        "orderInfos":[{"orderID":"first","orderStatus":"capture"},{"orderID":"second"}]})"));
    const ZorvResponseDictionary d = reply->convertEntityToResponseDic();
    // Status, result code and the list make three; the reply's message and txnVersion are not
    // passed on.
    EXPECT_EQ(d.size(), 3);
    EXPECT_EQ(d.text(ZorvResponseParam::status()), "success");
    EXPECT_EQ(d.text(ZorvResponseParam::resultCode()), "000");
    const auto& list = d.value(ZorvResponseParam::historyList()).dictionaryList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].size(), 49);
    // The second order came with an id alone and still has the full set of entries.
    EXPECT_EQ(list[1].size(), 49);
    EXPECT_EQ(list[0].text(ZorvResponseParam::orderId()), "first");
    EXPECT_EQ(list[0].text(ZorvResponseParam::orderStatus()), "capture");
    EXPECT_EQ(list[1].text(ZorvResponseParam::orderId()), "second");
}

TEST(History, AnEmptyListIsStillReported) {
    // The list is missing, empty, null, of the wrong type, or filled with entries that are not
    // objects; an inner array counts as one of those.
    const char* replies[] = {
        R"({"status":"success"})",
        R"({"status":"success","orderInfos":[]})",
        R"({"status":"success","orderInfos":null})",
        R"({"status":"success","orderInfos":"none"})",
        R"({"status":"success","orderInfos":[1,"two",null,[]]})",
    };
    for (const char* text : replies) {
        const auto reply = JsonUtility::decodeEntity<PmTransactionHistory>(json(text));
        const ZorvResponseDictionary d = reply->convertEntityToResponseDic();
        ASSERT_TRUE(d.contains(ZorvResponseParam::historyList())) << text;
        EXPECT_EQ(d.value(ZorvResponseParam::historyList()).kind(),
                  ZorvResponseValue::Kind::DictionaryList)
            << text;
        EXPECT_TRUE(d.value(ZorvResponseParam::historyList()).dictionaryList().empty()) << text;
        // The list object exists even when the reply had none, and it knows its element type, so
        // it can be read without a null check.
        EXPECT_EQ(reply->orderInfos->elementType(), &PmTransactionOrderInfo::staticClass());
    }
}

TEST(History, NonObjectEntriesAreSkipped) {
    const auto reply = JsonUtility::decodeEntity<PmTransactionHistory>(
        json(R"({"orderInfos":[{"orderID":"a"},7,"x",null,{"orderID":"b"}]})"));
    const auto orders = reply->orderInfoList();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0]->orderID, "a");
    EXPECT_EQ(orders[1]->orderID, "b");
}

// Built by decoding, so the lists under test are made the same way as those from a reply.
std::shared_ptr<PmTransactionHistory> historyOf(std::initializer_list<const char*> ids) {
    QJsonArray orders;
    for (const char* id : ids)
        orders.append(QJsonObject{{"orderID", id}});
    return JsonUtility::decodeEntity<PmTransactionHistory>(
        QJsonObject{{"status", "success"}, {"resultCode", "000"}, {"orderInfos", orders}});
}

QStringList idsOf(const PmTransactionHistory& h) {
    QStringList out;
    for (const auto& order : h.orderInfoList())
        out << order->orderID;
    return out;
}

TEST(History, CopyFromSharesTheListAndAppendFromExtendsIt) {
    const auto first = historyOf({"a"});
    const auto second = historyOf({"b", "c"});
    const auto third = historyOf({"d"});
    first->needsRefresh = true;
    first->message = "kept?";
    first->copyFrom(*second);
    // The refresh mark belongs to the receiving object and is not copied. The message is: the
    // source has none, so "kept?" is replaced by empty text.
    EXPECT_TRUE(first->needsRefresh);
    EXPECT_EQ(first->message, "");
    // Compares pointers: after the copy both histories hold the very same list.
    EXPECT_EQ(first->orderInfos, second->orderInfos);

    // Status is copied as a value, so this change does not reach `first`. The list is shared, so
    // appending "d" to `first` also lengthens the list of `second`.
    second->status = "changed";
    first->appendFrom(*third);
    EXPECT_EQ(idsOf(*second), QStringList({"b", "c", "d"}));
    EXPECT_EQ(first->status, "success");
    EXPECT_EQ(first->orderInfoList()[2], third->orderInfoList()[0]); // same record object

    // Source and target are one list here. The append must take the entries present at the start,
    // giving "d" twice, and not chase its own growing end.
    third->appendFrom(*third);
    EXPECT_EQ(idsOf(*third), QStringList({"d", "d"}));
}

} // namespace

namespace {

TEST(OrderStatus, ExactRawTextsOnly) {
    QStringList raws;
    for (OrderStatus s : OrderStatuses::allCases()) {
        raws << OrderStatuses::rawValue(s);
        // Converting to text and back must return the same state for each case.
        EXPECT_EQ(OrderStatuses::fromRawValue(OrderStatuses::rawValue(s)), s);
    }
    EXPECT_EQ(raws, QStringList({"init", "auth", "cancel", "precapture", "capture", "prerefund",
                                 "refund"}));
    // Case and surrounding spaces count: such texts give no state at all, not a default one.
    for (const char* other : {"Capture", " capture", "capture ", "", "CAPTURE"})
        EXPECT_FALSE(OrderStatuses::fromRawValue(QLatin1String(other))) << other;
}

} // namespace
