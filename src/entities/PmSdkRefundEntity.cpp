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
using Refund = PmRefundEntity;

// The card data a refund state may hold. All of it goes at the start of each
// refund, so an answer never carries the card of an earlier order.
constexpr QString Refund::*const kRefundCardFields[] = {
    &Refund::cardNumber,
    &Refund::cardNumberToken,
    &Refund::cardProviderCode,
    &Refund::cardExpiry,
    &Refund::cardType,
    &Refund::emvAppId,
    &Refund::emvAtc,
    &Refund::emvAppLabel,
    &Refund::panSeqNumber,
    &Refund::aosa,
    &Refund::tvr,
    &Refund::tsi,
    &Refund::cvmType,
    &Refund::cvmr,
    &Refund::txnCryptogram,
};

// What a refund reply passes on to the shared state, in this order.
constexpr QString Refund::*const kRefundCopied[] = {
    &Refund::status,
    &Refund::resultCode,
    &Refund::message,
    &Refund::orderID,
    &Refund::paymentMethodCode,
    &Refund::txnVersion,
    &Refund::transactionID,
    &Refund::cardNumber,
    &Refund::cardProviderCode,
    &Refund::paymentTime,
    &Refund::jpo,
    &Refund::authCode,
    &Refund::acquirerCode,
    &Refund::cardType,
    &Refund::centerProcessID,
    &Refund::cupRequestTime,
    &Refund::centerErrorCode,
    &Refund::amcNumber,
};
} // namespace

PmSdkRefundEntity::PmSdkRefundEntity()
    : sdkRefundStatus(SdkPaymentProgresses::rawValue(SdkPaymentProgress::Idle)) {}

PmSdkRefundEntity& PmSdkRefundEntity::instance() {
    static PmSdkRefundEntity shared;
    return shared;
}

void PmSdkRefundEntity::startRefund() {
    SdkReplyState::start<Refund>(*this, sdkRefundStatus, sdkErrorCode, kRefundCardFields);
}

void PmSdkRefundEntity::copyForResultParameterWithEntity(const PmRefundEntity* entity) {
    SdkReplyState::copy<Refund>(*this, sdkErrorCode, entity, kRefundCopied);
}

} // namespace zorv
