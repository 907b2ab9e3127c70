#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

namespace zorv::CatalogueNames {

// The fixed catalogue entries followed by one new entry per code that the
// gateway's records add, each code once at its first place. Records with an
// empty code are passed over. `make` builds the entry of a new code.
template <typename Item, typename Record, typename Make>
QList<Item> knownWith(const QList<Item>& fixed, const std::vector<std::shared_ptr<Record>>& records,
                      QString Record::*code, Make make) {
    QList<Item> known = fixed;
    for (const auto& record : records) {
        const QString& c = (*record).*code;
        if (c.isEmpty())
            continue;
        if (std::none_of(known.cbegin(), known.cend(),
                         [&](const Item& item) { return item.code() == c; }))
            known << make(c);
    }
    return known;
}

// The first record whose code is `code`, or null.
template <typename Record>
std::shared_ptr<Record> firstFor(const std::vector<std::shared_ptr<Record>>& records,
                                 QString Record::*code, const QString& value) {
    for (const auto& record : records)
        if ((*record).*code == value)
            return record;
    return nullptr;
}

} // namespace zorv::CatalogueNames
