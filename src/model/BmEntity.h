#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace zorv {

class BmEntity;
class BmEntityListImpl;
struct EntityClass;

using EntityPtr = std::shared_ptr<BmEntity>;

// The kinds of field an entity can carry.
enum class FieldKind {
    Text,
    Integer,
    TextList,
    IntegerList,
    Nested,
    OptionalNested,
    EntityList,
    Flag
};

// One field of an entity class: its JSON name, its kind, and how to read and
// write it on an instance. Built with the helpers below, never by hand.
struct FieldDef {
    QString name;
    FieldKind kind;
    // Class of a nested entity or of a list's entries; null for other kinds.
    const EntityClass* (*elementClass)() = nullptr;
    std::function<QVariant(const BmEntity&)> get;
    // Stores a value of the field's own type (QString, qint64, QStringList,
    // QList<qint64>, EntityPtr, bool). Entity lists are not set by name.
    std::function<void(BmEntity&, const QVariant&)> set;
    // For entity lists: the list object held by the instance.
    std::function<BmEntityListImpl&(BmEntity&)> list;
};

// An entity class: its registered name, a no-argument factory and the fields
// the class itself declares, in declaration order.
struct EntityClass {
    QString name;
    std::function<EntityPtr()> make;
    std::vector<FieldDef> fields;

    const FieldDef* field(const QString& fieldName) const;
    // The class registered under `name`, or null. A class registers itself the
    // first time its staticClass() is reached.
    static const EntityClass* named(const QString& name);
    static void registerClass(const EntityClass* cls);
};

// Root of every reply entity, nested record and shared state object.
// Entities are reference objects: whoever holds one shares it.
class BmEntity {
public:
    virtual ~BmEntity() = default;
    virtual const EntityClass& entityClass() const = 0;

    // The value of one of the class's own fields as a QVariant; invalid when the
    // class has no such field.
    QVariant fieldValue(const QString& name) const;
    // The same as text: empty when the class has no such field.
    QString fieldText(const QString& name) const { return fieldValue(name).toString(); }
    // Sets one of the class's own fields by name. False (and nothing changes)
    // when there is no such field, it cannot be set by name, or the value is of
    // another kind than the field. No value at all (an invalid QVariant) sets
    // a text field to the empty text.
    bool setFieldValue(const QString& name, const QVariant& value);

protected:
    BmEntity() = default;
    BmEntity(const BmEntity&) = default;
    BmEntity& operator=(const BmEntity&) = default;
};

// A list of entities of one element class, filled from a JSON array.
class BmEntityListImpl {
public:
    explicit BmEntityListImpl(const EntityClass* elementType = nullptr)
        : elementType_(elementType) {}
    virtual ~BmEntityListImpl() = default;

    const EntityClass* elementType() const { return elementType_; }
    void setElementType(const EntityClass* type) { elementType_ = type; }
    const std::vector<EntityPtr>& entities() const { return entities_; }
    // Replaces all entries at once. Entries of another class are refused.
    void setEntities(std::vector<EntityPtr> entities);
    std::size_t size() const { return entities_.size(); }
    bool isEmpty() const { return entities_.empty(); }

protected:
    const EntityClass* elementType_;
    std::vector<EntityPtr> entities_;
};

template <typename T> class BmEntityList : public BmEntityListImpl {
public:
    BmEntityList() : BmEntityListImpl(&T::staticClass()) {}
    // The entry at `index` as the element class; the caller keeps the index in range.
    std::shared_ptr<T> at(std::size_t index) const {
        return std::static_pointer_cast<T>(entities_.at(index));
    }
    std::vector<std::shared_ptr<T>> typed() const {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(entities_.size());
        for (const auto& e : entities_)
            out.push_back(std::static_pointer_cast<T>(e));
        return out;
    }
};

template <typename T> using BmEntityListPtr = std::shared_ptr<BmEntityList<T>>;

// ---- Field table helpers -------------------------------------------------
// Used inside a class's staticClass():
//   static const EntityClass cls = entityClass<PmThing>("PmThing", {
//       textField("status", &PmThing::status), ...});

template <typename E> EntityClass entityClass(const char* name, std::vector<FieldDef> fields) {
    return EntityClass{QString::fromLatin1(name), [] { return std::make_shared<E>(); },
                       std::move(fields)};
}

template <typename E> FieldDef textField(const char* name, QString E::*member) {
    return {QString::fromLatin1(name),
            FieldKind::Text,
            nullptr,
            [member](const BmEntity& e) { return QVariant(static_cast<const E&>(e).*member); },
            [member](BmEntity& e, const QVariant& v) { static_cast<E&>(e).*member = v.toString(); },
            {}};
}

template <typename E> FieldDef integerField(const char* name, qint64 E::*member) {
    return {
        QString::fromLatin1(name),
        FieldKind::Integer,
        nullptr,
        [member](const BmEntity& e) { return QVariant(static_cast<const E&>(e).*member); },
        [member](BmEntity& e, const QVariant& v) { static_cast<E&>(e).*member = v.toLongLong(); },
        {}};
}

template <typename E> FieldDef textListField(const char* name, QStringList E::*member) {
    return {
        QString::fromLatin1(name),
        FieldKind::TextList,
        nullptr,
        [member](const BmEntity& e) { return QVariant(static_cast<const E&>(e).*member); },
        [member](BmEntity& e, const QVariant& v) { static_cast<E&>(e).*member = v.toStringList(); },
        {}};
}

template <typename E> FieldDef integerListField(const char* name, QList<qint64> E::*member) {
    return {QString::fromLatin1(name),
            FieldKind::IntegerList,
            nullptr,
            [member](const BmEntity& e) {
                return QVariant::fromValue(static_cast<const E&>(e).*member);
            },
            [member](BmEntity& e, const QVariant& v) {
                static_cast<E&>(e).*member = v.value<QList<qint64>>();
            },
            {}};
}

template <typename E> FieldDef flagField(const char* name, bool E::*member) {
    return {QString::fromLatin1(name),
            FieldKind::Flag,
            nullptr,
            [member](const BmEntity& e) { return QVariant(static_cast<const E&>(e).*member); },
            {},
            {}};
}

template <typename E, typename N>
FieldDef nestedField(const char* name, std::shared_ptr<N> E::*member, bool optional = false) {
    return {QString::fromLatin1(name),
            optional ? FieldKind::OptionalNested : FieldKind::Nested,
            [] { return &N::staticClass(); },
            [member](const BmEntity& e) {
                return QVariant::fromValue(EntityPtr(static_cast<const E&>(e).*member));
            },
            [member](BmEntity& e, const QVariant& v) {
                auto p = v.value<EntityPtr>();
                static_cast<E&>(e).*member = std::dynamic_pointer_cast<N>(p);
            },
            {}};
}

template <typename E, typename N>
FieldDef optionalNestedField(const char* name, std::shared_ptr<N> E::*member) {
    return nestedField(name, member, true);
}

template <typename E, typename N>
FieldDef entityListField(const char* name, BmEntityListPtr<N> E::*member) {
    return {QString::fromLatin1(name),
            FieldKind::EntityList,
            [] { return &N::staticClass(); },
            [member](const BmEntity& e) {
                return QVariant::fromValue(
                    std::static_pointer_cast<BmEntityListImpl>(static_cast<const E&>(e).*member));
            },
            {},
            [member](BmEntity& e) -> BmEntityListImpl& {
                return *(static_cast<E&>(e).*member);
            }};
}

// Field declarations inside ZORV_DEFINE_ENTITY: the JSON name is the member's
// name, so the two cannot drift apart.
#define Z_TEXT(m) ::zorv::textField<Self>(#m, &Self::m)
#define Z_INT(m) ::zorv::integerField<Self>(#m, &Self::m)
#define Z_TEXTS(m) ::zorv::textListField<Self>(#m, &Self::m)
#define Z_INTS(m) ::zorv::integerListField<Self>(#m, &Self::m)
#define Z_FLAG(m) ::zorv::flagField<Self>(#m, &Self::m)
#define Z_NESTED(m) ::zorv::nestedField<Self>(#m, &Self::m)
#define Z_OPTIONAL(m) ::zorv::optionalNestedField<Self>(#m, &Self::m)
#define Z_LIST(m) ::zorv::entityListField<Self>(#m, &Self::m)

// Declares the class plumbing inside an entity class body.
#define ZORV_ENTITY(Class)                                                                         \
public:                                                                                            \
    static const EntityClass& staticClass();                                                       \
    const EntityClass& entityClass() const override {                                              \
        return staticClass();                                                                      \
    }

// Defines staticClass() in the source file:
//   ZORV_DEFINE_ENTITY(PmThing, "PmThing", Z_TEXT(status), Z_INT(count))
// `Name` is the registered class name (nested records use their full name,
// such as "PmReportEntity.PmSalesReport").
#define ZORV_DEFINE_ENTITY(Class, Name, ...)                                                       \
    const EntityClass& Class::staticClass() {                                                      \
        using Self [[maybe_unused]] = Class;                                                       \
        static const EntityClass cls = ::zorv::entityClass<Class>(Name, {__VA_ARGS__});            \
        static const bool registered = (EntityClass::registerClass(&cls), true);                   \
        (void)registered;                                                                          \
        return cls;                                                                                \
    }

} // namespace zorv

Q_DECLARE_METATYPE(zorv::EntityPtr)
Q_DECLARE_METATYPE(std::shared_ptr<zorv::BmEntityListImpl>)
