#include "platform/ui/Label.h"

#include "platform/ui/LineBreaks.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace zorv {

Label::Label(QWidget* parent) : QLabel(parent) {}

bool Label::breaksItsOwnLines() const {
    if (!wordWrap() || !pixmap().isNull())
        return false;
    const bool plain = textFormat() == Qt::PlainText ||
                       (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    return plain && LineBreaks::isJapanese(text());
}

int Label::alignmentFlags() const {
    return int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextWordWrap;
}

QString Label::drawnText(int width) const {
    if (!breaksItsOwnLines())
        return text();
    return LineBreaks::japaneseBreaks(text(), QFontMetricsF(font()), width);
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
    if (!breaksItsOwnLines())
        return QLabel::heightForWidth(width);
    const QRect room = textRoom();
    const int across = width - (this->width() - room.width());
    const int around = height() - room.height();
    const QRect drawn = fontMetrics().boundingRect(QRect(0, 0, std::max(1, across), 2000),
                                                   alignmentFlags(), drawnText(across));
    return drawn.height() + around;
}

QSize Label::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    if (breaksItsOwnLines())
        hint.setHeight(std::max(hint.height(), heightForWidth(hint.width())));
    return hint;
}

void Label::paintEvent(QPaintEvent* event) {
    if (!breaksItsOwnLines()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = textRoom();
    style()->drawItemText(&painter, room, alignmentFlags(), palette(), isEnabled(),
                          drawnText(room.width()), foregroundRole());
}

} // namespace zorv
