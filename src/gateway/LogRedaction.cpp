/*
 * Masks secrets in JSON values and turns values into text for single log lines. redact decides by
 * a member's key and redactChildren calls it again for the members below, so the two recurse
 * through the whole value; redactDocument starts that walk where there is no key. The input stays
 * unchanged and a copy is returned, which lets a caller compare both to learn whether anything was
 * masked.
 */
#include "gateway/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace zorv::LogRedaction {

namespace {

enum class Kind { Plain, Secret, CardNumber };

Kind kindOf(const QString& key) {
    // Only the key is lowered, so the entries of both lists must stay in lower case to match.
    // "oldPassword" is secret through the part "passw".
    const QString k = key.toLower();
    for (const char* p : secretKeyParts)
        if (k.contains(QLatin1String(p)))
            return Kind::Secret;
    for (const char* s : secretKeys)
        if (k == QLatin1String(s))
            return Kind::Secret;
    // Reached only by keys that are not secret. "cardNumberToken" counts as plain, so its value is
    // shown.
    if ((k.contains(QLatin1String("cardnumber")) || k.contains(QLatin1String("cardno"))) &&
        !k.contains(QLatin1String("token")))
        return Kind::CardNumber;
    return Kind::Plain;
}

QJsonValue redactChildren(const QJsonValue& value, const QString& key) {
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), redact(it.key(), it.value()));
        return out;
    }
    if (value.isArray()) {
        // Entries of an array are read under the array's own key.
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(key.isNull() ? redactDocument(v) : redact(key, v));
        return out;
    }
    return value;
}

} // namespace

bool isSecretHeader(const QByteArray& name) {
    return name.compare("content-hmac", Qt::CaseInsensitive) == 0 ||
           name.compare("content-mhmac", Qt::CaseInsensitive) == 0;
}

QJsonValue redact(const QString& key, const QJsonValue& value) {
    switch (kindOf(key)) {
    case Kind::Secret:
        // The value is replaced whole, objects and arrays included, so nothing below a secret key
        // needs a look.
        return mask;
    case Kind::CardNumber:
        if (value.isArray())
            return redactChildren(value, key);
        // A number or object under a card key has no text to keep digits of, so all of it is
        // masked.
        return value.isString() ? QJsonValue(maskCardNumber(value.toString())) : QJsonValue(mask);
    case Kind::Plain:
        break;
    }
    return redactChildren(value, key);
}

QJsonValue redactDocument(const QJsonValue& value) {
    return redactChildren(value, QString());
}

QString maskCardNumber(const QString& number) {
    // Shorter than any card number: nothing of it can be shown safely.
    if (number.size() < 12)
        return mask;
    QString out = number;
    // Stars replace what lies between the first six and last four characters: 1234567890123456
    // becomes 123456******3456. At the minimum length of 12, two are hidden.
    for (qsizetype i = 6; i < out.size() - 4; ++i)
        out[i] = QLatin1Char('*');
    return out;
}

QString escapeLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString describe(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9e15 a whole double is exact and fits qint64, so 5.0 prints as 5; the bound also
        // keeps infinity away from the cast.
        if (std::trunc(d) == d && std::fabs(d) < 9e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

} // namespace zorv::LogRedaction
