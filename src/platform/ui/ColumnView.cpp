/*
 * Stacks the visible children from the top by summing spacings and heights. The size hint and the
 * placing walk the children alike, so a change to one sum must be made in the other.
 */
#include "platform/ui/ColumnView.h"

#include <QEvent>

namespace zorv {

namespace {

int spacingOf(const QWidget* child) {
    return child->property(ColumnView::spacingProperty).toInt();
}

int heightOf(const QWidget* child) {
    const int hinted = child->sizeHint().height();
    // A fixed height wins over the hint, as minimum and maximum are then equal.
    return std::clamp(hinted, child->minimumHeight(), child->maximumHeight());
}

} // namespace

QSize ColumnView::sizeHint() const {
    int bottom = 0;
    int width = 0;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Tests isHidden, not isVisible, so children count even before the column itself is shown.
        if (child->isHidden())
            continue;
        bottom += spacingOf(child) + heightOf(child);
        width = std::max(width, child->sizeHint().width());
    }
    return {width, std::max(0, bottom)};
}

void ColumnView::layoutChildren() {
    int y = 0;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden())
            continue;
        // Heights 40 and 30 with spacings 0 and -10 put the second child at 30 and the bottom at
        // 60.
        y += spacingOf(child);
        const int h = heightOf(child);
        child->setGeometry(0, y, width(), h);
        y += h;
    }
}

bool ColumnView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
        event->type() == QEvent::Show)
        layoutChildren();
    return handled;
}

int SpacingConstraint::constant() const {
    return item_ ? spacingOf(item_) : 0;
}

void SpacingConstraint::setConstant(int spacing) {
    if (!item_)
        return;
    item_->setProperty(ColumnView::spacingProperty, spacing);
    if (auto* column = qobject_cast<ColumnView*>(item_->parentWidget())) {
        // Tells the surrounding layout of the new size hint; the next call moves the children
        // without waiting for an event.
        column->updateGeometry();
        column->layoutChildren();
    }
}

} // namespace zorv
