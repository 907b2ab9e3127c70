// What a reader error shows and how it ends the payment.
#include "transaction/PcMP200Transaction.h"
#include "transaction/TransactionShorthands.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "transaction/ReaderErrorTable.h"
#include "transaction/TransactionScenes.h"

namespace zorv {

QString PcMP200Transaction::makeErrorCodeText(const QString& prefix, const QString& triggerCode) {
    return prefix + QStringLiteral("0x") + triggerCode.toUpper();
}

void PcMP200Transaction::handleCardReaderError(const QString& errorCode,
                                               const QString& triggerCode) {
    // Whatever the error, the reader has given up on the card: the wait of a
    // request ends after this message has been handled.
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    mainAsync([self] {
        closeNetworkIndicator();
        self->suspension_.release();
    });
    cardReaderErrorCode.set(errorCode);

    const bool contactless = session().paymentMethod == PaymentMethod::contactless();
    const std::optional<ReaderErrorRow> row =
        ReaderErrorTable::rowFor(errorCode, triggerCode, contactless);
    if (!row || row->shown == ReaderErrorRow::Shown::None)
        return;

    using T = ReaderErrorRow::Text;
    const QString prefix = QString::fromLatin1(row->prefix);
    QString detailKey;
    QString message;
    switch (row->text) {
    case T::None:
    case T::Empty:
        break;
    case T::ClassKey:
        message = localizedString(QStringLiteral("CardReaderError_") + errorCode);
        break;
    case T::FixedKey:
        message = localizedString(QString::fromLatin1(row->key));
        break;
    case T::DetailKey:
        detailKey = makeErrorCodeText(prefix, triggerCode);
        message = localizedString(detailKey);
        break;
    }

    if (row->shown == ReaderErrorRow::Shown::SceneLine) {
        notifyController([&message](ITransactionController& c) { c.showErrorMessage(message); });
        return;
    }

    const QString sdkCode = row->sdkCode ? QString::fromLatin1(row->sdkCode) : triggerCode;
    if (message == makeErrorCodeText(prefix, triggerCode)) {
        // No text for this trigger code: the class's general text.
        detailKey = prefix + QStringLiteral("Error");
        message = localizedString(detailKey);
    }
    if (!triggerCode.isEmpty()) {
        const qsizetype at = message.indexOf(QStringLiteral("%@"));
        if (at >= 0)
            message.replace(at, 2, triggerCode);
        else
            message += QStringLiteral("(") + triggerCode + QStringLiteral(")");
    }

    // A member card's accrual no longer needs the reader: its answer ends
    // the payment. Any other card's approval from now on is withdrawn.
    if (accrualDecides_) {
        zlog(LogArea::Mp200) << "reader error after the member card; the accrual decides";
        return readerGivesUp(message, nullptr);
    }
    readerGaveUp_ = true;
    readerGivesUp(message, [sdkCode, detailKey, message](PcMP200Transaction& t) {
        t.endOnReaderError(sdkCode, detailKey, message);
    });
}

void PcMP200Transaction::endOnReaderError(const QString& sdkCode, const QString& detailKey,
                                          const QString& message) {
    BcSceneChangerController* changer = currentSceneChanger();
    if (changer && TransactionScenes::isResultScene(changer->activeSceneViewController()))
        return;
    if (!session().mp200TransactionObject || !mayEnd("reader error"))
        return;
    auto& s = session();
    s.mp200ErrorTriggerCode = sdkCode;
    s.mp200ErrorTagKey = detailKey;
    finishWithFailure(std::nullopt, std::nullopt, message);
}

} // namespace zorv
