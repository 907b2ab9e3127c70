/*
 * Prepares a widget so that a style sheet can paint its rounded background.
 */
#include "scenes/framework/OverlayPanel.h"

#include <QWidget>

namespace zorv {

void roundOverlayPanel(QWidget* panel) {
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setProperty("cornerRadius", 10);
}

} // namespace zorv
