/*
 * Builds a grid of cells from a data source and places them by frames computed from the item count
 * and the view's width. A reload feeds the old cells to the registry, then asks for new ones, and
 * each later resize or layout change only moves them.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

namespace zorv {

std::vector<QRect> FlowLayout::frames(int count, int width) const {
    std::vector<QRect> frames;
    const int w = std::max(1, itemSize.width());
    const int spacing = std::max(0, minimumInteritemSpacing);
    const int perLine = std::max(1, (width + spacing) / (w + spacing));
    // A full line spreads the spare room between its items; a last line that
    // is not full keeps the same columns.
    const int gap = perLine > 1 ? (width - perLine * w) / (perLine - 1) : 0;
    for (int i = 0; i < count; ++i) {
        const int line = i / perLine;
        const int column = i % perLine;
        frames.emplace_back(column * (w + gap), line * (itemSize.height() + minimumLineSpacing), w,
                            itemSize.height());
    }
    return frames;
}

CollectionView::CollectionView(QWidget* parent) : QWidget(parent) {}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(const FlowLayout& layout) {
    layout_ = layout;
    placeItems();
}

void CollectionView::reloadData() {
    loaded_ = true;
    // Recycled before the data source is asked, so its dequeue calls can reuse these very cells.
    for (QPointer<QWidget>& cell : items_)
        if (cell)
            cells_.recycle(std::unique_ptr<QWidget>(cell.data()));
    items_.clear();
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfItems(this)) : 0;
    for (int item = 0; item < count; ++item) {
        std::unique_ptr<QWidget> cell = dataSource_->cellForItem(this, item);
        // An empty widget keeps the indexes in step with the data source's items.
        if (!cell)
            cell = std::make_unique<QWidget>();
        cell->setParent(this);
        cell->show();
        // The view owns the cell as its parent from here on; items_ only watches it.
        items_.emplace_back(cell.release());
    }
    placeItems();
}

QWidget* CollectionView::cellForItem(int item) const {
    if (item < 0 || item >= numberOfItems())
        return nullptr;
    return items_[static_cast<size_t>(item)];
}

void CollectionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!loaded_)
        reloadData();
}

void CollectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeItems();
}

void CollectionView::placeItems() {
    const std::vector<QRect> frames = layout_.frames(numberOfItems(), width());
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i])
            items_[i]->setGeometry(frames[i]);
}

} // namespace zorv
