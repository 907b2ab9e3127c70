#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>

namespace zorv {

// A text field: a line edit with the side views, the border style, the
// rectangles and the should-change-characters question of the scenes.
class TextField : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int borderStyle READ borderStyle WRITE setBorderStyle)
public:
    enum BorderStyle { BorderNone = 0, BorderLine = 1, BorderBezel = 2, BorderRoundedRect = 3 };
    enum ViewMode { ViewNever = 0, ViewWhileEditing = 1, ViewUnlessEditing = 2, ViewAlways = 3 };
    enum class RectKind { Text, Editing, Placeholder };

    // Asked before an edit of the user replaces `length` UTF-16 units at
    // `start` with `replacement`; false refuses the edit.
    using ShouldChange =
        std::function<bool(TextField* field, int start, int length, const QString& replacement)>;
    // Adjusts the rectangles every text field computes (null: none).
    using RectAdjuster = std::function<QRect(const TextField*, RectKind, const QRect& platform)>;

    explicit TextField(QWidget* parent = nullptr);

    void setShouldChangeCharacters(ShouldChange handler) { shouldChange_ = std::move(handler); }
    // True while an input method holds text that is not confirmed yet.
    bool hasMarkedText() const { return !markedText_.isEmpty(); }
    const QString& markedText() const { return markedText_; }

    int borderStyle() const { return borderStyle_; }
    void setBorderStyle(int style);
    // The field's one border: `width` pixels of `color`, the primary colour
    // while the field has the focus, rounded as the style rounds the field.
    void setLayerBorder(const QColor& color, qreal width);
    QColor layerBorderColor() const { return borderColor_; }
    qreal layerBorderWidth() const { return borderWidth_; }

    // Side views (owned by the field once set).
    void setLeftView(QWidget* view);
    void setLeftViewMode(int mode);
    QWidget* leftView() const { return leftView_; }
    int leftViewMode() const { return leftMode_; }
    void setRightView(QWidget* view);
    void setRightViewMode(int mode);
    QWidget* rightView() const { return rightView_; }
    int rightViewMode() const { return rightMode_; }
    // A right view that acts on the text, as a clear button does, shows only
    // while there is text.
    void setRightViewNeedsText(bool needs);

    // The rectangles in the field's coordinates for `bounds`: the platform's
    // (bounds less the side views shown) passed through the adjuster.
    QRect textRectForBounds(const QRect& bounds) const;
    QRect editingRectForBounds(const QRect& bounds) const;
    QRect placeholderRectForBounds(const QRect& bounds) const;
    static void setRectAdjuster(RectAdjuster adjuster);
    // Height of the on-screen keyboard announced while a field edits.
    static int keyboardHeight();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect rect(RectKind kind, const QRect& bounds) const;
    bool sideVisible(const QWidget* view, int mode) const;
    void layoutSideViews();
    bool ask(int start, int length, const QString& replacement);
    void postKeyboard(bool show);
    // Puts the layer border into the field's own style sheet, after the rules
    // it was given, so the style draws it as the field's only border.
    void styleBorder();

    ShouldChange shouldChange_;
    QString markedText_;
    int markedStart_ = 0;
    int borderStyle_ = BorderNone;
    QColor borderColor_;
    qreal borderWidth_ = 0;
    QPointer<QWidget> leftView_, rightView_;
    int leftMode_ = ViewNever, rightMode_ = ViewNever;
    bool rightNeedsText_ = false;
    // The rules styleBorder added to the style sheet; empty when none.
    QString borderRules_;
    bool styling_ = false;
};

} // namespace zorv
