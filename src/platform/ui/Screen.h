#pragma once

#include <QRect>

namespace zorv {

// The screen the library lays its scenes out on: a fixed virtual size per
// device idiom (in points), so frame arithmetic gives the same numbers on
// every machine whatever monitor it has.
class Screen {
public:
    static constexpr QSize phoneSize{375, 667};
    static constexpr QSize padSize{768, 1024};
    // Portrait bounds of the main screen for the current idiom.
    static QRect mainBounds();
    // Height of the status bar above the scenes.
    static constexpr int statusBarHeight = 20;
};

} // namespace zorv
