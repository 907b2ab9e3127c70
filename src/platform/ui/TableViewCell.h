#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <QLabel>

namespace zorv {

// A row of a list: a text label and a separator line along its bottom edge,
// inset by `separatorInset`. Subclasses lay themselves out in layoutSubviews,
// which runs at every layout pass (a size change, layoutIfNeeded after
// setNeedsLayout).
class TableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit TableViewCell(QWidget* parent = nullptr);
    QLabel* textLabel();
    QMargins separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const QMargins& inset);
    void setNeedsLayout();
    void layoutIfNeeded();
    static constexpr int defaultHeight = 56;

protected:
    virtual void layoutSubviews();
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QLabel> textLabel_;
    QMargins separatorInset_{15, 0, 0, 0};
    bool needsLayout_ = false;
};

} // namespace zorv
