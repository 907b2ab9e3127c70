#pragma once

#include "model/ICommonEntity.h"
#include "zorv/ZorvParams.h"

#include <QString>

namespace zorv {

// One text entry of a response dictionary: the public key and the field that
// fills it. Entities keep one table of these per dictionary they build.
template <typename E> struct ResponseTextEntry {
    const ZorvResponseParam& (*key)();
    QString E::*field;
};

// Every entry of `table`, each with the field's current text, empty ones included.
template <typename E, std::size_t N>
ZorvResponseDictionary responseTextEntries(const E& entity,
                                           const ResponseTextEntry<E> (&table)[N]) {
    ZorvResponseDictionary d;
    for (const ResponseTextEntry<E>& entry : table)
        d.insert(entry.key(), entity.*(entry.field));
    return d;
}

// The common part (status, resultCode) of `entity` with `own` laid over it:
// on a key in both, the entity's own entry wins.
ZorvResponseDictionary withCommonPart(const ICommonEntity& entity,
                                      const ZorvResponseDictionary& own);

} // namespace zorv
