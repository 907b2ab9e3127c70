#include "platform/ui/Theme.h"

#include "platform/foundation/Bundle.h"

#include <QEvent>
#include <QWidget>

namespace zorv::Theme {

namespace {

constexpr const char* kWantsTheme = "zorvWantsTheme";
constexpr const char* kCarriesTheme = "zorvCarriesTheme";

// Sets the sheet on the outermost view around `view` (itself included) that
// asked for it, unless one around it carries it already.
void setOnOutermost(QWidget* view) {
    QWidget* outermost = nullptr;
    for (QWidget* w = view; w; w = w->parentWidget()) {
        if (w->property(kCarriesTheme).toBool())
            return;
        if (w->property(kWantsTheme).toBool())
            outermost = w;
    }
    if (!outermost || !outermost->styleSheet().isEmpty())
        return;
    outermost->setStyleSheet(styleSheet());
    outermost->setProperty(kCarriesTheme, true);
}

bool inShownWindow(const QWidget* view) {
    return view->isVisible() || view->window()->isVisible();
}

// Every widget under a view with a style sheet is polished again each time
// an ancestor of that view changes, and the library's screens are built
// detached and moved from one container into the next. So the sheet waits
// until a view is polished or shown inside a window on screen, and then goes
// on the outermost view of the library there: the ones inside inherit it.
class SetWhenShown : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::Polish && type != QEvent::Show)
            return false;
        auto* view = static_cast<QWidget*>(object);
        if (type == QEvent::Polish && !inShownWindow(view))
            return false;
        object->removeEventFilter(this);
        setOnOutermost(view);
        return false;
    }
};

} // namespace

QString styleSheet() {
    static const QString sheet =
        QString::fromUtf8(Bundle::current()
                              .dataForResource(QStringLiteral("Theme"), QStringLiteral("qss"),
                                               QStringLiteral("styles"))
                              .value_or(QByteArray()));
    return sheet;
}

void apply(QWidget* view) {
    if (!view || !view->styleSheet().isEmpty())
        return;
    view->setProperty(kWantsTheme, true);
    if (view->isVisible()) {
        setOnOutermost(view);
        return;
    }
    static SetWhenShown filter;
    view->installEventFilter(&filter);
}

} // namespace zorv::Theme
