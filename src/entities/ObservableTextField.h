#pragma once

#include "model/BmEntity.h"
#include "platform/foundation/Observable.h"

namespace zorv {

// A text field whose every write by name goes through the observable, so its
// observers hear of writes made by key as well as direct ones.
template <typename E>
FieldDef observableTextField(const char* name, Observable<QString> E::*member) {
    return {
        QString::fromLatin1(name),
        FieldKind::Text,
        nullptr,
        [member](const BmEntity& e) { return QVariant((static_cast<const E&>(e).*member).get()); },
        [member](BmEntity& e, const QVariant& v) {
            (static_cast<E&>(e).*member).set(v.toString());
        },
        {}};
}

#define Z_OBSERVABLE_TEXT(m) ::zorv::observableTextField<Self>(#m, &Self::m)

} // namespace zorv
