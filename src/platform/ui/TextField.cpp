/*
 * Extends a line edit with side views, a border kept in its style sheet and a callback that can
 * refuse edits. Changes of focus, size, mode or side view end in layoutSideViews, which shows or
 * hides those views and turns the rectangle left over into text margins. Typed keys and input
 * method events are first put as a start, a length and a replacement to shouldChange_, and go on
 * to QLineEdit if it agrees. Focus changes also post keyboard notifications with a computed frame.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace zorv {

namespace {
// One adjuster serves every field. As a function static it exists from its first use, whatever the
// order of static initialisation.
TextField::RectAdjuster& adjuster() {
    static TextField::RectAdjuster a;
    return a;
}
} // namespace

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Text affects the layout through the right view, which may have to hide while the field is
    // empty.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (rightNeedsText_)
            layoutSideViews();
    });
}

void TextField::setBorderStyle(int style) {
    borderStyle_ = style;
    update();
}

void TextField::setLayerBorder(const QColor& color, qreal width) {
    borderColor_ = color;
    borderWidth_ = width;
    styleBorder();
}

void TextField::styleBorder() {
    // Painted over the style's own rounded border, a border of the field's
    // would show two: a square one around a rounded one.
    QString sheet = styleSheet();
    // The rules added last time are cut from the end first, so repeated calls replace the border
    // instead of piling up, and the rest of the sheet stays as it was.
    if (!borderRules_.isEmpty() && sheet.endsWith(borderRules_))
        sheet.chop(borderRules_.size());
    borderRules_.clear();
    // A zero width or an invalid colour leaves the rules empty, which takes the border off.
    if (borderWidth_ > 0 && borderColor_.isValid())
        borderRules_ = QStringLiteral(" QLineEdit { border: %1px solid %2; }"
                                      " QLineEdit:focus { border-color: %3; }")
                           .arg(QString::number(borderWidth_), borderColor_.name(QColor::HexArgb),
                                Theme::primary.name());
    // setStyleSheet sends a StyleChange into changeEvent; the flag keeps that from calling this
    // method again.
    styling_ = true;
    setStyleSheet(sheet + borderRules_);
    styling_ = false;
}

void TextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // A style sheet given later keeps the border.
    if (event->type() == QEvent::StyleChange && !styling_ && !borderRules_.isEmpty() &&
        !styleSheet().endsWith(borderRules_))
        styleBorder();
}

// The field owns its side view: a different one, or null, deletes the former, while the same
// pointer given again is kept.
void TextField::setLeftView(QWidget* view) {
    if (leftView_ && leftView_ != view)
        delete leftView_.data();
    leftView_ = view;
    if (view)
        view->setParent(this);
    layoutSideViews();
}

void TextField::setLeftViewMode(int mode) {
    leftMode_ = mode;
    layoutSideViews();
}

void TextField::setRightView(QWidget* view) {
    if (rightView_ && rightView_ != view)
        delete rightView_.data();
    rightView_ = view;
    if (view)
        view->setParent(this);
    layoutSideViews();
}

void TextField::setRightViewMode(int mode) {
    rightMode_ = mode;
    layoutSideViews();
}

void TextField::setRightViewNeedsText(bool needs) {
    rightNeedsText_ = needs;
    layoutSideViews();
}

// The mode decides by focus, but the right view also hides over empty text when it needs text. A
// mode outside the named ones hides the view.
bool TextField::sideVisible(const QWidget* view, int mode) const {
    if (!view || (view == rightView_ && rightNeedsText_ && text().isEmpty()))
        return false;
    switch (mode) {
    case ViewWhileEditing:
        return hasFocus();
    case ViewUnlessEditing:
        return !hasFocus();
    case ViewAlways:
        return true;
    default:
        return false;
    }
}

// Only a visible side view takes room. In bounds 300 wide, a left view of 40 and a right view of
// 30 leave x from 40 to 269, before the adjuster has its say.
QRect TextField::rect(RectKind kind, const QRect& bounds) const {
    QRect r = bounds;
    if (sideVisible(leftView_, leftMode_))
        r.setLeft(r.left() + leftView_->width());
    if (sideVisible(rightView_, rightMode_))
        r.setRight(r.right() - rightView_->width());
    return adjuster() ? adjuster()(this, kind, r) : r;
}

QRect TextField::textRectForBounds(const QRect& bounds) const {
    return rect(RectKind::Text, bounds);
}
QRect TextField::editingRectForBounds(const QRect& bounds) const {
    return rect(RectKind::Editing, bounds);
}
QRect TextField::placeholderRectForBounds(const QRect& bounds) const {
    return rect(RectKind::Placeholder, bounds);
}

// Fields take up a new adjuster at their next layout, at the latest when they next paint; an empty
// one leaves the rectangles unadjusted.
void TextField::setRectAdjuster(RectAdjuster a) {
    adjuster() = std::move(a);
}

int TextField::keyboardHeight() {
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad ? 264 : 216;
}

void TextField::layoutSideViews() {
    const QRect bounds = QWidget::rect();
    if (leftView_) {
        leftView_->setVisible(sideVisible(leftView_, leftMode_));
        leftView_->move(0, (bounds.height() - leftView_->height()) / 2);
    }
    if (rightView_) {
        rightView_->setVisible(sideVisible(rightView_, rightMode_));
        rightView_->move(bounds.width() - rightView_->width(),
                         (bounds.height() - rightView_->height()) / 2);
    }
    // The text is drawn in the editing rectangle.
    const QRect edit = hasFocus() ? editingRectForBounds(bounds) : textRectForBounds(bounds);
    // QLineEdit takes margins, not a rectangle: an edit rectangle from 40 to 269 in bounds 300
    // wide gives 40 on the left and 30 on the right. Vertical changes by the adjuster are not
    // carried over.
    const QMargins margins(edit.left() - bounds.left(), 0, bounds.right() - edit.right(), 0);
    // This runs from paintEvent too, and setTextMargins asks for a repaint, so setting equal
    // margins would repaint without end.
    if (textMargins() != margins)
        setTextMargins(margins);
}

bool TextField::ask(int start, int length, const QString& replacement) {
    return !shouldChange_ || shouldChange_(this, start, length, replacement);
}

// Works out the edit a key is about to make, before it happens. With "abc" and the cursor at 2,
// Backspace asks about start 1, length 1, and Delete about start 2, length 1, both with an empty
// replacement; a selection gives its own range instead. Keys that would delete nothing skip the
// question.
void TextField::keyPressEvent(QKeyEvent* event) {
    if (!shouldChange_ || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const bool selection = hasSelectedText();
    int start = selection ? selectionStart() : cursorPosition();
    int length = selection ? int(selectedText().size()) : 0;
    QString replacement;
    if (event->key() == Qt::Key_Backspace) {
        if (!selection) {
            if (start == 0)
                return QLineEdit::keyPressEvent(event);
            start -= 1;
            length = 1;
        }
    } else if (event->key() == Qt::Key_Delete) {
        if (!selection) {
            if (start >= text().size())
                return QLineEdit::keyPressEvent(event);
            length = 1;
        }
    } else if (event->matches(QKeySequence::Paste)) {
        replacement = QApplication::clipboard()->text();
    } else if (event->matches(QKeySequence::Cut)) {
        if (!selection)
            return QLineEdit::keyPressEvent(event);
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        replacement = event->text();
    } else {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The callback runs while the text is still unchanged. A refused key is accepted all the same,
    // so that it does not travel on to the parent widget.
    if (ask(start, length, replacement))
        QLineEdit::keyPressEvent(event);
    else
        event->accept();
}

// Each event replaces the whole marked text. Composing at position 3, a first letter asks about
// start 3, length 0; a second, bringing both letters, about start 3, length 1; the commit about
// start 3, length 2.
void TextField::inputMethodEvent(QInputMethodEvent* event) {
    const bool marked = hasMarkedText();
    const int start =
        marked ? markedStart_ : (hasSelectedText() ? selectionStart() : cursorPosition());
    const int length =
        marked ? int(markedText_.size()) : (hasSelectedText() ? int(selectedText().size()) : 0);
    const QString replacement =
        event->commitString().isEmpty() ? event->preeditString() : event->commitString();
    if (shouldChange_ && (!replacement.isEmpty() || length > 0) &&
        !ask(start, length, replacement)) {
        event->accept();
        return;
    }
    // The start is taken when a composition begins and held while marked text remains, as later
    // events replace from that same place.
    if (!marked)
        markedStart_ = start;
    QLineEdit::inputMethodEvent(event);
    // A commit without further preedit text leaves this empty, which ends the composition.
    markedText_ = event->preeditString();
}

void TextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    layoutSideViews();
    postKeyboard(true);
}

void TextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The next composition then takes its start from the cursor or selection again.
    markedText_.clear();
    layoutSideViews();
    postKeyboard(false);
}

// The frame is in window coordinates. In a phone window of 375 by 667 the keyboard's top is at 451
// when shown and at 667, just below the window, when hidden. Without a window the frame has no
// width.
void TextField::postKeyboard(bool show) {
    Window* w = Window::of(this);
    const QRect area = w ? w->rect() : QRect();
    const QRect keyboard(0, area.height() - (show ? keyboardHeight() : 0), area.width(),
                         keyboardHeight());
    NotificationCenter::defaultCenter().post(
        show ? Application::keyboardWillShowNotification
             : Application::keyboardWillHideNotification,
        {{Application::keyboardFrameEndUserInfoKey, keyboard}});
}

void TextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    layoutSideViews();
}

void TextField::paintEvent(QPaintEvent* event) {
    // The adjuster's answer can change with the window's root; follow it.
    layoutSideViews();
    QLineEdit::paintEvent(event);
}

} // namespace zorv
