/*
 * Keeps the state of the payment in progress in one process-wide record and derives display texts,
 * logo names and request codes from it. reset() prepares the record for the next payment, after
 * which the payment steps write their results into its public fields. The order reference and the
 * chip check are static and go through instance(), while the brand, logo and timestamp helpers
 * work from their arguments. The logo functions all end in one rule that chooses between a
 * method's logo and a card brand's.
 */
#include "model/PmTransactionEntity.h"

#include "model/DeviceIdiom.h"
#include "model/SdkPaymentProgress.h"
#include "model/StringExtension.h"

#include <QDateTime>
#include <QUuid>

namespace zorv {

namespace {
struct BrandRow {
    const char* code;
    const char* name;
    const char* image;
};
constexpr BrandRow kBrands[] = {
    {"VI", "Visa", "card_visa"},
    {"MS", "MasterCard", "card_mastercard"},
    {"JC", "JCB", "card_jcb"},
    {"AX", "AMEX", "card_amex"},
    {"DN", "Diners", "card_diners"},
    {"CU", "UnionPay", "card_unionpay"},
    {"SHC", "KOREA CARD", "card_shinhan"},
    {"DS", "Discover", "card_discover"},
};

// The match is exact and case-sensitive. The pointer leads into the constant table, so it stays
// valid and must not be freed; null means the code has no row.
const BrandRow* brandFor(const QString& code) {
    for (const BrandRow& row : kBrands)
        if (code == QLatin1String(row.code))
            return &row;
    return nullptr;
}

const QString kOrderReferencePrefix = QStringLiteral("KXNQBLWE-");
} // namespace

const EntityClass& PmTransactionEntity::staticClass() {
    // The session is never made from a reply: no fields by name, no factory,
    // and not registered for look-up by name.
    static const EntityClass cls{QStringLiteral("PmTransactionEntity"), [] { return nullptr; }, {}};
    return cls;
}

PmTransactionEntity& PmTransactionEntity::instance() {
    static PmTransactionEntity record;
    return record;
}

void PmTransactionEntity::reset(bool practiceMode, bool keepAmount) {
    // A reset record starts from credit, unlike a newly built one, whose method is unknown.
    paymentMethod = PaymentMethod::credit();
    paymentSource = PaymentSource::unknown();
    // paymentProcess keeps the step of the previous payment.
    multiCodePaymentMethod = PaymentMethod::unknown();
    paymentPlan = PaymentPlan::Lump;
    installTimes = 0;
    startMonth = 0;
    orderReferenceId.clear();
    discountAmount.clear();
    totalAmount.clear();
    // With keepAmount the amount, goods description and mile amount survive together; the discount
    // and total texts above are cleared either way.
    if (!keepAmount) {
        amount = 0;
        goodsDescription.clear();
        mileAmount = 0;
    }
    // mileGoodsDescription is kept.
    cardStripeData.reset();
    keySerialNumber.reset();
    goodsDescSaved = false;
    // Assigning a new value clears the card as a whole, so a field added to CardFacts needs no
    // line of its own here.
    card = CardFacts{};
    // These texts are separate members and are cleared by name: one left out of the list would
    // carry its value into the next payment.
    for (QString* text :
         {&cardNumberToken, &centerAcquirerID, &centerReferenceCode, &centerTransactionType,
          &centerTransactionDatetime, &centerTerminalID, &centerMerchantID, &centerMerchantName,
          &centerTradeID, &settledAmount, &settledScale, &settledCurrency}) {
        text->clear();
    }
    mp200TransactionObject.reset();
    errorMessage.reset();
    isTransactionIncompleteError = false;
    iPosTransactionResult.reset();
    iPosErrorState.reset();
    mp200ErrorTriggerCode.reset();
    mp200ErrorTagKey.reset();
    transactionErrorCode.reset();
    transactionErrorTextKey.reset();
    placticeMode = practiceMode;
    sdkPaymentParameters = SdkPaymentParams{};

    // Has to stay the last write, since observers run inside this assignment and would otherwise
    // read values of the previous payment.
    sdkPaymentFinishStatus = SdkPaymentProgresses::rawValue(SdkPaymentProgress::Idle);
}

void PmTransactionEntity::readerEndsPayment(std::optional<TransactionResult> result,
                                            std::optional<ErrorPrefix> error) {
    // Both values are overwritten together, so an empty argument also removes what an earlier
    // ending left.
    iPosTransactionResult = result;
    iPosErrorState = error;
}

QString PmTransactionEntity::makeOrderReferenceId(bool renew) {
    PmTransactionEntity& record = instance();
    // A reference is reused until reset() empties it or the caller asks for a new one, so repeated
    // calls within one payment agree.
    if (!renew && !record.orderReferenceId.isEmpty())
        return record.orderReferenceId;
    // The prefix has 9 characters and the UUID 36 with its hyphens, which makes 45 in total.
    record.orderReferenceId =
        kOrderReferencePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return record.orderReferenceId;
}

bool PmTransactionEntity::isUnionPayChipRead() {
    return instance().paymentMethod == PaymentMethod::unionPay() &&
           instance().card.kind == CardReadedType::IC;
}

QString PmTransactionEntity::amountText() const {
    return QStringLiteral("\u00A5") +
           StringExtension::amountFormatted(QString::number(instance().amount));
}

QString PmTransactionEntity::jpoCode() const {
    switch (paymentPlan) {
    case PaymentPlan::MonthWithBonus:
        // The month is padded to two digits, so start month 7 gives "23F07".
        return QString::asprintf("23F%02lld", startMonth);
    case PaymentPlan::Installment:
        // Start month 8 with 6 instalments gives "61A08C06". Start month 0 means none was chosen,
        // so the A part is dropped and the result is "61C06".
        return startMonth != 0 ? QString::asprintf("61A%02lldC%02lld", startMonth, installTimes)
                               : QString::asprintf("61C%02lld", installTimes);
    default:
        return PaymentPlans::jpoCode(paymentPlan);
    }
}

QString PmTransactionEntity::cardBrandName(const QString& brandCode) {
    const BrandRow* row = brandFor(brandCode);
    return row ? QString::fromLatin1(row->name) : QString();
}

QString PmTransactionEntity::cardBrandImageName(const QString& brandCode) {
    const BrandRow* row = brandFor(brandCode);
    if (!row)
        return {};
    // "VI" gives "card_visa_ipad" when isPad() holds and "card_visa" otherwise, so every image in
    // the table needs both variants.
    const QString image = QString::fromLatin1(row->image);
    return isPad() ? image + QStringLiteral("_ipad") : image;
}

QString PmTransactionEntity::logoImageNameForMethod(const PaymentMethod& method,
                                                    const QString& brandCode) {
    // For these methods the brand code is ignored. For the others an unknown brand gives an empty
    // name, not the method's logo.
    if (method.isBarcode() || method.isMileage())
        return method.logoImageName();
    return cardBrandImageName(brandCode);
}

QString PmTransactionEntity::logoImageNameForCode(const QString& methodCode,
                                                  const QString& brandCode) {
    return logoImageNameForMethod(PaymentMethod::fromCode(methodCode), brandCode);
}

QString PmTransactionEntity::logoImageName() const {
    return logoImageNameForMethod(paymentMethod, card.cardProviderCode);
}

namespace {
// The characters of a timestamp, or an empty list when it is not 14 long.
QStringList timestampCharacters(const QString& timestamp) {
    // Only the length is tested, so any text of 14 characters passes, digits or not.
    QStringList chars = StringExtension::characters(timestamp);
    return chars.size() == 14 ? chars : QStringList();
}
QString joined(const QStringList& chars, qsizetype from, qsizetype count) {
    return chars.mid(from, count).join(QString());
}
} // namespace

QString PmTransactionEntity::formatDate(const QString& timestamp) {
    const QStringList c = timestampCharacters(timestamp);
    if (c.isEmpty())
        return {};
    // Positions 0 to 3 hold the year, 4 and 5 the month, 6 and 7 the day.
    return joined(c, 0, 4) + QLatin1Char('/') + joined(c, 4, 2) + QLatin1Char('/') +
           joined(c, 6, 2);
}

QString PmTransactionEntity::formatTime(const QString& timestamp) {
    const QStringList c = timestampCharacters(timestamp);
    if (c.isEmpty())
        return {};
    return joined(c, 8, 2) + QLatin1Char(':') + joined(c, 10, 2);
}

QString PmTransactionEntity::formatTimeWithSeconds(const QString& timestamp) {
    const QString time = formatTime(timestamp);
    // A non-empty time proves that the timestamp has 14 characters, so positions 12 and 13 can be
    // read below.
    if (time.isEmpty())
        return {};
    // If the last six characters are "093005", formatTime gives "09:30" and this adds ":05".
    return time + QLatin1Char(':') + joined(timestampCharacters(timestamp), 12, 2);
}

void PmTransactionEntity::fillPracticeResult() {
    // Local time in the 14-character layout that the formatters above require, so a practice
    // payment's time can be displayed like any other.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // Five card fields are written here; the rest of the card, such as its kind and brand code,
    // keeps what the payment stored.
    card.orderID = QStringLiteral("dummyo");
    card.jpo = QStringLiteral("10");
    card.authorizedCode = QStringLiteral("00");
    card.paymentTime = now;
    card.transactionID = QStringLiteral("000000000000000");
}

} // namespace zorv
