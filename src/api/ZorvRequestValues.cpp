/*
 * Reads the host's request values for the operations: a missing required value ends the call with
 * an error, and an optional list is cut at its commas. The required-value checks build on one
 * another, so they share one meaning of "missing".
 */
#include "api/ZorvRequestValues.h"

#include "api/responses/ZorvHandlerResponses.h"

namespace zorv {

namespace {
constexpr int kMissingValueCode = 3300;
} // namespace

bool ZorvRequestValues::isSupplied(const ZorvRequestDictionary& params,
                                   const ZorvRequestParam& key) {
    // value() gives an empty string for an absent key, so absent and empty count alike.
    return !params.value(key).isEmpty();
}

const ZorvRequestParam*
ZorvRequestValues::firstMissing(const ZorvRequestDictionary& params,
                                std::initializer_list<const ZorvRequestParam*> keys) {
    for (const ZorvRequestParam* key : keys)
        if (!isSupplied(params, *key))
            return key;
    return nullptr;
}

// On true the caller must return: going on would answer the same completion twice.
bool ZorvRequestValues::completeIfMissing(const ZorvRequestDictionary& params,
                                          std::initializer_list<const ZorvRequestParam*> keys,
                                          const ZorvCompletion& complete) {
    const ZorvRequestParam* missing = firstMissing(params, keys);
    if (!missing)
        return false;
    ZorvHandlerResponses::completeWithParameterError(ParameterErrorType::Required, missing,
                                                     kMissingValueCode, complete);
    return true;
}

QStringList ZorvRequestValues::commaList(const ZorvRequestDictionary& params,
                                         const ZorvRequestParam& key) {
    const auto it = params.constFind(key);
    // An empty filter means no filter, not a filter on the empty code.
    if (it == params.constEnd() || it->isEmpty())
        return {};
    // "1,,2" gives three parts, the middle one empty.
    return it->split(QLatin1Char(','), Qt::KeepEmptyParts);
}

} // namespace zorv
