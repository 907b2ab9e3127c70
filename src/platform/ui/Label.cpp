#include "platform/ui/Label.h"

#include "platform/ui/LineBreaks.h"
#include "platform/ui/TextFit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace zorv {

namespace {
// A layout asks at its own width and at the width of the size hint; a resize
// brings a few more.
constexpr size_t kWidthsKept = 4;
} // namespace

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
    Laid laid{width, layOutLines(width)};
    laid.asSet = laid.drawn.size() == laidText_.size() && laid.drawn == laidText_;
    laid_.push_back(std::move(laid));
    return laid_.back();
}

QString Label::layOutLines(int width) const {
    if (japanese_)
        return LineBreaks::japaneseBreaks(laidText_, QFontMetricsF(laidFont_), width);
    // Lines broken at spaces, evened out as a fitted title's are; any other
    // text wraps as Qt wraps it.
    const TextFit::Layout whole = TextFit::layOut(laidText_, laidFont_, width);
    if (whole.lines.size() < 2 || !whole.breaksAtSpaces || whole.widest > width)
        return laidText_;
    return TextFit::evenOut(laidText_, laidFont_, width, whole.lines.size())
        .lines.join(QLatin1Char('\n'));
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
