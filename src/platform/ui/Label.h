#pragma once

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
// word, before a closing mark, or one character from the end. A text that
// breaks at spaces, or a Chinese one, and takes more than one line has its
// lines evened out as a fitted text's are (see TextFit), so no word, nor a
// Chinese character with its closing mark, is left alone on the last one.
// Its text is the text as set; only the drawing, and for Japanese the height
// it asks for, differ from a plain label's.
//
// A plain text's ink may reach past the line the font gives it: the marks
// above a Vietnamese capital stand above the font's ascent. The label asks
// for that much more height, and draws the text that much lower, so no
// mark touches its top or bottom edge.
//
// A text is laid out once for each width it is asked at, and again only
// once the text, the font or the width changes; what labels laid out lately
// is shared between them, so a scene made afresh with the same texts lays
// out nothing.
class Label : public QLabel {
public:
    explicit Label(QWidget* parent = nullptr);

    // The text as the label lays it out in a room `width` pixels wide.
    QString drawnText(int width) const;
    // The room the text is laid out in.
    QRect textRoom() const;

    // `text` in `font` as a label `width` pixels wide lays it out: a Japanese
    // text on its lines, apart by '\n'; lines broken at spaces, or those of
    // a Chinese text, evened out, apart by '\n'; any other text as it is.
    static QString lines(const QString& text, const QFont& font, int width);
    // The most memory, in bytes, that what labels laid out lately may take.
    static constexpr size_t laidBytesKept = size_t(1) << 20;

    // The rows the label adds above and below its text for the ink that
    // reaches past the text's lines, and leaves clear of it at its edges.
    QMargins inkRoom() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text laid out for one width.
    struct Laid {
        int width = 0;
        QString drawn;
        // True when the text is drawn as set, as a plain label draws it.
        bool asSet = true;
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
    // Forgets every layout once the text or the font is no longer the one
    // they were made for.
    void keepTo(const QString& text, const QFont& font) const;
    bool isJapanese() const;

    mutable QString laidText_;
    mutable QFont laidFont_;
    mutable bool japanese_ = false;
    mutable std::optional<QMargins> inkRoom_;
    mutable std::vector<Laid> laid_;
};

} // namespace zorv
