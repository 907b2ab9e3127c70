#pragma once

#include "zorv/ZorvParams.h"

#include <QString>

namespace zorv {

// The four reply fields that nearly every gateway reply carries. Entity
// classes that take it list these members in their own field table.
struct ICommonEntity {
    virtual ~ICommonEntity() = default;
    QString status;
    QString resultCode;
    QString message;
    QString txnVersion;
};

// The response every operation answers with when it reports a reply as is:
// exactly status and resultCode.
ZorvResponseDictionary makeCommonResponseParams(const ICommonEntity& entity);

} // namespace zorv
