/*
 * Lays the common entries down first and the entity's own after them; swapping the steps would let
 * the common ones win.
 */
#include "entities/EntityResponse.h"

namespace zorv {

ZorvResponseDictionary withCommonPart(const ICommonEntity& entity,
                                      const ZorvResponseDictionary& own) {
    ZorvResponseDictionary d = makeCommonResponseParams(entity);
    for (auto it = own.entries().cbegin(); it != own.entries().cend(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

} // namespace zorv
