#pragma once

#include <QString>
#include <array>
#include <optional>

namespace zorv {

// Text raw values of an enumeration whose cases run from 0 in table order.
// Each enumeration specialises EnumText with `static constexpr std::array names`.
template <typename E> struct EnumText;

template <typename E> QString rawValue(E value) {
    const auto& names = EnumText<E>::names;
    const auto i = static_cast<std::size_t>(value);
    return i < names.size() ? QString::fromLatin1(names[i]) : QString();
}

template <typename E> std::optional<E> fromRawValue(const QString& text) {
    const auto& names = EnumText<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    return std::nullopt;
}

} // namespace zorv
