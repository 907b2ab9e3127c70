#pragma once

#include <QList>
#include <QWidget>

namespace zorv::UIViewExtension {

// Sets the exclusive-touch flag on `view` and every view below it.
void setExclusiveTouchRecursively(QWidget* view);

// Every view below `view` (not `view` itself) of class T or a subclass, depth
// first, each view before the views below it, siblings in subview order.
template <typename T> QList<T*> subviewsOfClass(const QWidget* view);

// Layout flags a layout file sets as dynamic properties of the same name;
// false when never set.
bool layoutWidthEqualSuperView(const QWidget* view);
void setLayoutWidthEqualSuperView(QWidget* view, bool on);
bool layoutHeightEqualSuperView(const QWidget* view);
void setLayoutHeightEqualSuperView(QWidget* view, bool on);

QList<QWidget*> descendantsInOrder(const QWidget* view);

template <typename T> QList<T*> subviewsOfClass(const QWidget* view) {
    QList<T*> out;
    for (QWidget* w : descendantsInOrder(view))
        if (auto* t = qobject_cast<T*>(w))
            out.append(t);
    return out;
}

} // namespace zorv::UIViewExtension
