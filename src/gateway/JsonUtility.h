#pragma once

#include "model/BmEntity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <optional>

namespace zorv {

// Fills entities from gateway replies. Generic: every member whose key names
// one of the entity's own fields fills that field; everything else is ignored.
// A member of the wrong kind leaves its field as it was and is logged (by
// class and field name only: values may be card data).
class JsonUtility {
public:
    static EntityPtr decodeEntity(const QJsonObject& dict, const EntityClass& cls);
    template <typename T> static std::shared_ptr<T> decodeEntity(const QJsonObject& dict) {
        return std::static_pointer_cast<T>(decodeEntity(dict, T::staticClass()));
    }

    // An entity of the class registered under `className` filled from `dict`;
    // null when no class has that name.
    static EntityPtr makeObject(const std::optional<QJsonObject>& dict, const QString& className);
    static EntityPtr makeObject(const std::optional<QJsonObject>& dict, const EntityClass& cls);

    static QMap<QString, QVariant> fieldValuesByName(const BmEntity& entity);

    static std::vector<EntityPtr> makeEntities(const std::optional<QJsonValue>& value,
                                               const EntityClass& elementClass);
};

} // namespace zorv
