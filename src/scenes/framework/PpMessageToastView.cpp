/*
 * Shows short messages in one shared toast view that moves from container to container.
 * showMessage takes down a toast still up, sizes the view to its text near the container's bottom,
 * fades it in and starts a timer. The timer, a tap or hide() leads to hideAnimated, which fades
 * the view out and then detaches it. A generation number, raised at each showing, ties a fade-out
 * to the showing it began with.
 */
#include "scenes/framework/PpMessageToastView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/View.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <limits>

namespace zorv {

namespace {
PpMessageToastView::TextMeasurer& measurer() {
    // Empty until a measurer is set; measureTextSize then uses the font's own metrics.
    static PpMessageToastView::TextMeasurer m;
    return m;
}
} // namespace

PpMessageToastView::PpMessageToastView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

namespace {
// Turns null by itself when the view is deleted, and the next instance() loads a new one.
QPointer<PpMessageToastView> shared;
}

PpMessageToastView* PpMessageToastView::instance() {
    if (shared)
        return shared;
    LayoutLoader::registerClass<PpMessageToastView>(QStringLiteral("PpMessageToastView"));
    LayoutLoader::Result loaded = LayoutLoader::load(QStringLiteral("PpMessageToastView"));
    auto* toast = qobject_cast<PpMessageToastView*>(loaded.root.get());
    if (!toast) {
        zlog(LogArea::Ui) << "ERROR toast layout unusable:"
                          << (loaded.error.isEmpty() ? QStringLiteral("first object is not a toast")
                                                     : loaded.error);
        return nullptr;
    }
    toast->messageLabel_ = toast->findChild<QLabel*>(QStringLiteral("messageLabel"));
    if (!toast->messageLabel_) {
        zlog(LogArea::Ui) << "ERROR toast layout has no outlet messageLabel";
        return nullptr;
    }
    // Taps on the text go through the label to the toast, whose mouseReleaseEvent handles them.
    toast->messageLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Released only after both checks: on the earlier returns the load result still owns what it
    // built.
    loaded.root.release();
    shared = toast;
    // Between toasts the view belongs to no container; it goes with the application.
    qAddPostRoutine([] { delete shared.data(); });
    return shared;
}

QSizeF PpMessageToastView::measureTextSize(const QFont& font, const QString& text, qreal maxWidth,
                                           qreal extraHeight) {
    QSizeF size;
    if (measurer()) {
        size = measurer()(font, text, maxWidth);
    } else {
        const QFontMetricsF metrics(font);
        // The box is practically unlimited in height, so only maxWidth makes the text wrap.
        const QRectF box(0, 0, maxWidth, std::numeric_limits<int>::max() / 2.0);
        size = metrics.boundingRect(box, Qt::TextWordWrap, text).size();
    }
    return QSizeF(size.width(), size.height() + extraHeight);
}

void PpMessageToastView::setTextMeasurer(TextMeasurer m) {
    measurer() = std::move(m);
}

void PpMessageToastView::layoutInView(QWidget* container) {
    const QRect bounds = view::bounds(container);
    // The label's style sheet sets the font it is drawn with; measure with that.
    messageLabel_->ensurePolished();
    // In a container of 400 by 800 the text may be 320 wide. Text of 200 by 18 measures 200 by 20
    // with the extra 2, so the toast is 220 by 40 at x 90, y 750, which leaves 10 below it.
    const qreal maxWidth = bounds.width() * 0.8;
    const QSizeF text = measureTextSize(messageLabel_->font(), messageLabel_->text(), maxWidth, 2);
    const qreal width = text.width() + 20;
    const qreal height = text.height() + 20;
    const qreal x = (bounds.width() - width) / 2;
    const qreal y = bounds.height() - height - 10;
    // Whole points that cover the measured box, so the text never wraps early.
    view::setFrame(this, QRectF(x, y, width, height).toAlignedRect());
    // Takes back the 10 on each side that the 20 added to width and height made room for.
    messageLabel_->setGeometry(rect().adjusted(10, 10, -10, -10));
}

void PpMessageToastView::showMessage(const QString& message, QWidget* container) {
    PpMessageToastView* toast = instance();
    if (!toast || !container)
        return;
    // Removed without a fade, so the new message starts from a detached view.
    if (toast->viewing_)
        removeNow();
    toast->viewing_ = true;
    // A fade-out begun for the previous message finds another number when it completes and leaves
    // this one up.
    ++toast->generation_;
    toast->messageLabel_->setText(message);
    toast->layoutInView(container);
    // Transparent before it joins the container, so it does not flash up ahead of the fade-in.
    view::setAlpha(toast, 0);
    view::addSubview(container, toast);
    if (toast->timer_)
        delete toast->timer_.data();
    toast->timer_ = new QTimer(toast);
    toast->timer_->setInterval(displayMs);
    toast->timer_->setTimerType(Qt::PreciseTimer);
    connect(toast->timer_, &QTimer::timeout, toast, &PpMessageToastView::toastTimerDidFinish);
    // The timer repeats by default; hideAnimated and removeAtOnce are what stop it.
    toast->timer_->start();
    Animator::animate(fadeSeconds, [toast] { view::setAlpha(toast, 1); });
}

void PpMessageToastView::hide() {
    if (PpMessageToastView* toast = instance())
        toast->hideAnimated();
}

void PpMessageToastView::removeNow() {
    if (PpMessageToastView* toast = instance())
        toast->removeAtOnce();
}

void PpMessageToastView::hideAnimated() {
    if (timer_)
        timer_->stop();
    QPointer<PpMessageToastView> self(this);
    const quint64 shown = generation_;
    Animator::animate(
        fadeSeconds, [this] { view::setAlpha(this, 0); },
        [self, shown](bool) {
            // The view may be gone or showing something newer by now: a fade begun at generation 3
            // that completes at 4 must not detach it.
            if (!self || self->generation_ != shown)
                return;
            view::removeFromSuperview(self);
            self->viewing_ = false;
        });
}

void PpMessageToastView::removeAtOnce() {
    if (timer_)
        timer_->stop();
    view::setAlpha(this, 0);
    view::removeFromSuperview(this);
    viewing_ = false;
}

void PpMessageToastView::toastTimerDidFinish() {
    QPointer<PpMessageToastView> self(this);
    // The fade begins in a later turn of the main queue, hence the guarded pointer: the view may
    // be deleted before then.
    mainAsync([self] {
        if (self)
            self->hideAnimated();
    });
}

void PpMessageToastView::tapGesture() {
    hideAnimated();
}

void PpMessageToastView::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the toast before release does not hide it.
    if (rect().contains(event->position().toPoint()))
        tapGesture();
}

void PpMessageToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded shape is filled; the corners stay clear because the widget's background is
    // translucent.
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, background_);
}

} // namespace zorv
