#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <functional>
#include <optional>

#include <QLabel>

namespace zorv {

class Button;

enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };
enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };

struct AlertAction {
    QString title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void()> handler; // runs once the alert has been dismissed
};

// An alert: a title, a message and buttons on a card over a dimmed window.
// It is presented as a modal controller (an overlay inside the window, never
// a nested event loop). A tap on a button dismisses the alert, then runs the
// button's handler.
class AlertController : public ViewController {
    Q_OBJECT
public:
    static std::shared_ptr<AlertController>
    make(std::optional<QString> title, std::optional<QString> message, AlertControllerStyle style);

    ~AlertController() override;

    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return actions_; }
    const std::optional<QString>& title() const { return title_; }
    const std::optional<QString>& message() const { return message_; }
    void setMessage(std::optional<QString> message);
    AlertControllerStyle preferredStyle() const { return style_; }
    // A view shown in the card under the message, such as a spinner while
    // the work the alert tells of goes on; the alert owns it.
    void setAccessoryView(QWidget* view);
    QWidget* accessoryView() const { return accessory_; }

    // The buttons on screen, in the order they are shown.
    QList<Button*> buttons() const;
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* messageLabel() const { return messageLabel_; }

protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AlertController() = default;
    void rebuildButtons();
    // The widest a button may be beside another.
    int halfWidth() const;
    std::optional<QString> title_, message_;
    AlertControllerStyle style_ = AlertControllerStyle::Alert;
    std::vector<AlertAction> actions_;
    QPointer<QWidget> buttonRow_;
    QPointer<QLabel> titleLabel_, messageLabel_;
    QPointer<QWidget> accessory_;
    bool tapped_ = false;
    // Two buttons too wide to sit side by side, found once they are styled.
    bool stacked_ = false;
};

} // namespace zorv
