#pragma once

#include <QWidget>
#include <memory>

namespace zorv {

class ViewController;

// A window: a top-level widget of the virtual screen's size whose content is
// the view of its root view controller. The root can be swapped at any time.
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    ViewController* rootViewController() const { return root_.get(); }
    std::shared_ptr<ViewController> rootViewControllerShared() const { return root_; }
    // The new root's view fills the window; the old root is told it
    // disappears, the new one that it appears (when the window is visible).
    void setRootViewController(std::shared_ptr<ViewController> root);
    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();

    // Turns the interface: the window takes the orientation's size and the
    // root controller gets viewWillTransitionToSize with a coordinator whose
    // work runs alongside the 0.3 s turn and after it.
    void rotateInterface(int orientation);
    static constexpr double rotationDuration = 0.3;

    // The Window that shows `w`, if any.
    static Window* of(const QWidget* w);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Told before a new root takes the window, while the old one still has it.
    virtual void rootViewControllerWillChange(const ViewController* /*root*/) {}

private:
    std::shared_ptr<ViewController> root_;
};

} // namespace zorv
