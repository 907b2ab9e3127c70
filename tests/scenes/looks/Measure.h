#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

namespace zorv::test {

// Measures a text as Qt draws it in its widget, with the widget's own font
// and size, and tells what keeps it from showing whole; empty when nothing
// does.

// A title: no line wider than the label, no line broken inside a word (in
// Japanese and Chinese too, where a word is everything between spaces), and
// the text at least `inset` pixels from the top and bottom edges of `bar`.
QString titleMisfit(const QLabel* label, const QWidget* bar, int inset);

// A tile: no line wider or taller than the button's room inside its border
// and padding, and its lines read as `source` does (broken at spaces only).
QString tileMisfit(const QAbstractButton* button, const QString& source);

} // namespace zorv::test
