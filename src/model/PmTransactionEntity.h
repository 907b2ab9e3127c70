#pragma once

#include "model/BmEntity.h"
#include "model/CardFacts.h"
#include "model/PaymentMethod.h"
#include "model/PaymentPlan.h"
#include "model/PaymentProcess.h"
#include "model/PaymentSource.h"
#include "model/ReaderTypes.h"
#include "platform/foundation/Observable.h"
#include "zorv/SdkPaymentParams.h"

#include <QString>
#include <memory>
#include <optional>

namespace zorv {

// The one record of the payment in progress. Every step of a payment reads
// and writes it; reset() prepares it for the next payment. Main thread only.
// Only the finish status is observed: every write of it reaches its observers
// synchronously, the same value included.
class PmTransactionEntity : public BmEntity {
public:
    static const EntityClass& staticClass();
    const EntityClass& entityClass() const override { return staticClass(); }

    static PmTransactionEntity& instance();

    PaymentMethod paymentMethod = PaymentMethod::unknown();
    PaymentSource paymentSource = PaymentSource::unknown();
    PaymentProcess paymentProcess = PaymentProcess::None;
    PaymentMethod multiCodePaymentMethod = PaymentMethod::unknown();
    PaymentPlan paymentPlan = PaymentPlan::Lump;
    qint64 installTimes = 0;
    qint64 startMonth = 0;
    QString orderReferenceId;
    qint64 amount = 0;
    QString discountAmount;
    QString totalAmount;
    QString goodsDescription;
    qint64 mileAmount = 0;
    QString mileGoodsDescription;
    std::optional<QString> cardStripeData;
    std::optional<QString> keySerialNumber;
    bool goodsDescSaved = false;
    // The card the payment has now; replaced whole by the next one.
    CardFacts card;
    QString cardNumberToken;
    QString centerAcquirerID;
    QString centerReferenceCode;
    QString centerTransactionType;
    QString centerTransactionDatetime;
    QString centerTerminalID;
    QString centerMerchantID;
    QString centerMerchantName;
    QString centerTradeID;
    QString settledAmount;
    QString settledScale;
    QString settledCurrency;
    std::shared_ptr<PcMP200Transaction> mp200TransactionObject;
    std::optional<QString> errorMessage;
    bool isTransactionIncompleteError = false;
    // The iPos reader's word that ended the payment (its transaction result
    // and error state), answered before any other code. Only the ending it
    // causes writes it (readerEndsPayment): a word the payment goes on after
    // (a retry's time-out, a hint under the picture) ends with its reading
    // and answers for no later ending, whatever scene that ending is in.
    std::optional<TransactionResult> iPosTransactionResult;
    std::optional<ErrorPrefix> iPosErrorState;
    std::optional<QString> mp200ErrorTriggerCode;
    std::optional<QString> mp200ErrorTagKey;
    std::optional<QString> transactionErrorCode;
    // The text key of the host's message for `transactionErrorCode` where the
    // code's own text does not tell this ending (one code, several causes).
    std::optional<QString> transactionErrorTextKey;
    bool placticeMode = false;
    // Created once with the record and never replaced.
    SdkPaymentParams sdkPaymentParameters;
    // A raw value of SdkPaymentProgress.
    Observable<QString> sdkPaymentFinishStatus{QStringLiteral("idle")};

    // The iPos reader's word ends the payment: the answer names it.
    void readerEndsPayment(std::optional<TransactionResult> result,
                           std::optional<ErrorPrefix> error);

    // Prepares the record for a new payment; observers of the finish status
    // see every other field already reset.
    void reset(bool practiceMode, bool keepAmount = false);

    // The order reference of the next gateway request: kept when `renew` is
    // false and there is one, else "KXNQBLWE-" and a new upper-case UUID.
    static QString makeOrderReferenceId(bool renew);
    // A UnionPay card read by its chip.
    static bool isUnionPayChipRead();

    // ---- Display values ----
    // The amount with the yen sign and grouped digits ("¥1,234").
    QString amountText() const;
    // The JPO text of the chosen plan, instalments and start month.
    QString jpoCode() const;
    static QString cardBrandName(const QString& brandCode);
    // With "_ipad" on a tablet; empty for a code outside the brand table.
    static QString cardBrandImageName(const QString& brandCode);
    QString logoImageName() const;
    static QString logoImageNameForCode(const QString& methodCode, const QString& brandCode);
    // A wallet or airline shows its own logo, a card payment its brand's.
    static QString logoImageNameForMethod(const PaymentMethod& method, const QString& brandCode);
    // Parts of a 14-character "yyyyMMddHHmmss" timestamp; empty for any other length.
    static QString formatDate(const QString& timestamp);
    static QString formatTime(const QString& timestamp);
    static QString formatTimeWithSeconds(const QString& timestamp);
    // Stores the sample results of practice mode.
    void fillPracticeResult();

    // A record as first use builds it (the process-wide one is never replaced).
    static std::unique_ptr<PmTransactionEntity> makeForTesting() {
        return std::unique_ptr<PmTransactionEntity>(new PmTransactionEntity());
    }

    PmTransactionEntity(const PmTransactionEntity&) = delete;
    PmTransactionEntity& operator=(const PmTransactionEntity&) = delete;

private:
    PmTransactionEntity() = default;
};

} // namespace zorv
