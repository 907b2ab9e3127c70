/*
 * Sends a contactless authorisation from params_, plain or as an upload with a signature. Setters
 * fill params_ beforehand; each send path then adds the signature mark and a new order reference,
 * and only after that hands the JSON over. Sending the same object twice therefore makes two
 * orders with different references.
 */
#include "gateway/requests/PrEmvclAuthorize.h"

#include "model/PmTransactionEntity.h"

namespace zorv {

namespace {
const QString kDataType = QStringLiteral("dataType");
const QString kOnline = QStringLiteral("10");
const QString kOffline = QStringLiteral("11");
} // namespace

// Stores two keys from one value: a block of 16 characters gives a "pinLength" of 16, and an empty
// block gives 0.
void PrEmvclAuthorize::setPinBlock(const QString& block) {
    params_.setText(QStringLiteral("pinBlock"), block);
    params_.setNumber(QStringLiteral("pinLength"), block.size());
}

bool PrEmvclAuthorize::dataType() const {
    return params_.flag(kDataType, kOnline);
}

// Both states are written as explicit texts, so false stores "11" and does not remove the key.
void PrEmvclAuthorize::setDataType(bool online) {
    params_.setFlag(kDataType, online, kOnline, kOffline);
}

void PrEmvclAuthorize::send([[maybe_unused]] const MoneyPass& pass, bool showIndicator,
                            ReplyAction<PmEmvclAuthorizeEntity> success,
                            ReplyAction<PmEmvclAuthorizeEntity> failure) {
    params_.setText(QStringLiteral("signExist"), QStringLiteral("0"));
    setOrderReferenceID(PmTransactionEntity::makeOrderReferenceId(true));
    sendRequest<PmEmvclAuthorizeEntity>(*this, TransactionCommandType::EmvclAuthorize,
                                        params_.json(), showIndicator, std::move(success),
                                        std::move(failure));
}

void PrEmvclAuthorize::sendWithSignature(const MoneyPass& pass, const QByteArray& signData,
                                         ReplyAction<PmEmvclAuthorizeEntity> success,
                                         ReplyAction<PmEmvclAuthorizeEntity> failure) {
    // Returning before the stamping means an unsigned sale creates one order reference, in send(),
    // and not two.
    if (signData.isEmpty()) {
        send(pass, true, std::move(success), std::move(failure));
        return;
    }
    params_.setText(QStringLiteral("signExist"), QStringLiteral("1"));
    setOrderReferenceID(PmTransactionEntity::makeOrderReferenceId(true));
    // The upload carries texts only; its "pinLength" goes as the number's
    // decimal text.
    sendUpload<PmEmvclAuthorizeEntity>(*this, TransactionCommandType::EmvclAuthorize, signData,
                                       params_.json(), std::move(success), std::move(failure));
}

} // namespace zorv
