/*
 * Reads and writes one JSON object by key, with integers and flags kept as texts. Readers fall
 * back to a default instead of failing.
 */
#include "gateway/requests/RequestParameters.h"

namespace zorv {

QString RequestParameters::text(const QString& key) const {
    return values_.value(key).toString();
}

void RequestParameters::setText(const QString& key, const QString& value) {
    values_.insert(key, value);
}

// A JSON number written by setNumber reads as 0 here, because its toString is empty.
qint64 RequestParameters::integer(const QString& key) const {
    bool ok = false;
    const qint64 value = values_.value(key).toString().toLongLong(&ok);
    return ok ? value : 0;
}

void RequestParameters::setInteger(const QString& key, qint64 value) {
    values_.insert(key, QString::number(value));
}

bool RequestParameters::flag(const QString& key, const QString& trueText) const {
    const QJsonValue value = values_.value(key);
    // Without isString, a missing key would match an empty trueText.
    return value.isString() && value.toString() == trueText;
}

void RequestParameters::setFlag(const QString& key, bool value, const QString& trueText,
                                const QString& falseText) {
    values_.insert(key, value ? trueText : falseText);
}

// The text "5" written by setInteger reads as 0 here.
qint64 RequestParameters::number(const QString& key) const {
    return values_.value(key).toInteger();
}

void RequestParameters::setNumber(const QString& key, qint64 value) {
    values_.insert(key, value);
}

} // namespace zorv
