/*
 * Moves the views of two scenes when one replaces the other, and makes the transition object for a
 * given style. For a style that moves frames, prepare sets where the incoming scene starts and
 * animate sets where the moving scenes end, so prepare has to come first; finish can put a frame
 * right afterwards. The transitions defined here keep nothing between these calls and work from
 * the two scenes and the reverse flag alone.
 */
#include "scenes/framework/BcSceneChangerTrandition.h"

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace zorv {

namespace {

// Sets one coordinate of a scene's view; every other component stays.
enum class Axis { X, Y };
// A null scene is skipped, so the styles pass either side without checking it. moveLeft and
// moveTop shift the rectangle with its size kept, where setLeft or setTop would move one edge and
// resize it.
void place(ViewController* scene, Axis axis, int value) {
    if (!scene)
        return;
    QWidget* v = scene->view();
    QRect f = view::frame(v);
    if (axis == Axis::X)
        f.moveLeft(value);
    else
        f.moveTop(value);
    view::setFrame(v, f);
}
// A null scene counts as 0 wide, and place then ignores that same scene.
int width(ViewController* scene) {
    return scene ? scene->view()->width() : 0;
}
int height(ViewController* scene) {
    return scene ? scene->view()->height() : 0;
}

} // namespace

// With 0 a style asks for no animation option of its own.
quint64 BcSceneChangerTrandition::animationOptions(bool) const {
    return 0;
}
// The three steps do nothing by default, so a style overrides just the ones it needs.
void BcSceneChangerTrandition::prepare(ViewController*, ViewController*, bool) {}
void BcSceneChangerTrandition::animate(ViewController*, ViewController*, bool) {}
void BcSceneChangerTrandition::finish(ViewController*, ViewController*, std::optional<bool>) {}
// The way back is None unless a style overrides this. The frame styles keep that default and
// handle the way back through their reverse flag.
std::shared_ptr<BcSceneChangerTrandition> BcSceneChangerTrandition::reverseTransition() const {
    return std::make_shared<BcSceneChangerTransitionStyleNone>();
}

// Popup: in from below; out downwards.
void BcSceneChangerTransitionStylePopup::prepare(ViewController*, ViewController* to,
                                                 bool reverse) {
    // A view 480 high starts at y = 480, just below the place it will fill. In reverse the
    // incoming scene keeps its frame.
    if (!reverse)
        place(to, Axis::Y, height(to));
}
void BcSceneChangerTransitionStylePopup::animate(ViewController* from, ViewController* to,
                                                 bool reverse) {
    // One scene moves in each direction: the outgoing one in reverse, the incoming one otherwise.
    if (reverse)
        place(from, Axis::Y, height(from));
    else
        place(to, Axis::Y, 0);
}

// PullDown: in from above; out upwards.
void BcSceneChangerTransitionStylePullDown::prepare(ViewController*, ViewController* to,
                                                    bool reverse) {
    // The negative height puts the view wholly above its final place: 480 high, it starts at y =
    // -480 and comes down to 0.
    if (!reverse)
        place(to, Axis::Y, -height(to));
}
void BcSceneChangerTransitionStylePullDown::animate(ViewController* from, ViewController* to,
                                                    bool reverse) {
    if (reverse)
        place(from, Axis::Y, -height(from));
    else
        place(to, Axis::Y, 0);
}

// SlideLeftToRight: in from the left; out to the left.
void BcSceneChangerTransitionStyleSlideLeftToRight::prepare(ViewController*, ViewController* to,
                                                            bool reverse) {
    if (!reverse)
        place(to, Axis::X, -width(to));
}
void BcSceneChangerTransitionStyleSlideLeftToRight::animate(ViewController* from,
                                                            ViewController* to, bool reverse) {
    // In reverse a view 320 wide goes to x = -320, the point prepare starts it from, so it leaves
    // the way it came.
    if (reverse)
        place(from, Axis::X, -width(from));
    else
        place(to, Axis::X, 0);
}

// SlideRightToLeft: in from the right; out to the right.
void BcSceneChangerTransitionStyleSlideRightToLeft::prepare(ViewController*, ViewController* to,
                                                            bool reverse) {
    if (!reverse)
        place(to, Axis::X, width(to));
}
void BcSceneChangerTransitionStyleSlideRightToLeft::animate(ViewController* from,
                                                            ViewController* to, bool reverse) {
    // The end point in reverse is again the starting point of prepare, here x = 320 for a width of
    // 320.
    if (reverse)
        place(from, Axis::X, width(from));
    else
        place(to, Axis::X, 0);
}

// PagingLeftToRight: both pages move by their full width.
void BcSceneChangerTransitionStylePagingLeftToRight::prepare(ViewController*, ViewController* to,
                                                             bool reverse) {
    // Unlike in the slides, the incoming page is placed in both directions: 320 wide, it starts at
    // x = -320 forwards and at x = 320 in reverse.
    place(to, Axis::X, reverse ? width(to) : -width(to));
}
void BcSceneChangerTransitionStylePagingLeftToRight::animate(ViewController* from,
                                                             ViewController* to, bool reverse) {
    // The old page leaves on the side opposite to the new page's start, so the two travel the same
    // way.
    place(from, Axis::X, reverse ? -width(from) : width(from));
    place(to, Axis::X, 0);
}

// PagingRightToLeft: the old page gives way by a quarter of its width.
quint64 BcSceneChangerTransitionStylePagingRightToLeft::animationOptions(bool) const {
    return AnimationOption::CurveEaseOut;
}
void BcSceneChangerTransitionStylePagingRightToLeft::prepare(ViewController*, ViewController* to,
                                                             bool reverse) {
    place(to, Axis::X, reverse ? -width(to) : width(to));
}
void BcSceneChangerTransitionStylePagingRightToLeft::animate(ViewController* from,
                                                             ViewController* to, bool reverse) {
    // The minus applies before the integer division, which drops the fraction: a width of 320
    // gives -80 and 375 gives -93. In reverse the outgoing page moves by its full width instead.
    place(from, Axis::X, reverse ? width(from) : -width(from) / 4);
    place(to, Axis::X, 0);
}
void BcSceneChangerTransitionStylePagingRightToLeft::finish(ViewController* from,
                                                            ViewController* to,
                                                            std::optional<bool>) {
    // Going forwards, animate leaves the old page a quarter of its width to the left. Taking over
    // the new page's frame, position and size, undoes that offset. The direction plays no part,
    // but both scenes must be there.
    if (from && to)
        view::setFrame(from->view(), view::frame(to->view()));
}

std::shared_ptr<BcSceneChangerTrandition> makeTransition(BcSceneChangerTransitionStyle style) {
    using S = BcSceneChangerTransitionStyle;
    // There is no default case: None and values without a case fall through to the last return, so
    // the result is never null.
    switch (style) {
    case S::FlipFromLeft:
        return std::make_shared<BcSceneChangerTransitionStyleFlipFromLeft>();
    case S::FlipFromRight:
        return std::make_shared<BcSceneChangerTransitionStyleFlipFromRight>();
    case S::CurlUp:
        return std::make_shared<BcSceneChangerTransitionStyleCurlUp>();
    case S::CurlDown:
        return std::make_shared<BcSceneChangerTransitionStyleCurlDown>();
    case S::CrossDissolve:
        return std::make_shared<BcSceneChangerTransitionStyleCrossDissolve>();
    case S::FlipFromTop:
        return std::make_shared<BcSceneChangerTransitionStyleFlipFromTop>();
    case S::FlipFromBottom:
        return std::make_shared<BcSceneChangerTransitionStyleFlipFromBottom>();
    case S::Popup:
        return std::make_shared<BcSceneChangerTransitionStylePopup>();
    case S::PullDown:
        return std::make_shared<BcSceneChangerTransitionStylePullDown>();
    case S::SlideLeftToRight:
        return std::make_shared<BcSceneChangerTransitionStyleSlideLeftToRight>();
    case S::SlideRightToLeft:
        return std::make_shared<BcSceneChangerTransitionStyleSlideRightToLeft>();
    case S::PagingLeftToRight:
        return std::make_shared<BcSceneChangerTransitionStylePagingLeftToRight>();
    case S::PagingRightToLeft:
        return std::make_shared<BcSceneChangerTransitionStylePagingRightToLeft>();
    case S::None:
        break;
    }
    return std::make_shared<BcSceneChangerTransitionStyleNone>();
}

std::shared_ptr<BcSceneChangerTrandition> makeTransition(int code) {
    // The bounds must match the first and last style: 13 gives PagingRightToLeft, while -1 and 14
    // give None. A style added at the end needs the upper bound raised, or its number keeps giving
    // None.
    if (code < 0 || code > 13)
        return std::make_shared<BcSceneChangerTransitionStyleNone>();
    return makeTransition(static_cast<BcSceneChangerTransitionStyle>(code));
}

} // namespace zorv
