#pragma once

#include "model/ICommonEntity.h"
#include "zorv/ZorvParams.h"

#include <QString>

namespace zorv {

// What an entry carries when its field is empty. The key is there either way.
enum class WhenEmpty {
    EmptyText,
    // An order number: a host files the order an answer names, and would
    // file the empty text as one.
    Null,
};

// One text entry of a response dictionary: the public key and the field that
// fills it. Entities keep one table of these per dictionary they build.
template <typename E> struct ResponseTextEntry {
    const ZorvResponseParam& (*key)();
    QString E::*field;
    WhenEmpty whenEmpty = WhenEmpty::EmptyText;
};

// Every entry of `table`, each with the field's current text, empty ones included.
template <typename E, std::size_t N>
ZorvResponseDictionary responseTextEntries(const E& entity,
                                           const ResponseTextEntry<E> (&table)[N]) {
    ZorvResponseDictionary d;
    for (const ResponseTextEntry<E>& entry : table) {
        const QString& text = entity.*(entry.field);
        if (text.isEmpty() && entry.whenEmpty == WhenEmpty::Null)
            d.insert(entry.key(), ZorvResponseValue::null());
        else
            d.insert(entry.key(), text);
    }
    return d;
}

// The common part (status, resultCode) of `entity` with `own` laid over it:
// on a key in both, the entity's own entry wins.
ZorvResponseDictionary withCommonPart(const ICommonEntity& entity,
                                      const ZorvResponseDictionary& own);

} // namespace zorv
