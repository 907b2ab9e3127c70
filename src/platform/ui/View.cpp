/*
 * Helpers that treat plain QWidgets as views, keeping everything they need in the widget itself:
 * geometry, an opacity effect, widget attributes and dynamic properties. There is no side table,
 * so the state goes when the widget goes. Frame and alpha setters apply the new value at once and
 * then report the old and new values to Animator. The subview order is Qt's own child order, which
 * the listing functions read and the adding functions change.
 */
#include "platform/ui/View.h"

#include "platform/ui/Animator.h"

#include <QGraphicsOpacityEffect>

namespace zorv::view {

namespace {
constexpr const char* kExclusiveTouch = "zorvExclusiveTouch";

QGraphicsOpacityEffect* opacityEffect(const QWidget* v) {
    return qobject_cast<QGraphicsOpacityEffect*>(v->graphicsEffect());
}
void applyAlpha(QWidget* v, qreal a) {
    auto* effect = opacityEffect(v);
    if (!effect) {
        // A view without an effect already counts as opaque, so none is created for it.
        if (a >= 1.0)
            return;
        effect = new QGraphicsOpacityEffect(v);
        v->setGraphicsEffect(effect);
    }
    effect->setOpacity(a);
    // Fully opaque views draw without the effect's off-screen pass.
    effect->setEnabled(a < 1.0);
}
} // namespace

QRect frame(const QWidget* v) {
    return v->geometry();
}

void setFrame(QWidget* v, const QRect& frame) {
    // The old frame must be read before setGeometry overwrites it, since Animator is given both
    // ends of the change.
    const QRect old = v->geometry();
    v->setGeometry(frame);
    Animator::recordFrameChange(v, old, frame);
}

QRect bounds(const QWidget* v) {
    return v->rect();
}

qreal alpha(const QWidget* v) {
    const auto* effect = opacityEffect(v);
    // A disabled effect means the view is drawn opaque, so it reads as 1.
    return effect && effect->isEnabled() ? effect->opacity() : 1.0;
}

void setAlpha(QWidget* v, qreal a) {
    // Out-of-range values are clamped before anything is stored or recorded: 1.4 becomes 1 and
    // -0.2 becomes 0.
    a = qBound(0.0, a, 1.0);
    const qreal old = alpha(v);
    applyAlpha(v, a);
    Animator::recordAlphaChange(v, old, a);
}

void addSubview(QWidget* parent, QWidget* child) {
    if (child->parentWidget() != parent)
        child->setParent(parent);
    // Qt hides a widget when its parent changes, hence the explicit show after the move.
    child->raise();
    child->show();
}

void removeFromSuperview(QWidget* v) {
    // This comes before the parent check so that animations also end on a view that has no
    // superview.
    Animator::cancelAnimations(v);
    if (!v->parentWidget())
        return;
    v->hide();
    v->setParent(nullptr);
}

void bringSubviewToFront(QWidget* v) {
    v->raise();
}

QWidget* superview(const QWidget* v) {
    return v->parentWidget();
}

QList<QWidget*> subviews(const QWidget* v) {
    QList<QWidget*> out;
    // Qt keeps children in stacking order, and raise() moves one to the end. Child widgets that
    // are windows of their own, such as dialogs, are left out.
    for (QObject* o : v->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            out.append(w);
    return out;
}

namespace {
constexpr const char* focusPolicyBeforeProperty = "zorvFocusPolicyBefore";
}

bool isUserInteractionEnabled(const QWidget* v) {
    return !v->testAttribute(Qt::WA_TransparentForMouseEvents);
}

void setUserInteractionEnabled(QWidget* v, bool enabled) {
    // Without this return a second disable would save NoFocus over the policy remembered by the
    // first, and enabling could not restore it.
    if (enabled == isUserInteractionEnabled(v))
        return;
    v->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    if (!enabled) {
        v->setProperty(focusPolicyBeforeProperty, static_cast<int>(v->focusPolicy()));
        v->setFocusPolicy(Qt::NoFocus);
        if (v->hasFocus())
            v->clearFocus();
        return;
    }
    const QVariant before = v->property(focusPolicyBeforeProperty);
    if (before.isValid())
        v->setFocusPolicy(static_cast<Qt::FocusPolicy>(before.toInt()));
    // Setting an invalid QVariant removes the dynamic property, so the next disable starts afresh.
    v->setProperty(focusPolicyBeforeProperty, QVariant());
}

qint64 tag(const QWidget* v) {
    return v->property("tag").toLongLong();
}

void setTag(QWidget* v, qint64 tag) {
    v->setProperty("tag", tag);
}

void setBackgroundColor(QWidget* v, const QColor& color) {
    QPalette p = v->palette();
    p.setColor(QPalette::Window, color);
    v->setPalette(p);
    v->setAutoFillBackground(color.alpha() > 0);
    v->setAttribute(Qt::WA_TranslucentBackground, color.alpha() == 0);
}

bool isExclusiveTouch(const QWidget* v) {
    return v->property(kExclusiveTouch).toBool();
}
void setExclusiveTouch(QWidget* v, bool exclusive) {
    v->setProperty(kExclusiveTouch, exclusive);
}

QImage snapshot(QWidget* v) {
    // An empty view gives a null image, as there is nothing to paint on.
    if (v->size().isEmpty())
        return {};
    QImage image(v->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    v->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void endEditing(QWidget* v) {
    QWidget* focus = v->focusWidget();
    if (focus && (focus == v || v->isAncestorOf(focus)))
        focus->clearFocus();
}

QList<QWidget*> descendants(const QWidget* v) {
    QList<QWidget*> out;
    for (QWidget* child : subviews(v)) {
        out.append(child);
        out.append(descendants(child));
    }
    return out;
}

} // namespace zorv::view
