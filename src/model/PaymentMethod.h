#pragma once

#include "model/PmLocalizedText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zorv {

namespace detail {
struct PaymentMethodRow;
}

// A payment method as the gateway names it by a three-character code. A
// PaymentMethod is a handle on a shared, unchanging catalogue object: copies
// refer to the same object, and two methods are equal when their codes are.
class PaymentMethod {
public:
    enum class Category { Unknown, Payment, Barcode, Mileage };
    static QString rawValue(Category category);
    static std::optional<Category> categoryFromRawValue(const QString& raw);

    using MethodName = PmLocalizedText::MethodName;

    // A new method object (not a catalogue instance).
    PaymentMethod(const QString& code, Category category);

    const QString& code() const { return d_->code; }
    Category category() const { return d_->category; }

    bool operator==(const PaymentMethod& other) const { return code() == other.code(); }
    // True when both handles refer to the very same object.
    bool isSameInstance(const PaymentMethod& other) const { return d_ == other.d_; }

    // The fixed catalogue instances.
    static const PaymentMethod& credit();
    static const PaymentMethod& contactless();
    static const PaymentMethod& unionPay();
    static const PaymentMethod& alipay();
    static const PaymentMethod& alipayConnect();
    static const PaymentMethod& wechatPay();
    static const PaymentMethod& linePay();
    static const PaymentMethod& dBarai();
    static const PaymentMethod& payPay();
    static const PaymentMethod& auPay();
    static const PaymentMethod& merpay();
    static const PaymentMethod& rakutenPay();
    static const PaymentMethod& jCoinPay();
    static const PaymentMethod& unionPayQr();
    static const PaymentMethod& smartCode();
    static const PaymentMethod& anaMileage();
    static const PaymentMethod& unitedMileage();
    static const PaymentMethod& otherMileage();
    static const PaymentMethod& multiCode();
    static const PaymentMethod& unknown();

    // The 19 fixed methods in their fixed order (the unknown one not among them).
    static const QList<PaymentMethod>& all();
    // What fromCode searches: all() plus the codes a configuration added.
    static const QList<PaymentMethod>& known();
    static const std::vector<std::shared_ptr<MethodName>>& localizedNames();
    // Takes the gateway's name records and adds the codes they name to known().
    static void setLocalizedNames(std::vector<std::shared_ptr<MethodName>> names);

    // The known method with `code`, else a new one of `category`; the empty
    // code gives unknown().
    static PaymentMethod fromCode(const QString& code, Category category = Category::Barcode);
    // A new method from an order record's "paymentMethodCode" and
    // "paymentMethodCategory" texts (Unknown for a category it does not name).
    static PaymentMethod fromOrderInfo(const BmEntity& orderInfo);

    bool isCardPayment() const;
    bool isBarcode() const { return category() == Category::Barcode; }
    bool isMileage() const { return category() == Category::Mileage; }

    // The built-in label in the current UI language; empty for codes without one.
    QString defaultName() const;
    std::shared_ptr<MethodName> localizedTextEntry() const;
    QString nameEn() const;
    QString nameId() const;
    QString nameJp() const;
    QString nameVi() const;
    QString nameZh() const;
    // The name in the current UI language.
    QString name() const;
    QStringList receiptName() const;
    // The logo image name, "_ipad" appended on a tablet; empty for methods
    // without a logo.
    QString logoImageName() const;

private:
    struct Data {
        QString code;
        Category category;
        const detail::PaymentMethodRow* row; // the catalogue row of the code, or null
    };
    explicit PaymentMethod(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
    static const PaymentMethod& fixed(int position);
    QString nameIn(LanguageTypeInApp language) const;

    std::shared_ptr<const Data> d_;
};

std::size_t qHash(const PaymentMethod& method, std::size_t seed = 0) noexcept;

} // namespace zorv

template <> struct std::hash<zorv::PaymentMethod> {
    std::size_t operator()(const zorv::PaymentMethod& m) const noexcept {
        return std::hash<QString>()(m.code());
    }
};
