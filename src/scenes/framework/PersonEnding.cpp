/*
 * Puts a failing ending into the payment session: storeFailure leaves its code and message there,
 * and failAtOnce then also sets the finish status to Fail.
 */
#include "scenes/framework/PersonEnding.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"

namespace zorv {

QString PersonEnding::message() const {
    return messageKey ? localizedString(QString::fromLatin1(messageKey)) : QString();
}

void PersonEnding::storeFailure() const {
    auto& session = PmTransactionEntity::instance();
    if (code)
        session.transactionErrorCode = QString::fromLatin1(code);
    if (messageKey)
        session.errorMessage = message();
}

void PersonEnding::failAtOnce() const {
    storeFailure();
    // The status is set last, so the code and message are already in the session by then.
    PmTransactionEntity::instance().sdkPaymentFinishStatus.set(
        SdkPaymentProgresses::rawValue(SdkPaymentProgress::Fail));
}

const char* PersonEnding::name() const {
    return cancels() ? "cancel" : code;
}

} // namespace zorv
