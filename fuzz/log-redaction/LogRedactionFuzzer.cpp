// Redacts arbitrary JSON documents as the exchange log does and checks that
// what would be logged holds no secret: every member under a secret key is
// masked at any depth, a card number keeps at most its first six and last
// four digits, and no logged line can be split into two.
#include "gateway/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

using namespace zorv;

namespace {

// The library's own list, so a key it comes to mask is checked at once.
bool isSecretKey(const QString& key) {
    const QString k = key.toLower();
    for (const char* part : LogRedaction::secretKeyParts)
        if (k.contains(QLatin1String(part)))
            return true;
    for (const char* secret : LogRedaction::secretKeys)
        if (k == QLatin1String(secret))
            return true;
    return false;
}

bool isCardNumberKey(const QString& key) {
    const QString k = key.toLower();
    return (k.contains(QLatin1String("cardnumber")) || k.contains(QLatin1String("cardno"))) &&
           !k.contains(QLatin1String("token"));
}

void checkMasked(const QString& number, const QString& shown) {
    if (shown == LogRedaction::mask)
        return;
    if (number.size() < 12 || shown.size() != number.size() || shown.left(6) != number.left(6) ||
        shown.right(4) != number.right(4))
        std::abort();
    for (qsizetype i = 6; i < shown.size() - 4; ++i)
        if (shown[i] != QLatin1Char('*'))
            std::abort();
}

// `out` is what redaction made of `in`, read under `key` (null at the top).
void check(const QString& key, const QJsonValue& in, const QJsonValue& out) {
    if (!key.isNull() && isSecretKey(key)) {
        if (out != QJsonValue(LogRedaction::mask))
            std::abort();
        return;
    }
    if (!key.isNull() && isCardNumberKey(key) && !in.isArray()) {
        if (in.isString())
            checkMasked(in.toString(), out.toString());
        else if (out != QJsonValue(LogRedaction::mask))
            std::abort();
        return;
    }
    if (in.type() != out.type())
        std::abort();
    if (in.isObject()) {
        const QJsonObject a = in.toObject();
        const QJsonObject b = out.toObject();
        if (a.keys() != b.keys())
            std::abort();
        for (auto it = a.begin(); it != a.end(); ++it)
            check(it.key(), it.value(), b.value(it.key()));
    } else if (in.isArray()) {
        const QJsonArray a = in.toArray();
        const QJsonArray b = out.toArray();
        if (a.size() != b.size())
            std::abort();
        for (qsizetype i = 0; i < a.size(); ++i)
            check(key, a.at(i), b.at(i));
    } else if (in != out) {
        std::abort();
    }
}

void checkOneLine(const QString& line) {
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    checkOneLine(LogRedaction::escapeLine(text));
    checkMasked(text, LogRedaction::maskCardNumber(text));
    (void)LogRedaction::isSecretHeader(bytes);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    const QJsonValue in = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const QJsonValue out = LogRedaction::redactDocument(in);
    check(QString(), in, out);
    checkOneLine(LogRedaction::escapeLine(LogRedaction::describe(out)));
    return 0;
}
