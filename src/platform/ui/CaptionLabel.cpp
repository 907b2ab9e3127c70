/*
 * Draws a caption in two blocks of a text document, the name above the rest, and hands over to
 * Label whenever the text does not start with the name. Measuring, painting and drawnText all go
 * through layoutSplit first, which brings the shared document up to date for the width asked for.
 * The document therefore holds the layout of the latest width only, and its size must be read
 * after that call.
 */
#include "platform/ui/CaptionLabel.h"

#include "platform/ui/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <QtMath>

namespace zorv {

CaptionLabel::CaptionLabel(QWidget* parent) : Label(parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    // The document's default margin would shift the text and add to each measured size.
    split_.setDocumentMargin(0);
}

// The space after the name is part of the match: "Ann" leads "Ann waves" but neither "Anna waves"
// nor the bare text "Ann".
QString CaptionLabel::lead() const {
    const QString name = property(leadProperty).toString();
    if (name.isEmpty() || !text().startsWith(name + QLatin1Char(' ')))
        return {};
    return name;
}

// Works in three steps of rising cost: the same key and width return at once, a new width with
// unchanged line breaks only sets the width, and anything else rebuilds the document. The key
// holds what the document's look is taken from, so an input added to the drawing has to join it or
// stale text stays.
bool CaptionLabel::layoutSplit(int width) const {
    const QString name = lead();
    if (name.isEmpty())
        return false;
    const qreal textWidth = qMax(1, width);
    SplitKey key{text(), name, font(), palette().color(QPalette::WindowText)};
    if (built_ == key && split_.textWidth() == textWidth)
        return true;
    // The rest breaks as the label's own text would, and may break
    // elsewhere at another width; its lines stay one paragraph.
    QString rest = Label::lines(key.text.mid(name.size() + 1), key.font, int(textWidth), shape())
                       .replace(QLatin1Char('\n'), QChar::LineSeparator);
    if (built_ != key || rest != rest_) {
        split_.clear();
        split_.setDefaultFont(key.font);
        QTextCursor cursor(&split_);
        QTextCharFormat strong;
        strong.setFontWeight(QFont::DemiBold);
        strong.setForeground(Theme::ink);
        cursor.insertText(name, strong);
        QTextCharFormat plain;
        plain.setForeground(key.ink);
        cursor.insertBlock();
        cursor.insertText(rest, plain);
        built_ = std::move(key);
        rest_ = std::move(rest);
        split_.setTextWidth(textWidth);
    } else {
        // Only the width changed, and the lines break where they did.
        split_.setTextWidth(textWidth);
    }
    return true;
}

QString CaptionLabel::drawnText(int width) const {
    if (!layoutSplit(width))
        return Label::drawnText(width);
    // Without a finished layout the blocks would report no lines.
    split_.size(); // lays the document out
    QStringList lines;
    for (QTextBlock block = split_.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << block.text().mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QSize CaptionLabel::sizeHint() const {
    // A label without a width yet is measured at 240, since wrapped text has no height until a
    // width is given.
    if (!layoutSplit(width() > 0 ? width() : 240))
        return Label::sizeHint();
    return split_.size().toSize();
}

QSize CaptionLabel::minimumSizeHint() const {
    if (lead().isEmpty())
        return Label::minimumSizeHint();
    // The minimum width of 0 lets a layout narrow the caption freely; the height follows from
    // wrapping.
    return {0, heightForWidth(width() > 0 ? width() : 240)};
}

int CaptionLabel::heightForWidth(int width) const {
    if (!layoutSplit(width))
        return Label::heightForWidth(width);
    return qCeil(split_.size().height());
}

void CaptionLabel::paintEvent(QPaintEvent* event) {
    if (!layoutSplit(contentsRect().width())) {
        Label::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect r = contentsRect();
    // Centres the text vertically: 40 high in a rectangle of 60 starts 10 down, while text taller
    // than the rectangle starts at its top and loses its end.
    const int top = r.top() + qMax(0, (r.height() - qCeil(split_.size().height())) / 2);
    painter.translate(r.left(), top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    split_.documentLayout()->draw(&painter, context);
}

bool CaptionLabel::event(QEvent* event) {
    // A new name changes the caption's shape as a new text does.
    if (event->type() == QEvent::DynamicPropertyChange) {
        updateGeometry();
        update();
    }
    return Label::event(event);
}

} // namespace zorv
