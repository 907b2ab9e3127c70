#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QRect;
class QLabel;
class QWidget;

namespace zorv {
class Label;
}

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

// A body or alert text of Japanese or Chinese, written without spaces: the
// lines `label` draws `text` on, and what is wrong with them as their
// typesetting goes: a line wider than the label, more lines than the height
// the label asks for holds, a line that begins with a closing mark, a small
// kana or a prolonged sound mark, a last line of one character besides its
// closing marks, a character not drawn, or one of `words` broken across two
// lines. Empty when nothing is.
QString unspacedMisfit(Label* label, const QString& text, const QStringList& words);

// The controls under `root` a person can tap as they stand now: every
// visible, enabled button, every text field that takes typing, and every row
// of a list.
QList<QWidget*> tappableControls(QWidget* root);

// What keeps `control` from being a target a fingertip hits: a side shorter
// than `least` pixels, or a part of it cut off by a widget around it up to
// `root` (a list's scrolling view aside: its rows scroll into sight). Empty
// when nothing does.
QString tapMisfit(const QWidget* control, const QWidget* root, int least);

// Where `widget` leaves ink on `root` as drawn now (in `root`'s coordinates):
// the bounds of its pixels that stand out from the colour at its top-left
// corner. Empty when none do.
QRect inkRect(const QWidget* widget, QWidget* root);

// The rows of `label` that `text`'s ink touches among its top and bottom
// pixel rows, drawn at the height the label asks for at its width: the text
// whole, and its first line alone as the label breaks it. Empty when it
// touches neither.
QString edgeInkMisfit(Label* label, const QString& text);

// The lines `label` chose for `text` at its width (its drawn text) against
// the lines it paints, sized to the height it asks for: a line painted that
// it did not choose, as Qt's own wrapping would break it, or a chosen line
// left unpainted. Empty when it paints exactly the lines it chose.
QString paintedMisfit(Label* label, const QString& text);

// A wrapped text of words between spaces: the lines `label` draws its own
// text on, and what is wrong with them: a line wider than the label, or a
// word alone on the last line of several. Empty when nothing is.
QString loneWordMisfit(const Label* label);

// A wrapped text of words between spaces aligned to a side: the lines
// `label` draws its own text on, and what is wrong with them: a line wider
// than the label, or one with room left for the next line's first word, save
// the line before a last line of two words, which gave one up so that the
// last holds more than one. Empty when nothing is.
QString runningMisfit(const Label* label);

} // namespace zorv::test
