#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace zorv {

// A text as it sits in its box: the size of the type scale it is set in, and
// its lines. Lines break only where the text has a space (a zero-width one
// between the words of a Japanese text): never inside a word, nor between the
// characters of a Japanese or Chinese word. A wrapped label's text breaks
// where its caller allows (see wrap).
struct TextFit {
    int pixelSize = 0;
    QStringList lines;
    // The width the lines are laid out in: the box's, or less where that
    // evens out lines broken at spaces.
    int width = 0;
    bool fits = false;

    // `text` laid out in `font` as a label or button draws it on lines as wide
    // as `width`: its lines, the widest line's ink, the block's height, and
    // whether every break falls at a space.
    struct Layout {
        QStringList lines;
        qreal widest = 0;
        qreal height = 0;
        bool breaksAtSpaces = true;
    };
    static Layout layOut(const QString& text, const QFont& font, qreal width);

    // The largest size of the type scale, from `font`'s own size down, at which
    // `text` fits `box` with its lines broken at spaces only; on one line first
    // at every size down to `oneLineDownTo`. Without one, the smallest size,
    // not fitting.
    static TextFit fit(const QString& text, const QFont& font, QSize box,
                       int oneLineDownTo = std::numeric_limits<int>::max());

    // `text` in `font` on no more than `count` lines broken at spaces, at the
    // narrowest width up to `width` that takes no more, so the lines come out
    // even and no word is left alone on the last one. The lines at `width`
    // where no narrower width keeps to `count`.
    static TextFit evenOut(const QString& text, const QFont& font, int width, qsizetype count);

    // How a wrapped label's lines are chosen. Evened, for a centred text: the
    // fewest lines, then as many of them as can be ending at a sentence's
    // stop, then at a comma or another clause's stop (none inside brackets),
    // then a last line that is not one word alone, then the evenest lines. Running, for a text
    // aligned to a side: each line filled in turn, save that a last line of one word alone takes
    // the word before it where it has room.
    enum class Shape { Evened, Running };

    // `text` in `font` on lines no wider than `width`, broken only where
    // `places` allows (places[i]: before text[i]) and at every '\n'. A last
    // line is alone when it holds one word, or, in an `unspaced` text, one
    // character besides its marks. Empty when a piece between two places is
    // wider than the line.
    static std::optional<QStringList> wrap(const QString& text, const QFont& font, int width,
                                           const std::vector<bool>& places, Shape shape,
                                           bool unspaced);
};

// Keeps a label's or a button's text fitted to the widget whenever the text,
// the widget's size or its font changes: a smaller size of the type scale, or
// lines broken at spaces. The widget's own style sheet gives the size it
// starts from.
namespace FittedText {
// A title bar's title: one line, or lines broken at spaces that keep their
// distance from the bar's edges. The label's text stays `text`.
void setTitle(QLabel* label, const QString& text);
// A tile's label: the button's text becomes the lines of `text`, one per line.
void setTile(QAbstractButton* button, const QString& text);
// The text given to setTile, as it reads before it was broken into lines.
QString tileText(const QAbstractButton* button);
} // namespace FittedText

} // namespace zorv
