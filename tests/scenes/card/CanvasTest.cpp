/*
 * Checks how the signature canvas turns touches into strokes and strokes into an image. Most
 * checks feed points straight into the touch methods, and the last test sends real mouse and touch
 * events through the widget. Points gather in a pending list and move to the finished strokes when
 * a touch ends or a new one begins. The tests compare both lists, the number of "touchesBegan"
 * notifications and the image.
 */
#include "platform/foundation/NotificationCenter.h"
#include "scenes/card/TouchDrawingView.h"
#include "support/TestSupport.h"

#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;

namespace {

using Points = QList<QPointF>;

// A canvas of 300 by 150 points in a window of its own, counting the
// "touchesBegan" notifications it posts.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.resize(300, 150);
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    }

    TouchDrawingView canvas;
    int began = 0;
    // Declared after the counter its callback raises, so the observer is destroyed first and
    // cannot touch a dead member.
    NotificationObserver watch{TouchDrawingView::touchesBeganNotification,
                               [this](const QString&, const QVariantMap&) {
                                   ++began;
                               }};
};

struct Step {
    enum Kind { Begin, Move, End } kind;
    // The touches of one event. Several stand for several fingers, and an empty list for an event
    // without points.
    Points touches;
};

// One sequence of events and the state expected after it: strokes holds what was committed,
// pending what was drawn but not yet committed.
struct CanvasCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Points> strokes;
    Points pending;
    int notifications;
    bool hasImage;
};

// An end adds its own point before committing. Begin at a and end at a therefore gives {a, a}, and
// the drag gives {a, b, c, d} with d from the end alone.
TEST_F(CanvasTest, TouchesBecomeStrokesOnlyAsWholes) {
    const QPointF a(10, 10), b(40, 20), c(80, 60), d(120, 90), e(200, 100);
    const std::vector<CanvasCase> cases = {
        {"a tap is a stroke of two equal points",
         {{Step::Begin, {a}}, {Step::End, {a}}},
         {{a, a}},
         {},
         1,
         true},
        {"a drag",
         {{Step::Begin, {a}}, {Step::Move, {b}}, {Step::Move, {c}}, {Step::End, {d}}},
         {{a, b, c, d}},
         {},
         1,
         true},
        {"an unfinished stroke alone is no signature",
         {{Step::Begin, {a}}, {Step::Move, {b}}},
         {},
         {a, b},
         1,
         false},
        {"two fingers add nothing but commit what was pending",
         {{Step::Begin, {a}}, {Step::Move, {b}}, {Step::Begin, {c, d}}},
         {{a, b}},
         {},
         1,
         true},
        {"a stroke whose end never came joins at the next begin",
         {{Step::Begin, {a}}, {Step::Move, {b}}, {Step::Begin, {c}}, {Step::End, {d}}},
         {{a, b}, {c, d}},
         {},
         2,
         true},
        {"only the first touch of a set is drawn",
         {{Step::Begin, {a}}, {Step::Move, {b, e}}, {Step::End, {c, e}}},
         {{a, b, c}},
         {},
         1,
         true},
        {"moves and ends without touches change nothing",
         {{Step::Begin, {a}}, {Step::Move, {}}, {Step::End, {}}},
         {},
         {a},
         1,
         false},
    };
    for (const CanvasCase& k : cases) {
        SCOPED_TRACE(k.name);
        // All cases share one canvas. Erasing it and zeroing the counter keeps strokes and
        // notifications of one case out of the next.
        canvas.erase();
        began = 0;
        for (const Step& s : k.steps) {
            if (s.kind == Step::Begin)
                canvas.touchesBegan(s.touches);
            else if (s.kind == Step::Move)
                canvas.touchesMoved(s.touches);
            else
                canvas.touchesEnded(s.touches);
        }
        EXPECT_EQ(canvas.strokepaths(), k.strokes);
        EXPECT_EQ(canvas.touchesPoint(), k.pending);
        EXPECT_EQ(began, k.notifications);
        // An image needs at least one committed stroke: the case with only a and b pending expects
        // none.
        EXPECT_EQ(canvas.signatureImage().has_value(), k.hasImage);
    }
}

TEST_F(CanvasTest, ImageIsBlackOnWhiteAtOnePixelPerPointWithThePendingStrokeIncluded) {
    // The ratio-2 run of this suite proves the screen's density is ignored.
    const QString factor = qEnvironmentVariable("QT_SCALE_FACTOR");
    // Without the variable there is no known ratio to compare with, and the checks below run at
    // whatever density the screen has.
    if (!factor.isEmpty()) {
        EXPECT_DOUBLE_EQ(canvas.devicePixelRatioF(), factor.toDouble());
    }

    canvas.touchesBegan({QPointF(150, 75)});
    canvas.touchesEnded({QPointF(150, 75)}); // a tap
    canvas.touchesBegan({QPointF(20, 20)});
    // This stroke stays pending. It is drawn in the image only because the tap before it was
    // committed.
    canvas.touchesMoved({QPointF(60, 20)}); // never ended
    const auto image = canvas.signatureImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(300, 150));
    EXPECT_DOUBLE_EQ(image->devicePixelRatio(), 1.0);
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image->pixelColor(299, 149), QColor(Qt::white));
    EXPECT_EQ(image->pixelColor(150, 75), QColor(Qt::black)) << "the tap's round dot";
    // The point (40, 20) lies halfway between (20, 20) and (60, 20), so it is black only if the
    // pending points are drawn as a line.
    EXPECT_EQ(image->pixelColor(40, 20), QColor(Qt::black)) << "the unfinished stroke";
    EXPECT_EQ(image->pixelColor(40, 40), QColor(Qt::white)) << "strokes are not joined";
}

TEST_F(CanvasTest, EraseForgetsEverything) {
    canvas.erase(); // on an empty canvas: only a repaint
    EXPECT_TRUE(canvas.isBlank());
    canvas.touchesBegan({QPointF(5, 5)});
    canvas.touchesEnded({QPointF(50, 50)});
    // Leaves one committed and one pending stroke, so the erase has to empty both lists.
    canvas.touchesBegan({QPointF(60, 60)});
    canvas.erase();
    EXPECT_TRUE(canvas.isBlank());
    EXPECT_FALSE(canvas.signatureImage());
    // The erased stroke ran from (5, 5) to (50, 50), straight through (30, 30). Grabbing the
    // widget checks what is on screen, which the signature image would not show.
    EXPECT_EQ(canvas.grab().toImage().pixelColor(30, 30).rgb(), QColor(Qt::white).rgb());
}

TEST_F(CanvasTest, MouseAndTouchDrawAndACancelledTouchStaysPending) {
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(90, 30));
    ASSERT_EQ(canvas.strokepaths().size(), 1u);
    // No move was sent. The second point comes from the release itself.
    EXPECT_EQ(canvas.strokepaths()[0], (Points{QPointF(10, 10), QPointF(90, 30)}));
    EXPECT_EQ(began, 1);

    QPointingDevice* screen = QTest::createTouchDevice();
    QTest::touchEvent(&canvas, screen).press(0, QPoint(100, 100));
    QTest::touchEvent(&canvas, screen).move(0, QPoint(140, 110));
    QTest::touchEvent(&canvas, screen).release(0, QPoint(180, 120));
    ASSERT_EQ(canvas.strokepaths().size(), 2u);
    EXPECT_EQ(canvas.strokepaths()[1].first(), QPointF(100, 100));
    EXPECT_EQ(canvas.strokepaths()[1].last(), QPointF(180, 120));

    // Two fingers at once: nothing drawn, nothing announced.
    QTest::touchEvent(&canvas, screen).press(0, QPoint(20, 120)).press(1, QPoint(60, 120));
    QTest::touchEvent(&canvas, screen).release(0, QPoint(20, 120)).release(1, QPoint(60, 120));
    // Still 2: one from the mouse press and one from the single finger.
    EXPECT_EQ(began, 2);

    // A touch the system cancels keeps its points pending.
    const size_t before = canvas.strokepaths().size();
    QTest::touchEvent(&canvas, screen).press(0, QPoint(200, 40));
    QTest::touchEvent(&canvas, screen).move(0, QPoint(220, 50));
    QTouchEvent cancel(QEvent::TouchCancel, screen);
    QApplication::sendEvent(&canvas, &cancel);
    // The press and the move gave one point each. The cancel neither drops them nor commits them
    // as a stroke.
    EXPECT_EQ(canvas.touchesPoint().size(), 2);
    EXPECT_EQ(canvas.strokepaths().size(), before);
}

} // namespace
