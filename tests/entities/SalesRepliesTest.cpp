/*
 * Holds the replies of the payment steps to one shared set of sales fields. Typed tests run the
 * same checks on four reply classes: each value is written by JSON, by name or through the
 * interface and read back another way, which shows that all ways lead to the same storage. Names
 * must match to the letter, and values that are not texts are ignored. The EMV authorization reply
 * is tested apart, since it is no sales reply, has spellings of its own and works out from its
 * verification results whether a signature is needed.
 */
#include "EntityTestSupport.h"
#include "entities/PmCaptureEntity.h"
#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmEmvAuthorizeEntity.h"
#include "entities/PmEmvclAuthorizeEntity.h"
#include "entities/PmFastPayment.h"

#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::json;

namespace {

// The 26 sales members with the names they must answer to.
const std::pair<const char*, QString ISalesEntity::*> kSalesMembers[] = {
    {"orderID", &ISalesEntity::orderID},
    {"orderReferenceID", &ISalesEntity::orderReferenceID},
    {"transactionID", &ISalesEntity::transactionID},
    {"amount", &ISalesEntity::amount},
    {"totalAmount", &ISalesEntity::totalAmount},
    {"centerErrorCode", &ISalesEntity::centerErrorCode},
    {"cardNumber", &ISalesEntity::cardNumber},
    {"cardProviderCode", &ISalesEntity::cardProviderCode},
    {"cardExpiry", &ISalesEntity::cardExpiry},
    {"paymentTime", &ISalesEntity::paymentTime},
    {"jpo", &ISalesEntity::jpo},
    {"authCode", &ISalesEntity::authCode},
    {"acquirerCode", &ISalesEntity::acquirerCode},
    {"receiptURL", &ISalesEntity::receiptURL},
    {"cardType", &ISalesEntity::cardType},
    {"emvAppId", &ISalesEntity::emvAppId},
    {"emvAtc", &ISalesEntity::emvAtc},
    {"emvAppLabel", &ISalesEntity::emvAppLabel},
    {"panSeqNumber", &ISalesEntity::panSeqNumber},
    {"aosa", &ISalesEntity::aosa},
    {"tvr", &ISalesEntity::tvr},
    {"tsi", &ISalesEntity::tsi},
    {"cvmType", &ISalesEntity::cvmType},
    {"cvmr", &ISalesEntity::cvmr},
    {"centerProcessID", &ISalesEntity::centerProcessID},
    {"cupRequestTime", &ISalesEntity::cupRequestTime},
};

// An empty fixture that only carries the reply type; each TYPED_TEST below runs once for each of
// the four types.
template <typename T> class SalesReply : public ::testing::Test {};
using SalesReplyTypes =
    ::testing::Types<PmFastPayment, PmEmvAdviceEntity, PmEmvclAuthorizeEntity, PmCaptureEntity>;
TYPED_TEST_SUITE(SalesReply, SalesReplyTypes);

TYPED_TEST(SalesReply, EverySalesNameIsAStoredFieldReadThroughTheInterface) {
    QJsonObject reply;
    for (const auto& [name, member] : kSalesMembers)
        reply.insert(QLatin1String(name), QStringLiteral("v-") + QLatin1String(name));
    // The four common fields are not in the sales table, so they are added here and read through
    // the other interface.
    for (const char* name : {"status", "resultCode", "message", "txnVersion"})
        reply.insert(QLatin1String(name), QStringLiteral("v-") + QLatin1String(name));
    const auto e = JsonUtility::decodeEntity<TypeParam>(reply);

    const ISalesEntity& sales = *e;
    for (const auto& [name, member] : kSalesMembers) {
        // Reads through a pointer to the interface's member, so it would fail if the class kept a
        // second field of the same name and decoded into that one.
        EXPECT_EQ(sales.*member, QStringLiteral("v-") + QLatin1String(name)) << name;
        EXPECT_EQ(e->fieldValue(QLatin1String(name)).toString(), sales.*member) << name;
    }
    const ICommonEntity& common = *e;
    EXPECT_EQ(common.status, "v-status");
    EXPECT_EQ(common.txnVersion, "v-txnVersion");
}

TYPED_TEST(SalesReply, KeysMatchExactlyAndMissingOnesStayEmpty) {
    // Two names differ from real fields by case alone, orderReferenceId and AuthCode, and
    // settledAmount is no field of these replies. None may end up in a neighbouring field.
    const auto e = JsonUtility::decodeEntity<TypeParam>(json(
        R"({"status":"success","resultCode":"R","orderReferenceId":"lower","AuthCode":"x",
            "settledAmount":"9"})"));
    EXPECT_EQ(test::filledTextFields(*e), QStringList({"status", "resultCode"}));
    EXPECT_EQ(e->orderReferenceID, "");
}

// Tries both directions: a write through the interface is seen by name, and a write by name is
// seen through the interface.
TYPED_TEST(SalesReply, InterfaceWritesAreTheFieldItself) {
    TypeParam e;
    ISalesEntity& sales = e;
    sales.cvmType = "signature";
    EXPECT_EQ(e.fieldValue("cvmType").toString(), "signature");
    ASSERT_TRUE(e.setFieldValue("authCode", QStringLiteral("A1")));
    EXPECT_EQ(sales.authCode, "A1");
}

TYPED_TEST(SalesReply, RepliesOfTheWrongShapeLeaveFieldsEmpty) {
    // A number, null, an object, a list and a boolean all leave their field empty; 1200 does not
    // become "1200". The text beside them is still taken.
    const auto e = JsonUtility::decodeEntity<TypeParam>(json(
        R"({"status":5,"resultCode":null,"orderID":{"a":1},"amount":1200,"cvmr":["00"],
            "cardNumber":true,"message":"kept"})"));
    EXPECT_EQ(test::filledTextFields(*e), QStringList({"message"}));
}

TEST(SalesReplies, FieldsBeyondTheInterfaceAreReadByNameOnly) {
    const auto advice =
        JsonUtility::decodeEntity<PmEmvAdviceEntity>(json(R"({"txnCryptogram":"C1"})"));
    EXPECT_EQ(advice->txnCryptogram, "C1");
    const auto cl = JsonUtility::decodeEntity<PmEmvclAuthorizeEntity>(
        json(R"({"txnCryptogram":"C2","emvData":"9F26"})"));
    EXPECT_EQ(cl->txnCryptogram, "C2");
    EXPECT_EQ(cl->emvData, "9F26");
    // The fast payment has neither.
    const auto fast = JsonUtility::decodeEntity<PmFastPayment>(json(R"({"emvData":"9F26"})"));
    EXPECT_TRUE(test::filledTextFields(*fast).isEmpty());
    // A name that the class does not have gives an invalid value, which is how the tests tell it
    // from a field.
    EXPECT_FALSE(fast->fieldValue("emvData").isValid());
}

TEST(EmvAuthorize, IsACommonReplyButNotASalesReply) {
    PmEmvAuthorizeEntity e;
    // The casts start from the base class so that they are decided at run time by what the object
    // really is.
    BmEntity& base = e;
    EXPECT_EQ(dynamic_cast<ISalesEntity*>(&base), nullptr);
    EXPECT_NE(dynamic_cast<ICommonEntity*>(&base), nullptr);
    EXPECT_EQ(e.entityClass().fields.size(), 19u);
    EXPECT_TRUE(test::filledTextFields(e).isEmpty());
    // A new entity has no verification results, and without them no signature is asked for.
    EXPECT_FALSE(e.needSignature());
}

TEST(EmvAuthorize, TakesItsOwnSpellingsOnly) {
    // The same name comes in two spellings with different values, so a mix-up would show. This
    // class takes orderReferenceId, where the sales replies take orderReferenceID.
    const auto e = JsonUtility::decodeEntity<PmEmvAuthorizeEntity>(json(
        R"({"orderReferenceId":"lower","orderReferenceID":"upper","EmvAuthorize":"E",
            "emvAuthorize":"e","emvData":"91","needSignature":"1","cvmr":"0300"})"));
    EXPECT_EQ(e->orderReferenceId, "lower");
    EXPECT_EQ(e->EmvAuthorize, "E");
    EXPECT_EQ(e->emvData, "91");
    // The reply's own needSignature is not stored. The answer below is worked out from cvmr, where
    // "0300" ends in two zeros.
    EXPECT_FALSE(e->fieldValue("needSignature").isValid());
    EXPECT_TRUE(e->needSignature());
}

TEST(EmvAuthorize, NeedSignatureWhenTheResultsEndInTwoZeros) {
    // Two zeros at the end count only with something before them: "00" is false, "000" and " 00"
    // are true. A space after the zeros, an Arabic zero between them or an accent on the first one
    // breaks the pair, while an accented letter in front does no harm.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"0", false},
        {"00", false},
        {"000", true},
        {"0300", true},
        {"420300", true},
        {"420302", false},
        {"00 ", false},
        {" 00", true},
        {"100", true},
        {"0٠0", false},
        {"x\u0301"
         "00",
         true},
        {"0\u03010", false},
    };
    // One entity serves all cases, so the answer must follow the present cvmr and not an earlier
    // one.
    PmEmvAuthorizeEntity e;
    for (const auto& [cvmr, expected] : cases) {
        e.cvmr = QString::fromUtf8(cvmr);
        EXPECT_EQ(e.needSignature(), expected) << cvmr;
    }
}

} // namespace
