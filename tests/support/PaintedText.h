#pragma once

#include <QStringList>

class QWidget;

namespace zorv::test {

// The lines of text `widget` paints as it stands now, top to bottom, inside
// its top and bottom edges: what its paint event hands the painter, not what
// its own answers say it draws, and none that its edge cuts off. The pieces
// painted on one baseline make one line, left to right; a line is as
// painted, spaces and all.
QStringList paintedLines(QWidget* widget);

} // namespace zorv::test
