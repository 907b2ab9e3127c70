#pragma once

#include <QString>

class QLabel;

namespace zorv {

// A title that may shrink its type to fit the title bar's width, down to half
// its size, instead of being cut.
void setTitle(QLabel* label, const QString& text, bool shrinkToFit);
bool titleShrinksToFit(const QLabel* label);

} // namespace zorv
