#pragma once

#include <QString>

namespace zorv {

// Text checks applied to the host's parameter values. Patterns follow ICU's
// regular-expression rules and must match the whole text.
class ZorvParameters {
public:
    ZorvParameters() = delete;

    // True when the whole text matches `pattern`; false for a pattern ICU refuses.
    static bool matches(const QString& text, const QString& pattern);
    // One or more decimal digits in the Unicode sense (full-width digits count).
    static bool isNumeric(const QString& text);
    // True when the full-width-to-half-width transform leaves the text as it is.
    static bool isHalfWidth(const QString& text);
    // Only ASCII letters and digits; the empty text passes.
    static bool isAlphanumeric(const QString& text);
    static bool isSixAlphanumeric(const QString& text);
    // ASCII letters and digits with at least one lower-case letter, one
    // upper-case letter and one digit.
    static bool isPasswordFormat(const QString& text);
    // Digits a gateway or a timer can take: isNumeric and isHalfWidth together.
    static bool isHalfWidthNumber(const QString& text) {
        return isNumeric(text) && isHalfWidth(text);
    }
};

} // namespace zorv
