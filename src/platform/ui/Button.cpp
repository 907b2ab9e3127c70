#include "platform/ui/Button.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace zorv {

namespace {
Button::ActionFilter& filter() {
    static Button::ActionFilter f;
    return f;
}
} // namespace

Button::Button(QWidget* parent) : QPushButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &Button::sendActions);
}

void Button::addAction(QObject* context, Action action) {
    actions_.push_back({context, std::move(action)});
}

void Button::setActionFilter(ActionFilter f) {
    filter() = std::move(f);
}

void Button::mouseReleaseEvent(QMouseEvent* event) {
    const QInputEvent* outer = std::exchange(currentEvent_, event);
    QPushButton::mouseReleaseEvent(event);
    currentEvent_ = outer;
}

void Button::keyReleaseEvent(QKeyEvent* event) {
    const QInputEvent* outer = std::exchange(currentEvent_, event);
    QPushButton::keyReleaseEvent(event);
    currentEvent_ = outer;
}

void Button::sendActions() {
    QPointer<Button> self(this);
    const auto targets = actions_;
    const QInputEvent* event = currentEvent_;
    for (const Target& t : targets) {
        if (!self)
            return;
        if (!t.context || !t.action)
            continue;
        if (filter() && !filter()(this, event))
            continue;
        t.action(this);
    }
}

} // namespace zorv
