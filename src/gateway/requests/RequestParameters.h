#pragma once

#include <QJsonObject>
#include <QString>

namespace zorv {

// The stored parameters of a request: one JSON object written through typed
// accessors. A key never written is not sent; nothing is sent as an empty
// placeholder.
class RequestParameters {
public:
    RequestParameters() = default;
    explicit RequestParameters(QJsonObject values) : values_(std::move(values)) {}

    const QJsonObject& json() const { return values_; }
    void setJson(QJsonObject values) { values_ = std::move(values); }

    bool contains(const QString& key) const { return values_.contains(key); }
    void remove(const QString& key) { values_.remove(key); }

    // Texts are stored unchanged. Reading gives the empty text for a key
    // never written or holding something else.
    QString text(const QString& key) const;
    void setText(const QString& key, const QString& value);

    // Integers travel as their decimal text ("-5", "0", "1500"): no grouping,
    // no currency sign. Reading gives 0 for a text that is not a whole number.
    qint64 integer(const QString& key) const;
    void setInteger(const QString& key, qint64 value);

    // Flags travel as two texts, "1" and "0" unless a command names others;
    // reading is true exactly for the true text.
    bool flag(const QString& key, const QString& trueText = QStringLiteral("1")) const;
    void setFlag(const QString& key, bool value, const QString& trueText = QStringLiteral("1"),
                 const QString& falseText = QStringLiteral("0"));

    // A JSON number, for the few keys the gateway takes as numbers.
    qint64 number(const QString& key) const;
    void setNumber(const QString& key, qint64 value);

private:
    QJsonObject values_;
};

} // namespace zorv

// Accessors named as their JSON key, so the two cannot drift apart. `store`
// is the request's RequestParameters member.
#define ZORV_TEXT_PARAMETER(store, key, setter)                                                    \
    QString key() const {                                                                          \
        return store.text(QStringLiteral(#key));                                                   \
    }                                                                                              \
    void setter(const QString& value) {                                                            \
        store.setText(QStringLiteral(#key), value);                                                \
    }

#define ZORV_INTEGER_PARAMETER(store, key, setter)                                                 \
    qint64 key() const {                                                                           \
        return store.integer(QStringLiteral(#key));                                                \
    }                                                                                              \
    void setter(qint64 value) {                                                                    \
        store.setInteger(QStringLiteral(#key), value);                                             \
    }

#define ZORV_FLAG_PARAMETER(store, key, setter)                                                    \
    bool key() const {                                                                             \
        return store.flag(QStringLiteral(#key));                                                   \
    }                                                                                              \
    void setter(bool value) {                                                                      \
        store.setFlag(QStringLiteral(#key), value);                                                \
    }
