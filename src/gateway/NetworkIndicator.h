#pragma once

#include <functional>

namespace zorv {

// The network overlays of the scene framework, as the gateway layer calls
// them. The scene framework sits above the gateway and installs its overlays
// here; until it does, nothing is shown and every call still completes, so a
// request that asks for the overlay always answers.
class NetworkIndicator {
public:
    struct Hooks {
        // Pushes the wait overlay.
        std::function<void()> show;
        // Closes the wait overlay and runs the block once it has gone.
        std::function<void(std::function<void()>)> closeWhenShown;
        // Pushes the progress bar; the returned function sets its fraction
        // and does nothing once the bar has gone.
        std::function<std::function<void(double)>()> showProgressBar;
        // Pops the wait overlay or progress bar when it is the active scene.
        std::function<void()> close;
    };

    // Members left empty keep the silent defaults.
    static void install(Hooks hooks);

    static void show();
    static void closeWhenShown(std::function<void()> block);
    static std::function<void(double)> showProgressBar();
    static void close();
};

} // namespace zorv
