#include "platform/ui/TextFit.h"

#include "platform/ui/Theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>

namespace zorv {

namespace {
constexpr QChar zeroWidthSpace(0x200B);
} // namespace

TextFit::Layout TextFit::layOut(const QString& text, const QFont& font, qreal width) {
    // As Qt draws a label's or a button's text: a new line at every '\n',
    // wrapped at the breaks its line breaking allows.
    QString drawn = text;
    drawn.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(drawn, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const qreal leading = std::max<qreal>(0, QFontMetricsF(font).leading());
    Layout out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (!out.lines.isEmpty()) {
            out.height += leading;
            const QString previous = out.lines.back();
            // A line Qt ended itself (not at a '\n') must end in a space, or
            // in the zero-width space that marks where a Japanese word ends.
            if (!previous.isEmpty() && !previous.back().isSpace() &&
                previous.back() != zeroWidthSpace)
                out.breaksAtSpaces = false;
        }
        line.setPosition(QPointF(0, out.height));
        out.height += line.height();
        out.widest = std::max(out.widest, line.naturalTextWidth());
        out.lines.push_back(drawn.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    for (QString& line : out.lines)
        line = line.trimmed();
    return out;
}

TextFit TextFit::evenOut(const QString& text, const QFont& font, int width, qsizetype count) {
    // The narrowest width that still takes no more lines evens them out, so
    // no word is left alone on the last one.
    TextFit best{font.pixelSize(), layOut(text, font, width).lines, width, true};
    int low = 1;
    int high = width;
    while (low < high) {
        const int middle = (low + high) / 2;
        const Layout laid = layOut(text, font, middle);
        if (laid.lines.size() <= count && laid.breaksAtSpaces && laid.widest <= middle) {
            best.lines = laid.lines;
            best.width = middle;
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return best;
}

namespace {

// Marks that end a sentence, those that end a clause within one, and those
// that may close either after them: a line reads best broken after a
// sentence's stop, and next best after a clause's.
const QString sentenceStops = QStringLiteral(u".!?。！？");
const QString clauseStops = QStringLiteral(u",;:…，；：、");
const QString closers = QStringLiteral(u"\"')]”’）」』】》");
// Brackets, inside which no mark ends anything a line may break after: the
// colon of "(code: 1201)" introduces what follows it.
const QString openBrackets = QStringLiteral(u"([{（［｛【〔〈《「『");
const QString closeBrackets = QStringLiteral(u")]}）］｝】〕〉》」』");

// What the place before a line ends after, as far as reading goes.
enum class Stop : std::uint8_t { Sentence, Clause, None };

// The stop before each place of text[from, to): stops[i] for the place
// before text[from + i]. A place inside brackets has none.
std::vector<Stop> stopsOf(const QString& text, qsizetype from, qsizetype to) {
    std::vector<Stop> stops(size_t(to - from), Stop::None);
    int depth = 0;
    qsizetype mark = -1; // the last mark that is neither a space nor a closer
    for (qsizetype at = from; at < to; ++at) {
        // A bracket right after a mark, such as a code after a text's stop,
        // goes on with what it follows.
        const bool goesOn = at > from && openBrackets.contains(text[at]) && !text[at - 1].isSpace();
        if (at > from && depth == 0 && mark >= 0 && !goesOn) {
            if (sentenceStops.contains(text[mark]))
                stops[size_t(at - from)] = Stop::Sentence;
            else if (clauseStops.contains(text[mark]))
                stops[size_t(at - from)] = Stop::Clause;
        }
        const QChar c = text[at];
        if (openBrackets.contains(c))
            ++depth;
        else if (closeBrackets.contains(c))
            depth = std::max(0, depth - 1);
        if (!c.isSpace() && !closers.contains(c))
            mark = at;
    }
    return stops;
}

// The widths of the lines a paragraph can be broken into at its cuts, each
// as QFontMetricsF measures the line alone, trimmed. A line is its pieces
// between cuts: each piece is measured once, and so is each pair of
// neighbouring pieces, whose difference from the two apart is what shaping
// across their seam adds (kerning, a script carried over); a line's width is
// then a sum, not a shaping of every candidate line again. A paragraph with a
// piece of spaces alone, whose trimming reaches past one piece, is measured
// line by line.
class LineWidths {
public:
    LineWidths(const QString& text, const std::vector<qsizetype>& cuts,
               const QFontMetricsF& metrics)
        : text_(text), cuts_(cuts), metrics_(metrics) {
        const size_t pieces = cuts.size() - 1;
        for (size_t i = 0; i < pieces; ++i)
            if (piece(i).trimmed().isEmpty())
                return;
        bySum_ = true;
        upTo_.assign(pieces + 1, 0);
        seams_.assign(pieces, 0);
        leading_.assign(pieces, 0);
        trailing_.assign(pieces, 0);
        alone_.assign(pieces, 0);
        std::vector<qreal> whole(pieces);
        for (size_t i = 0; i < pieces; ++i) {
            const QStringView p = piece(i);
            whole[i] = measure(p);
            qsizetype lead = 0;
            while (p[lead].isSpace())
                ++lead;
            qsizetype end = p.size();
            while (p[end - 1].isSpace())
                --end;
            if (lead > 0)
                leading_[i] = whole[i] - measure(p.sliced(lead));
            if (end < p.size())
                trailing_[i] = whole[i] - measure(p.first(end));
            alone_[i] = lead > 0 || end < p.size() ? measure(p.sliced(lead, end - lead)) : whole[i];
        }
        for (size_t i = 0; i + 1 < pieces; ++i)
            seams_[i] = measure(QStringView(text_).sliced(cuts_[i], cuts_[i + 2] - cuts_[i])) -
                        whole[i] - whole[i + 1];
        for (size_t i = 0; i < pieces; ++i)
            upTo_[i + 1] = upTo_[i] + whole[i] + (i > 0 ? seams_[i - 1] : 0);
    }

    // The line from cut `a` to cut `b`.
    qreal operator()(size_t a, size_t b) const {
        if (!bySum_)
            return metrics_.horizontalAdvance(text_.mid(cuts_[a], cuts_[b] - cuts_[a]).trimmed());
        if (a + 1 == b)
            return alone_[a];
        return upTo_[b] - upTo_[a] - (a > 0 ? seams_[a - 1] : 0) - leading_[a] - trailing_[b - 1];
    }

private:
    QStringView piece(size_t i) const {
        return QStringView(text_).sliced(cuts_[i], cuts_[i + 1] - cuts_[i]);
    }
    qreal measure(QStringView s) const { return metrics_.horizontalAdvance(s.toString()); }

    const QString& text_;
    const std::vector<qsizetype>& cuts_;
    const QFontMetricsF& metrics_;
    bool bySum_ = false;
    // upTo_[k]: pieces 0 to k - 1 side by side, with the seams between them.
    std::vector<qreal> upTo_;
    // seams_[i]: what shaping pieces i and i + 1 together adds to the two.
    std::vector<qreal> seams_;
    // The spaces trimmed from piece i where a line begins or ends with it.
    std::vector<qreal> leading_;
    std::vector<qreal> trailing_;
    // Piece i on a line of its own, trimmed.
    std::vector<qreal> alone_;
};

// One paragraph of a wrapped text, text[from, to), broken at its places.
class ParagraphWrap {
public:
    ParagraphWrap(const QString& text, qsizetype from, qsizetype to,
                  const std::vector<bool>& places, const QFontMetricsF& metrics, qreal width,
                  bool unspaced)
        : text_(text), width_(width), unspaced_(unspaced) {
        cuts_.push_back(from);
        for (qsizetype at = from + 1; at < to; ++at)
            if (size_t(at) < places.size() && places[size_t(at)])
                cuts_.push_back(at);
        cuts_.push_back(to);
        widths_.emplace(text_, cuts_, metrics);
        const std::vector<Stop> stops = stopsOf(text, from, to);
        for (size_t j = 1; j + 1 < cuts_.size(); ++j)
            stops_.push_back(stops[size_t(cuts_[j] - from)]);
    }
    // The widths keep to the cuts they were made from.
    ParagraphWrap(const ParagraphWrap&) = delete;
    ParagraphWrap& operator=(const ParagraphWrap&) = delete;

    // The lines as chosen for `shape`; empty when a piece is wider than the
    // line.
    std::optional<QStringList> lines(TextFit::Shape shape) const {
        const std::optional<std::vector<size_t>> starts =
            shape == TextFit::Shape::Evened ? evened() : running();
        if (!starts)
            return std::nullopt;
        QStringList out;
        for (size_t k = 0; k < starts->size(); ++k)
            out << line((*starts)[k], k + 1 < starts->size() ? (*starts)[k + 1] : last());
        return out;
    }

private:
    size_t last() const { return cuts_.size() - 1; }
    QString line(size_t a, size_t b) const {
        return text_.mid(cuts_[a], cuts_[b] - cuts_[a]).trimmed();
    }
    qreal widthOf(size_t a, size_t b) const { return (*widths_)(a, b); }
    // A last line from cut `a` on that stands alone: one word, or in an
    // unspaced text one character besides its marks. The first line of a
    // paragraph never does.
    bool alone(size_t a) const {
        if (a == 0)
            return false;
        if (!unspaced_)
            return a + 1 == last();
        const QString rest = line(a, last());
        return std::count_if(rest.begin(), rest.end(),
                             [](QChar c) { return c.isLetterOrNumber(); }) < 2;
    }

    // The fewest lines, then the fewest breaks away from a sentence's stop,
    // then the fewest away from any stop, then a last line not alone, then the evenest lines (the
    // least sum of their widths squared, which for a given text is least where they are alike):
    // each cut keeps the best way to end a line there, which no later line changes.
    std::optional<std::vector<size_t>> evened() const {
        struct Way {
            int lines = 0;
            // Breaks after no sentence's stop; after no stop at all.
            int offSentence = 0;
            int loose = 0;
            bool alone = false;
            qreal squares = 0;
            size_t from = 0;
            auto rank() const { return std::tie(lines, offSentence, loose, alone, squares); }
        };
        std::vector<std::optional<Way>> best(cuts_.size());
        best[0] = Way{};
        for (size_t k = 1; k < cuts_.size(); ++k) {
            for (size_t j = k; j-- > 0;) {
                const qreal w = widthOf(j, k);
                if (w > width_) {
                    if (j + 1 == k)
                        return std::nullopt;
                    break;
                }
                if (!best[j])
                    continue;
                const Stop stop = j > 0 ? stops_[j - 1] : Stop::Sentence;
                const Way way{best[j]->lines + 1,
                              best[j]->offSentence + int(stop != Stop::Sentence),
                              best[j]->loose + int(stop == Stop::None),
                              k == last() && alone(j),
                              best[j]->squares + w * w,
                              j};
                if (!best[k] || way.rank() < best[k]->rank())
                    best[k] = way;
            }
        }
        std::vector<size_t> starts;
        for (size_t k = last(); k > 0; k = best[k]->from)
            starts.insert(starts.begin(), best[k]->from);
        return starts;
    }

    // Each line filled in turn; a last line alone takes pieces from the line
    // before while that leaves it a piece and the last line has room.
    std::optional<std::vector<size_t>> running() const {
        std::vector<size_t> starts{0};
        for (size_t k = 1; k < cuts_.size(); ++k) {
            if (widthOf(starts.back(), k) <= width_)
                continue;
            if (starts.back() + 1 == k || widthOf(k - 1, k) > width_)
                return std::nullopt;
            starts.push_back(k - 1);
        }
        if (starts.size() > 1 && alone(starts.back())) {
            const size_t before = starts[starts.size() - 2];
            for (size_t s = starts.back() - 1; s > before && widthOf(s, last()) <= width_; --s)
                if (!alone(s)) {
                    starts.back() = s;
                    break;
                }
        }
        return starts;
    }

    const QString& text_;
    qreal width_;
    bool unspaced_;
    std::vector<qsizetype> cuts_;
    std::optional<LineWidths> widths_;
    // stops_[j - 1]: what a line that ends at cut j ends after.
    std::vector<Stop> stops_;
};

} // namespace

std::optional<QStringList> TextFit::wrap(const QString& text, const QFont& font, int width,
                                         const std::vector<bool>& places, Shape shape,
                                         bool unspaced) {
    const QFontMetricsF metrics(font);
    QStringList lines;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype to = text.indexOf(QLatin1Char('\n'), from);
        if (to < 0)
            to = text.size();
        const auto paragraph =
            ParagraphWrap(text, from, to, places, metrics, width, unspaced).lines(shape);
        if (!paragraph)
            return std::nullopt;
        lines << *paragraph;
        from = to + 1;
    }
    return lines;
}

TextFit TextFit::fit(const QString& text, const QFont& font, QSize box, int oneLineDownTo) {
    const int own = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    std::vector<int> sizes{own};
    for (int size : Theme::typeScale)
        if (size < own)
            sizes.push_back(size);
    const auto at = [&](int size) {
        QFont probe = font;
        probe.setPixelSize(size);
        return probe;
    };
    const auto fitsAt = [&](int size, qsizetype maxLines) -> std::optional<Layout> {
        Layout laid = layOut(text, at(size), box.width());
        if (laid.breaksAtSpaces && laid.widest <= box.width() && laid.height <= box.height() &&
            laid.lines.size() <= maxLines)
            return laid;
        return std::nullopt;
    };
    // One line while the type stays at least `oneLineDownTo`; then lines
    // broken at spaces, from the largest size down.
    for (int size : sizes)
        if (size >= oneLineDownTo && fitsAt(size, 1))
            return {size, {text.trimmed()}, box.width(), true};
    for (int size : sizes)
        if (const auto laid = fitsAt(size, std::numeric_limits<qsizetype>::max()))
            return laid->lines.size() > 1 ? evenOut(text, at(size), box.width(), laid->lines.size())
                                          : TextFit{size, laid->lines, box.width(), true};
    return {sizes.back(), layOut(text, at(sizes.back()), box.width()).lines, box.width(), false};
}

namespace {

constexpr const char* kFitterName = "zorvTextFitter";

// Rides on one widget and fits its text again at every change of its text,
// size or font; the widget's style sheet as it came holds its own size.
class Fitter : public QObject {
public:
    enum class Kind { Title, Tile };

    static Fitter* of(QWidget* widget, Kind kind) {
        if (auto* f =
                widget->findChild<Fitter*>(QLatin1String(kFitterName), Qt::FindDirectChildrenOnly))
            return f;
        return new Fitter(widget, kind);
    }
    static const Fitter* find(const QWidget* widget) {
        return widget ? widget->findChild<const Fitter*>(QLatin1String(kFitterName),
                                                         Qt::FindDirectChildrenOnly)
                      : nullptr;
    }

    void setText(const QString& text) {
        source_ = text;
        refit();
    }
    const QString& text() const { return source_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (!applying_ && (type == QEvent::Resize || type == QEvent::FontChange))
            refit();
        return false;
    }

private:
    Fitter(QWidget* widget, Kind kind)
        : QObject(widget), widget_(widget), kind_(kind), ownSheet_(widget->styleSheet()) {
        setObjectName(QLatin1String(kFitterName));
        widget->ensurePolished();
        ownFont_ = widget->font();
        widget->installEventFilter(this);
    }

    QSize box() const {
        if (kind_ == Kind::Tile) {
            auto* button = static_cast<QAbstractButton*>(widget_.data());
            QStyleOptionButton option;
            option.initFrom(button);
            return button->style()
                ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                .size();
        }
        // The whole label: the side margins are this fitter's own.
        auto* label = static_cast<QLabel*>(widget_.data());
        return {label->width() - 2 * label->margin(), label->height() - 2 * Theme::barTextInset};
    }

    void refit() {
        if (!widget_ || widget_->width() <= 0)
            return;
        // The weight and family come from the style as it is now; the size
        // from the widget's own sheet.
        QFont font = widget_->font();
        font.setPixelSize(ownFont_.pixelSize() > 0 ? ownFont_.pixelSize()
                                                   : QFontInfo(ownFont_).pixelSize());
        // A title keeps to one line down to the footnote size; a tile, whose
        // room is tall, breaks into lines at its own size first.
        const QSize room = box();
        const TextFit fitted = kind_ == Kind::Title
                                   ? TextFit::fit(source_, font, room, Theme::footnoteSize)
                                   : TextFit::fit(source_, font, room);
        const QString sheet =
            fitted.pixelSize == font.pixelSize()
                ? ownSheet_
                : ownSheet_ + QStringLiteral(" font-size: %1px;").arg(fitted.pixelSize);
        applying_ = true;
        if (sheet != widget_->styleSheet())
            widget_->setStyleSheet(sheet);
        if (kind_ == Kind::Tile) {
            auto* button = static_cast<QAbstractButton*>(widget_.data());
            const QString lines = fitted.lines.join(QLatin1Char('\n'));
            if (button->text() != lines)
                button->setText(lines);
        } else {
            // The label wraps its own text: narrowed to the even width, it
            // wraps where the lines come out even.
            const int side = fitted.lines.size() > 1 ? (room.width() - fitted.width) / 2 : 0;
            const QMargins margins(side, 0, side, 0);
            if (widget_->contentsMargins() != margins)
                widget_->setContentsMargins(margins);
        }
        applying_ = false;
    }

    QPointer<QWidget> widget_;
    Kind kind_;
    QString ownSheet_;
    QFont ownFont_;
    QString source_;
    bool applying_ = false;
};

} // namespace

namespace FittedText {

void setTitle(QLabel* label, const QString& text) {
    if (!label)
        return;
    label->setText(text);
    Fitter::of(label, Fitter::Kind::Title)->setText(text);
}

void setTile(QAbstractButton* button, const QString& text) {
    if (!button)
        return;
    button->setText(text);
    Fitter::of(button, Fitter::Kind::Tile)->setText(text);
}

QString tileText(const QAbstractButton* button) {
    const Fitter* fitter = Fitter::find(button);
    return fitter ? fitter->text() : button ? button->text() : QString();
}

} // namespace FittedText

} // namespace zorv
