#pragma once

#include "model/PmLocalizedText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace zorv {

// The wallet that paid a multi-code payment, as the gateway names it. Like
// PaymentMethod, a handle on a shared, unchanging object; two sources are
// equal when their codes are.
class PaymentSource {
public:
    using SourceName = PmLocalizedText::SourceName;

    // A new source object (not a catalogue instance).
    explicit PaymentSource(const QString& code);

    const QString& code() const { return d_->code; }
    bool operator==(const PaymentSource& other) const { return code() == other.code(); }
    bool isSameInstance(const PaymentSource& other) const { return d_ == other.d_; }

    static const PaymentSource& unknown();
    // The 29 wallet sources in their fixed order.
    static const QList<PaymentSource>& all();
    static const QList<PaymentSource>& known();
    static const std::vector<std::shared_ptr<SourceName>>& localizedNames();
    static void setLocalizedNames(std::vector<std::shared_ptr<SourceName>> names);

    // The known source with `code`, else a new one; the empty code gives unknown().
    static PaymentSource fromCode(const QString& code);

    std::shared_ptr<SourceName> localizedTextEntry() const;
    // The gateway's names, empty without a record: sources have no built-in label.
    QString nameEn() const;
    QString nameId() const;
    QString nameJp() const;
    QString nameVi() const;
    QString nameZh() const;
    QString name() const;
    QStringList receiptName() const;

private:
    struct Data {
        QString code;
    };
    QString nameIn(LanguageTypeInApp language) const;
    std::shared_ptr<const Data> d_;
};

std::size_t qHash(const PaymentSource& source, std::size_t seed = 0) noexcept;

} // namespace zorv

template <> struct std::hash<zorv::PaymentSource> {
    std::size_t operator()(const zorv::PaymentSource& s) const noexcept {
        return std::hash<QString>()(s.code());
    }
};
