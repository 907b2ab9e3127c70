#pragma once

#include <QPointer>
#include <QWidget>

namespace zorv {

// Child widgets one under the other, in the order the layout file lists them,
// each at its own height and the full width. The top of each child lies
// `spacingAbove` (a dynamic property, 0 when unset) below the bottom of the
// child before it, or below the column's top for the first; the spacing may
// be negative and then pulls the child up over the one before.
class ColumnView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* spacingProperty = "spacingAbove";

    explicit ColumnView(QWidget* parent = nullptr) : QWidget(parent) {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Places the children again now.
    void layoutChildren();

protected:
    bool event(QEvent* event) override;
};

// The vertical spacing above one child of a ColumnView: its constant is that
// child's spacingAbove.
class SpacingConstraint {
public:
    void bind(QWidget* item) { item_ = item; }
    bool isBound() const { return !item_.isNull(); }
    int constant() const;
    // Stores the spacing and asks the column for a new layout.
    void setConstant(int spacing);

private:
    QPointer<QWidget> item_;
};

} // namespace zorv
