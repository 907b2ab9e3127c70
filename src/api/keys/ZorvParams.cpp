/*
 * Defines the request and response keys, builds the values a response can hold, and writes a
 * response out as JSON. The key lists are macros, expanded once into accessors and again into the
 * vectors of all keys. A response value has one kind, set by the function that builds it, and that
 * kind decides how it is compared and converted.
 */
#include "zorv/ZorvParams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zorv {

// A key keeps only the pointer it is given, so the text behind it must live at least as long as
// the key.
struct ZorvKeyFactory {
    static ZorvRequestParam request(const QString* raw) { return ZorvRequestParam(raw); }
    static ZorvResponseParam response(const QString* raw) { return ZorvResponseParam(raw); }
};

// Each key text lives once for the process; keys point at it, so equal texts
// within one key set are the same key.
#define ZORV_DEFINE_KEY(name, text)                                                                \
    const ZorvRequestParam& ZorvRequestParam::name() {                                             \
        static const QString raw = QStringLiteral(text);                                           \
        static const ZorvRequestParam key = ZorvKeyFactory::request(&raw);                         \
        return key;                                                                                \
    }
// Statics inside a function are built on first use, which C++ makes thread-safe, so a key can be
// asked for even during another file's static setup. The text comes before the key that points at
// it and is therefore destroyed after it.
ZORV_REQUEST_KEYS(ZORV_DEFINE_KEY)
#undef ZORV_DEFINE_KEY

#define ZORV_DEFINE_KEY(name, text)                                                                \
    const ZorvResponseParam& ZorvResponseParam::name() {                                           \
        static const QString raw = QStringLiteral(text);                                           \
        static const ZorvResponseParam key = ZorvKeyFactory::response(&raw);                       \
        return key;                                                                                \
    }
ZORV_RESPONSE_KEYS(ZORV_DEFINE_KEY)
#undef ZORV_DEFINE_KEY

const std::vector<const ZorvRequestParam*>& ZorvRequestParam::all() {
#define ZORV_KEY_PTR(name, text) &ZorvRequestParam::name(),
    // Built from the same list as the accessors, so a key added there appears here too, in list
    // order.
    static const std::vector<const ZorvRequestParam*> keys{ZORV_REQUEST_KEYS(ZORV_KEY_PTR)};
#undef ZORV_KEY_PTR
    return keys;
}

const std::vector<const ZorvResponseParam*>& ZorvResponseParam::all() {
#define ZORV_KEY_PTR(name, text) &ZorvResponseParam::name(),
    static const std::vector<const ZorvResponseParam*> keys{ZORV_RESPONSE_KEYS(ZORV_KEY_PTR)};
#undef ZORV_KEY_PTR
    return keys;
}

ZorvResponseValue ZorvResponseValue::texts(QStringList list) {
    ZorvResponseValue v;
    v.kind_ = Kind::TextList;
    v.texts_ = std::move(list);
    return v;
}

// Copies of the value share this one list; it is const, so none of them can change it for the
// others.
ZorvResponseValue ZorvResponseValue::dictionaries(std::vector<ZorvResponseDictionary> list) {
    ZorvResponseValue v;
    v.kind_ = Kind::DictionaryList;
    v.list_ = std::make_shared<const std::vector<ZorvResponseDictionary>>(std::move(list));
    return v;
}

ZorvResponseValue ZorvResponseValue::dictionary(ZorvResponseDictionary dict) {
    ZorvResponseValue v;
    v.kind_ = Kind::Dictionary;
    v.dict_ = std::make_shared<const ZorvResponseDictionary>(std::move(dict));
    return v;
}

// A value that holds no list gives a shared empty one, so a caller can loop without asking for the
// kind first.
const std::vector<ZorvResponseDictionary>& ZorvResponseValue::dictionaryList() const {
    static const std::vector<ZorvResponseDictionary> empty;
    return list_ ? *list_ : empty;
}

const ZorvResponseDictionary& ZorvResponseValue::dictionaryValue() const {
    static const ZorvResponseDictionary empty;
    return dict_ ? *dict_ : empty;
}

// Kinds are compared first, so null and an empty text differ. Nested data is compared by content,
// not by pointer: two lists built separately from equal entries are equal.
bool ZorvResponseValue::operator==(const ZorvResponseValue& o) const {
    if (kind_ != o.kind_)
        return false;
    switch (kind_) {
    case Kind::Null:
        return true;
    case Kind::Text:
        return text_ == o.text_;
    case Kind::TextList:
        return texts_ == o.texts_;
    case Kind::DictionaryList:
        return dictionaryList() == o.dictionaryList();
    case Kind::Dictionary:
        return dictionaryValue() == o.dictionaryValue();
    }
    return false;
}

namespace {
// Declared ahead because the two functions call each other: a dictionary converts its values, and
// a value may hold dictionaries.
QJsonObject toObject(const ZorvResponseDictionary& d);

QJsonValue toJsonValue(const ZorvResponseValue& v) {
    switch (v.kind()) {
    case ZorvResponseValue::Kind::Null:
        // Null keeps the key in the output; QJsonObject drops a key whose value is undefined.
        return QJsonValue::Null;
    case ZorvResponseValue::Kind::Text:
        return v.text();
    case ZorvResponseValue::Kind::TextList:
        return QJsonArray::fromStringList(v.textList());
    case ZorvResponseValue::Kind::DictionaryList: {
        QJsonArray a;
        for (const auto& d : v.dictionaryList())
            a.append(toObject(d));
        return a;
    }
    case ZorvResponseValue::Kind::Dictionary:
        return toObject(v.dictionaryValue());
    }
    return QJsonValue::Null;
}

// QJsonObject sorts its members by name, so the order of the entries here does not show in the
// JSON.
QJsonObject toObject(const ZorvResponseDictionary& d) {
    QJsonObject o;
    for (auto it = d.entries().begin(); it != d.entries().end(); ++it)
        o.insert(it.key().rawValue(), toJsonValue(it.value()));
    return o;
}
} // namespace

QByteArray ZorvResponseDictionary::toJson() const {
    return QJsonDocument(toObject(*this)).toJson(QJsonDocument::Indented);
}

} // namespace zorv
