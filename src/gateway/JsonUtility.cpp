/*
 * Turns a parsed JSON object into an entity, driven by the field table of its EntityClass.
 * makeObject walks the members, looks up each key and converts by field kind: plain kinds through
 * plainValue and integerOf, nested kinds by calling itself, lists through makeEntities, which
 * calls makeObject for its elements. Recursion thus follows the nesting of the reply. Fields the
 * reply does not mention keep what cls.make() gave them.
 */
#include "gateway/JsonUtility.h"

#include "model/StringExtension.h"
#include "platform/foundation/Log.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace zorv {

namespace {

void logMismatch(const EntityClass& cls, const QString& field) {
    zlog(LogArea::Entity) << "reply member" << field << "of" << cls.name
                          << "has an unexpected kind; field left as it was";
}

std::optional<qint64> integerOf(const QJsonValue& v) {
    if (v.isString()) {
        // Gateways send some totals as texts; a text holding a whole number counts.
        bool ok = false;
        // ok turns false on overflow as well as on stray characters, so a total too large for
        // qint64 is a mismatch, not a 0.
        const qint64 n = v.toString().toLongLong(&ok);
        return ok && StringExtension::isInteger(v.toString()) ? std::optional<qint64>(n)
                                                              : std::nullopt;
    }
    if (!v.isDouble())
        return std::nullopt;
    // The range test has to come before the cast, which is undefined for a double that qint64
    // cannot hold. The lower limit, -2^63, is representable and therefore accepted.
    const double d = v.toDouble();
    // 2^63 itself is not representable as qint64; the limit is exclusive.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 ||
        d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// The value a plain (non-entity) field receives, or invalid on a mismatch.
QVariant plainValue(FieldKind kind, const QJsonValue& v) {
    switch (kind) {
    case FieldKind::Text:
        return v.isString() ? QVariant(v.toString()) : QVariant();
    case FieldKind::Integer:
        if (auto n = integerOf(v))
            return QVariant(*n);
        return {};
    case FieldKind::TextList: {
        if (!v.isArray())
            return {};
        QStringList out;
        for (const QJsonValue& e : v.toArray()) {
            // One element that is not a text rejects the whole list, so a field never receives a
            // partly converted one.
            if (!e.isString())
                return {};
            out << e.toString();
        }
        return out;
    }
    case FieldKind::IntegerList: {
        if (!v.isArray())
            return {};
        QList<qint64> out;
        for (const QJsonValue& e : v.toArray()) {
            auto n = integerOf(e);
            if (!n)
                return {};
            out << *n;
        }
        return QVariant::fromValue(out);
    }
    // The entity list, nested and flag kinds are handled in makeObject and do not get this far.
    default:
        return {};
    }
}

} // namespace

EntityPtr JsonUtility::decodeEntity(const QJsonObject& dict, const EntityClass& cls) {
    return makeObject(dict, cls);
}

EntityPtr JsonUtility::makeObject(const std::optional<QJsonObject>& dict,
                                  const QString& className) {
    const EntityClass* cls = EntityClass::named(className);
    return cls ? makeObject(dict, *cls) : nullptr;
}

EntityPtr JsonUtility::makeObject(const std::optional<QJsonObject>& dict, const EntityClass& cls) {
    // Made before dict is looked at, so an absent dict yields a fresh entity and not null.
    EntityPtr entity = cls.make();
    if (!dict)
        return entity;
    for (auto it = dict->begin(); it != dict->end(); ++it) {
        const FieldDef* f = cls.field(it.key());
        if (!f)
            continue;
        const QJsonValue v = it.value();
        switch (f->kind) {
        case FieldKind::EntityList:
            f->list(*entity).setEntities(makeEntities(v, *f->elementClass()));
            break;
        case FieldKind::Nested:
        case FieldKind::OptionalNested:
            // A JSON null is not an object either: it is logged and does not clear the field.
            if (v.isObject())
                f->set(*entity, QVariant::fromValue(makeObject(v.toObject(), *f->elementClass())));
            else
                logMismatch(cls, f->name);
            break;
        case FieldKind::Flag:
            // Set by the library itself, never by a reply.
            break;
        default: {
            const QVariant value = plainValue(f->kind, v);
            // An invalid QVariant is plainValue's sign of a mismatch. An empty text or an empty
            // list is still a valid QVariant and is stored.
            if (value.isValid())
                f->set(*entity, value);
            else
                logMismatch(cls, f->name);
        }
        }
    }
    return entity;
}

QMap<QString, QVariant> JsonUtility::fieldValuesByName(const BmEntity& entity) {
    QMap<QString, QVariant> out;
    for (const FieldDef& f : entity.entityClass().fields)
        out.insert(f.name, f.get(entity));
    return out;
}

std::vector<EntityPtr> JsonUtility::makeEntities(const std::optional<QJsonValue>& value,
                                                 const EntityClass& elementClass) {
    std::vector<EntityPtr> out;
    if (!value)
        return out;
    if (value->isArray()) {
        // Elements that are not objects are dropped without a log line, so the result can be
        // shorter than the array: two objects and a number give two entities.
        for (const QJsonValue& e : value->toArray())
            if (e.isObject())
                out.push_back(makeObject(e.toObject(), elementClass));
    } else if (value->isObject()) {
        // A lone object where a list belongs is taken as a list of one.
        out.push_back(makeObject(value->toObject(), elementClass));
    }
    return out;
}

} // namespace zorv
