#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace zorv {

// What the gateway log may show of a value. Passwords, digest header values,
// PIN blocks, track and chip data and card identities never reach the log; a
// card number shows only its first six and last four digits.
namespace LogRedaction {

inline const QString mask = QStringLiteral("<redacted>");

// Members whose values never reach the log, at any depth, letter case aside:
// a key that holds one of `secretKeyParts` or is one of `secretKeys`.
inline constexpr const char* secretKeyParts[] = {"passw", "track", "cardinfo"};
// The key serial number names the reader's key of a card read; it goes with
// the card data.
inline constexpr const char* secretKeys[] = {"pinblock", "stripedata", "emvdata", "identitycode",
                                             "ksn"};

bool isSecretHeader(const QByteArray& name);
// The value of member `key`, with secrets masked at every depth.
QJsonValue redact(const QString& key, const QJsonValue& value);
QJsonValue redactDocument(const QJsonValue& value);
QString maskCardNumber(const QString& number);
// One logged value on one line: a line feed or carriage return in it cannot
// start a line of its own.
QString escapeLine(const QString& text);
// The usual text of a JSON value: texts unquoted, containers as compact JSON.
QString describe(const QJsonValue& value);

} // namespace LogRedaction

} // namespace zorv
