#pragma once

#include <QLabel>

namespace zorv {

// A label whose word-wrapped Japanese text breaks into lines where Japanese
// typesetting breaks it (see LineBreaks): between phrases, never inside a
// word, before a closing mark, or one character from the end. Its text is
// the text as set; only the drawing and the height it asks for differ from a
// plain label's, and only for a plain, word-wrapped Japanese text.
class Label : public QLabel {
public:
    explicit Label(QWidget* parent = nullptr);

    // The text as the label lays it out in a room `width` pixels wide.
    QString drawnText(int width) const;
    // The room the text is laid out in.
    QRect textRoom() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // True when the label lays its text out itself.
    bool breaksItsOwnLines() const;
    int alignmentFlags() const;
};

} // namespace zorv
