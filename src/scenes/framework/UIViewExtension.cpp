/*
 * Thin wrappers that apply the platform view helpers to a whole subtree and keep two layout flags
 * as Qt dynamic properties on the widget itself, so the flags need no storage here.
 */
#include "scenes/framework/UIViewExtension.h"

#include "platform/ui/View.h"

namespace zorv::UIViewExtension {

void setExclusiveTouchRecursively(QWidget* view) {
    view::setExclusiveTouch(view, true);
    for (QWidget* w : view::descendants(view))
        view::setExclusiveTouch(w, true);
}

// Lets the header's subviewsOfClass template walk the tree without the header including
// platform/ui/View.h.
QList<QWidget*> descendantsInOrder(const QWidget* view) {
    return view::descendants(view);
}

bool layoutWidthEqualSuperView(const QWidget* view) {
    return view->property("layoutWidthEqualSuperView").toBool();
}
void setLayoutWidthEqualSuperView(QWidget* view, bool on) {
    view->setProperty("layoutWidthEqualSuperView", on);
}
bool layoutHeightEqualSuperView(const QWidget* view) {
    return view->property("layoutHeightEqualSuperView").toBool();
}
void setLayoutHeightEqualSuperView(QWidget* view, bool on) {
    view->setProperty("layoutHeightEqualSuperView", on);
}

} // namespace zorv::UIViewExtension
