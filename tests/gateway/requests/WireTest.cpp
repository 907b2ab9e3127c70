/*
 * Checks, for a table of requests, the exact JSON body and path that go out and how the reply
 * comes back. wireCases() builds the table, pairing a sender() closure with the expected path,
 * body, order reference, overlay and reply class. Wire::sendCase runs one closure and waits for
 * its report, after which the first test compares the recorded request and the payment record with
 * the entry. A second test runs the same table against a scripted refusal and an HTTP 500, so a
 * new entry is covered by both. The last test checks that a configured transaction version is
 * sent.
 */
#include "RequestFixture.h"
#include "support/LedgerPass.h"

#include "gateway/requests/PrCancel.h"
#include "gateway/requests/PrCapture.h"
#include "gateway/requests/PrChangePassword.h"
#include "gateway/requests/PrConfig.h"
#include "gateway/requests/PrEmvAdvice.h"
#include "gateway/requests/PrEmvAuthorize.h"
#include "gateway/requests/PrEmvclAuthorize.h"
#include "gateway/requests/PrFastPayment.h"
#include "gateway/requests/PrHistory.h"
#include "gateway/requests/PrInquiry.h"
#include "gateway/requests/PrMileAccrual.h"
#include "gateway/requests/PrMultiCodePayment.h"
#include "gateway/requests/PrOrderIssueCancel.h"
#include "gateway/requests/PrRefund.h"
#include "gateway/requests/PrReport.h"
#include "gateway/requests/PrResend.h"
#include "gateway/requests/PrResultInquiry.h"
#include "gateway/requests/PrSendReceipt.h"
#include "gateway/requests/PrTCardAccount.h"
#include "model/PmTransactionEntity.h"

#include <QJsonArray>

using namespace zorv;
using namespace zorv::test;

namespace {

// Sixteen characters standing for eight bytes in hexadecimal. The bodies expect a pinLength of 16,
// so the length counts characters and not bytes.
const QString kPinBlock = QStringLiteral("0123456789ABCDEF");

// Which order reference a request sends.
enum class Reference {
    // The record must stay as it was. A reference handed in by the caller also falls here and is
    // then listed in the case's body.
    None,    // it sends none of its own making
    New,     // a new one, left in the payment record
    Current, // the payment record's, unchanged
};

// There is no value for a progress bar, because no request in this table may open one; the first
// test checks that after its loop.
enum class Indicator { None, Overlay };

// One row of the table. The reference member makes a row copyable but not assignable, which is
// enough for push_back but not for sorting or overwriting rows.
struct WireCase {
    const char* name;
    // Sends the request once; the actions report into the outcome.
    std::function<void(Outcome&)> send;
    // Relative to "/qlrt/App/", which the test puts in front.
    QString path;
    // Spelled out as text instead of being derived from the command, so a changed command name is
    // noticed.
    QString txnType;
    // The body besides "txnType", "txnVersion" and an order reference the
    // request makes itself.
    QJsonObject body;
    Reference reference;
    Indicator indicator;
    // Held by reference, so what staticClass() returns has to outlive the row.
    const EntityClass& reply;
};

// Builds the closure for one row from a call that sends and an optional one that fills the request
// in first. Both template arguments must be named by the caller, since a lambda cannot be deduced
// into a std::function parameter.
template <typename Request, typename E>
std::function<void(Outcome&)>
sender(std::function<void(Request&, ReplyAction<E>, ReplyAction<E>)> send,
       std::function<void(Request&)> fill = {}) {
    // Both functions are captured by value because the parameters are gone once sender() returns.
    // Each call makes a fresh request, so a row can be sent again, as the refusal test does,
    // without anything left over from the first time.
    return [send, fill](Outcome& o) {
        // Released at once: the pending exchange must not need the request.
        auto request = std::make_unique<Request>();
        // The default fill is an empty std::function, and calling that would throw.
        if (fill)
            fill(*request);
        // into() is public and static, which lets this free function use it without a fixture
        // object. The actions keep a reference to the outcome, so it has to live until the report
        // arrives.
        auto [success, failure] = RequestFixture::template into<E>(o);
        send(*request, success, failure);
    };
}

// Builds the table anew on every call. Amounts and flags are expected as JSON text, "1500" or "1",
// and the comparison tells text from numbers, so the type written in a row matters as much as its
// value.
std::vector<WireCase> wireCases() {
    using Q = QJsonObject;
    std::vector<WireCase> cases;
    // Nothing is set here, yet all three switches are expected as "0": an unset switch is sent and
    // not left out.
    cases.push_back(
        {"config as a new request",
         sender<PrConfig, PmPaymentConfigEntity>([](auto& r, auto s, auto f) { r.send(s, f); }),
         "Config", "config",
         Q{{"requestPaymentDefinition", "0"},
           {"requestReportDefinition", "0"},
           {"requestLocalizedText", "0"}},
         Reference::None, Indicator::Overlay, PmPaymentConfigEntity::staticClass()});
    cases.push_back(
        {"config as the payment start sends it",
         sender<PrConfig, PmPaymentConfigEntity>([](auto& r, auto s, auto f) { r.send(s, f); },
                                                 [](PrConfig& r) {
                                                     r.setRequestPaymentDefinition(true);
                                                     // Set to true and then to false, so the last value
                                                     // has to win: "0" is expected.
                                                     r.setRequestReportDefinition(true);
                                                     r.setRequestReportDefinition(false);
                                                     r.setRequestLocalizedText(true);
                                                 }),
         "Config", "config",
         Q{{"requestPaymentDefinition", "1"},
           {"requestReportDefinition", "0"},
           {"requestLocalizedText", "1"}},
         Reference::None, Indicator::Overlay, PmPaymentConfigEntity::staticClass()});
    cases.push_back({"fast payment of a stripe read",
                     sender<PrFastPayment, PmFastPayment>(
                         [](auto& r, auto s, auto f) {
                             // The pass exists only as the callback's argument, so the request has
                             // to be sent from inside the callback.
                             test::withMoneyPass([&](const MoneyPass& p) { r.send(p, s, f); });
                         },
                         [](PrFastPayment& r) {
                             // The caller's reference must be ignored: the row expects a newly
                             // made one, and this value does not appear in the body. Neither
                             // captureFlag nor paymentMethodCode is set, yet both are sent, as "1"
                             // and "001".
                             r.setOrderReferenceID(kPreviousReference);
                             r.setCardReaderId("RDR-0001");
                             r.setAmount(1500);
                             r.setOrderDescription("Green tea");
                             r.setJpo("10");
                             r.setStripeData("ENC-STRIPE");
                             r.setKsn("KSN-0001");
                         }),
                     "FastPayment", "payment",
                     Q{{"cardReaderId", "RDR-0001"},
                       {"amount", "1500"},
                       {"orderDescription", "Green tea"},
                       {"jpo", "10"},
                       {"captureFlag", "1"},
                       {"stripeData", "ENC-STRIPE"},
                       {"ksn", "KSN-0001"},
                       {"paymentMethodCode", "001"}},
                     Reference::New, Indicator::Overlay, PmFastPayment::staticClass()});
    cases.push_back({"fast payment keeps the caller's capture flag and chip condition",
                     sender<PrFastPayment, PmFastPayment>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass([&](const MoneyPass& p) { r.send(p, s, f); });
                         },
                         [](PrFastPayment& r) {
                             // A zero amount is a value like any other and is sent as "0", not
                             // dropped as unset.
                             r.setAmount(0);
                             // Shows that the "1" of the row above is a default and does not
                             // overwrite a choice the caller made.
                             r.setCaptureFlag(false);
                             // The condition is sent as the text "2".
                             r.setChipConditionCode(
                                 CardStripeConditionCode::FallbackStripeAfterIcReadFail);
                             // A fast payment sends the length of the PIN block as the text "16",
                             // whereas the EMV and contactless authorisations below send the
                             // number 16.
                             r.setPinBlock(kPinBlock);
                         }),
                     "FastPayment", "payment",
                     Q{{"amount", "0"},
                       {"captureFlag", "0"},
                       {"chipConditionCode", "2"},
                       {"pinBlock", kPinBlock},
                       {"pinLength", "16"},
                       {"paymentMethodCode", "001"}},
                     Reference::New, Indicator::Overlay, PmFastPayment::staticClass()});
    cases.push_back({"EMV authorise with a PIN and an offline amount",
                     sender<PrEmvAuthorize, PmEmvAuthorizeEntity>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass(
                                 [&](const MoneyPass& p) { r.send(p, false, s, f); });
                         },
                         [](PrEmvAuthorize& r) {
                             // Does not reach the wire: an authorisation makes its own reference
                             // and leaves it in the record.
                             r.setOrderReferenceID("caller's own");
                             r.setPaymentMethodCode("001");
                             r.setCardReaderId("RDR-0001");
                             // A negative amount is passed on as "-5", neither refused nor clamped
                             // to zero.
                             r.setAmount(-5);
                             r.setOrderDescription("Refill");
                             r.setJpo("10");
                             r.setEmvData("ENC-EMV");
                             r.setKsn("KSN-0002");
                             r.setAosa("5000");
                             r.setPinBlock(kPinBlock);
                         }),
                     "EmvAuthorize", "emvAuthorize",
                     Q{{"paymentMethodCode", "001"},
                       {"cardReaderId", "RDR-0001"},
                       {"amount", "-5"},
                       {"orderDescription", "Refill"},
                       {"jpo", "10"},
                       {"emvData", "ENC-EMV"},
                       {"ksn", "KSN-0002"},
                       {"aosa", "5000"},
                       {"pinBlock", kPinBlock},
                       {"pinLength", 16}},
                     Reference::New, Indicator::None, PmEmvAuthorizeEntity::staticClass()});
    cases.push_back({"EMV authorise without PIN or offline amount",
                     sender<PrEmvAuthorize, PmEmvAuthorizeEntity>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass(
                                 [&](const MoneyPass& p) { r.send(p, true, s, f); });
                         },
                         [](PrEmvAuthorize& r) { r.setEmvData("ENC-EMV"); }),
                     "EmvAuthorize", "emvAuthorize", Q{{"emvData", "ENC-EMV"}}, Reference::New,
                     Indicator::Overlay, PmEmvAuthorizeEntity::staticClass()});
    // An advice belongs to an authorisation that has already been made, so it sends the reference
    // in the payment record and leaves it unchanged. Sent without an image, it states signExist
    // "0".
    cases.push_back({"EMV advice of a signed payment",
                     sender<PrEmvAdvice, PmEmvAdviceEntity>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass(
                                 [&](const MoneyPass& p) { r.send(p, false, s, f); });
                         },
                         [](PrEmvAdvice& r) {
                             r.setPaymentMethodCode("001");
                             r.setOrderID("ORD-7");
                             // Loses to the record's reference, which the test adds to the
                             // expected body.
                             r.setOrderReferenceID("caller's own");
                             r.setCardReaderId("RDR-0001");
                             r.setAmount(1500);
                             r.setOrderDescription("Green tea");
                             r.setJpo("10");
                             // False is sent as "0"; it must not be mistaken for a field that was
                             // never set.
                             r.setWithCapture(false);
                             r.setEmvData("ENC-EMV");
                             r.setKsn("KSN-0002");
                         }),
                     "EmvAdvice", "emvAdvice",
                     Q{{"paymentMethodCode", "001"},
                       {"orderID", "ORD-7"},
                       {"cardReaderId", "RDR-0001"},
                       {"amount", "1500"},
                       {"orderDescription", "Green tea"},
                       {"jpo", "10"},
                       {"withCapture", "0"},
                       {"emvData", "ENC-EMV"},
                       {"ksn", "KSN-0002"},
                       {"signExist", "0"}},
                     Reference::Current, Indicator::None, PmEmvAdviceEntity::staticClass()});
    cases.push_back({"contactless authorise",
                     sender<PrEmvclAuthorize, PmEmvclAuthorizeEntity>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass([&](const MoneyPass& p) { r.send(p, s, f); });
                         },
                         [](PrEmvclAuthorize& r) {
                             // Preset to "1" on purpose: sending without an image has to overwrite
                             // it, and the body expects "0".
                             r.setMyparameters({{"signExist", "1"}});
                             r.setPaymentMethodCode("010");
                             r.setCardReaderId("RDR-0001");
                             r.setAmount(980);
                             r.setOrderDescription("Lunch");
                             r.setJpo("10");
                             r.setEmvData("ENC-CL");
                             r.setKsn("KSN-0003");
                             r.setWithCapture(true);
                             // False selects "11"; SignatureTest covers true, which gives "10".
                             r.setDataType(false);
                             r.setPinBlock(kPinBlock);
                         }),
                     "EmvclAuthorize", "emvclAuthorize",
                     Q{{"paymentMethodCode", "010"},
                       {"cardReaderId", "RDR-0001"},
                       {"amount", "980"},
                       {"orderDescription", "Lunch"},
                       {"jpo", "10"},
                       {"emvData", "ENC-CL"},
                       {"ksn", "KSN-0003"},
                       {"withCapture", "1"},
                       {"dataType", "11"},
                       {"pinBlock", kPinBlock},
                       {"pinLength", 16},
                       {"signExist", "0"}},
                     Reference::New, Indicator::Overlay, PmEmvclAuthorizeEntity::staticClass()});
    // The order is named by orderID alone. The record holds a reference while this row runs, but
    // it must not show up in the body.
    cases.push_back({"capture without signature",
                     sender<PrCapture, PmCaptureEntity>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass([&](const MoneyPass& p) { r.send(p, s, f); });
                         },
                         [](PrCapture& r) { r.setOrderID("ORD-8"); }),
                     "Capture", "capture", Q{{"orderID", "ORD-8"}, {"signExist", "0"}},
                     Reference::None, Indicator::Overlay, PmCaptureEntity::staticClass()});
    // The request is given nothing at all: the reference comes from the payment record and the
    // text switch defaults to "0".
    cases.push_back({"order inquiry",
                     sender<PrInquiry, PmInquiry>([](auto& r, auto s, auto f) { r.send(s, f); }),
                     "Order/Inquiry", "inquiry", Q{{"requestLocalizedText", "0"}},
                     Reference::Current, Indicator::Overlay, PmInquiry::staticClass()});
    // The reference asked about is the argument, not the one in the record, so it is listed in the
    // body and the row says None. The record has to keep its own reference throughout.
    cases.push_back({"result inquiry asks, never cancels",
                     sender<PrResultInquiry, PmResultInqueryEntity>(
                         [](auto& r, auto s, auto f) { r.send("KXNQBLWE-ASKED", false, s, f); }),
                     "Order/Inquiry", "inquiry",
                     Q{{"orderReferenceID", "KXNQBLWE-ASKED"}, {"requestLocalizedText", "0"}},
                     Reference::None, Indicator::None, PmResultInqueryEntity::staticClass()});
    // Unlike the payments, a refund sends its unset card fields: empty texts and a pinLength of 0.
    cases.push_back(
        {"refund as the refund operation sends it",
         sender<PrRefund, PmRefundEntity>([](auto& r, auto s, auto f) { r.send("ORD-9", s, f); }),
         "Refund", "refund",
         Q{{"orderID", "ORD-9"},
           {"pinBlock", ""},
           {"pinLength", 0},
           {"stripeData", ""},
           {"ksn", ""}},
         Reference::None, Indicator::Overlay, PmRefundEntity::staticClass()});
    cases.push_back({"refund with card data",
                     sender<PrRefund, PmRefundEntity>(
                         [](auto& r, auto s, auto f) {
                             r.send("ORD-9", s, f);
                             // What was sent is fixed at sending.
                             r.pinBlock = "changed";
                         },
                         [](PrRefund& r) {
                             // These fields are assigned directly, and two of them go out under
                             // other keys: cardStripeData as "stripeData" and keySerialNumber as
                             // "ksn". The length of 16 is worked out from the block.
                             r.pinBlock = kPinBlock;
                             r.cardStripeData = "ENC-STRIPE";
                             r.keySerialNumber = "KSN-0004";
                         }),
                     "Refund", "refund",
                     Q{{"orderID", "ORD-9"},
                       {"pinBlock", kPinBlock},
                       {"pinLength", 16},
                       {"stripeData", "ENC-STRIPE"},
                       {"ksn", "KSN-0004"}},
                     Reference::None, Indicator::Overlay, PmRefundEntity::staticClass()});
    // An empty identifier is still sent, as "orderID" with an empty text, and the key is not
    // dropped.
    cases.push_back(
        {"cancel of an empty order identifier",
         sender<PrCancel, PmCancelEntity>([](auto& r, auto s, auto f) { r.send("", false, s, f); }),
         "Cancel", "cancel", Q{{"orderID", ""}}, Reference::None, Indicator::None,
         PmCancelEntity::staticClass()});
    cases.push_back({"order-issue cancel sent twice carries the second reference",
                     sender<PrOrderIssueCancel, PmOrderIssueCancelEntity>(
                         [](auto& r, auto s, auto f) { r.send("KXNQBLWE-SECOND", s, f); },
                         [](PrOrderIssueCancel& r) {
                             // Stands for the parameters left by a first sending. The argument
                             // given to send() has to replace this value, not lose to it or be
                             // added beside it.
                             r.setMyparameters({{"orderReferenceID", "KXNQBLWE-FIRST"}});
                         }),
                     "Terminate", "terminate", Q{{"orderReferenceID", "KXNQBLWE-SECOND"}},
                     Reference::None, Indicator::Overlay, PmOrderIssueCancelEntity::staticClass()});
    // Both member number fields are sent, each under its own key, although they hold the same
    // digits here. The caller's own reference is replaced by a new one.
    cases.push_back({"mileage accrual of a typed member number",
                     sender<PrMileAccrual, PmMileAccrual>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass([&](const MoneyPass& p) { r.send(p, s, f); });
                         },
                         [](PrMileAccrual& r) {
                             r.setOrderReferenceID("caller's own");
                             r.setPaymentMethodCode(PaymentMethod::anaMileage());
                             // An accrual for nothing paid is still sent, with the amount as "0".
                             r.setAmount(0);
                             r.setOrderDescription("Flight snack");
                             r.setDataType(AnamileDataType::manual);
                             r.setAmcNumber("1234567890");
                             r.setMileageMembershipNo("1234567890");
                         }),
                     "Mileage/Accrual", "mileAccrual",
                     Q{{"paymentMethodCode", "A01"},
                       {"amount", "0"},
                       {"orderDescription", "Flight snack"},
                       {"dataType", "manual"},
                       {"amcNumber", "1234567890"},
                       {"mileageMembershipNo", "1234567890"}},
                     Reference::New, Indicator::Overlay, PmMileAccrual::staticClass()});
    // The card variant carries the reader, track data and key serial number. The two member number
    // keys, never set, have to be absent.
    cases.push_back({"mileage accrual of a member card",
                     sender<PrMileAccrual, PmMileAccrual>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass([&](const MoneyPass& p) { r.send(p, s, f); });
                         },
                         [](PrMileAccrual& r) {
                             r.setPaymentMethodCode(PaymentMethod::anaMileage());
                             r.setAmount(2500);
                             r.setOrderDescription("Dinner");
                             r.setDataType(AnamileDataType::jis2);
                             r.setCardReaderId("RDR-0001");
                             r.setStripeData("ENC-TRACK");
                             r.setKsn("KSN-0005");
                         }),
                     "Mileage/Accrual", "mileAccrual",
                     Q{{"paymentMethodCode", "A01"},
                       {"amount", "2500"},
                       {"orderDescription", "Dinner"},
                       {"dataType", "jis2"},
                       {"cardReaderId", "RDR-0001"},
                       {"stripeData", "ENC-TRACK"},
                       {"ksn", "KSN-0005"}},
                     Reference::New, Indicator::Overlay, PmMileAccrual::staticClass()});
    // With no wallet chosen the method code defaults to "Z01", and withCapture is "1" without
    // being set. The expected terminalID comes from the same function the request class offers, so
    // this row checks that it is sent and not what it is.
    cases.push_back({"code payment without a chosen wallet",
                     sender<PrMultiCodePayment, PmMultiCodePayment>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass([&](const MoneyPass& p) { r.send(p, s, f); });
                         },
                         [](PrMultiCodePayment& r) {
                             r.amount = 1500;
                             r.orderDescription = "Coffee";
                             r.identityCode = "281234567890123456";
                         }),
                     "Multicode/Payment", "multicodePayment",
                     Q{{"paymentMethodCode", "Z01"},
                       {"amount", "1500"},
                       {"orderDescription", "Coffee"},
                       {"terminalID", PrMultiCodePayment::terminalID()},
                       {"withCapture", "1"},
                       {"identityCode", "281234567890123456"}},
                     Reference::New, Indicator::Overlay, PmMultiCodePayment::staticClass()});
    // Apart from the wallet nothing is filled in. The code payment then sends its defaults, an
    // amount of "0" and empty texts, where the card payments above would leave the keys out.
    cases.push_back({"code payment with the merchant's wallet",
                     sender<PrMultiCodePayment, PmMultiCodePayment>(
                         [](auto& r, auto s, auto f) {
                             test::withMoneyPass([&](const MoneyPass& p) { r.send(p, s, f); });
                         },
                         [](PrMultiCodePayment& r) { r.paymentMethod = PaymentMethod::payPay(); }),
                     "Multicode/Payment", "multicodePayment",
                     Q{{"paymentMethodCode", "060"},
                       {"amount", "0"},
                       {"orderDescription", ""},
                       {"terminalID", PrMultiCodePayment::terminalID()},
                       {"withCapture", "1"},
                       {"identityCode", ""}},
                     Reference::New, Indicator::Overlay, PmMultiCodePayment::staticClass()});
    cases.push_back({"point-card account with the merchant's credentials",
                     sender<PrTCardAccount, PmTCardAccountEntity>([](auto& r, auto s, auto f) {
                         // The data type is passed as plain text here, while the mileage request
                         // takes an enumerator; both put "jis2" on the wire.
                         r.send("RDR-0001", "jis2", "ENC-TCARD", "KSN-0006", s, f);
                     }),
                     "Tcard/Account", "tcardAccount",
                     Q{{"cardReaderId", "RDR-0001"},
                       {"dataType", "jis2"},
                       {"stripeData", "ENC-TCARD"},
                       {"ksn", "KSN-0006"}},
                     Reference::None, Indicator::Overlay, PmTCardAccountEntity::staticClass()});
    // The caller's keys are the whole search: the one given is sent and no others are added, not
    // even the record's reference.
    cases.push_back({"history search with no host texts",
                     sender<PrHistory, PmTransactionHistory>([](auto& r, auto s, auto f) {
                         r.send({{"transactionCount", "1"}}, s, f);
                     }),
                     "SearchTransactionHistory", "search", Q{{"transactionCount", "1"}},
                     Reference::None, Indicator::None, PmTransactionHistory::staticClass()});
    cases.push_back({"history search with every host text",
                     sender<PrHistory, PmTransactionHistory>([](auto& r, auto s, auto f) {
                         // All five keys pass through under their own names with their values
                         // untouched. The order reference is the caller's, so the record stays
                         // unchanged and the row says None.
                         r.send({{"transactionCount", "20"},
                                 {"orderReferenceID", "KXNQBLWE-X"},
                                 {"orderID", "ORD-1"},
                                 {"registeredTimeFrom", "20260101000000"},
                                 {"registeredTimeTo", "20261231235959"}},
                                s, f);
                     }),
                     "SearchTransactionHistory", "search",
                     Q{{"transactionCount", "20"},
                       {"orderReferenceID", "KXNQBLWE-X"},
                       {"orderID", "ORD-1"},
                       {"registeredTimeFrom", "20260101000000"},
                       {"registeredTimeTo", "20261231235959"}},
                     Reference::None, Indicator::None, PmTransactionHistory::staticClass()});
    // Empty filters are sent as empty arrays. Leaving the keys out or sending null would fail the
    // comparison.
    cases.push_back({"report with empty filters",
                     sender<PrReport, PmReportEntity>([](auto& r, auto s, auto f) {
                         r.send("20260101", "20260131", {}, {}, s, f);
                     }),
                     "Report", "report",
                     Q{{"reportTimeFrom", "20260101"},
                       {"reportTimeTo", "20260131"},
                       {"paymentMethodCode", QJsonArray{}},
                       {"orderStatus", QJsonArray{}}},
                     Reference::None, Indicator::Overlay, PmReportEntity::staticClass()});
    // JSON arrays compare in order, and "060" before "001" is deliberately unsorted, so sorting
    // the codes on the way would be noticed.
    cases.push_back({"report with filters in their order",
                     sender<PrReport, PmReportEntity>([](auto& r, auto s, auto f) {
                         r.send("20260101", "20260131", {"060", "001"}, {"capture"}, s, f);
                     }),
                     "Report", "report",
                     Q{{"reportTimeFrom", "20260101"},
                       {"reportTimeTo", "20260131"},
                       {"paymentMethodCode", QJsonArray{"060", "001"}},
                       {"orderStatus", QJsonArray{"capture"}}},
                     Reference::None, Indicator::Overlay, PmReportEntity::staticClass()});
    // Mailing a receipt, mailing it again and changing the password have no reply class of their
    // own; all three expect PmCommonEntity.
    cases.push_back({"receipt mail",
                     sender<PrSendReceipt, PmCommonEntity>([](auto& r, auto s, auto f) {
                         r.send("buyer@example.com", "ORD-2", s, f);
                     }),
                     "Receipt", "receipt", Q{{"email", "buyer@example.com"}, {"orderID", "ORD-2"}},
                     Reference::None, Indicator::Overlay, PmCommonEntity::staticClass()});
    // Takes the same two arguments as the receipt mail plus a mail type, which is sent as given.
    cases.push_back({"receipt mailed again",
                     sender<PrResend, PmCommonEntity>([](auto& r, auto s, auto f) {
                         r.send("buyer@example.com", "ORD-2", "1", s, f);
                     }),
                     "Resend", "resend",
                     Q{{"email", "buyer@example.com"}, {"orderID", "ORD-2"}, {"mailType", "1"}},
                     Reference::None, Indicator::Overlay, PmCommonEntity::staticClass()});
    // Both texts are expected exactly as passed in, so the body carries the passwords as typed,
    // the old one first in the call.
    cases.push_back({"password change",
                     sender<PrChangePassword, PmCommonEntity>([](auto& r, auto s, auto f) {
                         r.send("old-Secret-1", "new-Secret-2", s, f);
                     }),
                     "ChangePassword", "change",
                     Q{{"oldPasswd", "old-Secret-1"}, {"newPasswd", "new-Secret-2"}},
                     Reference::None, Indicator::Overlay, PmCommonEntity::staticClass()});
    return cases;
}

class Wire : public RequestFixture {
protected:
    // The closure's actions write into the local outcome, so returning before the report arrived
    // would leave them with a dangling reference.
    Outcome sendCase(const WireCase& c) {
        Outcome o;
        c.send(o);
        waitForOneReport(o);
        return o;
    }
};

} // namespace

// For every row the expected body is the row's own keys plus txnType, txnVersion and, depending on
// the row, an order reference. What was sent has to equal that exactly.
TEST_F(Wire, EveryRequestSendsItsExactBodyToItsPath) {
    for (const WireCase& c : wireCases()) {
        SCOPED_TRACE(c.name);
        // Needed before each row, since the New rows leave a reference of their own in the record
        // and the checks below compare with this known one.
        PmTransactionEntity::instance().orderReferenceId = kPreviousReference;
        overlaysShown = 0;
        const Outcome o = sendCase(c);

        const auto& r = lastRequest();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/qlrt/App/" + c.path);
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        QJsonObject expected = c.body;
        expected.insert("txnType", c.txnType);
        // The version sent when the configuration names none; the last test replaces it.
        expected.insert("txnVersion", "230");
        const QJsonObject sent = r.json();
        // Read after the exchange has ended, so this is what the request left in the record.
        const QString reference = PmTransactionEntity::instance().orderReferenceId;
        switch (c.reference) {
        case Reference::None:
            // Nothing is added to the expected body here, so a reference sent without being listed
            // in the row fails the comparison below.
            EXPECT_EQ(reference, kPreviousReference);
            break;
        case Reference::New:
            EXPECT_NE(reference, kPreviousReference);
            EXPECT_TRUE(reference.startsWith("KXNQBLWE-")) << reference.toStdString();
            // The prefix "KXNQBLWE-" has 9 characters, and a UUID without braces has 36: 32
            // hexadecimal digits and 4 hyphens, 45 in total.
            EXPECT_EQ(reference.size(), 9 + 36);
            // Ties the two together: the reference on the wire has to be the very one kept in the
            // record.
            expected.insert("orderReferenceID", reference);
            break;
        case Reference::Current:
            EXPECT_EQ(reference, kPreviousReference);
            expected.insert("orderReferenceID", kPreviousReference);
            break;
        }
        EXPECT_EQ(sent, expected) << r.body.toStdString();
        EXPECT_EQ(overlaysShown, c.indicator == Indicator::Overlay ? 1 : 0);

        EXPECT_EQ(o.kind, Outcome::Success);
        // Asserted, because the next line dereferences the entity. A failure here ends the whole
        // test, so the remaining rows are not run.
        ASSERT_TRUE(o.entity);
        EXPECT_EQ(o.entity->entityClass().name, c.reply.name);
    }
    // Never reset in the loop, so this one check covers all the rows.
    EXPECT_EQ(progressBarsShown, 0);
}

// Sends each row twice and tells two kinds of failure apart: a refusal, where the gateway answered
// and the entity explains why, and a failed exchange, where there is no entity.
TEST_F(Wire, RefusalsReachFailureWithTheEntityAndFailedExchangesWithNone) {
    for (const WireCase& c : wireCases()) {
        SCOPED_TRACE(c.name);
        // Has to be queued before sending, so that the next request gets this reply.
        gateway.enqueue(sim::ScriptedReply::json({{"status", "failure"}, {"resultCode", "A03"}}));
        Outcome refused = sendCase(c);
        // The failure action was called with an entity. Had it come with none, into() would have
        // recorded Error instead.
        EXPECT_EQ(refused.kind, Outcome::Failure);
        ASSERT_TRUE(refused.entity);
        EXPECT_EQ(refused.entity->entityClass().name, c.reply.name);
        // The code is checked only for reply classes that declare such a field.
        if (c.reply.field("resultCode")) {
            EXPECT_EQ(refused.entity->fieldValue("resultCode").toString(), "A03");
        }

        // The body claims success but the HTTP status is 500. The status has to win: the failure
        // action is called without an entity, which into() records as Error.
        gateway.enqueue(sim::ScriptedReply::json({{"status", "success"}}, 500));
        const Outcome failed = sendCase(c);
        EXPECT_EQ(failed.kind, Outcome::Error);
        EXPECT_FALSE(failed.entity);
    }
}

TEST_F(Wire, ConfiguredTransactionVersionReplacesTheDefault) {
    // Any version other than the default "230" would do to show that the configured one is used.
    pointConfigAt(gateway, "<key>txnVersion</key><string>241</string>");
    Outcome o;
    auto [success, failure] = into<PmInquiry>(o);
    // The request is a temporary and is gone at the end of this statement, before the wait begins,
    // so the pending exchange must not depend on it.
    PrInquiry().send(success, failure);
    waitForOneReport(o);
    EXPECT_EQ(lastRequest().json().value("txnVersion"), "241");
}
