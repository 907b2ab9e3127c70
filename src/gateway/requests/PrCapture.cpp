#include "gateway/requests/PrCapture.h"

namespace zorv {

void PrCapture::send(ReplyAction<PmCaptureEntity> success, ReplyAction<PmCaptureEntity> failure) {
    params_.setText(QStringLiteral("signExist"), QStringLiteral("0"));
    sendRequest<PmCaptureEntity>(*this, TransactionCommandType::Capture, params_.json(), true,
                                 std::move(success), std::move(failure));
}

void PrCapture::sendWithSignature(const QByteArray& signData, ReplyAction<PmCaptureEntity> success,
                                  ReplyAction<PmCaptureEntity> failure) {
    if (signData.isEmpty()) {
        send(std::move(success), std::move(failure));
        return;
    }
    params_.setText(QStringLiteral("signExist"), QStringLiteral("1"));
    sendUpload<PmCaptureEntity>(*this, TransactionCommandType::Capture, signData, params_.json(),
                                std::move(success), std::move(failure));
}

} // namespace zorv
