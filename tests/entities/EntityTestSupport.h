#pragma once

#include "gateway/JsonUtility.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zorv::test {

inline QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// A reply object that gives every text field of `cls` a value of its own
// ("v-" and the field's name).
inline QJsonObject everyTextField(const EntityClass& cls) {
    QJsonObject o;
    for (const FieldDef& f : cls.fields)
        if (f.kind == FieldKind::Text)
            o.insert(f.name, QStringLiteral("v-") + f.name);
    return o;
}

// The names of the text fields of `entity` that hold something.
inline QStringList filledTextFields(const BmEntity& entity) {
    QStringList out;
    for (const FieldDef& f : entity.entityClass().fields)
        if (f.kind == FieldKind::Text && !f.get(entity).toString().isEmpty())
            out << f.name;
    return out;
}

} // namespace zorv::test
