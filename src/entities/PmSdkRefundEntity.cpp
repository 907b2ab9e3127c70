#include "entities/PmSdkRefundEntity.h"

#include "entities/ObservableTextField.h"
#include "entities/SdkReplyState.h"
#include "model/SdkPaymentProgress.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmSdkRefundEntity, "PmSdkRefundEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion),
                   ZORV_REFUND_FIELDS(ZORV_REPLY_TEXT_FIELD) Z_OBSERVABLE_TEXT(sdkRefundStatus),
                   Z_TEXT(sdkErrorCode))

namespace {
using E = PmRefundEntity;

// The card data a refund state may hold. All of it goes at the start of each
// refund, so an answer never carries the card of an earlier order.
constexpr QString E::*const kCardFields[] = {
    &E::cardNumber,
    &E::cardNumberToken,
    &E::cardProviderCode,
    &E::cardExpiry,
    &E::cardType,
    &E::emvAppId,
    &E::emvAtc,
    &E::emvAppLabel,
    &E::panSeqNumber,
    &E::aosa,
    &E::tvr,
    &E::tsi,
    &E::cvmType,
    &E::cvmr,
    &E::txnCryptogram,
};

// What a refund reply passes on to the shared state, in this order.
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
    &E::centerProcessID,
    &E::cupRequestTime,
    &E::centerErrorCode,
    &E::amcNumber,
};
} // namespace

PmSdkRefundEntity::PmSdkRefundEntity()
    : sdkRefundStatus(SdkPaymentProgresses::rawValue(SdkPaymentProgress::Idle)) {}

PmSdkRefundEntity& PmSdkRefundEntity::instance() {
    static PmSdkRefundEntity shared;
    return shared;
}

void PmSdkRefundEntity::startRefund() {
    SdkReplyState::start<E>(*this, sdkRefundStatus, sdkErrorCode, kCardFields);
}

void PmSdkRefundEntity::copyForResultParameterWithEntity(const PmRefundEntity* entity) {
    SdkReplyState::copy<E>(*this, sdkErrorCode, entity, kCopied);
}

} // namespace zorv
