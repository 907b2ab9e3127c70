#pragma once

#include "zorv/ZorvParams.h"

#include <QStringList>
#include <initializer_list>

namespace zorv {

// How the operations read the host's request dictionary.
class ZorvRequestValues {
public:
    ZorvRequestValues() = delete;

    // Supplied: present with at least one character.
    static bool isSupplied(const ZorvRequestDictionary& params, const ZorvRequestParam& key);
    // The first of `keys`, in order, that is not supplied; none when all are.
    static const ZorvRequestParam*
    firstMissing(const ZorvRequestDictionary& params,
                 std::initializer_list<const ZorvRequestParam*> keys);
    // Answers `complete` with error 3300 naming the first of `keys` that is
    // not supplied, at once; true when it did (the call ends there).
    static bool completeIfMissing(const ZorvRequestDictionary& params,
                                  std::initializer_list<const ZorvRequestParam*> keys,
                                  const ZorvCompletion& complete);
    // The value split at every ",", empty parts kept; an empty list when the
    // key is absent or its text is empty.
    static QStringList commaList(const ZorvRequestDictionary& params, const ZorvRequestParam& key);
};

} // namespace zorv
