#pragma once

#include "entities/OrderStatus.h"

#include <QString>
#include <optional>
#include <vector>

namespace zorv {

// One rule of an order record's status icon: the icon shown for an order whose
// last operation ended with `status` (any status when null) while the order
// is in one of `states`. Rules are tried in order; the first match wins.
struct StatusIconRule {
    const char* status;
    std::vector<OrderStatus> states;
    const char* icon;
};

namespace OrderRecordDisplay {
// The icon for `status` and `orderStatus` (taken in any letter case), "_ipad"
// added on a tablet; nothing when either text is empty or no rule matches.
std::optional<QString> statusIconName(const QString& status, const QString& orderStatus,
                                      const std::vector<StatusIconRule>& rules);
QString paymentDate(const QString& paymentTime);
QString paymentTimeOfDay(const QString& paymentTime);
QString logoImageName(const QString& paymentMethodCode, const QString& cardProviderCode);
} // namespace OrderRecordDisplay

// The display values both order records offer, read from the record's own
// fields. `Record::statusIconRules()` gives the record's icon rules.
template <typename Record> class OrderRecordDisplayValues {
public:
    // yyyy/MM/dd of a 14-character paymentTime; empty for any other length.
    QString paymentDate() const { return OrderRecordDisplay::paymentDate(self().paymentTime); }
    QString paymentDateText() const { return paymentDate(); }
    // Stored into paymentTime as written, with no conversion.
    void setPaymentDateText(const QString& text) { mutableSelf().paymentTime = text; }
    // HH:mm:ss of a 14-character paymentTime; empty for any other length.
    QString paymentTimeOfDay() const {
        return OrderRecordDisplay::paymentTimeOfDay(self().paymentTime);
    }
    QString paymentTimeOfDayText() const { return paymentTimeOfDay(); }
    void setPaymentTimeOfDayText(const QString& text) { mutableSelf().paymentTime = text; }
    QString logoImageName() const {
        return OrderRecordDisplay::logoImageName(self().paymentMethodCode, self().cardProviderCode);
    }
    std::optional<QString> statusIconName() const {
        return OrderRecordDisplay::statusIconName(self().status, self().orderStatus,
                                                  Record::statusIconRules());
    }

private:
    const Record& self() const { return static_cast<const Record&>(*this); }
    Record& mutableSelf() { return static_cast<Record&>(*this); }
};

} // namespace zorv
