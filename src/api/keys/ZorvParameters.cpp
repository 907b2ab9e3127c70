#include "zorv/ZorvParameters.h"

#include <QMutex>
#include <algorithm>
#include <memory>
#include <unicode/regex.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace zorv {

namespace {
bool isAscii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}
} // namespace

bool ZorvParameters::matches(const QString& text, const QString& pattern) {
    // The matcher keeps a reference to its input, so the text must outlive it.
    const icu::UnicodeString input = toIcu(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(toIcu(pattern), input, 0, status);
    if (U_FAILURE(status))
        return false;
    const bool whole = matcher.matches(status);
    return U_SUCCESS(status) && whole;
}

bool ZorvParameters::isNumeric(const QString& text) {
    // On ASCII, a Unicode decimal digit is 0 to 9; other text goes to the
    // Unicode rules. Compiling the expression costs more than the check.
    if (isAscii(text))
        return !text.isEmpty() &&
               std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
    return matches(text, QStringLiteral("\\d+"));
}

bool ZorvParameters::isHalfWidth(const QString& text) {
    // ASCII has no narrower form. The transform's first use loads the whole
    // transform registry, which costs more than a payment's screens.
    if (isAscii(text))
        return true;
    static QMutex mutex;
    static std::unique_ptr<icu::Transliterator> transform;
    QMutexLocker lock(&mutex);
    if (!transform) {
        UErrorCode status = U_ZERO_ERROR;
        transform.reset(icu::Transliterator::createInstance(
            icu::UnicodeString(u"Fullwidth-Halfwidth"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            transform.reset();
        if (!transform)
            return false;
    }
    const icu::UnicodeString original = toIcu(text);
    icu::UnicodeString converted = original;
    transform->transliterate(converted);
    return converted == original;
}

bool ZorvParameters::isAlphanumeric(const QString& text) {
    // The class names ASCII letters and digits only.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    });
}

bool ZorvParameters::isSixAlphanumeric(const QString& text) {
    return isAlphanumeric(text) && text.size() == 6;
}

bool ZorvParameters::isPasswordFormat(const QString& text) {
    return matches(text, QStringLiteral("(?=.*[a-z])(?=.*[A-Z])(?=.*[0-9])[a-zA-Z0-9]*"));
}

} // namespace zorv
