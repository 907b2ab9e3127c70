/*
 * Checks how widgets fit and how their text is drawn, by recomputing layouts or painting into an
 * image. The misfit functions return an empty string when nothing is wrong, else one line that
 * gathers the problems found, with measurements a failing test can print. Those about a label's
 * lines take the text the label says it draws, and most lay it out again through one shared
 * helper. Functions that take a non-const label set its text, and some resize it, so it comes back
 * changed; those that take a const one measure it as it stands.
 */
#include "Measure.h"

#include "platform/ui/Label.h"
#include "platform/ui/LineBreaks.h"
#include "platform/ui/TableView.h"
#include "support/PaintedText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

namespace zorv::test {

namespace {

// Where a word may end: a space, or the zero-width space that marks the end
// of a word in Japanese, which writes none.
bool endsWord(QChar c) {
    return c.isSpace() || c == QChar(0x200B);
}

// `text` with a word joiner between every two characters of a word: drawn
// the same, but breakable at its spaces only.
QString breakableAtSpacesOnly(const QString& text) {
    QString joined;
    for (qsizetype i = 0; i < text.size(); ++i) {
        joined += text[i];
        // No joiner goes next to a space, so breaks stay possible there, nor after a high
        // surrogate, where it would split one character's pair. "ab c" becomes a, joiner, b,
        // space, c.
        const bool inWord = i + 1 < text.size() && !endsWord(text[i]) && !endsWord(text[i + 1]) &&
                            !text[i].isHighSurrogate();
        if (inWord)
            joined += QChar(0x2060);
    }
    return joined;
}

// The lines `label` draws `drawn` on, as its style draws a word-wrapped
// text, without the word joiners that only keep words whole; and the widest
// line's ink.
QStringList drawnLines(const Label* label, const QString& drawn, qreal* widest) {
    QString laid = drawn;
    // QTextLayout lays out a single paragraph and does not break at '\n', so the breaks already in
    // the text have to become line separators.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    // Only the width limits the layout. Lines past the label's bottom are still returned, so
    // height needs a check of its own.
    const int width = label->textRoom().width();
    QStringList lines;
    *widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line is measured or sliced, since it decides how much
        // text the line takes.
        line.setLineWidth(width);
        *widest = std::max(*widest, line.naturalTextWidth());
        // The slice can still hold the space a break falls at, so callers that look at a line's
        // ends trim it first.
        lines << laid.mid(line.textStart(), line.textLength())
                     .remove(QChar(LineBreaks::wordJoiner))
                     .remove(QChar::LineSeparator);
    }
    layout.endLayout();
    return lines;
}

QString describe(const QRect& r) {
    return QStringLiteral("%1x%2 at (%3,%4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// True when `w` is the view a list scrolls its rows in.
bool scrollsRows(const QWidget* w) {
    // The cast gives null for a missing parent as well as for one of another type, so a top-level
    // widget yields false.
    auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    return area && area->viewport() == w;
}

} // namespace

QList<QWidget*> tappableControls(QWidget* root) {
    QList<QWidget*> controls;
    // Visibility is taken relative to `root`, so controls count even while `root` itself has not
    // been shown.
    const auto shown = [root](const QWidget* w) {
        return w->isVisibleTo(root) && w->isEnabled();
    };
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (shown(button))
            controls << button;
    // A field that is read-only or takes no focus can't be typed into after a tap, so it is left
    // out.
    for (auto* field : root->findChildren<QLineEdit*>())
        if (shown(field) && !field->isReadOnly() && field->focusPolicy() != Qt::NoFocus)
            controls << field;
    // Cells are asked for row by row, and a row for which the table returns no cell is skipped.
    for (auto* table : root->findChildren<TableView*>())
        if (shown(table))
            for (int row = 0; row < table->numberOfRows(); ++row)
                if (QWidget* cell = table->cellForRow(row); cell && shown(cell))
                    controls << cell;
    return controls;
}

// `root` must be an ancestor of `control`, as both rectangles are mapped into its coordinates.
// `least` applies to width and height alike, and to the whole control rather than its visible
// part.
QString tapMisfit(const QWidget* control, const QWidget* root, int least) {
    const QRect whole(control->mapTo(root, QPoint()), control->size());
    QRect seen = whole;
    // Clips the control by each ancestor up to and including `root`, but stops before a scroll
    // area's viewport: a row scrolled partly out of view is not cut off. A 50x50 control at x 280
    // in a 300 px wide root is seen as 20x50 and reported.
    for (const QWidget* around = control->parentWidget(); around && !scrollsRows(around);
         around = around->parentWidget()) {
        seen &= QRect(around->mapTo(root, QPoint()), around->size());
        if (around == root)
            break;
    }
    QStringList problems;
    if (whole.width() < least || whole.height() < least)
        problems << QStringLiteral("under %1 px").arg(least);
    if (seen != whole)
        problems << QStringLiteral("cut to %1").arg(describe(seen));
    if (problems.isEmpty())
        return {};
    auto* button = qobject_cast<const QAbstractButton*>(control);
    const QString text = button ? button->text() : QString();
    return QStringLiteral("%1%2 %3: %4")
        .arg(control->objectName().isEmpty()
                 ? QString::fromLatin1(control->metaObject()->className())
                 : control->objectName(),
             text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text), describe(whole),
             problems.join(QStringLiteral("; ")));
}

// Returns the bounds of the ink in `root`'s coordinates, or an empty rectangle when nothing stands
// out or nothing could be grabbed.
QRect inkRect(const QWidget* widget, QWidget* root) {
    const QRect area(widget->mapTo(root, QPoint()), widget->size());
    const QImage image = root->grab(area).toImage();
    if (image.isNull())
        return {};
    // The top left pixel serves as the background, so the widget's corner must be free of ink.
    const QColor ground = image.pixelColor(0, 0);
    const auto stands = [&ground](const QColor& c) {
        constexpr int kAgainstGround = 96;
        // The differences of the three channels are summed. On white, a grey of 220 gives 105 and
        // counts as ink; one of 225 gives 90 and does not.
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                   std::abs(c.blue() - ground.blue()) >
               kAgainstGround;
    };
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (stands(image.pixelColor(x, y)))
                ink |= QRect(x, y, 1, 1);
    return ink.translated(area.topLeft());
}

QString titleMisfit(const QLabel* label, const QWidget* bar, int inset) {
    const QFontMetrics metrics(label->font());
    const int m = label->margin();
    const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    // The label's own alignment and wrapping go into the measurement, so `drawn` has the position
    // of the text as well as its size.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QString text = label->text();
    const QRect drawn = metrics.boundingRect(room, flags, text);
    QStringList problems;
    if (drawn.width() > room.width())
        problems << QStringLiteral("%1 px wide in %2 px").arg(drawn.width()).arg(room.width());
    // Measures again with breaks inside words forbidden. A different rectangle means the first
    // layout needed such a break.
    if (drawn != metrics.boundingRect(room, flags, breakableAtSpacesOnly(text)))
        problems << QStringLiteral("broken inside a word");
    const QRect inBar(label->mapTo(bar, drawn.topLeft()), drawn.size());
    // QRect's bottom() is the last row inside the rectangle, hence the >=. With a 44 px bar and an
    // inset of 4, the text may cover rows 4 to 39.
    if (inBar.top() < inset || inBar.bottom() >= bar->height() - inset)
        problems << QStringLiteral("%1 within %2 px of the %3 px bar's edges")
                        .arg(describe(inBar))
                        .arg(inset)
                        .arg(bar->height());
    if (problems.isEmpty())
        return {};
    return QStringLiteral("\"%1\" at %2 px: %3")
        .arg(text)
        .arg(label->fontInfo().pixelSize())
        .arg(problems.join(QStringLiteral("; ")));
}

QString tileMisfit(const QAbstractButton* button, const QString& source) {
    QStyleOptionButton option;
    option.initFrom(button);
    // The style says how much of the button is left for its contents, so frame and padding are not
    // counted as room for text.
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics(button->font());
    const QString text = button->text();
    // Without a word wrap flag the text breaks only at its own '\n's, so this measures the lines
    // as the button's text already has them.
    const QRect drawn = metrics.boundingRect(room, Qt::AlignCenter, text);
    QStringList problems;
    if (drawn.width() > room.width() || drawn.height() > room.height())
        problems << QStringLiteral("%1x%2 px in %3x%4 px")
                        .arg(drawn.width())
                        .arg(drawn.height())
                        .arg(room.width())
                        .arg(room.height());
    // A line ends where a word does: at a space, which the break takes, or
    // at a zero-width one, which stays.
    QString read = text;
    // Must come before the general replacement, which would otherwise turn the newline after a
    // zero-width space into a space `source` lacks. "New\nfile" reads "New file", while a
    // zero-width break leaves no gap.
    read.replace(QStringLiteral("\u200B\n"), QStringLiteral("\u200B"));
    read.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (read != source)
        problems << QStringLiteral("reads \"%1\"").arg(read);
    if (problems.isEmpty())
        return {};
    return QStringLiteral("\"%1\" at %2 px: %3")
        .arg(source)
        .arg(button->fontInfo().pixelSize())
        .arg(problems.join(QStringLiteral("; ")));
}

namespace {
// A label's lines, apart by '|', at `width` and what is wrong with them; empty
// when nothing is.
QString linesMisfit(const QString& lines, int width, const QStringList& problems) {
    if (problems.isEmpty())
        return {};
    return QStringLiteral("\"%1\" in %2 px: %3")
        .arg(lines)
        .arg(width)
        .arg(problems.join(QStringLiteral("; ")));
}
} // namespace

QString unspacedMisfit(Label* label, const QString& text, const QStringList& words) {
    // The text is set first because the room, the drawn text and the height asked for are all read
    // from the label afterwards.
    label->setText(text);
    const QRect room = label->textRoom();
    qreal widest = 0;
    const QString drawn = label->drawnText(room.width());
    const QStringList lines = drawnLines(label, drawn, &widest);
    const QString closing = QStringLiteral(u"、。，．！？：；）」』】》”’");
    // Small kana and the long vowel mark may not begin a line, but they do count as characters on
    // the last one; closing marks are barred from both.
    const QString noStart = closing + QStringLiteral(u"ぁぃぅぇぉっゃゅょァィゥェォッャュョー");
    QStringList problems;
    if (widest > room.width())
        problems << QStringLiteral("%1 px wide in %2 px").arg(widest).arg(room.width());
    // No taller than the height the label asks its layout for.
    const int asked = label->heightForWidth(label->width()) - (label->height() - room.height());
    // The rectangle is made far taller than any text here needs, so only the width shapes the
    // result.
    const int high = label->fontMetrics()
                         .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, drawn)
                         .height();
    if (high > asked)
        problems << QStringLiteral("%1 px high where it asks for %2 px").arg(high).arg(asked);
    // Starts at the second line, since the first begins where the text does and not at a break.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty() && noStart.contains(lines[i].front()))
            problems << QStringLiteral("line %1 begins with %2").arg(i + 1).arg(lines[i].front());
    if (lines.size() > 1) {
        QString last = lines.back().trimmed();
        // Closing marks don't count as company: a last line of one kana and a full stop is left
        // with one character and is reported.
        last.removeIf([&](QChar c) { return closing.contains(c); });
        if (last.size() < 2)
            problems << QStringLiteral("one character alone on the last line");
    }
    // Every character drawn, in order: only the spaces a break takes may go.
    const auto inked = [](QString s) {
        return s.removeIf([](QChar c) { return c.isSpace(); });
    };
    if (inked(lines.join(QString())) != inked(text))
        problems << QStringLiteral("characters lost");
    // The bar between lines keeps a word split by a break from being found whole: "設定" drawn as
    // "設|定" counts 0 times against 1 in the text.
    const QString broken = lines.join(QLatin1Char('|'));
    for (const QString& word : words)
        if (broken.count(word) != text.count(word))
            problems << QStringLiteral("%1 broken").arg(word);
    return linesMisfit(broken, room.width(), problems);
}

namespace {

// The rows of `label`, drawn with its text on white at the height it asks
// for, that hold ink, among its top and bottom ones.
QStringList inkedEdges(Label* label) {
    const int width = label->width();
    const int height =
        label->hasHeightForWidth() ? label->heightForWidth(width) : label->sizeHint().height();
    // The resize outlasts the call. The image takes the same size, so rows 0 and height - 1 are
    // the label's own outermost ones.
    label->resize(width, height);
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // DrawChildren alone leaves out the window background, which would otherwise be painted over
    // the white that ink is measured against.
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Faint antialiasing counts: a mark cut at the edge shows as one.
    const auto inked = [&image](int y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Measures the distance from white over all three channels: a grey of 238 gives 51 and
            // counts, one of 240 gives 45 and does not.
            if (3 * 255 - c.red() - c.green() - c.blue() > 48)
                return true;
        }
        return false;
    };
    QStringList edges;
    if (inked(0))
        edges << QStringLiteral("top");
    if (inked(height - 1))
        edges << QStringLiteral("bottom");
    return edges;
}

} // namespace

QString edgeInkMisfit(Label* label, const QString& text) {
    QStringList problems;
    label->setText(text);
    qreal widest = 0;
    // The lines are taken before the label gets its first line as text below, and the message at
    // the end still quotes them.
    const QStringList lines =
        drawnLines(label, label->drawnText(label->textRoom().width()), &widest);
    if (const QStringList edges = inkedEdges(label); !edges.isEmpty())
        problems << QStringLiteral("ink on the %1 row").arg(edges.join(QStringLiteral(" and ")));
    if (lines.size() > 1) {
        // Alone, the first line gets a height of its own and has to clear both edges, where in the
        // full text others lie below it. The label keeps this shorter text afterwards.
        label->setText(lines.front().trimmed());
        if (const QStringList edges = inkedEdges(label); !edges.isEmpty())
            problems << QStringLiteral("its first line alone: ink on the %1 row")
                            .arg(edges.join(QStringLiteral(" and ")));
    }
    if (problems.isEmpty())
        return {};
    return QStringLiteral("\"%1\" at %2 px: %3")
        .arg(lines.join(QLatin1Char('|')))
        .arg(label->fontInfo().pixelSize())
        .arg(problems.join(QStringLiteral("; ")));
}

QString paintedMisfit(Label* label, const QString& text) {
    label->setText(text);
    // The label gets the full height it asks for before it is painted, so that a shortage of
    // height does not affect the lines compared.
    label->resize(label->width(), label->heightForWidth(label->width()));
    const int width = label->textRoom().width();
    // The label marks its chosen breaks with '\n'. Comparing list with list finds a break painted
    // elsewhere even when the characters are the same.
    const QStringList chosen = label->drawnText(width).split(QLatin1Char('\n'));
    const QStringList painted = paintedLines(label);
    // Spaces aside: a break takes the one it falls at.
    const auto inked = [](QStringList lines) {
        for (QString& line : lines)
            line.removeIf([](QChar c) { return c.isSpace() || c == QChar(0x200B); });
        return lines;
    };
    if (inked(painted) == inked(chosen))
        return {};
    return linesMisfit(chosen.join(QLatin1Char('|')), width,
                       {QStringLiteral("painted \"%1\"").arg(painted.join(QLatin1Char('|')))});
}

QString loneWordMisfit(const Label* label) {
    const int width = label->textRoom().width();
    qreal widest = 0;
    const QStringList lines = drawnLines(label, label->drawnText(width), &widest);
    QStringList problems;
    if (widest > width)
        problems << QStringLiteral("%1 px wide in %2 px").arg(widest).arg(width);
    // A last line without a space holds a single word. Text that fits on one line passes, however
    // short.
    if (lines.size() > 1 && !lines.back().trimmed().contains(QLatin1Char(' ')))
        problems << QStringLiteral("\"%1\" alone on the last line").arg(lines.back().trimmed());
    return linesMisfit(lines.join(QLatin1Char('|')), width, problems);
}

QString runningMisfit(const Label* label) {
    const int width = label->textRoom().width();
    qreal widest = 0;
    QStringList lines = drawnLines(label, label->drawnText(width), &widest);
    // A space left at a line's end would be counted on top of the one added below, and one at a
    // line's start would make its first word empty.
    for (QString& line : lines)
        line = line.trimmed();
    const QFontMetricsF metrics(label->font());
    QStringList problems;
    if (widest > width)
        problems << QStringLiteral("%1 px wide in %2 px").arg(widest).arg(width);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QStringList next = lines[i + 1].split(QLatin1Char(' '));
        // A last line of exactly two words is exempt: its first word may have been moved down so
        // that the other does not stand alone, which loneWordMisfit reports.
        if (i + 2 == lines.size() && next.size() == 2)
            continue;
        // A line is too short when the next line's first word, with a space before it, would still
        // have fitted. In 200 px, a 150 px line followed by a word that takes 45 px with its space
        // comes to 195 and is reported.
        if (metrics.horizontalAdvance(lines[i] + QLatin1Char(' ') + next.front()) <= width)
            problems << QStringLiteral("line %1 has room for \"%2\"").arg(i + 1).arg(next.front());
    }
    return linesMisfit(lines.join(QLatin1Char('|')), width, problems);
}

} // namespace zorv::test
