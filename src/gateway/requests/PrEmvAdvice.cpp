/*
 * Sends the chip advice, plain or as an upload with a signature. Each path writes the signature
 * mark and the order reference into params_ first and reads the JSON last, so values the caller
 * stored under those two keys are overwritten.
 */
#include "gateway/requests/PrEmvAdvice.h"

#include "model/PmTransactionEntity.h"

namespace zorv {

void PrEmvAdvice::send([[maybe_unused]] const MoneyPass& pass, bool showIndicator,
                       ReplyAction<PmEmvAdviceEntity> success,
                       ReplyAction<PmEmvAdviceEntity> failure) {
    params_.setText(QStringLiteral("signExist"), QStringLiteral("0"));
    // The advice belongs to the order its authorisation opened.
    setOrderReferenceID(PmTransactionEntity::makeOrderReferenceId(false));
    sendRequest<PmEmvAdviceEntity>(*this, TransactionCommandType::EmvAdvice, params_.json(),
                                   showIndicator, std::move(success), std::move(failure));
}

void PrEmvAdvice::sendWithSignature(const MoneyPass& pass, const QByteArray& signData,
                                    ReplyAction<PmEmvAdviceEntity> success,
                                    ReplyAction<PmEmvAdviceEntity> failure) {
    // An empty image leaves here before anything is stamped; send() then writes both values
    // itself.
    if (signData.isEmpty()) {
        send(pass, true, std::move(success), std::move(failure));
        return;
    }
    params_.setText(QStringLiteral("signExist"), QStringLiteral("1"));
    // Passing false keeps the current reference; a new one would detach the advice from its
    // authorisation.
    setOrderReferenceID(PmTransactionEntity::makeOrderReferenceId(false));
    sendUpload<PmEmvAdviceEntity>(*this, TransactionCommandType::EmvAdvice, signData,
                                  params_.json(), std::move(success), std::move(failure));
}

} // namespace zorv
