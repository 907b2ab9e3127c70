/*
 * Runs property animations on views and picture transitions on a container. animate() makes a
 * driver the current recorder while the caller's block runs; the record functions add channels to
 * it, and start() then moves them all by a single progress value. transition() lays an overlay
 * with pictures of the old and new look over the container and uses a driver without channels as
 * its clock. Both end through sendCompletion(), so a completion runs after the call has returned.
 * The shared globals and lists have no lock, so all of this belongs on the GUI thread.
 */
#include "platform/ui/Animator.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/View.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace zorv {

namespace {

bool g_instant = false;
// Blocks whose completion has not run yet, so one that has stopped moving still counts.
int g_running = 0;
bool g_holdCompletions = false;

std::vector<std::function<void()>>& heldCompletions() {
    static std::vector<std::function<void()>> held;
    return held;
}

// The end of an animation on a later turn, or kept while a test holds it.
void sendCompletion(std::function<void()> end) {
    if (g_holdCompletions)
        heldCompletions().push_back(std::move(end));
    else
        mainAsync(std::move(end));
}

QEasingCurve curveFor(quint64 options) {
    // The cubic Bézier curves of the platform's named timing curves.
    QEasingCurve c(QEasingCurve::BezierSpline);
    // Each segment names two control points and ends at (1, 1), so eased progress arrives at
    // exactly 1.
    switch (AnimationOption::curveOf(options)) {
    case 1:
        c.addCubicBezierSegment({0.42, 0}, {1, 1}, {1, 1});
        break;
    case 2:
        c.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
        break;
    case 3:
        return QEasingCurve(QEasingCurve::Linear);
    default:
        c.addCubicBezierSegment({0.42, 0}, {0.58, 1}, {1, 1});
        break;
    }
    return c;
}

int toMs(double seconds) {
    // Negative times become 0. A duration of 0.0004 s also rounds to 0, which means no animation.
    return std::max(0, int(std::lround(seconds * 1000.0)));
}

} // namespace

// Drives one animation block: a QPropertyAnimation moves `progress` from 0 to
// 1 and every recorded change follows it.
class AnimationDriver : public QObject {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    // One property of one view: the frame when isFrame is set, otherwise the alpha. The view may
    // be destroyed while it moves, hence the guarded pointer.
    struct Channel {
        QPointer<QWidget> view;
        bool isFrame;
        QRect fromFrame, toFrame;
        qreal fromAlpha = 1, toAlpha = 1;
    };

    explicit AnimationDriver(Animator::Completion completion) : completion_(std::move(completion)) {
        ++g_running;
        drivers().push_back(this);
    }
    ~AnimationDriver() override {
        auto& all = drivers();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }

    static std::vector<AnimationDriver*>& drivers() {
        static std::vector<AnimationDriver*> all;
        return all;
    }
    // The driver whose block is running now, null outside a block. Returned by reference so that
    // animate() can swap it.
    static AnimationDriver*& recording() {
        static AnimationDriver* current = nullptr;
        return current;
    }

    // Older drivers that lose their last channel finish here but are deleted on a later turn, so
    // the list does not change under the loop.
    void record(const Channel& c) {
        // A newer block takes the property over from any older one.
        for (AnimationDriver* d : drivers())
            if (d != this)
                d->drop(c.view, c.isFrame);
        for (Channel& mine : channels_) {
            if (mine.view == c.view && mine.isFrame == c.isFrame) {
                // The first start value stays: 0 to 10 and then 10 to 30 in one block become 0 to
                // 30.
                mine.toFrame = c.toFrame;
                mine.toAlpha = c.toAlpha;
                return;
            }
        }
        channels_.push_back(c);
    }

    void drop(QWidget* v, std::optional<bool> isFrame = std::nullopt) {
        const auto before = channels_.size();
        std::erase_if(channels_, [&](const Channel& c) {
            return c.view == v && (!isFrame || c.isFrame == *isFrame);
        });
        // Ends only a driver emptied by this very call, and with false. One still recording has
        // yet to start, and one with an observer needs no channels.
        if (before != channels_.size() && channels_.empty() && started_ && !onProgress_)
            finish(false);
    }

    void start(int durationMs, int delayMs, const QEasingCurve& curve) {
        started_ = true;
        if ((channels_.empty() && !onProgress_) || g_instant || durationMs == 0) {
            finish(true);
            return;
        }
        auto* anim = new QPropertyAnimation(this, "progress", this);
        anim->setDuration(durationMs);
        anim->setEasingCurve(curve);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        QAbstractAnimation* run = anim;
        if (delayMs > 0) {
            auto* group = new QSequentialAnimationGroup(this);
            group->addPause(delayMs);
            group->addAnimation(anim);
            run = group;
            // Nothing writes progress during the pause, so the views are put on their start values
            // by hand.
            setProgress(0);
        }
        run_ = run;
        connect(run, &QAbstractAnimation::finished, this, [this] { finish(true); });
        run->start();
    }

    // A driver with a progress observer keeps the full time even without channels.
    void setProgressObserver(std::function<void(qreal)> observer) {
        onProgress_ = std::move(observer);
    }

    qreal progress() const { return progress_; }
    void setProgress(qreal p) {
        progress_ = p;
        if (onProgress_)
            onProgress_(p);
        for (const Channel& c : channels_) {
            if (!c.view)
                continue;
            if (c.isFrame) {
                // Rounded to whole pixels: from 10 to 15 at 0.5 is 12.5 and gives 13.
                const auto mix = [p](int a, int b) {
                    return int(std::lround(a + (b - a) * p));
                };
                c.view->setGeometry(mix(c.fromFrame.x(), c.toFrame.x()),
                                    mix(c.fromFrame.y(), c.toFrame.y()),
                                    mix(c.fromFrame.width(), c.toFrame.width()),
                                    mix(c.fromFrame.height(), c.toFrame.height()));
            } else {
                view::setAlpha(c.view, c.fromAlpha + (c.toAlpha - c.fromAlpha) * p);
            }
        }
    }

private:
    void finish(bool finished) {
        // A block may be dropped and also reach its end; the first call counts, so the completion
        // is sent once.
        if (done_)
            return;
        done_ = true;
        if (run_)
            run_->stop();
        // Every value lands exactly on its target.
        if (finished)
            setProgress(1.0);
        // The driver lives until its completion runs, and with these cleared it touches no view
        // meanwhile.
        channels_.clear();
        onProgress_ = nullptr;
        // The driver goes on the later turn that runs the completion, never
        // inside a signal of its own animation.
        sendCompletion([driver = this, completion = std::move(completion_), finished] {
            // Deleted and uncounted first, so a completion that reads runningCount() or starts an
            // animation finds this one gone. The completion was moved into the lambda and outlives
            // the driver.
            delete driver;
            --g_running;
            if (completion)
                completion(finished);
        });
    }

    std::vector<Channel> channels_;
    Animator::Completion completion_;
    std::function<void(qreal)> onProgress_;
    QPointer<QAbstractAnimation> run_;
    qreal progress_ = 0;
    bool started_ = false;
    bool done_ = false;
};

// Draws a view transition over its container: the old look turns (or curls,
// or fades) into the new one.
class TransitionOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    TransitionOverlay(QWidget* container, QPixmap before, QPixmap after, int effect)
        : QWidget(container), before_(std::move(before)), after_(std::move(after)),
          effect_(effect) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(container->rect());
        raise();
        show();
    }
    qreal progress() const { return progress_; }
    void setProgress(qreal p) {
        progress_ = p;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal p = progress_;
        const QRectF r = rect();
        // Covers the live container, which already has its new look, where a turning page leaves
        // room.
        painter.fillRect(r, QColor(0x1c, 0x22, 0x30));
        switch (effect_) {
        case 1:
        case 2:
        case 6:
        case 7: { // flips: the page turns edge-on, then opens again
            const bool horizontalAxis = effect_ >= 6;
            const QPixmap& face = p < 0.5 ? before_ : after_;
            // Gives 1, 0.71, 0, 0.71, 1 for p = 0, 0.25, 0.5, 0.75, 1, so the picture changes at
            // 0.5 while it has no width or no height.
            const qreal scale = std::abs(std::cos(p * M_PI));
            painter.translate(r.center());
            painter.scale(horizontalAxis ? 1.0 : scale, horizontalAxis ? scale : 1.0);
            painter.translate(-r.center());
            painter.drawPixmap(r.toRect(), face);
            break;
        }
        case 3: { // curl up: the old page lifts off upwards
            painter.drawPixmap(r.toRect(), after_);
            // With overlay and picture both 400 high and p = 0.25, lifted is 100: the old page is
            // drawn from its row 100 at the top, and the new one shows in the lowest 100 rows.
            const int lifted = int(r.height() * p);
            painter.drawPixmap(QRect(0, 0, int(r.width()), int(r.height()) - lifted), before_,
                               QRect(0, lifted, before_.width(), before_.height() - lifted));
            break;
        }
        case 4: { // curl down: the new page rolls down over the old one
            painter.drawPixmap(r.toRect(), before_);
            // The same numbers put the lowest 100 rows of the new page at the top, so its bottom
            // edge leads.
            const int shown = int(r.height() * p);
            painter.drawPixmap(QRect(0, 0, int(r.width()), shown), after_,
                               QRect(0, after_.height() - shown, after_.width(), shown));
            break;
        }
        default: // cross-dissolve
            painter.drawPixmap(r.toRect(), before_);
            painter.setOpacity(p);
            painter.drawPixmap(r.toRect(), after_);
            break;
        }
    }

private:
    QPixmap before_, after_;
    int effect_;
    qreal progress_ = 0;
};

void Animator::animate(double seconds, double delay, quint64 options,
                       const std::function<void()>& animations, Completion completion) {
    auto* driver = new AnimationDriver(std::move(completion));
    AnimationDriver*& current = AnimationDriver::recording();
    // Blocks may nest: the inner one records into its own driver, and the outer one is put back
    // afterwards.
    AnimationDriver* outer = std::exchange(current, driver);
    if (animations)
        animations();
    current = outer;
    driver->start(toMs(seconds), toMs(delay), curveFor(options));
}

void Animator::transition(QWidget* container, double seconds, quint64 options,
                          const std::function<void()>& animations, Completion completion) {
    const int effect = AnimationOption::transitionOf(options);
    const int ms = toMs(seconds);
    if (g_instant || ms == 0 || !container) {
        if (animations)
            animations();
        // No driver exists on this path, so the count is kept by hand.
        ++g_running;
        sendCompletion([completion = std::move(completion)] {
            --g_running;
            if (completion)
                completion(true);
        });
        return;
    }
    // Order matters: the old look is taken before the changes, the new one after them but before
    // the overlay exists, or the overlay would be in its own picture. Without an effect the driver
    // only measures time.
    QPixmap before = effect ? container->grab() : QPixmap();
    if (animations)
        animations();
    QPointer<TransitionOverlay> overlay;
    if (effect)
        overlay = new TransitionOverlay(container, before, container->grab(), effect);
    // The overlay may die with its container, hence the guarded pointer. It goes before the
    // caller's completion runs, so that one meets the live views.
    auto* driver = new AnimationDriver([overlay, completion = std::move(completion)](bool done) {
        delete overlay.data();
        if (completion)
            completion(done);
    });
    driver->setProgressObserver([overlay](qreal p) {
        if (overlay)
            overlay->setProgress(p);
    });
    driver->start(ms, 0, curveFor(options));
}

void Animator::setInstant(bool instant) {
    // Read when a block starts; one already running keeps its time.
    g_instant = instant;
}
bool Animator::isInstant() {
    return g_instant;
}
void Animator::holdCompletions() {
    g_holdCompletions = true;
}
void Animator::releaseHeldCompletions() {
    // Flag and list are reset first, so an end that finishes another animation does not add to the
    // list being walked. The ends run inside this call, in the order they came.
    g_holdCompletions = false;
    const auto held = std::exchange(heldCompletions(), {});
    for (const auto& end : held)
        end();
}
int Animator::runningCount() {
    return g_running;
}

void Animator::recordFrameChange(QWidget* v, const QRect& from, const QRect& to) {
    // A change to the same value is ignored, so an older animation of the frame goes on.
    if (AnimationDriver* d = AnimationDriver::recording(); d && from != to)
        d->record({v, true, from, to, 1, 1});
}

void Animator::recordAlphaChange(QWidget* v, qreal from, qreal to) {
    if (AnimationDriver* d = AnimationDriver::recording(); d && from != to)
        d->record({v, false, {}, {}, from, to});
}

void Animator::cancelAnimations(QWidget* v) {
    // The view stays where it is, without a jump to the target. A block goes on for its other
    // views; one left empty completes with false.
    const auto all = AnimationDriver::drivers();
    for (AnimationDriver* d : all)
        d->drop(v);
}

} // namespace zorv

#include "Animator.moc"
