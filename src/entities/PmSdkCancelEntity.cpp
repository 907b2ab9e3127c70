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
using E = PmCancelEntity;

// The card data a cancel state may hold; all of it goes at the start of each cancel.
constexpr QString E::*const kCardFields[] = {&E::cardNumber, &E::cardProviderCode, &E::cardExpiry,
                                             &E::cardType};

// What a cancel reply passes on to the shared state, in this order.
constexpr QString E::*const kCopied[] = {
    &E::status,
    &E::resultCode,
    &E::message,
    &E::orderID,
    &E::paymentMethodCode,
    &E::txnVersion,
    &E::transactionID,
    &E::cardNumber,
    &E::cardProviderCode,
    &E::paymentTime,
    &E::jpo,
    &E::authCode,
    &E::acquirerCode,
    &E::cardType,
    &E::centerErrorCode,
};
} // namespace

PmSdkCancelEntity::PmSdkCancelEntity()
    : sdkCancelStatus(SdkPaymentProgresses::rawValue(SdkPaymentProgress::Idle)) {}

PmSdkCancelEntity& PmSdkCancelEntity::instance() {
    static PmSdkCancelEntity shared;
    return shared;
}

void PmSdkCancelEntity::startCancel() {
    SdkReplyState::start<E>(*this, sdkCancelStatus, sdkErrorCode, kCardFields);
}

void PmSdkCancelEntity::copyForResultParameterWithEntity(const PmCancelEntity* entity) {
    SdkReplyState::copy<E>(*this, sdkErrorCode, entity, kCopied);
}

} // namespace zorv
