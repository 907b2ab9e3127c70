#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include <QRect>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace zorv {

class BcSceneChangerController;

// The base of every scene. A scene is made with a layout name (as a rule its
// class name, "-iPad" added on a tablet), fills its texts in setupContents
// each time it is about to appear, finds the changer that shows it, closes
// itself back to the scene below and follows rotations with all input
// suspended.
//
// Subclasses override setupContents (texts, amounts, images), closeKeyboard
// (scenes with text fields) and bindOutlets (their layout's outlets).
class BsSceneBase : public ViewController {
    Q_OBJECT
public:
    using CloseHandler = std::function<void(QObject*)>;

    explicit BsSceneBase(const QString& nibName = {});

    // On a tablet a given name gets "-iPad"; otherwise, and for no name, the
    // name is answered unchanged.
    static std::optional<QString> nibNameForDevice(const std::optional<QString>& name);

    bool doingRotate() const { return doingRotate_; }
    const CloseHandler& didCloseBlock() const { return didCloseBlock_; }
    void setDidCloseBlock(CloseHandler handler) { didCloseBlock_ = std::move(handler); }
    QRect rootViewOriginalFrame() const { return rootViewOriginalFrame_; }
    void setRootViewOriginalFrame(const QRect& frame) { rootViewOriginalFrame_ = frame; }

    // Follows the superview's width and/or height as the view's layout flags say.
    virtual void fitToSuperview();
    virtual void setupContents() {}
    BcSceneChangerController* sceneChanger() const;
    bool isActiveScene() const;
    bool isRootScene() const;
    void requestOrientation(int orientation, std::function<void()> completion = {});
    // Marks every control below the view for the stale-action filter and
    // exclusive touch.
    void setExclusiveTouchAll();
    virtual void closeKeyboard() {}

    // Keyboard notifications: the user information of the notification (empty
    // when it carried none).
    double keyboardWillShow(const QVariantMap& userInfo);
    void keyboardWillHide(const QVariantMap& userInfo);
    // Moves the view up so that `target` (in window coordinates) stays above
    // the keyboard; answers the distance moved.
    double keyboardWillShowHandler(const QVariantMap& userInfo, const QRect& target);
    void keyboardWillHideHandler(const QVariantMap& userInfo);
    static constexpr double keyboardAnimationDuration = 0.3;

    void takeDidCloseBlock(const BsSceneBase& other) { didCloseBlock_ = other.didCloseBlock_; }
    void registerCloseHandler(CloseHandler handler) { didCloseBlock_ = std::move(handler); }
    // Pops this scene with the reverse of the transition that brought it,
    // then runs the close handler (with null).
    void closeScene();

    // Observes a notification of the default centre until the scene is about
    // to disappear (viewWillDisappear removes all of the scene's observers).
    void addObserver(const QString& name, NotificationCenter::Handler handler);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    void viewWillTransitionToSize(const QSize& size, TransitionCoordinator& coordinator) override;

private:
    bool doingRotate_ = false;
    CloseHandler didCloseBlock_;
    QRect rootViewOriginalFrame_;
    std::vector<NotificationObserver> observers_;
};

} // namespace zorv
