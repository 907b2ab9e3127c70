#pragma once

#include "platform/ui/TextFit.h"

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <optional>
#include <vector>

namespace zorv {

// A label that lays out its own word-wrapped plain text where a plain label
// would read badly. A Japanese text breaks into lines where Japanese
// typesetting breaks it (see LineBreaks): between phrases, never inside a
// word, before a closing mark, or one character from the end. A Chinese text
// breaks between its words, and a text written with spaces at them; taking
// more than one line, their lines are shaped as TextFit::wrap shapes them:
// evened out where the text is centred, running on where it is aligned to a
// side, and no word, nor a Chinese character with its closing mark, alone on
// the last line where it has room. Its text is the text as set; only the
// drawing and the height it asks for differ from a plain label's.
//
// A wrapped text is drawn on exactly the lines the label chose (drawnText),
// in the height it asked for them, never wrapped again as Qt would wrap a
// line whose ink passes the room by a fraction.
//
// A plain text's ink may reach past the line the font gives it: the marks
// above a Vietnamese capital stand above the font's ascent. The label asks
// for that much more height, and draws the text that much lower, so no
// mark touches its top or bottom edge.
//
// A text is laid out once for each width it is asked at, and again only
// once the text, the font, the alignment or the width changes; what labels
// laid out lately is shared between them, so a scene made afresh with the
// same texts lays out nothing.
//
// A type of its own to Qt's casts: a walk over a window's labels that looks
// for these finds these, never a plain QLabel.
class Label : public QLabel {
    Q_OBJECT

public:
    explicit Label(QWidget* parent = nullptr);

    // The text as the label draws it in a room `width` pixels wide: a
    // wrapped text on its lines, apart by '\n'.
    virtual QString drawnText(int width) const;
    // The room the text is laid out in.
    QRect textRoom() const;

    // `text` in `font` on the lines a wrapped label `width` pixels wide
    // draws it on, apart by '\n': a Japanese text on its lines; a Chinese
    // text or one written with spaces on lines of `shape`; any other text,
    // or one with no place to break it where the line choice may, on the
    // lines Qt's own wrapping gives it; one that takes one line as it is.
    static QString lines(const QString& text, const QFont& font, int width,
                         TextFit::Shape shape = TextFit::Shape::Evened);
    // The most memory, in bytes, that what labels laid out lately may take:
    // their lines, their texts' ink, and the keys that find them again.
    static constexpr size_t laidBytesKept = size_t(1) << 20;
    // The memory, in bytes, that what labels laid out lately takes now.
    static size_t laidBytesHeld();

    // The rows the label adds above and below its text for the ink that
    // reaches past the text's lines, and leaves clear of it at its edges.
    QMargins inkRoom() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    // The shape of the lines as the alignment asks.
    TextFit::Shape shape() const;
    void paintEvent(QPaintEvent* event) override;

private:
    // The text laid out for one width.
    struct Laid {
        int width = 0;
        QString drawn;
        // The drawn text's height at `width`; negative until asked for.
        int height = -1;
    };

    // True when the label's text is plain text, drawn without a picture.
    bool showsPlainText() const;
    // True when the label lays its text out itself.
    bool laysOutItsOwnLines() const;
    int alignmentFlags() const;
    // The text laid out for `width`, from what is kept while the text and
    // the font stay: a layout asks for the same text at the same few widths
    // many times over, and breaking a long text is the dear part.
    Laid& laidOut(int width) const;
    // Forgets every layout once the text, the font or the shape is no longer
    // the one they were made for.
    void keepTo(const QString& text, const QFont& font, TextFit::Shape shape) const;
    // True when the text breaks where Qt would not: Japanese or Chinese.
    bool breaksItsOwnWay() const;

    mutable QString laidText_;
    mutable QFont laidFont_;
    mutable TextFit::Shape laidShape_ = TextFit::Shape::Evened;
    mutable bool ownBreaks_ = false;
    mutable std::optional<QMargins> inkRoom_;
    mutable std::vector<Laid> laid_;
};

} // namespace zorv
