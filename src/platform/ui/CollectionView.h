#pragma once

#include "platform/ui/CellRegistry.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>
#include <vector>

namespace zorv {

class CollectionView;

// Items of one size in lines from the top: as many to a line as fit with
// the minimum spacing between them, the room left over shared out between
// the items of a full line, lines `minimumLineSpacing` apart.
struct FlowLayout {
    QSize itemSize{50, 50};
    int minimumInteritemSpacing = 10;
    int minimumLineSpacing = 10;

    // The frames of `count` items in a view `width` wide.
    std::vector<QRect> frames(int count, int width) const;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItems(CollectionView* view) = 0;
    virtual std::unique_ptr<QWidget> cellForItem(CollectionView* view, int item) = 0;
};

// A grid of one section laid out by a FlowLayout. Cells are made at a reload
// (or when the view first shows) and placed again whenever the layout or the
// view's size changes. Cells handle their own taps.
class CollectionView : public QWidget {
    Q_OBJECT
public:
    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    void setDataSource(CollectionViewDataSource* source) { dataSource_ = source; }
    void registerCell(const QString& identifier, CellRegistry::Factory factory) {
        cells_.registerCell(identifier, std::move(factory));
    }
    std::unique_ptr<QWidget> dequeueReusableCell(const QString& identifier) {
        return cells_.dequeue(identifier);
    }
    const FlowLayout& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(const FlowLayout& layout);

    void reloadData();
    int numberOfItems() const { return static_cast<int>(items_.size()); }
    QWidget* cellForItem(int item) const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeItems();
    CollectionViewDataSource* dataSource_ = nullptr;
    CellRegistry cells_;
    FlowLayout layout_;
    std::vector<QPointer<QWidget>> items_;
    bool loaded_ = false;
};

} // namespace zorv
