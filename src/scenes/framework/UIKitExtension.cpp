/*
 * Decides whether the library's own screen is the window's root, and plugs the library's action
 * filter and text rectangles into the toolkit's Button and TextField. Both plugged-in functions
 * ask isApplicationSceneRoot on their own, so installing them leaves a host's screens with the
 * platform behaviour.
 */
#include "scenes/framework/UIKitExtension.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "scenes/framework/ScreenDevice.h"
#include "scenes/framework/UIControlExtension.h"
#include "scenes/framework/UITextFieldExtension.h"

namespace zorv {

bool isApplicationSceneRoot() {
    Window* window = Application::shared().window();
    ViewController* root = window ? window->rootViewController() : nullptr;
    if (!root)
        return false;
    const auto isContainer = [](const ViewController* vc) {
        // The lookup also searches the superclasses' class information, so a subclass of the
        // container matches without repeating the mark.
        return vc->metaObject()->indexOfClassInfo(applicationSceneClassInfo) >= 0;
    };
    if (isContainer(root))
        return true;
    // In full-screen mode the window's root is the root scene changer and the
    // container is its first scene.
    if (root->inherits("zorv::BcSceneChangerController") && !root->childViewControllers().empty())
        return isContainer(root->childViewControllers().front().get());
    return false;
}

void installToolkitExtensions() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    installDeviceIdiom();
    Button::setActionFilter(&UIControlExtension::shouldSendAction);
    // The extension takes the rectangle kind as a plain int, hence the cast; adjustedRect compares
    // it with the enum again.
    TextField::setRectAdjuster([](const TextField* f, TextField::RectKind k, const QRect& r) {
        return UITextFieldExtension::adjustedRect(f, int(k), r);
    });
}

} // namespace zorv
