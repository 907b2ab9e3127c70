#include "platform/ui/AlertController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Theme.h"
#include "platform/ui/View.h"

#include <QBoxLayout>
#include <QLabel>

namespace zorv {

std::shared_ptr<AlertController> AlertController::make(std::optional<QString> title,
                                                       std::optional<QString> message,
                                                       AlertControllerStyle style) {
    std::shared_ptr<AlertController> alert(new AlertController);
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->style_ = style;
    return alert;
}

QWidget* AlertController::loadView() {
    auto* backdrop = new QWidget;
    backdrop->setObjectName(QStringLiteral("alertBackdrop"));
    backdrop->setAttribute(Qt::WA_StyledBackground);
    Theme::apply(backdrop);
    auto* outer = new QVBoxLayout(backdrop);
    outer->setContentsMargins(32, 24, 32, 24);

    auto* card = new QWidget(backdrop);
    card->setObjectName(QStringLiteral("alertCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMinimumWidth(280);
    card->setMaximumWidth(360);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);

    titleLabel_ = new QLabel(card);
    titleLabel_->setObjectName(QStringLiteral("alertTitle"));
    titleLabel_->setWordWrap(true);
    titleLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_ = new QLabel(card);
    messageLabel_->setObjectName(QStringLiteral("alertMessage"));
    messageLabel_->setWordWrap(true);
    messageLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel_);
    column->addWidget(messageLabel_);
    column->addSpacing(12);

    buttonRow_ = new QWidget(card);
    column->addWidget(buttonRow_);
    // Centred by stretches, not by alignment: an aligned item gets its plain
    // size hint, so a message that wraps to more lines than the hint foresaw
    // would push the buttons out of the card.
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(card);
    middle->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);

    titleLabel_->setText(title_.value_or(QString()));
    titleLabel_->setVisible(title_.has_value() && !title_->isEmpty());
    messageLabel_->setText(message_.value_or(QString()));
    messageLabel_->setVisible(message_.has_value() && !message_->isEmpty());
    rebuildButtons();
    return backdrop;
}

void AlertController::addAction(AlertAction action) {
    actions_.push_back(std::move(action));
    if (isViewLoaded())
        rebuildButtons();
}

void AlertController::setMessage(std::optional<QString> message) {
    message_ = std::move(message);
    if (messageLabel_) {
        messageLabel_->setText(message_.value_or(QString()));
        messageLabel_->setVisible(message_.has_value() && !message_->isEmpty());
    }
}

QList<Button*> AlertController::buttons() const {
    QList<Button*> out;
    if (!buttonRow_)
        return out;
    for (QWidget* w : view::subviews(buttonRow_))
        if (auto* b = qobject_cast<Button*>(w))
            out.append(b);
    // Widgets list in creation order, which is the order shown.
    return out;
}

void AlertController::rebuildButtons() {
    if (!buttonRow_)
        return;
    qDeleteAll(buttonRow_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete buttonRow_->layout();
    // Two buttons sit side by side with the cancel button first; more stack.
    const bool row = actions_.size() == 2;
    QBoxLayout* layout = row ? static_cast<QBoxLayout*>(new QHBoxLayout(buttonRow_))
                             : static_cast<QBoxLayout*>(new QVBoxLayout(buttonRow_));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    std::vector<int> order;
    for (int i = 0; i < int(actions_.size()); ++i)
        if (actions_[i].style == AlertActionStyle::Cancel && row)
            order.push_back(i);
    for (int i = 0; i < int(actions_.size()); ++i)
        if (!(actions_[i].style == AlertActionStyle::Cancel && row))
            order.push_back(i);
    for (int i : order) {
        auto* button = new Button(buttonRow_);
        button->setText(actions_[i].title);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setProperty("role", actions_[i].style == AlertActionStyle::Cancel
                                        ? QStringLiteral("secondary")
                                        : QStringLiteral("primary"));
        button->setMinimumHeight(48);
        layout->addWidget(button);
        button->addAction(this, [this, i](Button*) {
            if (tapped_)
                return;
            tapped_ = true;
            auto self = std::static_pointer_cast<AlertController>(sharedFromThis());
            auto handler = actions_[i].handler;
            dismissViewController(true, [self, handler] {
                if (handler)
                    handler();
            });
        });
    }
}

} // namespace zorv
