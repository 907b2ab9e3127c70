/*
 * Sends a mileage accrual from params_ and converts its two typed values, the payment method and
 * the data type, to and from the texts stored there.
 */
#include "gateway/requests/PrMileAccrual.h"

#include "model/PmTransactionEntity.h"

namespace zorv {

namespace {
const QString kPaymentMethodCode = QStringLiteral("paymentMethodCode");
const QString kMileDataType = QStringLiteral("dataType");
} // namespace

PaymentMethod PrMileAccrual::paymentMethodCode() const {
    return PaymentMethod::fromCode(params_.text(kPaymentMethodCode));
}

void PrMileAccrual::setPaymentMethodCode(const PaymentMethod& method) {
    params_.setText(kPaymentMethodCode, method.code());
}

// The result is empty when the stored text names no type, so test it before use.
std::optional<AnamileDataType> PrMileAccrual::dataType() const {
    return AnamileDataTypes::fromRawValue(params_.text(kMileDataType));
}

void PrMileAccrual::setDataType(AnamileDataType type) {
    params_.setText(kMileDataType, AnamileDataTypes::rawValue(type));
}

void PrMileAccrual::send([[maybe_unused]] const MoneyPass& pass, ReplyAction<PmMileAccrual> success,
                         ReplyAction<PmMileAccrual> failure) {
    // Written last, so it replaces a reference set through setMyparameters() and each send opens
    // its own order.
    setOrderReferenceID(PmTransactionEntity::makeOrderReferenceId(true));
    sendRequest<PmMileAccrual>(*this, TransactionCommandType::MileAccural, params_.json(), true,
                               std::move(success), std::move(failure));
}

} // namespace zorv
