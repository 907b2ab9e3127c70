#include "platform/ui/Label.h"

#include "platform/ui/LineBreaks.h"
#include "platform/ui/TextFit.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>

namespace zorv {

namespace {
// A layout asks at its own width and at the width of the size hint; a resize
// brings a few more.
constexpr size_t kWidthsKept = 4;

// A text as laid out by some label: its text, its font (by the font's key,
// so that no font outlives the application) and its width.
struct LaidKey {
    QString text;
    QString font;
    int width;
    bool operator==(const LaidKey&) const = default;
};

size_t qHash(const LaidKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width);
}

// What labels laid out lately, shared between them: a payment's scenes are
// made afresh for every payment, with the same texts at the same widths. A
// text longer than the whole store stays with its own label.
QCache<LaidKey, QString>& laidLately() {
    static QCache<LaidKey, QString> store(1 << 16);
    return store;
}

// A Japanese text on the lines a word-wrapping label breaks it into, each
// apart by a '\n' and without the word joiners that placed the breaks: drawn
// again and again, a text with a joiner between every two characters shapes
// as many runs as it has characters, the joiner being in another font.
QString japaneseLines(const QString& text, const QFont& font, int width) {
    QString joined = LineBreaks::japaneseBreaks(text, QFontMetricsF(font), width);
    joined.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(joined, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << joined.mid(line.textStart(), line.textLength())
                     .remove(QChar(LineBreaks::wordJoiner))
                     .remove(QChar::LineSeparator);
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

// Lines broken at spaces, evened out as a fitted title's are; any other
// text as it is, to wrap as Qt wraps it.
QString evenLines(const QString& text, const QFont& font, int width) {
    const TextFit::Layout whole = TextFit::layOut(text, font, width);
    if (whole.lines.size() < 2 || !whole.breaksAtSpaces || whole.widest > width)
        return text;
    return TextFit::evenOut(text, font, width, whole.lines.size()).lines.join(QLatin1Char('\n'));
}

} // namespace

QString Label::lines(const QString& text, const QFont& font, int width) {
    LaidKey key{text, font.key(), width};
    if (const QString* kept = laidLately().object(key))
        return *kept;
    const QString laid = LineBreaks::isJapanese(text) ? japaneseLines(text, font, width)
                                                      : evenLines(text, font, width);
    laidLately().insert(std::move(key), new QString(laid), std::max<qsizetype>(1, text.size()));
    return laid;
}

Label::Label(QWidget* parent) : QLabel(parent) {}

bool Label::laysOutItsOwnLines() const {
    if (!wordWrap() || !pixmap().isNull())
        return false;
    return textFormat() == Qt::PlainText ||
           (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
}

int Label::alignmentFlags() const {
    return int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextWordWrap;
}

void Label::keepTo(const QString& text, const QFont& font) const {
    if (text == laidText_ && font == laidFont_)
        return;
    laidText_ = text;
    laidFont_ = font;
    japanese_ = LineBreaks::isJapanese(text);
    laid_.clear();
}

bool Label::isJapanese() const {
    keepTo(text(), font());
    return japanese_;
}

Label::Laid& Label::laidOut(int width) const {
    keepTo(text(), font());
    for (Laid& laid : laid_)
        if (laid.width == width)
            return laid;
    if (laid_.size() == kWidthsKept)
        laid_.erase(laid_.begin());
    Laid laid{width, lines(laidText_, laidFont_, width)};
    laid.asSet = laid.drawn.size() == laidText_.size() && laid.drawn == laidText_;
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
    // Evened lines are as many as a plain label's; Japanese ones may be more.
    if (!laysOutItsOwnLines() || !isJapanese())
        return QLabel::heightForWidth(width);
    const QRect room = textRoom();
    const int across = width - (this->width() - room.width());
    const int around = height() - room.height();
    Laid& laid = laidOut(across);
    if (laid.height < 0)
        laid.height =
            fontMetrics()
                .boundingRect(QRect(0, 0, std::max(1, across), 2000), alignmentFlags(), laid.drawn)
                .height();
    return laid.height + around;
}

QSize Label::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    if (laysOutItsOwnLines() && isJapanese())
        hint.setHeight(std::max(hint.height(), heightForWidth(hint.width())));
    return hint;
}

void Label::paintEvent(QPaintEvent* event) {
    if (!laysOutItsOwnLines()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect room = textRoom();
    const Laid& laid = laidOut(room.width());
    if (laid.asSet) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, room, alignmentFlags(), palette(), isEnabled(), laid.drawn,
                          foregroundRole());
}

} // namespace zorv
