#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

// Views are QWidgets. These functions give them the few view operations the
// scenes use that Qt spells differently: frames and alpha that an animation
// block animates, the subview order, exclusive touch and snapshots.
namespace zorv::view {

// The frame in the superview's coordinates. Inside an animation block
// (Animator) the change is animated; the new value reads back at once.
QRect frame(const QWidget* v);
void setFrame(QWidget* v, const QRect& frame);
QRect bounds(const QWidget* v);

// Opacity from 0 to 1 (1 when never set), animated like the frame.
qreal alpha(const QWidget* v);
void setAlpha(QWidget* v, qreal alpha);

// Adds `child` as the topmost subview of `parent` (moving it when it is
// there already) and shows it.
void addSubview(QWidget* parent, QWidget* child);
// Takes the view out of its superview; it is hidden and ownerless until added again.
// Animations running on it end unfinished.
void removeFromSuperview(QWidget* v);
void bringSubviewToFront(QWidget* v);
QWidget* superview(const QWidget* v);
// Direct child widgets, bottom first.
QList<QWidget*> subviews(const QWidget* v);

// A view without user interaction takes no mouse or touch input, nor do the
// views inside it, and cannot take the keyboard focus.
bool isUserInteractionEnabled(const QWidget* v);
void setUserInteractionEnabled(QWidget* v, bool enabled);

// The view's tag, a number the scenes give their controls (0 when never set).
qint64 tag(const QWidget* v);
void setTag(QWidget* v, qint64 tag);

void setBackgroundColor(QWidget* v, const QColor& color); // transparent = clear colour

// The exclusive-touch flag: while a touch is down on such a view, no other
// exclusive-touch view receives one.
bool isExclusiveTouch(const QWidget* v);
void setExclusiveTouch(QWidget* v, bool exclusive);

// An image of the view as it looks now, bounds size, transparent background.
QImage snapshot(QWidget* v);

// Ends editing in every text field inside `v` (closes the keyboard).
void endEditing(QWidget* v);

// Every descendant of `v` (not `v` itself), depth first, each view before the
// views below it, siblings in subview order.
QList<QWidget*> descendants(const QWidget* v);

} // namespace zorv::view
