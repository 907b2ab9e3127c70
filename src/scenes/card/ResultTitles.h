#pragma once

#include <QString>

class QLabel;

namespace zorv {

// A result scene's title, marked as one that may shrink its type to fit the
// title bar (the mileage results); every title is fitted to its bar.
void setTitle(QLabel* label, const QString& text, bool shrinkToFit);
bool titleShrinksToFit(const QLabel* label);

} // namespace zorv
