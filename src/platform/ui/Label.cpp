#include "platform/ui/Label.h"

#include "platform/ui/LineBreaks.h"
#include "platform/ui/TextFit.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace zorv {

namespace {
// A layout asks at its own width and at the width of the size hint; a resize
// brings a few more.
constexpr size_t kWidthsKept = 4;

// A text as laid out by some label, or its ink as measured: its text, the
// font it was laid out in (by its place among the fonts kept, see
// LaidStore), and for its lines the width and the shape of its lines.
struct LaidKey {
    QString text;
    int font;
    int width;
    TextFit::Shape shape;
    bool operator==(const LaidKey&) const = default;
};

// A key's width for a text's ink, which is the same at every width.
constexpr int kInkWidth = -1;

size_t qHash(const LaidKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width, int(key.shape));
}

// What is kept for a key: a text's lines, or its ink.
using Kept = std::variant<QString, QMargins>;

// What labels laid out lately, shared between them: a payment's scenes are
// made afresh for every payment, with the same texts at the same widths.
// One bound, in bytes, covers all it keeps: lines, inks, their keys and
// the fonts. A text that takes more than the whole store stays with its own
// label.
class LaidStore {
public:
    const QString* find(const QString& text, const QFont& font, int width, TextFit::Shape shape) {
        const Kept* kept = lookUp(text, font, width, shape);
        return kept ? std::get_if<QString>(kept) : nullptr;
    }

    void keep(const QString& text, const QFont& font, int width, TextFit::Shape shape,
              const QString& laid) {
        keep(LaidKey{text, keptFontAt(font), width, shape}, laid);
    }

    const QMargins* findInk(const QString& text, const QFont& font) {
        const Kept* kept = lookUp(text, font, kInkWidth, TextFit::Shape::Evened);
        return kept ? std::get_if<QMargins>(kept) : nullptr;
    }

    void keepInk(const QString& text, const QFont& font, QMargins ink) {
        keep(LaidKey{text, keptFontAt(font), kInkWidth, TextFit::Shape::Evened}, ink);
    }

    size_t bytes() const { return size_t(kept_.totalCost()) + fonts_.size() * kFontBytes; }

private:
    static constexpr size_t kFontsKept = 32;
    // A font kept: its object, and its shared block with the names of its
    // families, which the list may be the last to hold.
    static constexpr size_t kFontBytes = sizeof(QFont) + 512;

    const Kept* lookUp(const QString& text, const QFont& font, int width, TextFit::Shape shape) {
        const int at = fontAt(font);
        return at < 0 ? nullptr : kept_.object(LaidKey{text, at, width, shape});
    }

    void keep(LaidKey key, Kept kept) {
        const qsizetype bytes = bytesKept(key.text, kept);
        kept_.insert(std::move(key), new Kept(std::move(kept)), bytes);
    }

    // The font's place in the list, or -1. Fonts are told apart by all that
    // lays text out differently, kerning and hinting included, which a
    // font's key string leaves out.
    int fontAt(const QFont& font) const {
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == font)
                return int(i);
        return -1;
    }

    // The font's place in the list, added where it is not there yet.
    int keptFontAt(const QFont& font) {
        if (const int at = fontAt(font); at >= 0)
            return at;
        // Fonts are few (one a style); should they not be, start afresh
        // rather than let the list grow.
        if (fonts_.size() == kFontsKept) {
            kept_.clear();
            fonts_.clear();
        }
        fonts_.push_back(font);
        return int(fonts_.size()) - 1;
    }

    // The memory one entry holds: the cache's node (key, value pointer,
    // cost, links) with its share of the hash's slots, the value, the key's
    // text block (header, characters and the allocator's own share), and the
    // lines' own block. An ink, or lines drawn as set, share the text's
    // block; the text counts in full all the same, as the entry may be the
    // last to hold it.
    static qsizetype bytesKept(const QString& text, const Kept& kept) {
        constexpr size_t kNode = sizeof(LaidKey) + 4 * sizeof(void*) + 8;
        constexpr size_t kBlock = 48;
        const auto block = [](const QString& s) {
            return kBlock + size_t(s.capacity()) * sizeof(QChar);
        };
        size_t bytes = kNode + sizeof(Kept) + kBlock + block(text);
        if (const QString* lines = std::get_if<QString>(&kept); lines && !lines->isSharedWith(text))
            bytes += block(*lines);
        return qsizetype(bytes);
    }

    QCache<LaidKey, Kept> kept_{qsizetype(Label::laidBytesKept - kFontsKept * kFontBytes)};
    std::vector<QFont> fonts_;
};

LaidStore& laidLately() {
    static LaidStore store;
    return store;
}

// Where a Japanese text may break: mayBreak[i] for the place before
// text[i], where both the breaker leaves the text apart and Qt's own line
// breaking allows a break.
std::vector<bool> breaksOf(const QString& text, const QFontMetricsF& metrics, int width) {
    std::vector<bool> mayBreak(size_t(text.size()) + 1, false);
    const std::vector<bool> apart = LineBreaks::japaneseBreakPlaces(text, metrics, width);
    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, text);
    for (qsizetype at = lineBreaks.toNextBoundary(); at > 0 && at < text.size();
         at = lineBreaks.toNextBoundary())
        mayBreak[size_t(at)] = apart[size_t(at)];
    return mayBreak;
}

// A Japanese text on the lines a word-wrapping label breaks it into, filled
// phrase by phrase at the breaks the breaker allows, each line apart by a
// '\n'. The breaker's places are used, not its joined text: laid out or
// drawn, a text with a joiner between every two characters shapes as many
// runs as it has characters, the joiner being in another font.
QString japaneseLines(const QString& text, const QFont& font, int width) {
    const QFontMetricsF metrics(font);
    const std::vector<bool> mayBreak = breaksOf(text, metrics, width);
    QStringList lines;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        // A paragraph: the pieces between breaks, as many on a line as fit,
        // and a piece wider than the line alone on its own.
        std::vector<qsizetype> stops;
        for (qsizetype at = from + 1; at < end; ++at)
            if (mayBreak[size_t(at)])
                stops.push_back(at);
        stops.push_back(end);
        const qsizetype linesBefore = lines.size();
        qsizetype start = from;
        qsizetype last = from;
        for (size_t k = 0; k < stops.size(); ++k) {
            // Measured whole, as Qt measures the line: shaped apart, the
            // pieces add up to less.
            const QString line = text.mid(start, stops[k] - start);
            qsizetype inked = line.size();
            while (inked > 0 && line[inked - 1].isSpace())
                --inked;
            const bool fits = metrics.horizontalAdvance(line.left(inked)) <= width;
            if (fits || last == start) {
                last = stops[k];
                if (fits)
                    continue;
            } else {
                --k; // the piece begins the next line
            }
            lines << text.mid(start, last - start);
            start = last;
        }
        if (start < end || lines.size() == linesBefore)
            lines << text.mid(start, end - start);
        from = end + 1;
    }
    return lines.join(QLatin1Char('\n'));
}

// Where a line of a text written with spaces may break: after a space,
// where Qt's own line breaking breaks it too.
std::vector<bool> spacePlaces(const QString& text) {
    std::vector<bool> places(size_t(text.size()) + 1, false);
    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, text);
    for (qsizetype at = lineBreaks.toNextBoundary(); at > 0 && at < text.size();
         at = lineBreaks.toNextBoundary())
        places[size_t(at)] = text[at - 1].isSpace();
    return places;
}

// A Chinese text broken between its words, or a text written with spaces
// broken at them, on lines shaped as `shape` asks; each line apart by a
// '\n'. A text that takes one line, or with a word wider than the line,
// comes back as it is, to wrap as Qt wraps it.
QString wrappedLines(const QString& text, const QFont& font, int width, TextFit::Shape shape) {
    const QFontMetricsF metrics(font);
    if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= width)
        return text;
    const bool chinese = LineBreaks::isChinese(text);
    const std::optional<QStringList> lines = TextFit::wrap(
        text, font, width,
        chinese ? LineBreaks::chineseBreakPlaces(text, metrics, width) : spacePlaces(text), shape,
        chinese);
    if (!lines || lines->size() < 2)
        return text;
    // Lines that run on as Qt fills them leave the text as it is: drawn as a
    // plain label draws it, and the same at every width.
    if (shape == TextFit::Shape::Running && !chinese &&
        *lines == TextFit::layOut(text, font, width).lines)
        return text;
    return lines->join(QLatin1Char('\n'));
}

// How far the ink of `text` in `font` reaches above the top and below the
// bottom of the lines it is set on, and one clear row more on each side where
// it reaches at all: the marks above a Vietnamese capital stand above the
// font's ascent, and a line box holds only the ascent and the descent.
QMargins inkOverhang(const QString& text, const QFont& font) {
    if (text.isEmpty())
        return {};
    // Kept between labels, as their lines are: a payment's scenes are made
    // afresh with the same texts.
    if (const QMargins* known = laidLately().findInk(text, font))
        return *known;
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(line);
    const auto past = [](qreal reach, qreal line) {
        return std::max(0, int(std::ceil(reach - line + 1)));
    };
    const QMargins overhang(0, past(-ink.top(), metrics.ascent()), 0,
                            past(ink.bottom(), metrics.descent()));
    laidLately().keepInk(text, font, overhang);
    return overhang;
}

// The lines a label paints `text` on in a room `width` pixels wide, apart by
// '\n', from the lines chosen for it: those lines, save one still wider
// than the room, which takes the lines Qt's own wrapping gives it (a text the
// choice left as it is, having no place to break it, or a Japanese phrase
// wider than the room). A label paints these lines as they are and wraps
// none of them again: Qt wraps where a line's ink passes the room, and a line
// chosen by its advance may end in ink a fraction past it.
QString linesAsPainted(const QString& text, const QString& chosen, const QFont& font, int width,
                       bool japanese) {
    // Lines TextFit::wrap broke fit by their advance.
    if (!japanese && chosen != text)
        return chosen;
    const QFontMetricsF metrics(font);
    QStringList lines;
    bool wrapped = false;
    for (const QString& line : chosen.split(QLatin1Char('\n'))) {
        qsizetype inked = line.size();
        while (inked > 0 && line[inked - 1].isSpace())
            --inked;
        if (metrics.horizontalAdvance(line.left(inked)) <= width) {
            lines << line;
        } else {
            lines << TextFit::layOut(line, font, width).lines;
            wrapped = true;
        }
    }
    return wrapped ? lines.join(QLatin1Char('\n')) : chosen;
}

} // namespace

QString Label::lines(const QString& text, const QFont& font, int width, TextFit::Shape shape) {
    if (const QString* kept = laidLately().find(text, font, width, shape))
        return *kept;
    const bool japanese = LineBreaks::isJapanese(text);
    const QString laid = linesAsPainted(
        text, japanese ? japaneseLines(text, font, width) : wrappedLines(text, font, width, shape),
        font, width, japanese);
    laidLately().keep(text, font, width, shape, laid);
    return laid;
}

size_t Label::laidBytesHeld() {
    return laidLately().bytes();
}

Label::Label(QWidget* parent) : QLabel(parent) {}

bool Label::showsPlainText() const {
    if (!pixmap().isNull())
        return false;
    return textFormat() == Qt::PlainText ||
           (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
}

bool Label::laysOutItsOwnLines() const {
    return wordWrap() && showsPlainText();
}

QMargins Label::inkRoom() const {
    if (!showsPlainText())
        return {};
    keepTo(text(), font(), shape());
    if (!inkRoom_)
        inkRoom_ = inkOverhang(laidText_, laidFont_);
    return *inkRoom_;
}

int Label::alignmentFlags() const {
    // Never Qt::TextWordWrap: the text is drawn on the lines drawnText gives.
    return int(QStyle::visualAlignment(layoutDirection(), alignment()));
}

TextFit::Shape Label::shape() const {
    // A centred text is evened out; a text aligned to a side runs on.
    return alignment() & Qt::AlignHCenter ? TextFit::Shape::Evened : TextFit::Shape::Running;
}

void Label::keepTo(const QString& text, const QFont& font, TextFit::Shape shape) const {
    if (text == laidText_ && font == laidFont_ && shape == laidShape_)
        return;
    if (text != laidText_ || font != laidFont_)
        inkRoom_.reset();
    laidText_ = text;
    laidFont_ = font;
    laidShape_ = shape;
    ownBreaks_ = LineBreaks::isJapanese(text) || LineBreaks::isChinese(text);
    laid_.clear();
}

bool Label::breaksItsOwnWay() const {
    keepTo(text(), font(), shape());
    return ownBreaks_;
}

Label::Laid& Label::laidOut(int width) const {
    keepTo(text(), font(), shape());
    for (Laid& laid : laid_)
        if (laid.width == width)
            return laid;
    if (laid_.size() == kWidthsKept)
        laid_.erase(laid_.begin());
    Laid laid{width, lines(laidText_, laidFont_, width, laidShape_)};
    laid_.push_back(std::move(laid));
    return laid_.back();
}

QString Label::drawnText(int width) const {
    if (!laysOutItsOwnLines())
        return text();
    return laidOut(width).drawn;
}

QRect Label::textRoom() const {
    // As a plain label places its text: inside its margin, and its indent
    // on the side it is aligned to.
    QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int indent = this->indent();
    if (indent < 0 && frameWidth() > 0)
        indent = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    return room;
}

int Label::heightForWidth(int width) const {
    const QMargins ink = inkRoom();
    // A wrapped text asks for the lines it is drawn on, which may be more
    // or fewer than a plain label's: those break inside Japanese and Chinese
    // words, and wrap a line whose ink passes the room by a fraction.
    if (!laysOutItsOwnLines())
        return QLabel::heightForWidth(width) + ink.top() + ink.bottom();
    const QRect room = textRoom();
    const int across = width - (this->width() - room.width());
    const int around = height() - room.height();
    Laid& laid = laidOut(across);
    if (laid.height < 0)
        laid.height =
            fontMetrics()
                .boundingRect(QRect(0, 0, std::max(1, across), 2000), alignmentFlags(), laid.drawn)
                .height();
    return laid.height + around + ink.top() + ink.bottom();
}

QSize Label::sizeHint() const {
    const QMargins ink = inkRoom();
    QSize hint = QLabel::sizeHint() + QSize(0, ink.top() + ink.bottom());
    // A plain label's hint holds as many lines as a text broken at spaces
    // takes, give or take a line whose ink passes the room; Japanese and
    // Chinese ones, kept from breaking inside words, may take more.
    if (laysOutItsOwnLines() && breaksItsOwnWay())
        hint.setHeight(std::max(hint.height(), heightForWidth(hint.width())));
    return hint;
}

QSize Label::minimumSizeHint() const {
    const QMargins ink = inkRoom();
    return QLabel::minimumSizeHint() + QSize(0, ink.top() + ink.bottom());
}

void Label::paintEvent(QPaintEvent* event) {
    if (!showsPlainText()) {
        QLabel::paintEvent(event);
        return;
    }
    const QMargins ink = inkRoom();
    // A wrapped text is drawn on the lines the label chose, each as it is.
    if (!laysOutItsOwnLines() && ink.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect room = textRoom();
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, room.marginsRemoved(ink), alignmentFlags(), palette(),
                          isEnabled(), Label::drawnText(room.width()), foregroundRole());
}

} // namespace zorv
