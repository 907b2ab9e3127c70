#pragma once

#include "model/PaymentMethod.h"

#include <QList>
#include <QString>
#include <functional>
#include <vector>

namespace zorv {

// One service the service selection can offer. Two services are equal when
// their tags are.
struct ServiceItem {
    qint64 tag = 0;
    QString title;
    std::function<bool(const QList<PaymentMethod>&)> available;
    std::function<PaymentMethod()> paymentMethodGetter;

    bool operator==(const ServiceItem& other) const { return tag == other.tag; }

    // The seven services in their order, titles in the current language.
    static std::vector<ServiceItem> allServiceItems();
};

} // namespace zorv
