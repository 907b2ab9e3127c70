#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace zorv {
class TextField;
}

namespace zorv::UITextFieldExtension {

// A clear button ("icon_button_clear", "_ipad" on a tablet) as the right view,
// shown while the field is edited; it empties the field without an editing
// event. Also styles the line border.
void addClearButton(TextField* field);
void onClearButton(TextField* field);
// Grey (176/255) border of 1 point, only for the line border style.
void styleLineBorder(TextField* field);
// A blank left view (10 points wide by default), always shown.
void setLeftPadding(TextField* field, std::optional<QPoint> origin = std::nullopt,
                    std::optional<QSize> size = std::nullopt);

struct LimitResult {
    bool accept;  // let the edit happen as typed
    QString text; // when refused: the text the field takes instead
};

// Keeps a field's text at `maximum` user-perceived characters. `start` and
// `length` are the replaced range in UTF-16 units, `marked` tells whether an
// input method holds unconfirmed text. The table of accepted edits lets a
// pending composition run past the maximum; a refused edit keeps the text
// around the range and as much of the replacement as fits.
LimitResult limitInputLength(int maximum, const QString& current, const QString& replacement,
                             int start, int length, bool marked);
// The same for a field's pending edit.
LimitResult limitInputLength(int maximum, const QString& current, const QString& replacement,
                             int start, int length, const TextField* field);

// Number of user-perceived characters (grapheme clusters) of `text`.
int characterCount(const QString& text);

// The rectangle rule of the library's screens: text and editing rectangles
// 10 points in from both sides while the library's screen is the window's root.
QRect adjustedRect(const TextField* field, int kind, const QRect& platform);

} // namespace zorv::UITextFieldExtension
