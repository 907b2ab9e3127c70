/*
 * Keeps one live widget per data row in a column and turns mouse events on those widgets into row
 * selection. reloadData hands the old cells back for reuse, takes new ones from the data source
 * and puts the table on each as event filter; that filter follows presses and also notices cells
 * that move or change size. Such changes, like a changed scroll range, queue fitWholeRows, which
 * cuts the viewport at a row's edge and gives the scroller its rest positions.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/KineticScroll.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorv {

TableView::TableView(QWidget* parent) : QScrollArea(parent), scroll_(new KineticScroll(this)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tableContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch stays last and takes up spare height, so a few rows sit at the top at their own
    // heights.
    column->addStretch(1);
    setWidget(content);
    content_ = content;
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TableView::fitWholeRowsLater);
}

TableView::~TableView() = default;

void TableView::reloadData() {
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    for (QPointer<QWidget>& cell : rows_) {
        // A cell deleted elsewhere since the last reload has left a null pointer.
        if (!cell)
            continue;
        column->removeWidget(cell);
        cell->removeEventFilter(this);
        // The registry owns the cell from here on; with the filter gone, its events no longer
        // reach this table.
        cells_.recycle(std::unique_ptr<QWidget>(cell.data()));
    }
    rows_.clear();
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfRows(this)) : 0;
    for (int row = 0; row < count; ++row) {
        std::unique_ptr<QWidget> cell = dataSource_->cellForRow(this, row);
        if (!cell)
            cell = std::make_unique<QWidget>(); // keeps the rows in step with the data
        cell->installEventFilter(this);
        // Presses on a child fall through to the cell itself, the widget whose events the filter
        // matches to a row.
        for (QWidget* inner : cell->findChildren<QWidget*>())
            inner->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->insertWidget(row, cell.get());
        cell->show();
        // The layout has made the content widget the cell's parent and so its owner; release keeps
        // the unique_ptr from deleting it too.
        rows_.emplace_back(cell.release());
    }
}

QWidget* TableView::cellForRow(int row) const {
    if (row < 0 || row >= numberOfRows())
        return nullptr;
    return rows_[static_cast<size_t>(row)];
}

int TableView::rowAt(const QPoint& pos) const {
    // The content widget itself moves when scrolled, so the mapping includes the offset: scrolled
    // by 100, y 10 in the table is y 110 in the content.
    const QPoint inContent = content_->mapFrom(this, pos);
    for (int row = 0; row < numberOfRows(); ++row)
        if (rows_[static_cast<size_t>(row)] &&
            rows_[static_cast<size_t>(row)]->geometry().contains(inContent))
            return row;
    return -1;
}

void TableView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitWholeRows();
}

void TableView::fitWholeRowsLater() {
    // Rows take their places one by one, some only when first shown: the
    // fit waits for the last of them.
    if (fitPending_)
        return;
    fitPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the fit, so that a change the fit itself causes can queue another
            // one.
            fitPending_ = false;
            fitWholeRows();
        },
        Qt::QueuedConnection);
}

// Example: five rows of 56 in a room of 200. The third ends at 168, so the cut is 32 and, once the
// range follows, the maximum is 280 - 168 = 112. The rests are then 0, 56 and 112.
void TableView::fitWholeRows() {
    const int room = contentsRect().height();
    QList<qreal> rests;
    int shown = 0;
    bool passes = false;
    for (const QPointer<QWidget>& cell : rows_) {
        if (!cell || cell->isHidden())
            continue;
        const QRect place = cell->geometry();
        rests << place.top();
        if (place.bottom() < room)
            shown = place.bottom() + 1;
        else
            passes = true;
    }
    // With no whole row in the room, a part of one is better than none.
    const int cut = passes && shown > 0 ? room - shown : 0;
    // New margins resize the viewport, which leads back here through resizeEvent; the comparison
    // ends that loop.
    if (viewportMargins().bottom() != cut)
        setViewportMargins(0, 0, 0, cut);
    // Row tops at or past the maximum cannot reach the view's top, so the maximum itself stands in
    // for them as the last rest.
    const int last = verticalScrollBar()->maximum();
    while (!rests.isEmpty() && rests.back() >= last)
        rests.removeLast();
    if (passes)
        rests << last;
    scroll_->scroller()->setSnapPositionsY(rests);
}

bool TableView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize)
        fitWholeRowsLater();
    // The base class must still see other events, since QScrollArea watches its content widget
    // through this same filter.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return QScrollArea::eventFilter(watched, event);
    auto* cell = qobject_cast<QWidget*>(watched);
    int row = -1;
    for (int i = 0; i < numberOfRows(); ++i)
        if (rows_[static_cast<size_t>(i)] == cell)
            row = i;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (row < 0 || mouse->button() != Qt::LeftButton)
        return QScrollArea::eventFilter(watched, event);
    if (type == QEvent::MouseButtonDblClick) {
        // A tap soon after another at the same place comes as a double click
        // in place of its press. A list knows no double click: the cell gets
        // the press again, for the flick to follow it and the tap to choose.
        QMouseEvent press(QEvent::MouseButtonPress, mouse->position(), mouse->scenePosition(),
                          mouse->globalPosition(), mouse->button(), mouse->buttons(),
                          mouse->modifiers(), mouse->pointingDevice());
        press.setTimestamp(mouse->timestamp());
        // The sent press comes back through this filter, which then records the row as for a first
        // tap.
        QCoreApplication::sendEvent(cell, &press);
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        pressedRow_ = row;
        return true;
    }
    // The pressed cell gets the release even when the pointer has left it, hence the test against
    // its own rectangle.
    const bool inside = cell->rect().contains(mouse->position().toPoint());
    const bool tapped = inside && pressedRow_ == row;
    // Reset before the delegate runs, so that a reload from inside didSelectRow finds no press
    // pending.
    pressedRow_ = -1;
    if (tapped && delegate_)
        delegate_->didSelectRow(this, row);
    return true;
}

} // namespace zorv
