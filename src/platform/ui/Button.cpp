/*
 * Turns a click into calls of the registered actions, each put to the shared filter first, and can
 * shrink the title to the button's width. The release handlers note the input event before the
 * base class emits clicked, so sendActions can hand it to the filter. Fitting works through the
 * style sheet and starts from the sheet and font size saved when it was switched on.
 */
#include "platform/ui/Button.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace zorv {

namespace {
Button::ActionFilter& filter() {
    static Button::ActionFilter f;
    return f;
}
} // namespace

Button::Button(QWidget* parent) : QPushButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &Button::sendActions);
}

void Button::addAction(QObject* context, Action action) {
    actions_.push_back({context, std::move(action)});
}

void Button::setActionFilter(ActionFilter f) {
    filter() = std::move(f);
}

void Button::setAdjustsFontSizeToFitWidth(bool adjusts) {
    if (adjusts == adjustsFontSize_)
        return;
    adjustsFontSize_ = adjusts;
    if (adjusts) {
        ensurePolished();
        styleBeforeFit_ = styleSheet();
        styledFontPixels_ = font().pixelSize() > 0 ? font().pixelSize() : fontInfo().pixelSize();
        fitTitleToWidth();
    } else {
        setStyleSheet(styleBeforeFit_);
    }
}

// Tries whole pixel sizes downwards from the styled one and takes the first that fits; with 16 it
// tests 16 to 9 and otherwise settles on 8 without measuring. Starting from the styled size lets
// the title grow again in a wider button.
void Button::fitTitleToWidth() {
    if (!adjustsFontSize_ || styledFontPixels_ <= 0)
        return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    QFont probe = font();
    int pixels = styledFontPixels_;
    for (; pixels > styledFontPixels_ / 2; --pixels) {
        probe.setPixelSize(pixels);
        if (QFontMetrics(probe).horizontalAdvance(text()) <= room)
            break;
    }
    // The size is appended as a bare declaration, so the saved sheet must be plain declarations
    // without selector blocks.
    const QString fitted = pixels == styledFontPixels_
                               ? styleBeforeFit_
                               : styleBeforeFit_ + QStringLiteral(" font-size: %1px;").arg(pixels);
    if (fitted != styleSheet())
        setStyleSheet(fitted);
}

void Button::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    fitTitleToWidth();
}

void Button::mouseReleaseEvent(QMouseEvent* event) {
    // The former value is put back afterwards, so a release handled inside an action leaves the
    // outer event in place.
    const QInputEvent* outer = std::exchange(currentEvent_, event);
    QPushButton::mouseReleaseEvent(event);
    currentEvent_ = outer;
}

void Button::keyReleaseEvent(QKeyEvent* event) {
    const QInputEvent* outer = std::exchange(currentEvent_, event);
    QPushButton::keyReleaseEvent(event);
    currentEvent_ = outer;
}

void Button::sendActions() {
    QPointer<Button> self(this);
    // A copy, because an action may add or clear actions while the loop runs.
    const auto targets = actions_;
    const QInputEvent* event = currentEvent_;
    for (const Target& t : targets) {
        if (!self)
            return;
        if (!t.context || !t.action)
            continue;
        if (filter() && !filter()(this, event))
            continue;
        t.action(this);
    }
}

} // namespace zorv
