/*
 * Sends a magnetic stripe sale from params_, plain or as an upload with a signature. Both paths go
 * through stampSale(), which takes the payment method from the shared PmTransactionEntity
 * instance, so that instance must already describe the current payment when either is called. The
 * conversions between stored texts and typed values also live here.
 */
#include "gateway/requests/PrFastPayment.h"

#include "model/PaymentMethod.h"
#include "model/PmTransactionEntity.h"

namespace zorv {

namespace {
const QString kChipConditionCode = QStringLiteral("chipConditionCode");
const QString kCaptureFlag = QStringLiteral("captureFlag");
} // namespace

// An absent key and a stored text that matches no code both read as NotStripe, so callers can't
// tell the two apart.
CardStripeConditionCode PrFastPayment::chipConditionCode() const {
    if (!params_.contains(kChipConditionCode))
        return CardStripeConditionCode::NotStripe;
    return CardStripeConditionCodes::fromRawValue(params_.text(kChipConditionCode))
        .value_or(CardStripeConditionCode::NotStripe);
}

void PrFastPayment::setChipConditionCode(CardStripeConditionCode code) {
    if (code == CardStripeConditionCode::NotStripe)
        params_.remove(kChipConditionCode);
    else
        params_.setText(kChipConditionCode, CardStripeConditionCodes::rawValue(code));
}

// setInteger() stores the length as text, where the chip requests use setNumber(): a block of 16
// characters gives "16".
void PrFastPayment::setPinBlock(const QString& block) {
    params_.setText(QStringLiteral("pinBlock"), block);
    params_.setInteger(QStringLiteral("pinLength"), block.size());
}

QString PrFastPayment::paymentMethodCodeForSale() {
    // A UnionPay sale goes out as UnionPay whether or not the customer
    // signed; every other stripe sale is a card payment.
    return PmTransactionEntity::instance().paymentMethod == PaymentMethod::unionPay()
               ? PaymentMethod::unionPay().code()
               : PaymentMethod::credit().code();
}

// Writes the values that depend on the payment in progress. It runs once per request, right before
// the JSON is read, because each call makes a new order reference.
void PrFastPayment::stampSale() {
    params_.setText(QStringLiteral("paymentMethodCode"), paymentMethodCodeForSale());
    params_.setText(QStringLiteral("orderReferenceID"),
                    PmTransactionEntity::makeOrderReferenceId(true));
}

void PrFastPayment::send([[maybe_unused]] const MoneyPass& pass, ReplyAction<PmFastPayment> success,
                         ReplyAction<PmFastPayment> failure) {
    // Testing for the key, not its value, lets a caller's explicit false stand.
    if (!params_.contains(kCaptureFlag))
        setCaptureFlag(true);
    stampSale();
    sendRequest<PmFastPayment>(*this, TransactionCommandType::Payment, params_.json(), true,
                               std::move(success), std::move(failure));
}

void PrFastPayment::sendWithSignature(const MoneyPass& pass, const QByteArray& signData,
                                      ReplyAction<PmFastPayment> success,
                                      ReplyAction<PmFastPayment> failure) {
    if (signData.isEmpty()) {
        send(pass, std::move(success), std::move(failure));
        return;
    }
    params_.setText(QStringLiteral("signExist"), QStringLiteral("1"));
    stampSale();
    sendUpload<PmFastPayment>(*this, TransactionCommandType::Payment, signData, params_.json(),
                              std::move(success), std::move(failure));
}

} // namespace zorv
