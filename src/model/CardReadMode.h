#pragma once

#include <optional>

namespace zorv {

// The reading mode an MP200 transaction asks for; the integer is its stored
// and observed form.
enum class CardReadMode {
    Common = 0,
    Magnetic = 1,
    ChipRequired = 2,
    Contactless = 3,
    ThreeWay = 4
};

namespace CardReadModes {
inline std::optional<CardReadMode> fromInt(long long value) {
    return value >= 0 && value <= 4 ? std::optional(static_cast<CardReadMode>(value))
                                    : std::nullopt;
}
inline int toInt(CardReadMode mode) {
    return static_cast<int>(mode);
}
} // namespace CardReadModes

// How the card of the current payment was actually read.
enum class CardReadedType { None, Msr, Emv, Contactless, IC };

} // namespace zorv
