#pragma once

#include <QRect>
#include <QtGlobal>
#include <functional>

class QWidget;

namespace zorv {

// View-animation options as a bit set: the timing curve in bits 16-17 and the
// transition effect of a view transition in bits 20-22.
namespace AnimationOption {
constexpr quint64 CurveEaseInOut = 0;
constexpr quint64 CurveEaseIn = 1ull << 16;
constexpr quint64 CurveEaseOut = 2ull << 16;
constexpr quint64 CurveLinear = 3ull << 16;
constexpr quint64 TransitionNone = 0;
constexpr quint64 TransitionFlipFromLeft = 1ull << 20;
constexpr quint64 TransitionFlipFromRight = 2ull << 20;
constexpr quint64 TransitionCurlUp = 3ull << 20;
constexpr quint64 TransitionCurlDown = 4ull << 20;
constexpr quint64 TransitionCrossDissolve = 5ull << 20;
constexpr quint64 TransitionFlipFromTop = 6ull << 20;
constexpr quint64 TransitionFlipFromBottom = 7ull << 20;
constexpr int curveOf(quint64 options) {
    return int((options >> 16) & 3);
}
constexpr int transitionOf(quint64 options) {
    return int((options >> 20) & 7);
}
} // namespace AnimationOption

// View animations on QPropertyAnimation. An animation block changes frames and
// alpha through zorv::view; the changes read back at once and are shown moving
// from the old to the new value over the duration with the options' curve.
// The completion always runs on a later turn of the event loop, never inside
// the call, with finished false when the animation was cut short (its view
// left its superview or another block took the same property over).
class Animator {
public:
    using Completion = std::function<void(bool finished)>;

    static void animate(double seconds, double delay, quint64 options,
                        const std::function<void()>& animations, Completion completion);
    static void animate(double seconds, const std::function<void()>& animations,
                        Completion completion = {}) {
        animate(seconds, 0, AnimationOption::CurveEaseInOut, animations, std::move(completion));
    }
    // Runs `animations` (which changes what `container` shows) and shows the
    // change with the options' transition effect.
    static void transition(QWidget* container, double seconds, quint64 options,
                           const std::function<void()>& animations, Completion completion);

    // Tests switch this on: every animation ends at once (its completion
    // still on a later turn of the event loop).
    static void setInstant(bool instant);
    static bool isInstant();
    // Tests step a change by hand: while held, the completions of the
    // animations that end are kept, not sent to a later turn; the release
    // runs the kept ones at once, in order, and sends later ones as usual.
    static void holdCompletions();
    static void releaseHeldCompletions();
    // Animations (blocks and transitions) that have not completed yet.
    static int runningCount();

    // Hooks of zorv::view: a change made inside an animation block.
    static void recordFrameChange(QWidget* v, const QRect& from, const QRect& to);
    static void recordAlphaChange(QWidget* v, qreal from, qreal to);
    static void cancelAnimations(QWidget* v);
};

} // namespace zorv
