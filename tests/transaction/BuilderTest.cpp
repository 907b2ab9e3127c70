// The card-payment request builders and the card-number test.
#include "gateway/requests/PrEmvAdvice.h"
#include "gateway/requests/PrEmvAuthorize.h"
#include "gateway/requests/PrEmvclAuthorize.h"
#include "gateway/requests/PrFastPayment.h"
#include "gateway/requests/PrMileAccrual.h"
#include "model/PmTransactionEntity.h"
#include "transaction/PcCardNumberHandler.h"
#include "transaction/PcTransactionController.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zorv;
using B = PcTransactionController;

namespace {

// The builders take the order from the process-wide session rather than from arguments, so each
// test starts from the same one. The reference, the description and the amount "4500" expected
// below come from here.
class Builders : public ::testing::Test {
protected:
    // The fields are set after the reset, so whatever it does to them, the values below are the
    // ones the builders see.
    void SetUp() override {
        auto& s = PmTransactionEntity::instance();
        s.reset(false);
        s.orderReferenceId = QStringLiteral("KXNQBLWE-REF");
        s.paymentMethod = PaymentMethod::credit();
        s.paymentPlan = PaymentPlan::Lump;
        s.amount = 4500;
        s.goodsDescription = QStringLiteral("Coffee beans");
    }
    // The session outlives the test, so it is reset again for whichever test runs next in the
    // process.
    void TearDown() override { PmTransactionEntity::instance().reset(false); }
    static QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> pairs) {
        QJsonObject o;
        for (const auto& p : pairs)
            o.insert(p.first, p.second);
        return o;
    }
    // GoogleTest can stream a std::string, so a failed comparison shows the whole request as one
    // line of JSON.
    static std::string dump(const QJsonObject& o) {
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
};

} // namespace

// Whole objects are compared, so a key too many fails as surely as a missing one. Types count too:
// the amount must be the text "4500", not a number.
TEST_F(Builders, FastPaymentCarriesTheSessionAndTheStripe) {
    const auto r = B::makeFastPaymentRequest("SN1", "ENCTRACK", "KSN1");
    const QJsonObject expected{
        {"orderReferenceID", "KXNQBLWE-REF"}, {"cardReaderId", "SN1"}, {"amount", "4500"},
        {"orderDescription", "Coffee beans"}, {"jpo", "10"},           {"captureFlag", "1"},
        {"stripeData", "ENCTRACK"},           {"ksn", "KSN1"}};
    EXPECT_EQ(r->myparameters(), expected) << dump(r->myparameters());
}

// An empty argument must leave its key out altogether, not send it as empty text. A PIN block
// brings a second key with it: for its 16 characters, pinLength is expected as the number 16, not
// as text.
TEST_F(Builders, EmvAuthorizeLeavesOutAnEmptyAosaAndPinBlock) {
    struct Case {
        QString aosa, pinBlock;
        QJsonObject extra;
    } cases[] = {
        {"", "", {}},
        {"300", "", {{"aosa", "300"}}},
        {"", "0123456789ABCDEF", {{"pinBlock", "0123456789ABCDEF"}, {"pinLength", 16}}},
    };
    for (const auto& c : cases) {
        const auto r = B::makeEmvAuthorizeRequest("SN1", "9F02", "KSN1", c.aosa, c.pinBlock);
        QJsonObject expected{{"orderReferenceID", "KXNQBLWE-REF"},
                             {"paymentMethodCode", "001"},
                             {"cardReaderId", "SN1"},
                             {"amount", "4500"},
                             {"orderDescription", "Coffee beans"},
                             {"jpo", "10"},
                             {"emvData", "9F02"},
                             {"ksn", "KSN1"}};
        // Each case lists only what it adds to the eight keys that are there in every case.
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            expected.insert(it.key(), it.value());
        EXPECT_EQ(r->myparameters(), expected) << dump(r->myparameters());
    }
}

// Of the four combinations only one holds the capture back with "0": a signature to come on a card
// that is not a UnionPay chip. A UnionPay chip is captured at once, signature or not.
TEST_F(Builders, AdviceCapturesUnlessASignatureFollows) {
    struct Case {
        bool unionPayChip, signFlag;
        const char* withCapture;
    } cases[] = {
        {false, true, "0"},
        {false, false, "1"},
        {true, true, "1"},
        {true, false, "1"},
    };
    for (const auto& c : cases) {
        // Both the method and the card's kind are set on every round, so no case inherits either
        // from the one before.
        PmTransactionEntity::instance().paymentMethod =
            c.unionPayChip ? PaymentMethod::unionPay() : PaymentMethod::credit();
        PmTransactionEntity::instance().card.kind =
            c.unionPayChip ? CardReadedType::IC : CardReadedType::Emv;
        const auto r = B::makeEmvAdviceRequest("SN1", "9F26", "KSN1", c.signFlag, "");
        EXPECT_EQ(r->myparameters().value("withCapture").toString(), c.withCapture)
            << c.unionPayChip << c.signFlag;
        // The AOSA passed in is empty, so its key must be missing here as well.
        EXPECT_FALSE(r->myparameters().contains("aosa"));
    }
}

// No order id and an empty one are different: std::nullopt leaves the key out, while "" sends it
// with an empty value.
TEST_F(Builders, AdviceNamesTheOrderOnlyWhenTheSessionHasOne) {
    auto& s = PmTransactionEntity::instance();
    struct Case {
        std::optional<QString> orderID;
    } cases[] = {{std::nullopt}, {QString("")}, {QString("ORD1")}};
    for (const auto& c : cases) {
        s.card.orderID = c.orderID;
        const auto r = B::makeEmvAdviceRequest("SN1", "9F26", "KSN1", false, "120");
        // The key's presence is checked by itself, since reading a missing key as text gives ""
        // just as an empty id does.
        EXPECT_EQ(r->myparameters().contains("orderID"), c.orderID.has_value());
        if (c.orderID) {
            EXPECT_EQ(r->myparameters().value("orderID").toString(), *c.orderID);
        }
        EXPECT_EQ(r->myparameters().value("aosa").toString(), "120");
        EXPECT_EQ(r->myparameters().value("paymentMethodCode").toString(), "001");
    }
}

// The session holds a credit payment, which the chip builders send as "001", yet a tap must go out
// as "010". The first case is online and unsigned, expecting capture "1" and data type "10"; the
// second is offline and signed, expecting "0" and "11".
TEST_F(Builders, ContactlessIsAlwaysTheContactlessMethod) {
    struct Case {
        bool signFlag, online;
        QString pinBlock;
        const char *withCapture, *dataType;
    } cases[] = {
        {false, true, "", "1", "10"},
        {true, false, "PB12", "0", "11"},
    };
    for (const auto& c : cases) {
        const auto r = B::makeEmvclAuthorizeRequest("SN1", "DF01", "KSN1", c.signFlag, "", c.online,
                                                    c.pinBlock);
        const QJsonObject p = r->myparameters();
        EXPECT_EQ(p.value("paymentMethodCode").toString(), "010") << dump(p);
        EXPECT_EQ(p.value("withCapture").toString(), c.withCapture);
        EXPECT_EQ(p.value("dataType").toString(), c.dataType);
        EXPECT_FALSE(p.contains("aosa"));
        // pinBlock and pinLength come and go together: a length without its block, or a block
        // without its length, fails.
        EXPECT_EQ(p.contains("pinBlock"), !c.pinBlock.isEmpty());
        EXPECT_EQ(p.contains("pinLength"), !c.pinBlock.isEmpty());
    }
}

// Every argument differs from the fixture's session, so a value taken from there would show: the
// amount would be "4500" instead of "800". The payment plan's jpo and the captureFlag of the fast
// payment must not appear either.
TEST_F(Builders, MileAccrualTakesNothingFromTheSession) {
    // The flag changes the name of the data type and nothing else; the stripe data goes out as
    // given.
    for (bool jis2 : {true, false}) {
        const auto r =
            B::makeMileAccrualRequest("REF-M", 800, "Snacks", "SN1", "T1DATA", "KSN1", jis2);
        const QJsonObject expected{{"orderReferenceID", "REF-M"},
                                   {"cardReaderId", "SN1"},
                                   {"amount", "800"},
                                   {"orderDescription", "Snacks"},
                                   {"dataType", jis2 ? "jis2" : "jis1Track1"},
                                   {"stripeData", "T1DATA"},
                                   {"ksn", "KSN1"},
                                   {"paymentMethodCode", "A01"}};
        EXPECT_EQ(r->myparameters(), expected) << dump(r->myparameters());
    }
}

// Only the very first character decides. "4912" has its nine in second place, and " 9123" starts
// with a space that is not trimmed away, so both are false, as are an empty and an absent number.
TEST(CardNumber, OnlyALeadingNineGoesToTheUnionPaySignature) {
    struct Case {
        std::optional<QString> number;
        bool expected;
    } cases[] = {
        {QString("9"), true},      {QString("9123"), true}, {QString("4123"), false},
        {QString("4912"), false},  {QString(""), false},    {std::nullopt, false},
        {QString(" 9123"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PcCardNumberHandler::isCupShinhanCardNumber(c.number), c.expected)
            << c.number.value_or("<none>").toStdString();
}
