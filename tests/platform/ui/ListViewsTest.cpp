#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ColumnView.h"
#include "platform/ui/TableView.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::drainEvents;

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
