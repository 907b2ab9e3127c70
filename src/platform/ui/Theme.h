#pragma once

#include <QColor>
#include <QString>

#include <array>

class QWidget;

namespace zorv {

// The library's one look: a palette and a type scale, and the style sheet
// (bundle file "styles/Theme.qss") that applies them to its screens. It is set
// on the library's own views only, so the host's widgets keep their look.
namespace Theme {
inline const QColor primary{0x1f, 0x5e, 0xff};
inline const QColor primaryPressed{0x16, 0x48, 0xc8};
inline const QColor ink{0x1c, 0x22, 0x30};
inline const QColor inkSecondary{0x5b, 0x64, 0x75};
inline const QColor surface{0xff, 0xff, 0xff};
inline const QColor background{0xf4, 0xf6, 0xfa};
inline const QColor divider{0xe2, 0xe6, 0xee};
inline const QColor danger{0xd9, 0x3a, 0x3a};
inline const QColor success{0x1e, 0x9e, 0x6a};
// Type scale in pixels. Every text of the library is set in one of these
// sizes; a text too long for its place takes the next size down.
constexpr int displaySize = 28;
constexpr int headlineSize = 22; // title bars on the pad
constexpr int titleSize = 20;
constexpr int subtitleSize = 18; // title bars on the phone
constexpr int bodySize = 16;
constexpr int footnoteSize = 14;
constexpr int captionSize = 13;
inline constexpr std::array typeScale{displaySize, headlineSize, titleSize,  subtitleSize,
                                      bodySize,    footnoteSize, captionSize};
// The least room between a title and the top or bottom edge of its bar.
constexpr int barTextInset = 8;
// The smallest side of anything a finger taps.
constexpr int touchTarget = 48;

QString styleSheet();
// Gives `view` (a root view of the library) the style sheet once it is on
// screen: the sheet goes on the outermost such view around it.
void apply(QWidget* view);
} // namespace Theme

} // namespace zorv
