/*
 * Exercises the request classes from the caller's side: which credentials sign a request, what
 * state a reply changes, and how typed properties map to the parameters sent. The Account tests
 * send through the fake gateway, mostly by way of `run`, and then read the request it recorded.
 * The shared configuration, transaction and payment settings are singletons, so tests set or clear
 * what they depend on first. The last two tests need no server: one reads parameters back from
 * request objects, the other checks the fake's own validation of bodies.
 */
#include "RequestFixture.h"

#include "gateway/requests/BrBarcodeQRPayment.h"
#include "gateway/requests/PrCancel.h"
#include "gateway/requests/PrChangePassword.h"
#include "gateway/requests/PrConfig.h"
#include "gateway/requests/PrEmvclAuthorize.h"
#include "gateway/requests/PrFastPayment.h"
#include "gateway/requests/PrInquiry.h"
#include "gateway/requests/PrMileAccrual.h"
#include "gateway/requests/PrTCardAccount.h"
#include "entities/PmMultiCodePayment.h"
#include "platform/foundation/Bundle.h"
#include "sim/gateway/CommandKeyList.h"
#include "support/TestSupport.h"

#include <QJsonArray>

using namespace zorv;
using namespace zorv::test;

namespace {

class Account : public RequestFixture {
protected:
    // `E` is the entity type the callbacks expect, and `send` receives both callbacks and starts
    // the request. The Outcome is a local that the callbacks fill in, so the wait has to come
    // before the return.
    template <typename E, typename Send> Outcome run(Send send) {
        Outcome o;
        auto [success, failure] = into<E>(o);
        send(success, failure);
        waitForOneReport(o);
        return o;
    }
};

// Points the bundle at a service-account setting for the life of the object.
class ServiceAccountSetting {
public:
    ServiceAccountSetting(const QString& id, const QString& password) {
        const QString folder = makeTempFolder(QStringLiteral("tcard-account"));
        writeFile(folder, QStringLiteral("TCardServiceAccount.plist"),
                  QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                 "<key>userId</key><string>%1</string>"
                                 "<key>password</key><string>%2</string></dict></plist>")
                      .arg(id, password)
                      .toUtf8());
        // The earlier folder is read before it is replaced, so the destructor can put it back.
        before_ = Bundle::current().overlayFolder();
        Bundle::current().setOverlayFolder(folder);
    }
    ~ServiceAccountSetting() { Bundle::current().setOverlayFolder(before_); }

private:
    QString before_;
};

const QString kServiceId = QStringLiteral("pointcard-service@example.jp");
const QString kServicePassword = QStringLiteral("Svc-Pass-0123456789abcde");

} // namespace

TEST_F(Account, PointCardUsesTheServiceAccountForThatRequestOnly) {
    ServiceAccountSetting setting(kServiceId, kServicePassword);
    PcHttpConfig& config = PcHttpConfig::instance();
    // Both halves must be empty for the service account to step in; the next test shows that one
    // alone prevents it.
    config.setLoginId(QString());
    config.setPassword(QString());
    // The fake now accepts only the service account, so a valid digest proves that its password
    // signed the request.
    gateway.setAccount(kServiceId, kServicePassword);

    PrTCardAccount request;
    const Outcome o = run<PmTCardAccountEntity>(
        [&](auto s, auto f) { request.send("RDR-1", "jis2", "ENC", "KSN", s, f); });
    EXPECT_EQ(o.kind, Outcome::Success);
    EXPECT_TRUE(lastRequest().digestValid);
    EXPECT_TRUE(lastRequest().header("content-hmac")->contains(kServiceId.toUtf8()));
    // The account is used for signing without being written into the shared configuration.
    EXPECT_TRUE(config.loginId().isEmpty());
    EXPECT_TRUE(config.password().isEmpty());

    // The next request of another operation goes out with the empty
    // credentials of the configuration, not with the service account.
    gateway.setAccount(QString(), QString());
    PrCancel cancel;
    run<PmCancelEntity>([&](auto s, auto f) { cancel.send("ORD-1", s, f); });
    EXPECT_TRUE(lastRequest().digestValid);
    EXPECT_FALSE(lastRequest().header("content-hmac")->contains(kServiceId.toUtf8()));
    EXPECT_FALSE(logText().contains(kServicePassword));
}

TEST_F(Account, PointCardKeepsWhateverCredentialTheHostGave) {
    ServiceAccountSetting setting(kServiceId, kServicePassword);
    struct Case {
        QString login;
        QString password;
    };
    // Either half alone counts as a credential given by the host. The service account is
    // provisioned in both rounds, and using it would fail the digest check because the fake
    // expects the host's pair.
    for (const Case& c : {Case{"merchant-7", ""}, Case{"", "only-a-password"}}) {
        PcHttpConfig::instance().setLoginId(c.login);
        PcHttpConfig::instance().setPassword(c.password);
        gateway.setAccount(c.login, c.password);
        PrTCardAccount request;
        run<PmTCardAccountEntity>(
            [&](auto s, auto f) { request.send("RDR-1", "jis2", "ENC", "KSN", s, f); });
        EXPECT_TRUE(lastRequest().digestValid) << c.login.toStdString();
    }
}

// No service-account setting is put in place here, so there is nothing to fall back on and the
// request is signed with the empty pair.
TEST_F(Account, PointCardWithoutAProvisionedAccountSendsTheEmptyCredentials) {
    PcHttpConfig::instance().setLoginId(QString());
    PcHttpConfig::instance().setPassword(QString());
    gateway.setAccount(QString(), QString());
    PrTCardAccount request;
    run<PmTCardAccountEntity>(
        [&](auto s, auto f) { request.send("RDR-1", "jis2", "ENC", "KSN", s, f); });
    EXPECT_TRUE(lastRequest().digestValid);
}

TEST_F(Account, PasswordsNeverReachTheLog) {
    // A scripted refusal takes the request down the failure path, where the log must stay free of
    // the passwords too.
    gateway.enqueue(sim::ScriptedReply::json({{"status", "failure"}, {"resultCode", "302"}}));
    PrChangePassword request;
    const Outcome o = run<PmCommonEntity>(
        [&](auto s, auto f) { request.send("old-Secret-1", "new-Secret-2", s, f); });
    EXPECT_EQ(o.kind, Outcome::Failure);
    EXPECT_EQ(o.resultCode(), "302");
    // The body did carry the new password, so its absence from the log below comes from masking
    // and not from its never having been sent.
    EXPECT_EQ(lastRequest().json().value("newPasswd"), "new-Secret-2");
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_FALSE(logText().contains("old-Secret-1"));
    EXPECT_FALSE(logText().contains("new-Secret-2"));
}

TEST_F(Account, ConfigurationIsInForceBeforeTheCallerHearsOfIt) {
    const QJsonObject definitions{
        {"status", "success"},
        {"paymentDefinition", QJsonArray{QJsonObject{{"paymentMethodCode", "001"}},
                                         QJsonObject{{"paymentMethodCode", "060"}}}}};
    gateway.enqueue(sim::ScriptedReply::json(definitions));
    std::size_t inForceAtSuccess = 0;
    Outcome o;
    auto [success, failure] = into<PmPaymentConfigEntity>(o);
    PrConfig request;
    // `success` is a structured binding, which a C++17 lambda cannot capture directly, so it is
    // copied into a capture of the same name.
    request.send(
        [&, success = success](std::shared_ptr<PmPaymentConfigEntity> reply) {
            // The size is read inside the callback, before anything else can run. Had the reply
            // been applied only after the callback, this would not see the two new definitions.
            inForceAtSuccess = PmPaymentConfigEntity::instance().paymentDefinitions().size();
            success(std::move(reply));
        },
        failure);
    waitForOneReport(o);
    EXPECT_EQ(inForceAtSuccess, 2u);

    // A refusal leaves the configuration in force alone.
    gateway.enqueue(
        sim::ScriptedReply::json({{"status", "failure"}, {"paymentDefinition", QJsonArray{}}}));
    const Outcome refused =
        run<PmPaymentConfigEntity>([](auto s, auto f) { PrConfig().send(s, f); });
    // The refused reply carried an empty list. Applying it would have brought the count from 2
    // down to 0.
    EXPECT_EQ(refused.kind, Outcome::Failure);
    EXPECT_EQ(PmPaymentConfigEntity::instance().paymentDefinitions().size(), 2u);
}

TEST_F(Account, InquiriesInARowNameTheSameOrder) {
    // With the shared reference cleared, the first inquiry has to make one up. The second finds it
    // stored and sends it again, although each comes from a new PrInquiry.
    PmTransactionEntity::instance().orderReferenceId.clear();
    run<PmInquiry>([](auto s, auto f) { PrInquiry().send(s, f); });
    const QString made = lastRequest().json().value("orderReferenceID").toString();
    EXPECT_TRUE(made.startsWith("KXNQBLWE-"));
    const Outcome o = run<PmInquiry>([](auto s, auto f) { PrInquiry().send(s, f); });
    EXPECT_EQ(lastRequest().json().value("orderReferenceID"), made);
    EXPECT_EQ(PmTransactionEntity::instance().orderReferenceId, made);
    // The fake answers with the order's record.
    auto inquiry = std::dynamic_pointer_cast<PmInquiry>(o.entity);
    // The cast gives null for an entity of another type, and orderInfo may be absent, so both are
    // checked before use.
    ASSERT_TRUE(inquiry && inquiry->orderInfo);
    EXPECT_TRUE(inquiry->isCaptured());
}

TEST_F(Account, WalletPaymentWithoutACommandSendsNothingAndFailsOnce) {
    // The base template is used directly, without a subclass that would supply the command.
    BrBarcodeQRPayment<PmMultiCodePayment> base;
    const QString before = PmTransactionEntity::instance().orderReferenceId;
    Outcome o;
    auto [success, failure] = into<PmMultiCodePayment>(o);
    base.send(100, "Tea", "CODE", success, failure);
    // The failure is not reported from within send but through the event loop, so a caller does
    // not get its callback before send has returned.
    EXPECT_EQ(o.calls, 0);
    waitForOneReport(o);
    EXPECT_EQ(o.kind, Outcome::Error);
    EXPECT_TRUE(gateway.requests().empty());
    // A payment that was never sent must not use up or replace the current order reference.
    EXPECT_EQ(PmTransactionEntity::instance().orderReferenceId, before);
}

// Each pair of accessors is a typed view of the text parameters, so the checks look at both the
// stored text and the value read back.
TEST(RequestAccessors, TypedValuesReadBackAsWritten) {
    PrFastPayment payment;
    EXPECT_EQ(payment.chipConditionCode(), CardStripeConditionCode::NotStripe);
    payment.setChipConditionCode(CardStripeConditionCode::FallbackStripeAfterIcReadFail);
    EXPECT_EQ(payment.myparameters().value("chipConditionCode"), "2");
    EXPECT_EQ(payment.chipConditionCode(), CardStripeConditionCode::FallbackStripeAfterIcReadFail);
    // NotStripe is stored by removing the key, and a missing key reads as NotStripe, which is why
    // a new request starts with that value.
    payment.setChipConditionCode(CardStripeConditionCode::NotStripe);
    EXPECT_FALSE(payment.myparameters().contains("chipConditionCode"));

    payment.setPinBlock("0123456789ABCDEF");
    // The second value replaces the first, and the length follows along: four characters give "4",
    // not the 16 of the earlier block.
    payment.setPinBlock("0123");
    EXPECT_EQ(payment.myparameters().value("pinBlock"), "0123");
    EXPECT_EQ(payment.pinLength(), "4");
    // Amounts are kept as decimal text with their sign, so negative ones survive the round trip.
    payment.setAmount(-1500);
    EXPECT_EQ(payment.myparameters().value("amount"), "-1500");
    EXPECT_EQ(payment.amount(), -1500);
    payment.setCaptureFlag(true);
    // False is written as "0" and does not remove the key, unlike the condition code above.
    payment.setCaptureFlag(false);
    EXPECT_EQ(payment.myparameters().value("captureFlag"), "0");
    EXPECT_FALSE(payment.captureFlag());

    PrEmvclAuthorize contactless;
    contactless.setDataType(true);
    EXPECT_EQ(contactless.myparameters().value("dataType"), "10");
    // True was stored as "10"; a different code set from outside reads back as false.
    contactless.setMyparameters({{"dataType", "11"}});
    EXPECT_FALSE(contactless.dataType());
    contactless.setWithCapture(false);
    EXPECT_EQ(contactless.myparameters().value("withCapture"), "0");

    PrMileAccrual mileage;
    mileage.setDataType(AnamileDataType::barcode);
    // The stored text is not the name of the enumerator. For the same reason, parsing "barcode"
    // just below finds no value.
    EXPECT_EQ(mileage.myparameters().value("dataType"), "2dBarcode");
    EXPECT_EQ(mileage.dataType(), AnamileDataType::barcode);
    EXPECT_EQ(AnamileDataTypes::fromRawValue("barcode"), std::nullopt);
    mileage.setPaymentMethodCode(PaymentMethod::anaMileage());
    EXPECT_EQ(mileage.myparameters().value("paymentMethodCode"), "A01");
    EXPECT_EQ(mileage.paymentMethodCode(), PaymentMethod::anaMileage());

    PrConfig config;
    // With no parameters at all, the flag reads as false.
    config.setParams({});
    EXPECT_FALSE(config.requestLocalizedText());
}

TEST(FakeGatewayBodies, BreachesOfTheKeyListAreNamed) {
    using sim::checkBody;
    // A body with the keys the cancel command expects and nothing more, used as the clean starting
    // point for the breaches below.
    const QJsonObject cancel{{"txnType", "cancel"}, {"txnVersion", "230"}, {"orderID", "1"}};
    EXPECT_TRUE(checkBody(TransactionCommandType::Cancel, cancel, false).isEmpty());

    QJsonObject extra = cancel;
    extra.insert("orderReferenceID", "X");
    EXPECT_EQ(checkBody(TransactionCommandType::Cancel, extra, false),
              QStringList{"orderReferenceID is not a key of this command"});
    // Checking does not stop at the first breach: the same body judged as an inquiry gives four
    // entries.
    EXPECT_EQ(checkBody(TransactionCommandType::Inquiry, cancel, false).size(), 4);

    // Empty texts pass for the PIN block, stripe data and KSN, whereas the length is given as the
    // text "0" and is refused.
    const QJsonObject refund{
        {"txnType", "refund"}, {"txnVersion", "230"}, {"orderID", "1"}, {"pinBlock", ""},
        {"pinLength", "0"},    {"stripeData", ""},    {"ksn", ""}};
    EXPECT_EQ(checkBody(TransactionCommandType::Refund, refund, false),
              QStringList{"pinLength is not a whole number"});
    // Two faults of type in one body: a text where an array belongs, and an array holding a
    // number. The list comparison also fixes the order in which they are named.
    QJsonObject report{{"txnType", "report"},     {"txnVersion", "230"},
                       {"reportTimeFrom", "a"},   {"reportTimeTo", "b"},
                       {"paymentMethodCode", ""}, {"orderStatus", QJsonArray{1}}};
    EXPECT_EQ(checkBody(TransactionCommandType::Report, report, false),
              (QStringList{"paymentMethodCode is not an array",
                           "orderStatus holds a member that is not a text"}));
}
