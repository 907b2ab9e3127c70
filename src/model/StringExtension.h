#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace zorv {

// Text operations used across the library. Positions and lengths count
// user-perceived characters (a letter with its accents, an emoji with its
// modifiers), not UTF-16 units.
namespace StringExtension {

QStringList characters(const QString& text);
qsizetype characterCount(const QString& text);

QString amountFormatted(const QString& text);
// Characters [lower, upper). The caller keeps the range inside the text.
QString substring(const QString& text, qsizetype lower, qsizetype upper);
// Characters [lower, upper].
QString substringInClosedRange(const QString& text, qsizetype lower, qsizetype upper);
QString firstCharacter(const QString& text);
QString lastCharacter(const QString& text);
QString sha1(const QString& text);
QString sha256(const QString& text);
QString capitalizedFirst(const QString& text);
bool isInteger(const QString& text);
QString digitsOnly(const QString& text);
std::optional<QDateTime> toDate(const QString& text, const QString& pattern);
std::optional<QString> convertDateFormat(const QString& text, const QString& from,
                                         const QString& to);
// True exactly for "TRUE", "True", "true", "YES", "Yes", "yes" and "1".
bool boolValue(const QString& text);

} // namespace StringExtension

// The value of the first Unicode scalar of a character.
quint32 unicodeScalarCodePoint(const QString& character);

class StringDrawingOptions {
public:
    static unsigned combine(unsigned a, unsigned b) { return a | b; }
};

} // namespace zorv
