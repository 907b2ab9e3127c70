#pragma once

#include "platform/ui/CellRegistry.h"

#include <QPointer>
#include <QScrollArea>
#include <memory>
#include <vector>

namespace zorv {

class KineticScroll;
class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView* table) = 0;
    // A cell for `row`, as a rule from table->dequeueReusableCell.
    virtual std::unique_ptr<QWidget> cellForRow(TableView* table, int row) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void didSelectRow(TableView* table, int row) = 0;
};

// A list of one section: rows one under the other at their cells' heights,
// scrolling under a finger when they pass the view's height (see
// KineticScroll). A tap on a row selects it; a drag does not. Rows that pass
// the view's height show whole at rest: the view shows as many whole rows as
// it has room for, and a scroll comes to rest with a row at the top. Every
// row has its cell from the last reload on (the lists are short), so
// cellForRow answers for every row.
class TableView : public QScrollArea {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    void registerCell(const QString& identifier, CellRegistry::Factory factory) {
        cells_.registerCell(identifier, std::move(factory));
    }
    std::unique_ptr<QWidget> dequeueReusableCell(const QString& identifier) {
        return cells_.dequeue(identifier);
    }

    void reloadData();
    int numberOfRows() const { return static_cast<int>(rows_.size()); }
    // The cell shown for `row`, null outside the rows.
    QWidget* cellForRow(int row) const;
    // The row whose cell lies under `pos` (in the table's coordinates), or -1.
    int rowAt(const QPoint& pos) const;
    // Rows keep no selected look, so there is nothing to undo.
    void deselectRow(int, bool) {}
    KineticScroll* kineticScroll() const { return scroll_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    CellRegistry cells_;
    std::vector<QPointer<QWidget>> rows_;
    QPointer<QWidget> content_;
    int pressedRow_ = -1;
    KineticScroll* scroll_;

    // Ends the view's room at the last whole row and lets a scroll rest
    // only where a row meets the top.
    void fitWholeRows();
    void fitWholeRowsLater();
    bool fitPending_ = false;
};

} // namespace zorv
