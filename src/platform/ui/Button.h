#pragma once

#include <QPointer>
#include <QPushButton>
#include <functional>
#include <vector>

class QInputEvent;

namespace zorv {

// A button (the library's control): its actions run on a tap (touch up
// inside) and every action passes the application's action filter first,
// with the input event that triggered the tap (none when code clicked it).
class Button : public QPushButton {
    Q_OBJECT
public:
    using Action = std::function<void(Button* sender)>;
    // Decides whether an action triggered by `event` (null when sent by
    // code) is sent to its target; every action is sent while none is set.
    using ActionFilter = std::function<bool(QWidget* control, const QInputEvent* event)>;

    explicit Button(QWidget* parent = nullptr);
    // The action lives as long as `context`.
    void addAction(QObject* context, Action action);
    void removeAllActions() { actions_.clear(); }
    static void setActionFilter(ActionFilter filter);

    // A title too wide for the button is drawn in a smaller font, down to
    // half the size its style gives it, instead of being cut.
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    // Fits the title again (after a change of text).
    void fitTitleToWidth();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sendActions();
    struct Target {
        QPointer<QObject> context;
        Action action;
    };
    std::vector<Target> actions_;
    const QInputEvent* currentEvent_ = nullptr;
    bool adjustsFontSize_ = false;
    QString styleBeforeFit_;
    int styledFontPixels_ = 0;
};

} // namespace zorv
