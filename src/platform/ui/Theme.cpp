#include "platform/ui/Theme.h"

#include "platform/foundation/Bundle.h"

#include <QWidget>

namespace zorv::Theme {

QString styleSheet() {
    static const QString sheet =
        QString::fromUtf8(Bundle::current()
                              .dataForResource(QStringLiteral("Theme"), QStringLiteral("qss"),
                                               QStringLiteral("styles"))
                              .value_or(QByteArray()));
    return sheet;
}

void apply(QWidget* view) {
    if (view && view->styleSheet().isEmpty())
        view->setStyleSheet(styleSheet());
}

} // namespace zorv::Theme
