/*
 * Sends a capture from the parameters gathered in params_, as plain JSON or as an upload with the
 * signature image. Both paths write "signExist" just before reading params_, so an object used
 * again never carries the mark of its previous send.
 */
#include "gateway/requests/PrCapture.h"

namespace zorv {

void PrCapture::send([[maybe_unused]] const MoneyPass& pass, ReplyAction<PmCaptureEntity> success,
                     ReplyAction<PmCaptureEntity> failure) {
    params_.setText(QStringLiteral("signExist"), QStringLiteral("0"));
    sendRequest<PmCaptureEntity>(*this, TransactionCommandType::Capture, params_.json(), true,
                                 std::move(success), std::move(failure));
}

void PrCapture::sendWithSignature(const MoneyPass& pass, const QByteArray& signData,
                                  ReplyAction<PmCaptureEntity> success,
                                  ReplyAction<PmCaptureEntity> failure) {
    // The hand-over comes before the mark is set, so send() alone decides it is "0".
    if (signData.isEmpty()) {
        send(pass, std::move(success), std::move(failure));
        return;
    }
    params_.setText(QStringLiteral("signExist"), QStringLiteral("1"));
    sendUpload<PmCaptureEntity>(*this, TransactionCommandType::Capture, signData, params_.json(),
                                std::move(success), std::move(failure));
}

} // namespace zorv
