#pragma once

#include <QtGlobal>
#include <memory>
#include <optional>

namespace zorv {

class ViewController;

// The fourteen ways a scene changer moves from one scene to another; the code
// of a style is its position.
enum class BcSceneChangerTransitionStyle {
    None = 0,
    FlipFromLeft = 1,
    FlipFromRight = 2,
    CurlUp = 3,
    CurlDown = 4,
    CrossDissolve = 5,
    FlipFromTop = 6,
    FlipFromBottom = 7,
    Popup = 8,
    PullDown = 9,
    SlideLeftToRight = 10,
    SlideRightToLeft = 11,
    PagingLeftToRight = 12,
    PagingRightToLeft = 13,
};

// How one change animates. The changer runs the same object forwards on a
// push and, recorded, backwards on the matching pop. A view transition lets
// the changer's view show the change with an effect; a frame transition
// moves the two scenes' views itself: prepare() sets the starting frames,
// animate() (inside the animation block) the final ones.
class BcSceneChangerTrandition {
public:
    virtual ~BcSceneChangerTrandition() = default;
    bool isViewTransition() const { return isViewTransition_; }
    void setIsViewTransition(bool v) { isViewTransition_ = v; }

    // 0: the changer's own duration.
    virtual double duration() const { return 0; }
    virtual quint64 animationOptions(bool reverse) const;
    virtual void prepare(ViewController* from, ViewController* to, bool reverse);
    virtual void animate(ViewController* from, ViewController* to, bool reverse);
    virtual std::shared_ptr<BcSceneChangerTrandition> reverseTransition() const;
    virtual void finish(ViewController* from, ViewController* to, std::optional<bool> reverse);

protected:
    bool isViewTransition_ = false;
};

// The base of the eight view-transition styles.
class BcSceneChangerTransitionViewTransition : public BcSceneChangerTrandition {
public:
    BcSceneChangerTransitionViewTransition() { isViewTransition_ = true; }
};

class BcSceneChangerTransitionStyleNone : public BcSceneChangerTransitionViewTransition {
public:
    double duration() const override { return 0; }
    void prepare(ViewController*, ViewController*, bool) override {}
    void animate(ViewController*, ViewController*, bool) override {}
};

// A view transition with a fixed effect and the style of its way back.
template <int Effect, BcSceneChangerTransitionStyle Reverse>
class BcSceneChangerEffectTransition : public BcSceneChangerTransitionViewTransition {
public:
    quint64 animationOptions(bool) const override { return quint64(Effect) << 20; }
    std::shared_ptr<BcSceneChangerTrandition> reverseTransition() const override;
};

using BcSceneChangerTransitionStyleFlipFromLeft =
    BcSceneChangerEffectTransition<1, BcSceneChangerTransitionStyle::FlipFromRight>;
using BcSceneChangerTransitionStyleFlipFromRight =
    BcSceneChangerEffectTransition<2, BcSceneChangerTransitionStyle::FlipFromLeft>;
using BcSceneChangerTransitionStyleCurlUp =
    BcSceneChangerEffectTransition<3, BcSceneChangerTransitionStyle::CurlDown>;
using BcSceneChangerTransitionStyleCurlDown =
    BcSceneChangerEffectTransition<4, BcSceneChangerTransitionStyle::CurlUp>;
using BcSceneChangerTransitionStyleFlipFromTop =
    BcSceneChangerEffectTransition<6, BcSceneChangerTransitionStyle::FlipFromBottom>;
using BcSceneChangerTransitionStyleFlipFromBottom =
    BcSceneChangerEffectTransition<7, BcSceneChangerTransitionStyle::FlipFromTop>;

// Cross-dissolve keeps the base's way back (None).
class BcSceneChangerTransitionStyleCrossDissolve : public BcSceneChangerTransitionViewTransition {
public:
    quint64 animationOptions(bool) const override { return quint64(5) << 20; }
};

class BcSceneChangerTransitionStylePopup : public BcSceneChangerTrandition {
public:
    void prepare(ViewController* from, ViewController* to, bool reverse) override;
    void animate(ViewController* from, ViewController* to, bool reverse) override;
};

class BcSceneChangerTransitionStylePullDown : public BcSceneChangerTrandition {
public:
    void prepare(ViewController* from, ViewController* to, bool reverse) override;
    void animate(ViewController* from, ViewController* to, bool reverse) override;
};

class BcSceneChangerTransitionStyleSlideLeftToRight : public BcSceneChangerTrandition {
public:
    void prepare(ViewController* from, ViewController* to, bool reverse) override;
    void animate(ViewController* from, ViewController* to, bool reverse) override;
};

class BcSceneChangerTransitionStyleSlideRightToLeft : public BcSceneChangerTrandition {
public:
    void prepare(ViewController* from, ViewController* to, bool reverse) override;
    void animate(ViewController* from, ViewController* to, bool reverse) override;
};

class BcSceneChangerTransitionStylePagingLeftToRight : public BcSceneChangerTrandition {
public:
    void prepare(ViewController* from, ViewController* to, bool reverse) override;
    void animate(ViewController* from, ViewController* to, bool reverse) override;
};

class BcSceneChangerTransitionStylePagingRightToLeft : public BcSceneChangerTrandition {
public:
    quint64 animationOptions(bool reverse) const override;
    void prepare(ViewController* from, ViewController* to, bool reverse) override;
    void animate(ViewController* from, ViewController* to, bool reverse) override;
    void finish(ViewController* from, ViewController* to, std::optional<bool> reverse) override;
};

// A new transition object of the style; None for any code outside 0..13.
std::shared_ptr<BcSceneChangerTrandition> makeTransition(BcSceneChangerTransitionStyle style);
std::shared_ptr<BcSceneChangerTrandition> makeTransition(int code);

template <int Effect, BcSceneChangerTransitionStyle Reverse>
std::shared_ptr<BcSceneChangerTrandition>
BcSceneChangerEffectTransition<Effect, Reverse>::reverseTransition() const {
    return makeTransition(Reverse);
}

} // namespace zorv
