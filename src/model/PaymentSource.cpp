/*
 * Turns gateway wallet codes into payment source objects and finds the gateway's names for them.
 * all() is built once from a constant list of codes; known() starts as a copy and is rebuilt by
 * setLocalizedNames, which also replaces the name records. fromCode searches the first of these
 * shared lists and the name methods search the second, so both follow the latest configuration.
 */
#include "model/PaymentSource.h"

#include "model/CatalogueNames.h"

#include <QHash>

namespace zorv {

namespace {
const char* const kCodes[] = {"ALIPAY_CN",   "ALIPAY_HK", "WECHATPAY", "LINEPAY",  "DPAYMENT",
                              "AUPAY",       "PAYPAY",    "MERPAY",    "RPAY",     "JCOINPAY",
                              "UNIONPAY_QR", "GINKOUPAY", "KPLUS",     "EPOSPAY",  "PRING",
                              "ATONE",       "AFTEE",     "PREMOCODE", "MYJCBPAY", "ANAPAY",
                              "FAMIPAY",     "LALAPAY",   "PAIDY",     "KAKAOPAY", "TNG",
                              "EZLINK",      "TRUEMONEY", "DANA",      "GCASH"};
// Stops the build when a code is added or dropped without changing the count that the header
// states for all().
static_assert(std::size(kCodes) == 29);

// The two lists a configuration replaces; main thread only.
struct SourceCatalogue {
    QList<PaymentSource> known = PaymentSource::all();
    std::vector<std::shared_ptr<PaymentSource::SourceName>> localizedNames;
};
SourceCatalogue& sourceCatalogue() {
    static SourceCatalogue s;
    return s;
}
} // namespace

PaymentSource::PaymentSource(const QString& code) : d_(std::make_shared<const Data>(Data{code})) {}

// Stands for the empty code and is not in all(); fromCode returns this one instance for it.
const PaymentSource& PaymentSource::unknown() {
    static const PaymentSource source{QString()};
    return source;
}

const QList<PaymentSource>& PaymentSource::all() {
    static const QList<PaymentSource> list = [] {
        QList<PaymentSource> out;
        for (const char* code : kCodes)
            out << PaymentSource(QString::fromLatin1(code));
        return out;
    }();
    return list;
}

const QList<PaymentSource>& PaymentSource::known() {
    return sourceCatalogue().known;
}

const std::vector<std::shared_ptr<PaymentSource::SourceName>>& PaymentSource::localizedNames() {
    return sourceCatalogue().localizedNames;
}

// Starts again from all() on each call, so sources added by earlier records do not pile up. A
// record for "PAYPAY" adds nothing, while the first new code lands at index 29, right after the
// fixed ones.
void PaymentSource::setLocalizedNames(std::vector<std::shared_ptr<SourceName>> names) {
    SourceCatalogue& s = sourceCatalogue();
    s.localizedNames = std::move(names);
    s.known = CatalogueNames::knownWith(all(), s.localizedNames, &SourceName::paymentSource,
                                        [](const QString& code) { return PaymentSource(code); });
}

// A code not in known() gives a separate object each time: two such results are equal but not the
// same instance.
PaymentSource PaymentSource::fromCode(const QString& code) {
    if (code.isEmpty())
        return unknown();
    for (const PaymentSource& source : known())
        if (source.code() == code)
            return source;
    return PaymentSource(code);
}

// When several records carry the same code, the first one supplies the names.
std::shared_ptr<PaymentSource::SourceName> PaymentSource::localizedTextEntry() const {
    return CatalogueNames::firstFor(localizedNames(), &SourceName::paymentSource, code());
}

// The record's text is returned even when it is empty; there is no label to fall back on.
QString PaymentSource::nameIn(LanguageTypeInApp language) const {
    const auto entry = localizedTextEntry();
    return entry ? entry->text(language) : QString();
}

QString PaymentSource::nameEn() const {
    return nameIn(LanguageTypeInApp::ENGLISH);
}
QString PaymentSource::nameId() const {
    return nameIn(LanguageTypeInApp::INDONESIA);
}
QString PaymentSource::nameJp() const {
    return nameIn(LanguageTypeInApp::JAPANESE);
}
QString PaymentSource::nameVi() const {
    return nameIn(LanguageTypeInApp::VIETNAM);
}
QString PaymentSource::nameZh() const {
    return nameIn(LanguageTypeInApp::CHINESE);
}

QString PaymentSource::name() const {
    return nameIn(PcLanguageManager::instance().currentLanguage());
}

QStringList PaymentSource::receiptName() const {
    const auto entry = localizedTextEntry();
    return entry ? entry->receiptLines() : QStringList();
}

// Must depend on the code alone, as equality does, or equal sources could land in different hash
// buckets.
std::size_t qHash(const PaymentSource& source, std::size_t seed) noexcept {
    return qHash(source.code(), seed);
}

} // namespace zorv
