#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ColumnView.h"
#include "platform/ui/KineticScroll.h"
#include "platform/ui/TableView.h"
#include "support/ListDrag.h"
#include "support/TestSupport.h"

#include <QGestureRecognizer>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::drainEvents;
using zorv::test::ListDrag;
using zorv::test::runUntil;

TEST(FlowLayout, FillsLinesAndSharesTheSpareRoom) {
    struct Case {
        const char* name;
        FlowLayout layout;
        int width, count;
        std::vector<QRect> frames;
    };
    const std::vector<Case> cases{
        {"one column", {{300, 40}, 1, 5}, 300, 2, {{0, 0, 300, 40}, {0, 45, 300, 40}}},
        {"two columns, spare room between",
         {{147, 40}, 1, 5},
         300,
         3,
         {{0, 0, 147, 40}, {153, 0, 147, 40}, {0, 45, 147, 40}}},
        {"an item wider than the view", {{400, 40}, 1, 5}, 300, 1, {{0, 0, 400, 40}}},
        {"no items", {{100, 40}, 1, 5}, 300, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.layout.frames(c.count, c.width), c.frames) << c.name;
}

namespace {

struct Rows : TableViewDataSource, TableViewDelegate {
    QStringList texts;
    std::vector<int> selected;
    int numberOfRows(TableView*) override { return static_cast<int>(texts.size()); }
    std::unique_ptr<QWidget> cellForRow(TableView* table, int row) override {
        auto cell = table->dequeueReusableCell("row");
        static_cast<QLabel*>(cell.get())->setText(texts.at(row));
        return cell;
    }
    void didSelectRow(TableView*, int row) override { selected.push_back(row); }
};

} // namespace

TEST(TableView, RowsFollowTheDataAndReportTaps) {
    TableView table;
    table.resize(200, 300);
    Rows rows;
    rows.texts = {"a", "b", "c"};
    int made = 0;
    table.registerCell("row", [&] {
        ++made;
        auto label = std::make_unique<QLabel>();
        label->setFixedHeight(40);
        return label;
    });
    table.setDataSource(&rows);
    table.setDelegate(&rows);
    table.reloadData();
    table.show();
    ASSERT_EQ(table.numberOfRows(), 3);
    EXPECT_EQ(static_cast<QLabel*>(table.cellForRow(2))->text(), "c");
    EXPECT_EQ(table.cellForRow(3), nullptr);
    QTest::mouseClick(table.cellForRow(1), Qt::LeftButton);
    EXPECT_EQ(rows.selected, std::vector<int>{1});

    rows.texts = {"x", "y"};
    table.reloadData();
    EXPECT_EQ(made, 3) << "cells of the last reload are used again";
    EXPECT_EQ(static_cast<QLabel*>(table.cellForRow(0))->text(), "x");
    EXPECT_EQ(table.numberOfRows(), 2);
    EXPECT_EQ(table.dequeueReusableCell("unknown"), nullptr);
}

namespace {

// Twelve rows 56 high in a table with room for five and a part: the
// bonus-month list in small.
struct TwelveRows : ::testing::Test {
    static constexpr int rowHeight = 56;
    TableView table;
    Rows rows;

    void SetUp() override {
        for (int month = 1; month <= 12; ++month)
            rows.texts << QString::number(month);
        table.registerCell("row", [] {
            auto label = std::make_unique<QLabel>();
            label->setFixedHeight(rowHeight);
            return label;
        });
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.reloadData();
        table.resize(240, 5 * rowHeight + 30);
        table.show();
        drainEvents();
    }

    QScroller* scroller() { return table.kineticScroll()->scroller(); }
    int position() { return table.verticalScrollBar()->value(); }

    // Where row `row` shows in the viewport.
    QRect shownRow(int row) {
        QWidget* cell = table.cellForRow(row);
        return QRect(cell->mapTo(table.viewport(), QPoint(0, 0)), cell->size());
    }

    // Every row lies wholly in the viewport or wholly out of it.
    void expectWholeRows() {
        const QRect view = table.viewport()->rect();
        for (int row = 0; row < table.numberOfRows(); ++row) {
            const QRect shown = shownRow(row);
            EXPECT_TRUE(view.contains(shown) || !view.intersects(shown))
                << "row " << row << " at " << shown.y() << " in a view " << view.height()
                << " high";
        }
    }
};

} // namespace

// The list shows only whole rows, and a drag brings the last one into view
// without choosing a row; the thin indicator shows while the list moves and
// goes when it rests, on a row's edge. A tap still chooses its row.
TEST_F(TwelveRows, ADragReachesTheLastRowAndRestsOnWholeRowsAndATapStillChooses) {
    EXPECT_EQ(table.viewport()->height(), 5 * rowHeight) << "no row half under the fold";
    expectWholeRows();
    for (ListDrag::Pointer pointer : ListDrag::pointers) {
        SCOPED_TRACE(ListDrag::name(pointer));
        table.verticalScrollBar()->setValue(0);
        const QPoint low(100, 4 * rowHeight + 20);
        ListDrag hand(&table, pointer);
        hand.press(low);
        hand.moveTo(low - QPoint(0, 40));
        hand.moveTo(low - QPoint(0, 120));
        EXPECT_EQ(scroller()->state(), QScroller::Dragging);
        EXPECT_TRUE(table.kineticScroll()->indicator()->isVisible());
        EXPECT_GT(position(), 0) << "the list follows the drag";
        for (int y = -rowHeight; y >= -8 * rowHeight; y -= 2 * rowHeight)
            hand.moveTo(QPoint(100, y));
        ASSERT_TRUE(hand.release(QPoint(100, -8 * rowHeight)));
        EXPECT_TRUE(table.viewport()->rect().contains(shownRow(11)))
            << "the last row shows whole: " << shownRow(11).y();
        EXPECT_FALSE(table.kineticScroll()->indicator()->isVisible());
        expectWholeRows();
        EXPECT_TRUE(rows.selected.empty()) << "a drag chose a row";

        // A drag back that stops inside a row rests on a row's edge.
        ASSERT_TRUE(
            ListDrag::drag(&table, pointer, QPoint(100, 60), QPoint(100, 60 + rowHeight + 25)));
        expectWholeRows();
        EXPECT_LT(position(), table.verticalScrollBar()->maximum());
        EXPECT_TRUE(rows.selected.empty()) << "a drag chose a row";
    }
    const int top = position() / rowHeight;
    QTest::mouseClick(table.cellForRow(top + 1), Qt::LeftButton);
    EXPECT_EQ(rows.selected, std::vector<int>{top + 1});
}

// Taps in quick succession on one place are each a tap: the second of two
// comes as a double click, which chooses like any press. A drag right after
// them still moves the list and chooses nothing.
TEST_F(TwelveRows, EveryTapInARowChoosesAndADragAfterThemStillScrolls) {
    for (ListDrag::Pointer pointer : ListDrag::pointers) {
        SCOPED_TRACE(ListDrag::name(pointer));
        rows.selected.clear();
        table.verticalScrollBar()->setValue(0);
        const QPoint second(100, rowHeight + 20);
        for (int tap = 0; tap < 3; ++tap) {
            ListDrag hand(&table, pointer);
            hand.press(second);
            ASSERT_TRUE(hand.release(second));
        }
        EXPECT_EQ(rows.selected, (std::vector<int>{1, 1, 1}));

        ASSERT_TRUE(ListDrag::drag(&table, pointer, second, second - QPoint(0, rowHeight + 10)));
        EXPECT_GT(position(), 0) << "the list follows a drag that comes right after taps";
        EXPECT_EQ(rows.selected.size(), 3u) << "a drag chose a row";
    }
}

// A drag that slows to a stop just short of the list's end, with the last
// row nearly whole, lets go there: the list rests at its end with the last
// row whole rather than a row back.
TEST_F(TwelveRows, ADragLetGoJustShortOfTheEndRestsAtTheEnd) {
    const int end = table.verticalScrollBar()->maximum();
    for (ListDrag::Pointer pointer : ListDrag::pointers) {
        SCOPED_TRACE(ListDrag::name(pointer));
        table.verticalScrollBar()->setValue(0);
        QPoint at(100, 5 * rowHeight - 10);
        ListDrag hand(&table, pointer);
        hand.press(at);
        // Fast to begin with, then a pixel at a time, so that nothing is
        // left to flick when the finger lifts.
        for (int moved = 0; position() < end - 12 && moved < 2 * end;) {
            const int step = position() < end - 40 ? 20 : 1;
            at.ry() -= step;
            moved += step;
            hand.moveTo(at);
        }
        ASSERT_GT(position(), end - rowHeight / 2) << "let go a row back";
        ASSERT_LT(position(), end) << "let go at the end";
        ASSERT_TRUE(hand.release(at));
        EXPECT_EQ(position(), end);
        EXPECT_TRUE(table.viewport()->rect().contains(shownRow(11)))
            << "the last row shows whole: " << shownRow(11).y();
        EXPECT_TRUE(rows.selected.empty()) << "a drag chose a row";
    }
}

// A drag let go while the list still moves flicks it on, and wherever the
// flick runs out the list rests with a row at its top.
TEST_F(TwelveRows, AFlickComesToRestWithARowAtTheTop) {
    for (int month = 13; month <= 60; ++month)
        rows.texts << QString::number(month);
    table.reloadData();
    drainEvents();
    for (ListDrag::Pointer pointer : ListDrag::pointers) {
        SCOPED_TRACE(ListDrag::name(pointer));
        const int from = position();
        ASSERT_TRUE(ListDrag::drag(&table, pointer, QPoint(100, 3 * rowHeight + 10),
                                   QPoint(100, rowHeight + 10)));
        EXPECT_GT(position(), from);
        EXPECT_EQ(position() % rowHeight, 0) << position();
        expectWholeRows();
    }
}

// A list whose rows all fit neither scrolls nor loses room to the fold.
TEST_F(TwelveRows, AShortListKeepsItsWholeRoomAndStaysPut) {
    rows.texts = {"a", "b"};
    table.reloadData();
    drainEvents();
    EXPECT_EQ(table.viewport()->height(), table.height());
    ASSERT_TRUE(
        ListDrag::drag(&table, ListDrag::Pointer::Mouse, QPoint(100, 100), QPoint(100, 10)));
    EXPECT_EQ(position(), 0);
    EXPECT_FALSE(table.kineticScroll()->indicator()->isVisible());
    EXPECT_TRUE(rows.selected.empty());
}

namespace {
// Recognizes nothing: registered only to read the gesture type Qt hands out
// next, one more for every recognizer registered since.
struct ProbeRecognizer : QGestureRecognizer {
    Result recognize(QGesture*, QObject*, QEvent*) override { return Ignore; }
};
} // namespace

// Lists made and let go leave no flick recognizer behind: all of them share
// one, which Qt frees with the application.
TEST(KineticScroll, ListsMadeOneAfterAnotherRegisterNoRecognizerOfTheirOwn) {
    TableView first; // the shared recognizer, if any, is registered by now
    // Registered ones stay for the application's life and it frees them.
    const int before = QGestureRecognizer::registerRecognizer(new ProbeRecognizer);
    for (int list = 0; list < 20; ++list) {
        TableView table;
        table.resize(200, 100);
        table.show();
        drainEvents();
    }
    const int after = QGestureRecognizer::registerRecognizer(new ProbeRecognizer);
    EXPECT_EQ(after - before, 1) << "recognizers registered by 20 lists";
}

TEST(ColumnView, ANegativeSpacingPullsAChildUpOverTheOneBefore) {
    ColumnView column;
    std::vector<QWidget*> children;
    for (int i = 0; i < 3; ++i) {
        auto* child = new QWidget(&column);
        child->setFixedHeight(50);
        child->setProperty(ColumnView::spacingProperty, i == 0 ? 0 : 10);
        children.push_back(child);
    }
    column.resize(120, 300);
    column.show();
    drainEvents();
    EXPECT_EQ(children[2]->geometry(), QRect(0, 120, 120, 50));

    SpacingConstraint upper;
    upper.bind(children[1]);
    upper.setConstant(-children[1]->height());
    EXPECT_EQ(upper.constant(), -50);
    EXPECT_EQ(children[1]->geometry().top(), 0) << "its bottom lands where the one above ends";
    EXPECT_EQ(children[2]->geometry().top(), 60) << "the next one moves up into its place";
    EXPECT_EQ(column.sizeHint().height(), 110);

    // A style that asks more than the layout file's maximum: the child is
    // placed at the height it will really take.
    children[0]->setMinimumHeight(70);
    children[0]->setMaximumHeight(60);
    column.layoutChildren();
    EXPECT_EQ(children[0]->geometry().height(), 70);
    EXPECT_EQ(children[2]->geometry().top(), 80);
}

TEST(Button, ATitleTooWideShrinksDownToHalfItsSize) {
    Button button;
    button.setStyleSheet("font-size: 20px; padding: 0;");
    button.resize(400, 48);
    button.setText("Short");
    button.setAdjustsFontSizeToFitWidth(true);
    button.show();
    drainEvents();
    EXPECT_EQ(button.fontInfo().pixelSize(), 20);
    button.resize(60, 48);
    button.setText("A rather long title for a button");
    button.fitTitleToWidth();
    EXPECT_EQ(button.fontInfo().pixelSize(), 10) << "never below half";
    button.setText("Middling title");
    button.resize(110, 48);
    button.fitTitleToWidth();
    const int fitted = button.fontInfo().pixelSize();
    EXPECT_GT(fitted, 10);
    EXPECT_LT(fitted, 20);
    EXPECT_LE(button.fontMetrics().horizontalAdvance(button.text()), 110);
}
