#pragma once

#include <memory>

namespace zorv {
class Window;
}

namespace zorv::demo {

// The host application's own screen: a phone-size window whose root is the
// shop's plain screen, made the key window, so the library's scenes and
// alerts have somewhere to show. The window closes with this object.
class DemoHostScreen {
public:
    DemoHostScreen();
    ~DemoHostScreen();
    DemoHostScreen(const DemoHostScreen&) = delete;
    DemoHostScreen& operator=(const DemoHostScreen&) = delete;

    Window& window() { return *window_; }

private:
    std::unique_ptr<Window> window_;
};

} // namespace zorv::demo
