#pragma once

namespace zorv {

// The level, 0 to 1, at which the library's own audio output plays. The
// machine's mixer is left alone: only the library's stream is scaled.
class OutputVolume {
public:
    static float level();
    // Levels outside 0 to 1 are clamped; a level that is not a number is ignored.
    static void setLevel(float level);
};

} // namespace zorv
