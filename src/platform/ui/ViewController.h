#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace zorv {

class Window;

// Binds the outlets of a layout file by object name. A missing outlet, or one
// of another class, is collected; the loader reports all of them at once.
class OutletBinder {
public:
    explicit OutletBinder(QWidget* root) : root_(root) {}
    template <typename T> void bind(const char* name, QPointer<T>& into) {
        into = qobject_cast<T*>(find(QString::fromLatin1(name)));
        if (!into)
            missing_.append(QString::fromLatin1(name));
    }
    const QStringList& missing() const { return missing_; }

private:
    QObject* find(const QString& name) const;
    QWidget* root_;
    QStringList missing_;
};

// Handed to viewWillTransitionToSize: work to run alongside the size change
// and when it has ended.
class TransitionCoordinator {
public:
    using Fn = std::function<void()>;
    explicit TransitionCoordinator(double duration) : duration_(duration) {}
    void animateAlongsideTransition(Fn alongside, Fn completion) {
        if (alongside)
            alongside_.push_back(std::move(alongside));
        if (completion)
            completions_.push_back(std::move(completion));
    }
    double transitionDuration() const { return duration_; }
    const std::vector<Fn>& alongside() const { return alongside_; }
    const std::vector<Fn>& completions() const { return completions_; }

private:
    double duration_;
    std::vector<Fn> alongside_;
    std::vector<Fn> completions_;
};

// A view controller: owns one view, made on first use from the layout file
// named `nibName` (or as a plain widget without one), and receives the
// lifecycle calls from the container that shows it. Controllers are held by
// std::shared_ptr: a container holds its children, a presenter what it presents.
//
// Appearance calls: a container tells the children it shows. The scene
// changer tells a scene viewWillAppear/viewDidAppear when it enters the stack
// and viewWillDisappear/viewDidDisappear when it leaves it; a scene covered by
// a push, or uncovered by a pop, is told nothing.
class ViewController : public QObject, public std::enable_shared_from_this<ViewController> {
    Q_OBJECT
public:
    explicit ViewController(QString nibName = {});
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    const QString& nibName() const { return nibName_; }
    // The view, loaded (and viewDidLoad called) on first access.
    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Why the layout file could not be used; empty when it loaded cleanly.
    const QString& loadError() const { return loadError_; }

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The default hands the call on to every child.
    virtual void viewWillTransitionToSize(const QSize& size, TransitionCoordinator& coordinator);
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const;
    virtual void didReceiveMemoryWarning() {}

    // Containment.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
        return children_;
    }
    std::shared_ptr<ViewController> sharedFromThis() { return weak_from_this().lock(); }

    // Appearance, sent by containers; forwarded to childrenForAppearance().
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isVisible() const { return appearance_ == Appearance::Appeared; }
    // Appeared, or on its way to appear.
    bool isShown() const {
        return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing;
    }

    // Modal presentation over the window of this controller's view.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // The window that shows this controller's view, if any.
    Window* window() const;

    // Seconds of the fade of a modal presentation and dismissal.
    static constexpr double presentationDuration = 0.2;

protected:
    // Builds the view: the layout file `nibName` when there is one. Override
    // to build it in code.
    virtual QWidget* loadView();
    // Binds the outlets of the layout file.
    virtual void bindOutlets(OutletBinder&) {}
    // The children that get the appearance calls with this controller; the
    // default is every child whose view lies in this view.
    virtual std::vector<ViewController*> childrenForAppearance() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    QString nibName_;
    QPointer<QWidget> view_;
    QString loadError_;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    Appearance appearance_ = Appearance::Disappeared;
    bool animatedAppearance_ = false;
    std::shared_ptr<ViewController> presented_;
    std::vector<std::shared_ptr<ViewController>> leaving_; // presented, being dismissed
    ViewController* presenting_ = nullptr;
    bool beingDismissed_ = false;
};

} // namespace zorv
