#pragma once

class QWidget;

namespace zorv {

// The panel of a network-wait overlay: corners rounded with a radius of 10
// (drawn by the layout's style sheet, which reads the "cornerRadius" mark).
void roundOverlayPanel(QWidget* panel);

} // namespace zorv
