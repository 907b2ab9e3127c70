/*
 * Reads and writes entity fields by name through the field table of their class, and keeps a
 * registry of classes by name. setFieldValue finds the field, checks the value against its kind
 * and only then calls the setter, so a refused value changes nothing. Classes are compared by
 * address, so each needs a single EntityClass object.
 */
#include "model/BmEntity.h"

#include <QHash>
#include <QMutex>

namespace zorv {

namespace {
struct Registry {
    QMutex mutex;
    QHash<QString, const EntityClass*> byName;
};
// Built on first use, so classes can register during static initialisation in any order.
Registry& registry() {
    static Registry r;
    return r;
}

// Types must match exactly, without conversion: a QVariant holding the int 5 is refused for an
// Integer field, which takes a qint64.
bool valueFits(FieldKind kind, const QVariant& v) {
    switch (kind) {
    case FieldKind::Text:
        return v.typeId() == QMetaType::QString;
    case FieldKind::Integer:
        return v.typeId() == QMetaType::LongLong;
    case FieldKind::TextList:
        return v.typeId() == QMetaType::QStringList;
    case FieldKind::IntegerList:
        return v.metaType() == QMetaType::fromType<QList<qint64>>();
    case FieldKind::Nested:
    case FieldKind::OptionalNested:
        return v.metaType() == QMetaType::fromType<EntityPtr>();
    case FieldKind::EntityList:
    case FieldKind::Flag:
        return false;
    }
    return false;
}
} // namespace

const FieldDef* EntityClass::field(const QString& fieldName) const {
    for (const FieldDef& f : fields)
        if (f.name == fieldName)
            return &f;
    return nullptr;
}

const EntityClass* EntityClass::named(const QString& name) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.byName.value(name, nullptr);
}

// The registry keeps the pointer, not a copy, so cls must outlive its use. A second class of the
// same name replaces the first.
void EntityClass::registerClass(const EntityClass* cls) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.byName.insert(cls->name, cls);
}

QVariant BmEntity::fieldValue(const QString& name) const {
    const FieldDef* f = entityClass().field(name);
    return f ? f->get(*this) : QVariant();
}

bool BmEntity::setFieldValue(const QString& name, const QVariant& value) {
    const FieldDef* f = entityClass().field(name);
    if (!f || !f->set)
        return false;
    // Readers copy fields by name from whichever entity they hold; a value
    // that is not there at all clears a text rather than leaving the old one.
    if (f->kind == FieldKind::Text && !value.isValid()) {
        f->set(*this, QString());
        return true;
    }
    if (!valueFits(f->kind, value))
        return false;
    if (f->kind == FieldKind::Nested || f->kind == FieldKind::OptionalNested) {
        const EntityPtr p = value.value<EntityPtr>();
        // A nested field holds entities of its own class only.
        if (p && &p->entityClass() != f->elementClass())
            return false;
        // Only an optional nested field can be cleared with a null entity.
        if (!p && f->kind == FieldKind::Nested)
            return false;
    }
    f->set(*this, value);
    return true;
}

// Null entries and those of another class are dropped without notice, and the rest keep their
// order: {a, null, b} becomes {a, b}. Without an element type, entities of any class are kept.
void BmEntityListImpl::setEntities(std::vector<EntityPtr> entities) {
    std::vector<EntityPtr> kept;
    kept.reserve(entities.size());
    for (auto& e : entities)
        if (e && (!elementType_ || &e->entityClass() == elementType_))
            kept.push_back(std::move(e));
    entities_ = std::move(kept);
}

} // namespace zorv
