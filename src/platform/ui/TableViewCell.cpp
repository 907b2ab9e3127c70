/*
 * Makes its label on first request, draws its own separator and folds layout requests together.
 * setNeedsLayout queues one pass, layoutIfNeeded can run it early, and a resize lays out at once;
 * the latter two clear the shared flag, so a queued call left over does nothing unless layout was
 * requested again.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/Theme.h"

#include <QLabel>
#include <QPainter>

namespace zorv {

TableViewCell::TableViewCell(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(defaultHeight);
    // Without this attribute a QWidget subclass does not paint a background set by style sheet.
    setAttribute(Qt::WA_StyledBackground);
}

QLabel* TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = new QLabel(this);
        textLabel_->setObjectName(QStringLiteral("textLabel"));
        textLabel_->show();
        setNeedsLayout();
    }
    return textLabel_;
}

void TableViewCell::setSeparatorInset(const QMargins& inset) {
    separatorInset_ = inset;
    update();
}

void TableViewCell::setNeedsLayout() {
    if (needsLayout_)
        return;
    needsLayout_ = true;
    QMetaObject::invokeMethod(this, &TableViewCell::layoutIfNeeded, Qt::QueuedConnection);
}

void TableViewCell::layoutIfNeeded() {
    if (!needsLayout_)
        return;
    needsLayout_ = false;
    layoutSubviews();
}

void TableViewCell::layoutSubviews() {
    if (textLabel_)
        textLabel_->setGeometry(rect().adjusted(16, 0, -16, 0));
}

void TableViewCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    needsLayout_ = false;
    layoutSubviews();
}

void TableViewCell::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    const int left = separatorInset_.left();
    const int right = width() - separatorInset_.right();
    // Insets that together reach the cell's width leave no line at all.
    if (right <= left)
        return;
    QPainter painter(this);
    painter.setPen(QPen(Theme::divider, 1));
    painter.drawLine(left, height() - 1, right, height() - 1);
}

} // namespace zorv
