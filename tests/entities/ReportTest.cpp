/*
 * Checks how an aggregate report reply becomes a response dictionary. Most cases go through one
 * helper that decodes JSON and converts it at once, and then look at the period, the filter lists
 * and the nested sales and mileage blocks. Numbers that are missing or unreadable stand at -1, and
 * that same value decides whether a block is reported. The last test skips JSON and reads the
 * filter's statuses from an entity directly.
 */
#include "EntityTestSupport.h"
#include "entities/PmReportEntity.h"

#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::json;
using R = ZorvResponseParam;

namespace {

// Returns the dictionary by value, since the decoded entity is gone once this statement ends.
ZorvResponseDictionary reportOf(const char* reply) {
    return JsonUtility::decodeEntity<PmReportEntity>(json(reply))->convertEntityToResponseDic();
}

TEST(Report, BareSuccessHasDefaultsAndNoBlocks) {
    const ZorvResponseDictionary d =
        reportOf(R"({"status":"success","resultCode":"R","message":"m","txnVersion":"1"})");
    // The six are the status, the result code, both ends of the period and the two filter lists;
    // the message and the version are not among them.
    EXPECT_EQ(d.size(), 6);
    EXPECT_EQ(d.text(R::status()), "success");
    EXPECT_EQ(d.text(R::resultCode()), "R");
    EXPECT_EQ(d.value(R::reportTimeFrom()), ZorvResponseValue(QString()));
    EXPECT_EQ(d.value(R::reportTimeTo()), ZorvResponseValue(QString()));
    // The default is a list with one empty text, which differs from the empty list that a reply
    // can give.
    EXPECT_EQ(d.value(R::paymentMethodCode()), ZorvResponseValue::texts({QString()}));
    EXPECT_EQ(d.value(R::orderStatus()), ZorvResponseValue::texts({QString()}));
    EXPECT_FALSE(d.contains(R::salesReport()));
    EXPECT_FALSE(d.contains(R::mileageReport()));
}

TEST(Report, ABlockIsReportedWhenItsCountIsZeroOrMore) {
    // Zero is a real count, so a period without sales still gets its block.
    const ZorvResponseDictionary d = reportOf(R"({"salesReport":{"captureCount":0}})");
    ASSERT_TRUE(d.contains(R::salesReport()));
    const ZorvResponseDictionary sales = d.value(R::salesReport()).dictionaryValue();
    EXPECT_EQ(sales.size(), 6);
    EXPECT_EQ(sales.text(R::captureCount()), "0");
    // Numbers the reply did not give show up as the text "-1", so a reader can tell them from a
    // zero.
    for (const auto* key : {&R::captureTotalAmount(), &R::refundTotalAmount(),
                            &R::differenceTotalAmount(), &R::refundCount(), &R::differenceCount()})
        EXPECT_EQ(sales.text(*key), "-1") << key->rawValue().toStdString();
    EXPECT_FALSE(d.contains(R::mileageReport()));

    // Other numbers do not bring the block in: the capture count is not given, stays at -1 and
    // keeps the block out, even with an amount of 500.
    const ZorvResponseDictionary noCount =
        reportOf(R"({"salesReport":{"captureTotalAmount":500,"refundCount":2}})");
    EXPECT_FALSE(noCount.contains(R::salesReport()));
}

TEST(Report, MileageBlockFollowsItsOwnCount) {
    // The sales block is dropped for its count of -1 although it has an amount of 10, and this
    // does not affect the mileage block.
    const ZorvResponseDictionary d = reportOf(R"({
        "salesReport":{"captureCount":-1,"captureTotalAmount":10},
        "mileageReport":{"accrualTotalAmount":500,"cancelTotalAmount":-20,
                         "differenceTotalAmount":480,"accrualCount":3,"cancelCount":1,
                         "differenceCount":2}})");
    EXPECT_FALSE(d.contains(R::salesReport()));
    const ZorvResponseDictionary m = d.value(R::mileageReport()).dictionaryValue();
    EXPECT_EQ(m.text(R::accrualTotalAmount()), "500");
    // A negative amount is passed on with its sign; only a count decides about the block.
    EXPECT_EQ(m.text(R::cancelTotalAmount()), "-20");
    EXPECT_EQ(m.text(R::differenceTotalAmount()), "480");
    EXPECT_EQ(m.text(R::accrualCount()), "3");
    EXPECT_EQ(m.text(R::cancelCount()), "1");
    EXPECT_EQ(m.text(R::differenceCount()), "2");
}

// An empty list is taken as given. One item of another kind, such as the 1 after "Capture", costs
// the whole list and not just that item.
TEST(Report, FilterListsAsTheReplyGivesThem) {
    EXPECT_EQ(reportOf(R"({"paymentMethodCode":[]})").value(R::paymentMethodCode()),
              ZorvResponseValue::texts({}));
    EXPECT_EQ(reportOf(R"({"orderStatus":["Capture","Refund"]})").value(R::orderStatus()),
              ZorvResponseValue::texts({"Capture", "Refund"}));
    // Lists that are not lists of texts keep the default.
    for (const char* bad : {R"({"orderStatus":"Capture"})", R"({"orderStatus":["Capture",1]})",
                            R"({"orderStatus":null})"})
        EXPECT_EQ(reportOf(bad).value(R::orderStatus()), ZorvResponseValue::texts({QString()}))
            << bad;
}

TEST(Report, NumbersGivenAsTextsAndOtherBadValues) {
    // Whole numbers written as texts are read, so "4" counts as a capture count and brings the
    // block in. A word, a fraction, null and a boolean all end as -1, and a text in place of the
    // mileage object gives no block.
    const ZorvResponseDictionary d = reportOf(R"({
        "salesReport":{"captureCount":"4","captureTotalAmount":"1200","refundCount":"two",
                       "refundTotalAmount":1.5,"differenceCount":null,"differenceTotalAmount":true},
        "mileageReport":"none"})");
    const ZorvResponseDictionary sales = d.value(R::salesReport()).dictionaryValue();
    EXPECT_EQ(sales.text(R::captureCount()), "4");
    EXPECT_EQ(sales.text(R::captureTotalAmount()), "1200");
    EXPECT_EQ(sales.text(R::refundCount()), "-1");
    EXPECT_EQ(sales.text(R::refundTotalAmount()), "-1");
    EXPECT_EQ(sales.text(R::differenceCount()), "-1");
    EXPECT_EQ(sales.text(R::differenceTotalAmount()), "-1");
    EXPECT_FALSE(d.contains(R::mileageReport()));
}

TEST(Report, AggregationStatusesByExactText) {
    PmReportEntity e;
    e.orderStatus = {"Capture", "Refund", "Accrual", "AccrualCancel", "capture", ""};
    // Each text keeps its place, so six texts give six entries. "capture" in lower case and the
    // empty text match no status and give nullopt rather than being left out.
    const std::vector<std::optional<AggregationStatus>> expected = {
        AggregationStatus::Capture,
        AggregationStatus::Refund,
        AggregationStatus::Accrual,
        AggregationStatus::AccrualCancel,
        std::nullopt,
        std::nullopt};
    EXPECT_EQ(e.aggregationStatuses(), expected);
    for (auto s : {AggregationStatus::Capture, AggregationStatus::AccrualCancel})
        EXPECT_EQ(AggregationStatuses::fromRawValue(AggregationStatuses::rawValue(s)), s);
    EXPECT_EQ(&PmReportEntity::instance(), &PmReportEntity::instance());
}

} // namespace
