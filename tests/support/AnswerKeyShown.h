#pragma once

// How an answer carries one key, as a row writes it down: "-" no key at
// all, "null", "\"\"" the empty text, otherwise the text itself. An absent
// key, a null and an empty text are three answers a host tells apart.
#include "zorv/ZorvParams.h"

#include <QString>

namespace zorv::test {

inline QString shownKey(const ZorvResponseDictionary& answer, const ZorvResponseParam& key) {
    if (!answer.contains(key))
        return QStringLiteral("-");
    const ZorvResponseValue value = answer.value(key);
    if (value.isNull())
        return QStringLiteral("null");
    if (value.kind() != ZorvResponseValue::Kind::Text)
        return QStringLiteral("(not a text)");
    return value.text().isEmpty() ? QStringLiteral("\"\"") : value.text();
}

} // namespace zorv::test
