/*
 * Dresses text fields with a clear button, a line border and left padding, and decides whether an
 * edit fits a maximum length. Lengths are compared in user-perceived characters, while the range
 * of an edit counts QString's UTF-16 units. limitInputLength either accepts the edit or returns
 * false with a shortened text built by cut. The field's marked text, which an input method is
 * still composing, follows looser rules.
 */
#include "scenes/framework/UITextFieldExtension.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Theme.h"
#include "scenes/framework/UIImageExtension.h"
#include "scenes/framework/UIKitExtension.h"

#include <QPixmap>
#include <QTextBoundaryFinder>

namespace zorv::UITextFieldExtension {

// A missing picture is logged but the button is still made, without an icon and with 28 by 28 as
// its base size.
void addClearButton(TextField* field) {
    const QString name =
        isPad() ? QStringLiteral("icon_button_clear_ipad") : QStringLiteral("icon_button_clear");
    const auto image = UIImageExtension::imageFromSdkBundle(name);
    if (!image)
        zlog(LogArea::Ui) << "ERROR image missing from the bundle:" << name;
    auto* button = new Button;
    button->setObjectName(QStringLiteral("clearButton"));
    button->setProperty("role", QStringLiteral("icon"));
    const QSize size = image ? image->size() : QSize(28, 28);
    // The image is small; the finger that taps it is not.
    button->setFixedSize(size.expandedTo(QSize(Theme::touchTarget, Theme::touchTarget)));
    if (image) {
        button->setIcon(QPixmap::fromImage(*image));
        button->setIconSize(size);
    }
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    field->setRightView(button);
    field->setRightViewMode(TextField::ViewWhileEditing);
    // An empty field has nothing to clear.
    field->setRightViewNeedsText(true);
    button->addAction(field, [field](Button*) { onClearButton(field); });
    styleLineBorder(field);
}

void onClearButton(TextField* field) {
    field->setText(QString());
}

// Fields with another border style are left untouched, so addClearButton can call this for
// whatever field it gets.
void styleLineBorder(TextField* field) {
    if (field->borderStyle() != TextField::BorderLine)
        return;
    field->setLayerBorder(QColor::fromRgbF(176 / 255.0, 176 / 255.0, 176 / 255.0, 1.0), 1.0);
}

// Without arguments the pad is 10 wide and 0 high at the origin. It lets mouse events through, so
// a tap on the padding is not swallowed by it.
void setLeftPadding(TextField* field, std::optional<QPoint> origin, std::optional<QSize> size) {
    auto* pad = new QWidget;
    pad->setGeometry(QRect(origin.value_or(QPoint(0, 0)), size.value_or(QSize(10, 0))));
    pad->setAttribute(Qt::WA_TransparentForMouseEvents);
    field->setLeftView(pad);
    field->setLeftViewMode(TextField::ViewAlways);
}

int characterCount(const QString& text) {
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each boundary after the start closes one character: an "e" followed by a combining accent is
    // two QChars but counts as 1.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

namespace {

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, int count) {
    // cut passes a negative room when the kept text alone exceeds the maximum; nothing of the
    // replacement is taken then.
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        // Ends on a grapheme boundary, so the cut cannot split a surrogate pair or part a letter
        // from its accent.
        end = int(next);
    }
    return text.left(end);
}

// The refused edit as it was meant: the text before and after the range
// stays, and of the replacement as many characters as fit in the maximum.
LimitResult cut(int maximum, const QString& current, const QString& replacement, int start,
                int length) {
    const QString before = current.left(start);
    const QString after = current.mid(start + length);
    // Maximum 5, "abcd" and "xyz" inserted at 4: the kept text has 4 characters, room is 1, and
    // the result is "abcdx".
    const int room = maximum - characterCount(before) - characterCount(after);
    return {false, before + leadingCharacters(replacement, room) + after};
}

} // namespace

LimitResult limitInputLength(int maximum, const QString& current, const QString& replacement,
                             int start, int length, bool marked) {
    const int L = characterCount(current);
    const int R = characterCount(replacement);
    // A range outside the text is clamped to it.
    start = qBound(0, start, int(current.size()));
    length = qBound(0, length, int(current.size()) - start);
    const int n = length;
    // An accepted edit carries the current text without the edit applied.
    const LimitResult accept{true, current};
    if (!marked) {
        if (L < maximum)
            return L - n + R <= maximum ? accept : cut(maximum, current, replacement, start, n);
        // At or over the maximum only a deletion is accepted. Replacing the "b" of "abcde" by "x"
        // with maximum 5 is refused, yet the returned text is "axcde", since the removed letter
        // leaves room for one.
        return replacement.isEmpty() ? accept : cut(maximum, current, replacement, start, n);
    }
    if (replacement.isEmpty())
        return accept;
    // While composing over the maximum, a replacement of exactly one character is still accepted;
    // a longer one is cut.
    if (L > maximum)
        return R == 1 ? accept : cut(maximum, current, replacement, start, n);
    // A pure insertion during composition is accepted even if it passes the maximum, so the text
    // can be too long for a while.
    if (n == 0)
        return accept;
    return L - n + R <= maximum ? accept : cut(maximum, current, replacement, start, n);
}

LimitResult limitInputLength(int maximum, const QString& current, const QString& replacement,
                             int start, int length, const TextField* field) {
    // A null field counts as having no marked text, so the strict rules apply.
    return limitInputLength(maximum, current, replacement, start, length,
                            field && field->hasMarkedText());
}

QRect adjustedRect(const TextField*, int kind, const QRect& platform) {
    if (kind == int(TextField::RectKind::Placeholder) || !isApplicationSceneRoot())
        return platform;
    // Takes 10 off the left and right: a rectangle at x 0 and 200 wide becomes x 10 and 180 wide,
    // its height unchanged.
    return platform.adjusted(10, 0, -10, 0);
}

} // namespace zorv::UITextFieldExtension
