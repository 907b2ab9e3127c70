/*
 * Decides from an inquiry reply whether an order was paid. The decoder fills a PmInquiry and, if
 * the reply has an order object, its order record; four flags then read the record's process code
 * and order status. These tests pin down which flag holds for which pair, that none holds without
 * a record, and that copies share the record, so a later change to it shows through both
 * inquiries.
 */
#include "EntityTestSupport.h"
#include "entities/PmInquiry.h"

#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::json;

namespace {

// The four outcomes a reader can reach. A missing order record counts as NotPaid, although no flag
// holds then.
enum class Road { NotPaid, Paid, InProcess, InDoubt };

// Which road a reader takes, testing the flags in the readers' fixed order.
Road roadOf(const PmInquiry& reply) {
    // The record is tested first because without one all four flags are false and the check at the
    // end would fail.
    if (!reply.orderInfo || reply.isProcessedNotCaptured())
        return Road::NotPaid;
    if (reply.isCaptured())
        return Road::Paid;
    if (reply.isInProcess())
        return Road::InProcess;
    // The last road is not taken by mere elimination; its own flag has to hold too.
    EXPECT_TRUE(reply.isAnswerInDoubt());
    return Road::InDoubt;
}

// Both codes are put in the order record, where the flags look, and not at the top level of the
// reply.
std::shared_ptr<PmInquiry> inquiryWith(const QString& processCode, const QString& orderStatus) {
    QJsonObject order{{"orderProcessCode", processCode}, {"orderStatus", orderStatus}};
    return JsonUtility::decodeEntity<PmInquiry>(
        QJsonObject{{"status", "success"}, {"orderInfo", order}});
}

TEST(Inquiry, FlagsFromProcessCodeAndOrderState) {
    struct Case {
        const char* processCode;
        const char* orderStatus;
        Road road;
    };
    // Process codes must match exactly, so " 00" is in doubt, while order states ignore case, so
    // "INIT" counts as init. Init means in process whatever the code, as "0" with "init" shows,
    // and "01" means in process even with "capture". With "00", a state other than capture or
    // init, even an unknown one, is not paid.
    const Case cases[] = {
        {"00", "capture", Road::Paid},      {"00", "Capture", Road::Paid},
        {"00", "CAPTURE", Road::Paid},      {"00", "auth", Road::NotPaid},
        {"00", "cancel", Road::NotPaid},    {"00", "precapture", Road::NotPaid},
        {"00", "prerefund", Road::NotPaid}, {"00", "refund", Road::NotPaid},
        {"00", "unknown", Road::NotPaid},   {"00", "", Road::NotPaid},
        {"00", "init", Road::InProcess},    {"00", "INIT", Road::InProcess},
        {"01", "capture", Road::InProcess}, {"01", "", Road::InProcess},
        {"0", "capture", Road::InDoubt},    {"", "capture", Road::InDoubt},
        {" 00", "capture", Road::InDoubt},  {"00 ", "capture", Road::InDoubt},
        {"02", "auth", Road::InDoubt},      {"0", "init", Road::InProcess},
        {"", "init", Road::InProcess},      {"00 ", "Init", Road::InProcess},
    };
    for (const Case& c : cases) {
        const auto reply = inquiryWith(c.processCode, c.orderStatus);
        const QString label = QStringLiteral("%1/%2").arg(c.processCode, c.orderStatus);
        EXPECT_EQ(roadOf(*reply), c.road) << label.toStdString();
        // At most one flag ever holds.
        const int held = int(reply->isCaptured()) + int(reply->isProcessedNotCaptured()) +
                         int(reply->isInProcess()) + int(reply->isAnswerInDoubt());
        // Exactly one, since each row has an order record.
        EXPECT_EQ(held, 1) << label.toStdString();
    }
}

TEST(Inquiry, AnEmptyOrderRecordIsAnAnswerInDoubtNotAnUnpaidOrder) {
    const auto reply = JsonUtility::decodeEntity<PmInquiry>(json(R"({"orderInfo":{}})"));
    // An empty object still creates a record, unlike a missing one. Its process code is empty
    // text, which matches neither "00" nor "01", so the result is in doubt.
    ASSERT_TRUE(reply->orderInfo);
    EXPECT_TRUE(test::filledTextFields(*reply->orderInfo).isEmpty());
    EXPECT_FALSE(reply->isCaptured());
    EXPECT_FALSE(reply->isProcessedNotCaptured());
    EXPECT_FALSE(reply->isInProcess());
    EXPECT_TRUE(reply->isAnswerInDoubt());
}

TEST(Inquiry, WithoutAnOrderRecordNoFlagHolds) {
    // Absent, null, text, array and number: an array is refused even when it holds a proper order
    // object.
    const char* replies[] = {
        R"({"status":"success","resultCode":"000"})",
        R"({"status":"success","orderInfo":null})",
        R"({"status":"success","orderInfo":"00"})",
        R"({"status":"success","orderInfo":[{"orderProcessCode":"00"}]})",
        R"({"status":"success","orderInfo":42})",
    };
    for (const char* text : replies) {
        const auto reply = JsonUtility::decodeEntity<PmInquiry>(json(text));
        // An unusable orderInfo does not spoil the rest of the reply.
        EXPECT_EQ(reply->status, "success") << text;
        EXPECT_FALSE(reply->orderInfo) << text;
        EXPECT_FALSE(reply->isCaptured() || reply->isProcessedNotCaptured() ||
                     reply->isInProcess() || reply->isAnswerInDoubt())
            << text;
    }
    PmInquiry fresh;
    EXPECT_FALSE(fresh.needsRefresh);
    EXPECT_TRUE(test::filledTextFields(fresh).isEmpty());
}

TEST(Inquiry, FillsTheOrderRecordByItsOwnNames) {
    const auto reply = JsonUtility::decodeEntity<PmInquiry>(json(R"({
        "status":"success","resultCode":"000","needsRefresh":true,"orderProcessCode":"00",
        "orderInfo":{"orderID":"O1","orderReferenceID":"R1","orderReferenceId":"no",
                     "orderProcessCode":"00","orderStatus":"capture","authCode":"A",
                     "centerProcessID":"P","txnCryptogram":"C","status":"success","extra":"x",
                     "amount":100}})"));
    // The reply says true, but needsRefresh is not filled from JSON and keeps its default.
    EXPECT_FALSE(reply->needsRefresh);
    ASSERT_TRUE(reply->orderInfo);
    const PmInquiryOrderInfo& order = *reply->orderInfo;
    EXPECT_EQ(order.orderID, "O1");
    // Names match by exact case: "orderReferenceId" with its value "no" is ignored.
    EXPECT_EQ(order.orderReferenceID, "R1");
    EXPECT_EQ(order.authCode, "A");
    EXPECT_EQ(order.centerProcessID, "P");
    EXPECT_EQ(order.txnCryptogram, "C");
    EXPECT_EQ(order.amount, ""); // a number where text belongs is not taken
    EXPECT_EQ(order.entityClass().fields.size(), 56u);
    EXPECT_TRUE(reply->isCaptured());
}

TEST(Inquiry, CopyCommonFieldsSharesTheRecord) {
    const auto source = inquiryWith("00", "capture");
    source->resultCode = "000";
    source->txnVersion = "1";
    PmInquiry target;
    target.needsRefresh = true;
    target.copyCommonFields(*source);
    EXPECT_EQ(target.status, "success");
    EXPECT_EQ(target.resultCode, "000");
    EXPECT_EQ(target.txnVersion, "1");
    // The receiver's own mark survives the copy.
    EXPECT_TRUE(target.needsRefresh);
    ASSERT_EQ(target.orderInfo, source->orderInfo);
    // Changed through the source and seen through the target, as both point to one record: "00"
    // with "auth" is processed but not captured.
    source->orderInfo->orderStatus = "auth";
    EXPECT_TRUE(target.isProcessedNotCaptured());

    // Copying replaces and does not merge, so a blank inquiry clears the record and the texts.
    target.copyCommonFields(PmInquiry());
    EXPECT_FALSE(target.orderInfo);
    EXPECT_EQ(target.status, "");
}

} // namespace
