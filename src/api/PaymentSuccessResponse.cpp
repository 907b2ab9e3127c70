/*
 * Builds the answer to a successful payment out of the session record. make() lets setFor() choose
 * a key set by payment method and process, leaves out entries whose condition applies() turns
 * down, and fetches the rest through valueOf() from one table of sources. The sets decide which
 * keys are sent and the table decides where a value comes from, so a key's source is stated once
 * however many sets name it. A new key needs both a row in the table and an entry in each set that
 * sends it.
 */
#include "api/PaymentSuccessResponse.h"

#include "model/PmTransactionEntity.h"

#include <optional>
#include <vector>

namespace zorv::PaymentSuccessResponse {

namespace {

using R = ZorvResponseParam;
using S = PmTransactionEntity;
using Key = const ZorvResponseParam& (*)();
using Value = std::optional<QString>;

// Where each key's value comes from.
struct Source {
    // An accessor rather than the parameter itself, so that building these static tables calls
    // nothing and does not depend on the parameters being initialised first.
    Key key;
    // A lambda without captures fits this plain function pointer. Returning std::nullopt sends the
    // key as null, whereas returning empty text sends empty text.
    Value (*read)(const S&);
};

// The order of rows has no effect on the answer, but a key should have one row, as valueOf() stops
// at the first match.
const Source kSources[] = {
    {&R::status,
     [](const S&) -> Value {
         // AnswerKeys::written compares the status with this exact text; with another word it
         // would drop an empty result code instead of sending null.
         return QStringLiteral("success");
     }},
    {&R::resultCode,
     [](const S& s) -> Value {
         return s.card.qlrsResultCode;
     }},
    {&R::orderId,
     [](const S& s) -> Value {
         return s.card.orderID;
     }},
    // A reference is named or null: a host would file the empty text as one.
    {&R::orderReferenceId,
     [](const S& s) -> Value {
         if (s.orderReferenceId.isEmpty())
             return std::nullopt;
         return s.orderReferenceId;
     }},
    {&R::paymentMethodCode,
     [](const S& s) -> Value {
         return s.paymentMethod.code();
     }},
    {&R::paymentSource,
     [](const S& s) -> Value {
         return s.paymentSource.code();
     }},
    {&R::amount,
     [](const S& s) -> Value {
         // The session holds this amount as a number, so 1500 becomes "1500"; the discount and
         // total are passed on as they stand.
         return QString::number(s.amount);
     }},
    {&R::discountAmount,
     [](const S& s) -> Value {
         return s.discountAmount;
     }},
    {&R::totalAmount,
     [](const S& s) -> Value {
         return s.totalAmount;
     }},
    {&R::paymentTime,
     [](const S& s) -> Value {
         return s.card.paymentTime;
     }},
    {&R::orderDescription,
     [](const S& s) -> Value {
         return s.goodsDescription;
     }},
    {&R::cardNumber,
     [](const S& s) -> Value {
         return s.card.cardNumber;
     }},
    {&R::cardNumberToken,
     [](const S& s) -> Value {
         return s.cardNumberToken;
     }},
    {&R::cardProviderCode,
     [](const S& s) -> Value {
         return s.card.cardProviderCode;
     }},
    {&R::cardExpiry,
     [](const S& s) -> Value {
         return s.card.cardExpiry;
     }},
    {&R::cardType,
     [](const S& s) -> Value {
         return s.card.cardType;
     }},
    {&R::jpo,
     [](const S& s) -> Value {
         return s.card.jpo;
     }},
    {&R::authCode,
     [](const S& s) -> Value {
         return s.card.authorizedCode;
     }},
    {&R::acquirerCode,
     [](const S& s) -> Value {
         return s.card.acquirerCode;
     }},
    {&R::centerAcquirerId,
     [](const S& s) -> Value {
         return s.centerAcquirerID;
     }},
    {&R::centerTradeId,
     [](const S& s) -> Value {
         return s.centerTradeID;
     }},
    {&R::centerProcessId,
     [](const S& s) -> Value {
         // Read from the card part of the session, unlike the other center keys, and that holds
         // for the QR and barcode set too.
         return s.card.centerProcessId;
     }},
    {&R::centerReferenceCode,
     [](const S& s) -> Value {
         return s.centerReferenceCode;
     }},
    {&R::centerTransactionType,
     [](const S& s) -> Value {
         return s.centerTransactionType;
     }},
    {&R::centerTransactionDatetime,
     [](const S& s) -> Value {
         return s.centerTransactionDatetime;
     }},
    {&R::centerTerminalId,
     [](const S& s) -> Value {
         return s.centerTerminalID;
     }},
    {&R::centerMerchantId,
     [](const S& s) -> Value {
         return s.centerMerchantID;
     }},
    {&R::centerMerchantName,
     [](const S& s) -> Value {
         return s.centerMerchantName;
     }},
    {&R::cupRequestTime,
     [](const S& s) -> Value {
         return s.card.cupRequestTime;
     }},
    {&R::settledAmount,
     [](const S& s) -> Value {
         return s.settledAmount;
     }},
    {&R::settledScale,
     [](const S& s) -> Value {
         return s.settledScale;
     }},
    {&R::settledCurrency,
     [](const S& s) -> Value {
         return s.settledCurrency;
     }},
    {&R::emvAppId,
     [](const S& s) -> Value {
         return s.card.emvAppId;
     }},
    {&R::emvAtc,
     [](const S& s) -> Value {
         return s.card.emvAtc;
     }},
    {&R::emvAppLabel,
     [](const S& s) -> Value {
         return s.card.emvAppLabel;
     }},
    {&R::panSeqNumber,
     [](const S& s) -> Value {
         return s.card.panSeqNumber;
     }},
    {&R::aosa,
     [](const S& s) -> Value {
         return s.card.aosa;
     }},
    {&R::cvmType,
     [](const S& s) -> Value {
         return s.card.cvmType;
     }},
    {&R::cvmr,
     [](const S& s) -> Value {
         return s.card.cvmr;
     }},
    {&R::tvr,
     [](const S& s) -> Value {
         return s.card.tvr;
     }},
    {&R::tsi,
     [](const S& s) -> Value {
         return s.card.tsi;
     }},
    {&R::txnCryptogram,
     [](const S& s) -> Value {
         return s.card.txnCryptogram;
     }},
    {&R::mileageMembershipNo,
     [](const S& s) -> Value {
         return s.card.mileageMembershipNo;
     }},
    {&R::usageType,
     [](const S& s) -> Value {
         return s.card.usageType;
     }},
    {&R::lastUseDate,
     [](const S& s) -> Value {
         return s.card.lastUseDate;
     }},
};

// When a key of a set is sent.
enum class When { Always, UnionPay, EmvAdvice, SettledWallet };

struct Entry {
    Key key;
    // The default lets an unconditional entry name just its key.
    When when = When::Always;
};

using Set = std::vector<Entry>;

// A stripe card sale.
const Set kFastPayment = {
    {&R::status},
    {&R::resultCode},
    {&R::orderId},
    {&R::orderReferenceId},
    {&R::paymentMethodCode},
    {&R::amount},
    {&R::totalAmount},
    {&R::paymentTime},
    {&R::orderDescription},
    {&R::cardNumber},
    {&R::cardProviderCode},
    {&R::cardExpiry},
    {&R::cardType},
    {&R::jpo},
    {&R::authCode},
    {&R::acquirerCode},
    {&R::centerProcessId, When::UnionPay},
    {&R::cupRequestTime, When::UnionPay},
};

// A chip or contactless sale, or one completed by a capture.
const Set kCardSale = {
    {&R::status},
    {&R::resultCode},
    {&R::orderId},
    {&R::orderReferenceId},
    {&R::paymentMethodCode},
    {&R::amount},
    {&R::totalAmount},
    {&R::orderDescription},
    {&R::cardNumber},
    {&R::cardProviderCode},
    {&R::cardExpiry},
    {&R::cardType},
    {&R::paymentTime},
    {&R::jpo},
    {&R::authCode},
    {&R::acquirerCode},
    {&R::centerProcessId, When::EmvAdvice},
    {&R::cupRequestTime, When::EmvAdvice},
    {&R::emvAppId},
    {&R::emvAtc},
    {&R::emvAppLabel},
    {&R::panSeqNumber},
    {&R::aosa},
    {&R::tvr},
    {&R::tsi},
    {&R::cvmType},
    {&R::cvmr},
    {&R::txnCryptogram, When::EmvAdvice},
};

// A card sale whose outcome came from an order inquiry: the whole record.
const Set kInquiry = {
    {&R::status},
    {&R::resultCode},
    {&R::orderId},
    {&R::orderReferenceId},
    {&R::paymentMethodCode},
    {&R::paymentSource},
    {&R::amount},
    {&R::discountAmount},
    {&R::totalAmount},
    {&R::paymentTime},
    {&R::orderDescription},
    {&R::cardNumber},
    {&R::cardNumberToken},
    {&R::cardProviderCode},
    {&R::cardExpiry},
    {&R::cardType},
    {&R::jpo},
    {&R::authCode},
    {&R::acquirerCode},
    {&R::centerAcquirerId},
    {&R::centerTradeId},
    {&R::centerProcessId},
    {&R::centerReferenceCode},
    {&R::centerTransactionType},
    {&R::centerTransactionDatetime},
    {&R::centerTerminalId},
    {&R::centerMerchantId},
    {&R::centerMerchantName},
    {&R::cupRequestTime},
    {&R::settledAmount},
    {&R::settledScale},
    {&R::settledCurrency},
    {&R::emvAppId},
    {&R::emvAtc},
    {&R::emvAppLabel},
    {&R::panSeqNumber},
    {&R::aosa},
    {&R::cvmType},
    {&R::cvmr},
    {&R::tvr},
    {&R::tsi},
    {&R::txnCryptogram},
    {&R::mileageMembershipNo},
    {&R::usageType},
    {&R::lastUseDate},
};

// A QR or barcode sale.
const Set kCode = {
    {&R::status},
    {&R::resultCode},
    {&R::orderId},
    {&R::orderReferenceId},
    {&R::paymentMethodCode},
    {&R::paymentSource},
    {&R::amount},
    {&R::discountAmount},
    {&R::totalAmount},
    {&R::paymentTime},
    {&R::orderDescription},
    {&R::cardNumberToken},
    {&R::centerAcquirerId},
    {&R::centerTradeId},
    {&R::centerProcessId},
    {&R::centerReferenceCode},
    {&R::centerTransactionType},
    {&R::centerTransactionDatetime},
    {&R::centerTerminalId},
    {&R::centerMerchantId},
    {&R::centerMerchantName},
    {&R::settledAmount, When::SettledWallet},
    {&R::settledScale, When::SettledWallet},
    {&R::settledCurrency, When::SettledWallet},
};

// A mileage accrual.
const Set kMileage = {
    {&R::status},
    {&R::resultCode},
    {&R::orderId},
    {&R::orderReferenceId},
    {&R::paymentMethodCode},
    {&R::amount},
    {&R::totalAmount},
    {&R::paymentTime},
    {&R::orderDescription},
    {&R::mileageMembershipNo},
    {&R::usageType},
    {&R::lastUseDate},
};

// The fallback for a session that fits no other set: the host still learns of the success, without
// payment details.
const Set kStatusOnly = {{&R::status}, {&R::resultCode}};

// The result refers to one of the static sets above, so nothing is copied and it stays valid after
// the session is gone.
const Set& setFor(const S& session) {
    const PaymentMethod& method = session.paymentMethod;
    // The card test comes first, and only a card payment is told apart by its process; for barcode
    // and mileage payments the process plays no part in choosing the set.
    if (method.isCardPayment()) {
        switch (session.paymentProcess) {
        case PaymentProcess::FastPayment:
            return kFastPayment;
        // These three share one set, and applies() then tells them apart: EmvAdvice sends all 28
        // keys, while Capture and EmvclAuthorize send 25, without the center process id, the CUP
        // request time and the cryptogram.
        case PaymentProcess::Capture:
        case PaymentProcess::EmvAdvice:
        case PaymentProcess::EmvclAuthorize:
            return kCardSale;
        case PaymentProcess::Inquiry:
            return kInquiry;
        // A card payment with no process recorded ends at the status-only set below. The switch
        // has no default, so a compiler can warn when a new process is not placed here.
        case PaymentProcess::None:
            break;
        }
        return kStatusOnly;
    }
    if (method.isBarcode())
        return kCode;
    if (method.isMileage())
        return kMileage;
    return kStatusOnly;
}

// False leaves the key out of the answer altogether, which a host can tell from a key sent as
// null. A stripe sale thus has 18 keys with UnionPay and 16 with another card, and a QR or barcode
// sale has 24 with Alipay and 21 otherwise.
bool applies(When when, const S& session) {
    switch (when) {
    case When::Always:
        return true;
    case When::UnionPay:
        return session.paymentMethod == PaymentMethod::unionPay();
    case When::EmvAdvice:
        // This condition looks at the process, whereas the two wallet and brand conditions look at
        // the payment method.
        return session.paymentProcess == PaymentProcess::EmvAdvice;
    case When::SettledWallet:
        // Only this wallet settles in another currency.
        return session.paymentMethod == PaymentMethod::alipay();
    }
    // Reached only by a value without a case above; its key would be left out.
    return false;
}

// Finds a key's row by comparing the addresses of the parameters, not their text. This relies on
// an accessor returning the same object on each call.
Value valueOf(Key key, const S& session) {
    for (const Source& source : kSources)
        if (&source.key() == &key())
            return source.read(session);
    // A key listed in a set but without a row here goes out as null rather than being left out, so
    // a forgotten row shows up as a null in the answer.
    return std::nullopt;
}

} // namespace

// The session's outcome is not checked: the status is the fixed text "success", so call this only
// for a payment that has succeeded.
ZorvResponseDictionary make(const PmTransactionEntity& session) {
    ZorvResponseDictionary response;
    for (const Entry& entry : setFor(session)) {
        if (!applies(entry.when, session))
            continue;
        const Value value = valueOf(entry.key, session);
        // The test asks whether there is a value, not whether the text is empty. An empty order
        // reference therefore arrives as null, through its own row, while other empty text is
        // inserted as it is and left for AnswerKeys::written to judge where it has a rule.
        response.insert(entry.key(), value ? ZorvResponseValue(*value) : ZorvResponseValue::null());
    }
    return response;
}

} // namespace zorv::PaymentSuccessResponse
