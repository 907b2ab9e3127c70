#include "entities/PmSdkCancelEntity.h"

#include "entities/ObservableTextField.h"
#include "entities/SdkReplyState.h"
#include "model/SdkPaymentProgress.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmSdkCancelEntity, "PmSdkCancelEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion),
                   ZORV_CANCEL_FIELDS(ZORV_REPLY_TEXT_FIELD) Z_OBSERVABLE_TEXT(sdkCancelStatus),
                   Z_TEXT(sdkErrorCode))

namespace {
using Cancel = PmCancelEntity;

// The card data a cancel state may hold; all of it goes at the start of each cancel.
constexpr QString Cancel::*const kCancelCardFields[] = {
    &Cancel::cardNumber, &Cancel::cardProviderCode, &Cancel::cardExpiry, &Cancel::cardType};

// What a cancel reply passes on to the shared state, in this order.
constexpr QString Cancel::*const kCancelCopied[] = {
    &Cancel::status,
    &Cancel::resultCode,
    &Cancel::message,
    &Cancel::orderID,
    &Cancel::paymentMethodCode,
    &Cancel::txnVersion,
    &Cancel::transactionID,
    &Cancel::cardNumber,
    &Cancel::cardProviderCode,
    &Cancel::paymentTime,
    &Cancel::jpo,
    &Cancel::authCode,
    &Cancel::acquirerCode,
    &Cancel::cardType,
    &Cancel::centerErrorCode,
};
} // namespace

PmSdkCancelEntity::PmSdkCancelEntity()
    : sdkCancelStatus(SdkPaymentProgresses::rawValue(SdkPaymentProgress::Idle)) {}

PmSdkCancelEntity& PmSdkCancelEntity::instance() {
    static PmSdkCancelEntity shared;
    return shared;
}

void PmSdkCancelEntity::startCancel() {
    SdkReplyState::start<Cancel>(*this, sdkCancelStatus, sdkErrorCode, kCancelCardFields);
}

void PmSdkCancelEntity::copyForResultParameterWithEntity(const PmCancelEntity* entity) {
    SdkReplyState::copy<Cancel>(*this, sdkErrorCode, entity, kCancelCopied);
}

} // namespace zorv
