/*
 * Turns gateway codes into payment method objects and gives them names and logos. A constant table
 * of rows feeds all(), which is built once; known() starts as a copy of it, and setLocalizedNames
 * rebuilds it with the codes that the gateway's name records add. fromCode searches known(), so it
 * finds a configuration's methods there only after setLocalizedNames has run. A name comes from
 * the gateway's record for the code if it has a text, else from the row's built-in label. The
 * known list and the records are shared by all callers and replaced together.
 */
#include "model/PaymentMethod.h"

#include "model/CatalogueNames.h"
#include "model/DeviceIdiom.h"

#include <QHash>

namespace zorv {

// Methods keep a plain pointer to their row, so rows must be static objects that outlive every
// method.
struct detail::PaymentMethodRow {
    const char* code;
    PaymentMethod::Category category;
    const char* labelKey; // null: no label
    const char* logo;     // null: no logo
};

namespace {
using Category = PaymentMethod::Category;

// Indexed by the integer value of Category, so the order must follow the enum: Barcode is 2 and
// gives "code_payment".
const char* const kCategoryRaw[] = {"", "payment", "code_payment", "mileage_accrual"};

// The catalogue, in the order of all(). The labels of "020" and "021" are
// deliberately not in code order.
const detail::PaymentMethodRow kRows[] = {
    {"001", Category::Payment, "Button_004_1", nullptr},
    {"010", Category::Payment, "Button_004_2", nullptr},
    {"002", Category::Payment, "Button_004_3", nullptr},
    {"020", Category::Barcode, "Text_029_6_3", "card_alipay"},
    {"021", Category::Barcode, "Text_029_6_2", "card_alipayconnect"},
    {"030", Category::Barcode, "Text_029_6_4", "card_wechat"},
    {"040", Category::Barcode, "Text_029_6_5", "card_linepay"},
    {"050", Category::Barcode, "Text_029_6_6", "card_dbarai"},
    {"060", Category::Barcode, "Text_029_6_7", "card_paypay"},
    {"070", Category::Barcode, "Text_029_6_8", "card_aupay"},
    {"080", Category::Barcode, "Text_029_6_9", "card_merpay"},
    {"090", Category::Barcode, "Text_029_6_10", "card_rakutenpay"},
    {"100", Category::Barcode, "Text_029_6_11", "card_jcoin"},
    {"110", Category::Barcode, "Text_029_6_12", "card_unionpayqr"},
    {"120", Category::Barcode, "Text_029_6_13", "card_smartcode"},
    {"A01", Category::Mileage, "Button_004_11", "card_ana"},
    {"A02", Category::Mileage, "Button_004_12", "card_united"},
    {"AZZ", Category::Mileage, "Button_004_13", "card_etcmile"},
    {"Z01", Category::Barcode, nullptr, nullptr},
};
// Kept apart from kRows so that all() does not list it; through it the empty code still has a
// label.
const detail::PaymentMethodRow kUnknownRow{"", Category::Unknown, "Text_029_6_1", nullptr};

// Looks at the code alone, whatever category the method is given. Null means the code is in no
// row, as for one that a configuration added; such a method has no built-in label and no logo.
const detail::PaymentMethodRow* rowFor(const QString& code) {
    if (code.isEmpty())
        return &kUnknownRow;
    for (const auto& row : kRows)
        if (code == QLatin1String(row.code))
            return &row;
    return nullptr;
}

// The two lists a configuration replaces; main thread only.
struct MethodCatalogue {
    QList<PaymentMethod> known = PaymentMethod::all();
    std::vector<std::shared_ptr<PaymentMethod::MethodName>> localizedNames;
};
MethodCatalogue& methodCatalogue() {
    static MethodCatalogue s;
    return s;
}
} // namespace

QString PaymentMethod::rawValue(Category category) {
    return QString::fromLatin1(kCategoryRaw[static_cast<int>(category)]);
}

// The empty text matches index 0 and gives Unknown, while a text outside the table gives no value,
// so callers can tell the two apart.
std::optional<PaymentMethod::Category> PaymentMethod::categoryFromRawValue(const QString& raw) {
    for (int i = 0; i < 4; ++i)
        if (raw == QLatin1String(kCategoryRaw[i]))
            return static_cast<Category>(i);
    return std::nullopt;
}

// Allocates its own Data, so the result equals a catalogue method of the same code but is not the
// same instance.
PaymentMethod::PaymentMethod(const QString& code, Category category)
    : d_(std::make_shared<const Data>(Data{code, category, rowFor(code)})) {}

// The position is an index into kRows, so the named accessors below depend on the row order:
// unionPay() asks for 2, which is "002" because "010" stands before it. Inserting or moving a row
// means renumbering them.
const PaymentMethod& PaymentMethod::fixed(int position) {
    return all().at(position);
}

const QList<PaymentMethod>& PaymentMethod::all() {
    static const QList<PaymentMethod> list = [] {
        QList<PaymentMethod> out;
        // The loop must go by reference: the address stored in Data has to be that of the row in
        // kRows, not of a copy that ends with the iteration.
        for (const detail::PaymentMethodRow& row : kRows)
            out << PaymentMethod(std::make_shared<const Data>(
                Data{QString::fromLatin1(row.code), row.category, &row}));
        return out;
    }();
    return list;
}

// clang-format off
const PaymentMethod& PaymentMethod::credit() { return fixed(0); }
const PaymentMethod& PaymentMethod::contactless() { return fixed(1); }
const PaymentMethod& PaymentMethod::unionPay() { return fixed(2); }
const PaymentMethod& PaymentMethod::alipay() { return fixed(3); }
const PaymentMethod& PaymentMethod::alipayConnect() { return fixed(4); }
const PaymentMethod& PaymentMethod::wechatPay() { return fixed(5); }
const PaymentMethod& PaymentMethod::linePay() { return fixed(6); }
const PaymentMethod& PaymentMethod::dBarai() { return fixed(7); }
const PaymentMethod& PaymentMethod::payPay() { return fixed(8); }
const PaymentMethod& PaymentMethod::auPay() { return fixed(9); }
const PaymentMethod& PaymentMethod::merpay() { return fixed(10); }
const PaymentMethod& PaymentMethod::rakutenPay() { return fixed(11); }
const PaymentMethod& PaymentMethod::jCoinPay() { return fixed(12); }
const PaymentMethod& PaymentMethod::unionPayQr() { return fixed(13); }
const PaymentMethod& PaymentMethod::smartCode() { return fixed(14); }
const PaymentMethod& PaymentMethod::anaMileage() { return fixed(15); }
const PaymentMethod& PaymentMethod::unitedMileage() { return fixed(16); }
const PaymentMethod& PaymentMethod::otherMileage() { return fixed(17); }
const PaymentMethod& PaymentMethod::multiCode() { return fixed(18); }
// clang-format on

const PaymentMethod& PaymentMethod::unknown() {
    static const PaymentMethod method(
        std::make_shared<const Data>(Data{QString(), Category::Unknown, &kUnknownRow}));
    return method;
}

const QList<PaymentMethod>& PaymentMethod::known() {
    return methodCatalogue().known;
}

const std::vector<std::shared_ptr<PaymentMethod::MethodName>>& PaymentMethod::localizedNames() {
    return methodCatalogue().localizedNames;
}

// Replaces both lists instead of adding to them: codes from an earlier call disappear unless the
// new records name them again. Methods already handed out stay valid, since each handle shares
// ownership of its Data. A record for a fixed code such as "001" adds no method but still supplies
// its names.
void PaymentMethod::setLocalizedNames(std::vector<std::shared_ptr<MethodName>> names) {
    MethodCatalogue& s = methodCatalogue();
    s.localizedNames = std::move(names);
    // Configurations only ever add methods: the fixed ones stay in front.
    s.known = CatalogueNames::knownWith(
        all(), s.localizedNames, &MethodName::paymentMethodCode,
        [](const QString& code) { return PaymentMethod(code, Category::Barcode); });
}

// For a known code the category argument has no effect: fromCode("001") is the Payment method
// credit(), although the default is Barcode. A code not found gives a new object on each call and
// is not added to known().
PaymentMethod PaymentMethod::fromCode(const QString& code, Category category) {
    if (code.isEmpty())
        return unknown();
    for (const PaymentMethod& m : known())
        if (m.code() == code)
            return m;
    return PaymentMethod(code, category);
}

// Goes past known() on purpose of the result's category: it is the one the record states, even
// when the code is a fixed one.
PaymentMethod PaymentMethod::fromOrderInfo(const BmEntity& orderInfo) {
    const QString code = orderInfo.fieldValue(QStringLiteral("paymentMethodCode")).toString();
    const QString category =
        orderInfo.fieldValue(QStringLiteral("paymentMethodCategory")).toString();
    return PaymentMethod(code, categoryFromRawValue(category).value_or(Category::Unknown));
}

// Decided by code and not by category, so a method from an order record whose category is Unknown
// still counts.
bool PaymentMethod::isCardPayment() const {
    return code() == QLatin1String("001") || code() == QLatin1String("002") ||
           code() == QLatin1String("010");
}

// Two cases give no label: a code without a row, and a row without a key, such as "Z01".
QString PaymentMethod::defaultName() const {
    if (!d_->row || !d_->row->labelKey)
        return {};
    return localizedString(QString::fromLatin1(d_->row->labelKey));
}

std::shared_ptr<PaymentMethod::MethodName> PaymentMethod::localizedTextEntry() const {
    return CatalogueNames::firstFor(localizedNames(), &MethodName::paymentMethodCode, code());
}

// An empty text in the record counts as missing. The fallback label is in the current UI language,
// whatever language was asked for.
QString PaymentMethod::nameIn(LanguageTypeInApp language) const {
    if (const auto entry = localizedTextEntry(); entry && !entry->text(language).isEmpty())
        return entry->text(language);
    return defaultName();
}

QString PaymentMethod::nameEn() const {
    return nameIn(LanguageTypeInApp::ENGLISH);
}
QString PaymentMethod::nameId() const {
    return nameIn(LanguageTypeInApp::INDONESIA);
}
QString PaymentMethod::nameJp() const {
    return nameIn(LanguageTypeInApp::JAPANESE);
}
QString PaymentMethod::nameVi() const {
    return nameIn(LanguageTypeInApp::VIETNAM);
}
QString PaymentMethod::nameZh() const {
    return nameIn(LanguageTypeInApp::CHINESE);
}

QString PaymentMethod::name() const {
    return nameIn(PcLanguageManager::instance().currentLanguage());
}

// Without a record the list is empty; a record without receipt lines gives one line, the built-in
// label, which is itself empty for a code that has none.
QStringList PaymentMethod::receiptName() const {
    const auto entry = localizedTextEntry();
    if (!entry)
        return {};
    const QStringList lines = entry->receiptLines();
    return lines.isEmpty() ? QStringList{defaultName()} : lines;
}

QString PaymentMethod::logoImageName() const {
    if (!d_->row || !d_->row->logo)
        return {};
    const QString logo = QString::fromLatin1(d_->row->logo);
    return isPad() ? logo + QStringLiteral("_ipad") : logo;
}

// Hashes only the code because equality compares only the code; equal methods must have equal
// hashes.
std::size_t qHash(const PaymentMethod& method, std::size_t seed) noexcept {
    return qHash(method.code(), seed);
}

} // namespace zorv
