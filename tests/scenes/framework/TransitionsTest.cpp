/*
 * Checks the scene transitions at two levels. The first tests take a transition from
 * makeTransition and call it directly: prepare sets the starting frames, animate the final ones,
 * and reverse selects the way back. The FrameworkTest cases then push and pop through the scene
 * changer and look at where the scenes rest, waiting for it to be idle before each reading.
 */
#include "FrameworkFixture.h"

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
#include "scenes/framework/BcSceneChangerTrandition.h"
#include "support/TestSupport.h"

#include <typeinfo>

using namespace zorv;
using Style = BcSceneChangerTransitionStyle;

namespace {

// One style in one direction, with the expected top-left corners in the container. Sizes have no
// column because they must stay 375 by 667 throughout.
struct FrameRow {
    Style style;
    bool reverse;
    QPoint fromPrepared, toPrepared; // origins after prepare
    QPoint fromFinal, toFinal;       // origins after animate
};

// Scenes 375 by 667 side by side in one container, both at the origin.
class FramePair : public ::testing::Test {
protected:
    // Both views share one parent, so their frames are in the same coordinates and can be compared
    // with the table directly.
    void SetUp() override {
        container.resize(375, 667);
        for (auto* vc : {from.get(), to.get()}) {
            vc->view()->setParent(&container);
            view::setFrame(vc->view(), QRect(0, 0, 375, 667));
        }
    }
    QPoint origin(ViewController* vc) { return view::frame(vc->view()).topLeft(); }
    // Declared before the controllers and therefore destroyed after them. A QWidget deletes its
    // children, and the scenes' views are children of this one.
    QWidget container;
    std::shared_ptr<ViewController> from = std::make_shared<ViewController>();
    std::shared_ptr<ViewController> to = std::make_shared<ViewController>();
};

} // namespace

TEST_F(FramePair, FrameTransitionsFollowTheirTablesInBothDirections) {
    const int w = 375, h = 667;
    // In reverse, from is the scene that leaves and to the one revealed: Popup reversed moves from
    // down by h while to stays. PagingRightToLeft moves the covered scene only a quarter of the
    // width, -375 / 4 = -93 in integer division, but its way back starts the revealed scene a full
    // width to the left.
    const FrameRow rows[] = {
        {Style::Popup, false, {0, 0}, {0, h}, {0, 0}, {0, 0}},
        {Style::Popup, true, {0, 0}, {0, 0}, {0, h}, {0, 0}},
        {Style::PullDown, false, {0, 0}, {0, -h}, {0, 0}, {0, 0}},
        {Style::PullDown, true, {0, 0}, {0, 0}, {0, -h}, {0, 0}},
        {Style::SlideLeftToRight, false, {0, 0}, {-w, 0}, {0, 0}, {0, 0}},
        {Style::SlideLeftToRight, true, {0, 0}, {0, 0}, {-w, 0}, {0, 0}},
        {Style::SlideRightToLeft, false, {0, 0}, {w, 0}, {0, 0}, {0, 0}},
        {Style::SlideRightToLeft, true, {0, 0}, {0, 0}, {w, 0}, {0, 0}},
        {Style::PagingLeftToRight, false, {0, 0}, {-w, 0}, {w, 0}, {0, 0}},
        {Style::PagingLeftToRight, true, {0, 0}, {w, 0}, {-w, 0}, {0, 0}},
        {Style::PagingRightToLeft, false, {0, 0}, {w, 0}, {-w / 4, 0}, {0, 0}},
        {Style::PagingRightToLeft, true, {0, 0}, {-w, 0}, {w, 0}, {0, 0}},
    };
    for (const FrameRow& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "style " << int(row.style) << " reverse " << row.reverse);
        // The row before may have left from elsewhere, for example at x = 375 after
        // PagingLeftToRight, so both scenes start again at the origin.
        view::setFrame(from->view(), QRect(0, 0, w, h));
        view::setFrame(to->view(), QRect(0, 0, w, h));
        auto t = makeTransition(row.style);
        EXPECT_FALSE(t->isViewTransition());
        t->prepare(from.get(), to.get(), row.reverse);
        EXPECT_EQ(origin(from.get()), row.fromPrepared);
        EXPECT_EQ(origin(to.get()), row.toPrepared);
        // animate is called outside any running animation, so the final frames can be read right
        // after it.
        t->animate(from.get(), to.get(), row.reverse);
        EXPECT_EQ(origin(from.get()), row.fromFinal);
        EXPECT_EQ(origin(to.get()), row.toFinal);
        EXPECT_EQ(from->view()->size(), QSize(w, h)) << "sizes never change";
        EXPECT_EQ(t->animationOptions(row.reverse),
                  row.style == Style::PagingRightToLeft ? 131072u : 0u);
    }
}

TEST(Transitions, ViewTransitionEffectsAndTheirWaysBack) {
    struct Row {
        Style style;
        int effect;
        // A reference because std::type_info cannot be copied; the objects typeid names live until
        // the program ends.
        const std::type_info& reverse;
    };
    // Flips and curls return by their opposite, so CurlUp goes back as CurlDown. None and
    // CrossDissolve have no opposite and go back as None.
    const Row rows[] = {
        {Style::None, 0, typeid(BcSceneChangerTransitionStyleNone)},
        {Style::FlipFromLeft, 1, typeid(BcSceneChangerTransitionStyleFlipFromRight)},
        {Style::FlipFromRight, 2, typeid(BcSceneChangerTransitionStyleFlipFromLeft)},
        {Style::CurlUp, 3, typeid(BcSceneChangerTransitionStyleCurlDown)},
        {Style::CurlDown, 4, typeid(BcSceneChangerTransitionStyleCurlUp)},
        {Style::CrossDissolve, 5, typeid(BcSceneChangerTransitionStyleNone)},
        {Style::FlipFromTop, 6, typeid(BcSceneChangerTransitionStyleFlipFromBottom)},
        {Style::FlipFromBottom, 7, typeid(BcSceneChangerTransitionStyleFlipFromTop)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.style));
        auto t = makeTransition(row.style);
        EXPECT_TRUE(t->isViewTransition());
        EXPECT_EQ(t->duration(), 0);
        // The effect does not depend on the direction; the curve is ease-in-out.
        EXPECT_EQ(t->animationOptions(false), quint64(row.effect) * 1048576u);
        EXPECT_EQ(t->animationOptions(true), t->animationOptions(false));
        auto back = t->reverseTransition();
        // typeid on the dereferenced pointer gives the class of the object itself, not the
        // declared type of the pointer.
        EXPECT_EQ(typeid(*back), row.reverse);
    }
    for (int code : {8, 9, 10, 11, 12, 13}) {
        auto t = makeTransition(code);
        EXPECT_EQ(t->duration(), 0);
        EXPECT_EQ(typeid(*t->reverseTransition()), typeid(BcSceneChangerTransitionStyleNone));
    }
    // Code 0 is None itself; codes below or above the known range, such as -1 and 14, fall back to
    // it.
    for (int code : {0, -1, 14, 99})
        EXPECT_EQ(typeid(*makeTransition(code)), typeid(BcSceneChangerTransitionStyleNone)) << code;
}

using zorv::test::FrameworkTest;

TEST_F(FrameworkTest, CoveredSceneRestsWhereItsPushLeftIt) {
    struct Row {
        Style style;
        int coveredX;
    };
    // The resting place is not always where animate ends: PagingRightToLeft takes the covered
    // scene to -93 in the table above, yet once the changer is idle it is back at 0.
    // PagingLeftToRight leaves it at 375.
    for (const Row& row : {Row{Style::PagingRightToLeft, 0}, Row{Style::PagingLeftToRight, 375},
                           Row{Style::SlideRightToLeft, 0}, Row{Style::Popup, 0}}) {
        auto next = makeScene("next");
        changer->pushSceneWithStyle(next, row.style);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(root->view()->x(), row.coveredX) << int(row.style);
        EXPECT_EQ(view::frame(next->view()), QRect(0, 0, 375, 667));
        // The pop also prepares the next row, which needs the root scene on top and at the origin
        // again.
        changer->popScene();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(view::frame(root->view()).topLeft(), QPoint(0, 0)) << "the way back restores it";
    }
}

TEST_F(FrameworkTest, PopReplaysTheRecordedPushBackwards) {
    auto next = makeScene("next");
    changer->pushSceneWithStyle(next, Style::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    changer->popScene();
    ASSERT_TRUE(waitIdle());
    // The local pointer keeps the popped scene alive, so its last frame can still be read. The pop
    // names no style: 375 is the reversed SlideRightToLeft, taken from the push.
    EXPECT_EQ(view::frame(next->view()).x(), 375) << "the outgoing scene slid out to the right";
    EXPECT_EQ(view::frame(root->view()).x(), 0) << "the revealed scene stayed";
}
