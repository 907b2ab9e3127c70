/*
 * Splits text into grapheme clusters and builds the position-based operations on that list, so a
 * slice does not cut an accented letter or an emoji in half. The number, date, hash and truth-word
 * helpers read the text directly instead. No function keeps state between calls: each indexed
 * operation splits its text afresh, so its cost grows with the length of the text.
 */
#include "model/StringExtension.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <QTimeZone>

namespace zorv {

namespace StringExtension {

QStringList characters(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 once it is at the end, so empty text gives an empty list.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

qsizetype characterCount(const QString& text) {
    return characters(text).size();
}

QString amountFormatted(const QString& text) {
    const QStringList chars = characters(text);
    const qsizetype n = chars.size();
    if (n <= 2)
        return text;
    QString sign;
    qsizetype bodyStart = 0;
    // A first character that is not a digit is set aside as the sign, so that it does not count
    // towards the groups: "-1234" becomes "-1,234". With fewer than four characters the body has
    // no room for a comma.
    if (!isInteger(chars.first())) {
        if (n < 4)
            return text;
        sign = chars.first();
        bodyStart = 1;
    }
    const qsizetype bodyLength = n - bodyStart;
    QStringList groups;
    // The leading group takes the remainder, or a full three when the length divides evenly, so no
    // empty group comes first: 7 characters split into 1, 3, 3 and 6 into 3, 3.
    qsizetype first = bodyLength % 3 == 0 ? 3 : bodyLength % 3;
    qsizetype pos = bodyStart;
    groups << chars.mid(pos, first).join(QString());
    pos += first;
    while (pos < n) {
        groups << chars.mid(pos, 3).join(QString());
        pos += 3;
    }
    return sign + groups.join(QLatin1Char(','));
}

QString substring(const QString& text, qsizetype lower, qsizetype upper) {
    const QStringList chars = characters(text);
    // Bounding lower first gives the second qBound a valid minimum. On "abcd", 2 to 9 gives "cd"
    // and the reversed 3 to 1 gives empty text.
    lower = qBound<qsizetype>(0, lower, chars.size());
    upper = qBound<qsizetype>(lower, upper, chars.size());
    return chars.mid(lower, upper - lower).join(QString());
}

QString substringInClosedRange(const QString& text, qsizetype lower, qsizetype upper) {
    return substring(text, lower, upper + 1);
}

QString firstCharacter(const QString& text) {
    const QStringList chars = characters(text);
    return chars.isEmpty() ? QString() : chars.first();
}

QString lastCharacter(const QString& text) {
    const QStringList chars = characters(text);
    return chars.isEmpty() ? QString() : chars.last();
}

QString sha1(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString sha256(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString capitalizedFirst(const QString& text) {
    const QStringList chars = characters(text);
    if (chars.isEmpty())
        return text;
    // Upper case can be longer than the original (a German sharp s becomes "SS"), so the rest is
    // cut by the size of the original cluster in UTF-16 units.
    return chars.first().toUpper() + text.mid(chars.first().size());
}

bool isInteger(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // Rejects empty text and a lone sign; amountFormatted relies on the latter to recognise "-".
    if (i == text.size())
        return false;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return false;
    // The scan comes first because toLongLong tolerates surrounding spaces. The conversion then
    // enforces the 64-bit range: 9223372036854775807 passes, 9223372036854775808 does not.
    bool ok = false;
    text.toLongLong(&ok, 10);
    return ok;
}

QString digitsOnly(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

std::optional<QDateTime> toDate(const QString& text, const QString& pattern) {
    // The C locale reads and writes the numeric patterns in use with the digits
    // 0 to 9 and the Gregorian calendar, whatever the device's language.
    const QLocale c = QLocale::c();
    QDateTime d = c.toDateTime(text, pattern);
    if (!d.isValid())
        return std::nullopt;
    // Keeps the parsed date and clock time and places them in the system's zone; nothing is
    // shifted.
    d.setTimeZone(QTimeZone::systemTimeZone());
    return d;
}

std::optional<QString> convertDateFormat(const QString& text, const QString& from,
                                         const QString& to) {
    // With "yyyyMMdd" to "yyyy-MM-dd", "20240131" becomes "2024-01-31"; text that does not fit the
    // first pattern gives no value.
    const auto d = toDate(text, from);
    if (!d)
        return std::nullopt;
    return QLocale::c().toString(*d, to);
}

bool boolValue(const QString& text) {
    static const QStringList truths{QStringLiteral("TRUE"), QStringLiteral("True"),
                                    QStringLiteral("true"), QStringLiteral("YES"),
                                    QStringLiteral("Yes"),  QStringLiteral("yes"),
                                    QStringLiteral("1")};
    return truths.contains(text);
}

} // namespace StringExtension

quint32 unicodeScalarCodePoint(const QString& character) {
    if (character.isEmpty())
        return 0;
    // A surrogate pair counts as one scalar, and later scalars are ignored: an "e" followed by a
    // combining accent gives 0x65.
    return character.toUcs4().value(0);
}

} // namespace zorv
