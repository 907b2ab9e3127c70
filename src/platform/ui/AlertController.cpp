/*
 * Builds a modal card with a title, a message, an optional extra view and buttons, and runs the
 * tapped button's handler after the dismissal. The contents are stored first and become widgets in
 * loadView(); later changes reach the widgets only while these exist. rebuildButtons() recreates
 * all buttons from actions_, for loadView(), for addAction() once the view is loaded, and for
 * eventFilter() when two buttons prove too wide on show. The widget pointers are guarded, so they
 * are null before loading and again once the view is destroyed.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Theme.h"
#include "platform/ui/View.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <algorithm>

namespace zorv {

namespace {
constexpr int kButtonSpacing = 8;
} // namespace

std::shared_ptr<AlertController> AlertController::make(std::optional<QString> title,
                                                       std::optional<QString> message,
                                                       AlertControllerStyle style) {
    // The constructor is private, which rules out std::make_shared. The shared pointer is needed,
    // as a tap calls sharedFromThis().
    std::shared_ptr<AlertController> alert(new AlertController);
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->style_ = style;
    return alert;
}

AlertController::~AlertController() {
    // Given before the alert was on screen, the view is in no card yet.
    if (accessory_ && !accessory_->parent())
        delete accessory_.data();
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

    titleLabel_ = new Label(card);
    titleLabel_->setObjectName(QStringLiteral("alertTitle"));
    titleLabel_->setWordWrap(true);
    titleLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_ = new Label(card);
    messageLabel_->setObjectName(QStringLiteral("alertMessage"));
    messageLabel_->setWordWrap(true);
    messageLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel_);
    column->addWidget(messageLabel_);
    // Adding it to the layout makes the card its parent, so from here the card deletes it.
    if (accessory_)
        column->addWidget(accessory_, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    buttonRow_ = new QWidget(card);
    // Its Show event is the moment at which eventFilter() measures the buttons.
    buttonRow_->installEventFilter(this);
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
    // A hidden label takes no room in the column, so an absent and an empty title look the same.
    titleLabel_->setVisible(title_.has_value() && !title_->isEmpty());
    messageLabel_->setText(message_.value_or(QString()));
    messageLabel_->setVisible(message_.has_value() && !message_->isEmpty());
    rebuildButtons();
    return backdrop;
}

void AlertController::addAction(AlertAction action) {
    actions_.push_back(std::move(action));
    // Before that, the action only waits in actions_ for loadView().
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

void AlertController::setAccessoryView(QWidget* view) {
    // Setting the same view again must not delete it; another view, or null, ends the old one.
    if (accessory_ != view)
        delete accessory_.data();
    accessory_ = view;
    if (!view || !messageLabel_)
        return;
    auto* column = static_cast<QVBoxLayout*>(messageLabel_->parentWidget()->layout());
    // Right under the message, where loadView() puts a view that was given earlier.
    column->insertWidget(column->indexOf(messageLabel_) + 1, view, 0, Qt::AlignHCenter);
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

// Half of the card's inner width at its widest, less the gap: (360 - 24 - 24 - 8) / 2 = 152. Needs
// a live buttonRow_.
int AlertController::halfWidth() const {
    QWidget* card = buttonRow_->parentWidget();
    const QMargins margins = card->layout() ? card->layout()->contentsMargins() : QMargins();
    return (card->maximumWidth() - margins.left() - margins.right() - kButtonSpacing) / 2;
}

bool AlertController::eventFilter(QObject* watched, QEvent* event) {
    // The buttons' widths are known once the theme styles them, as the
    // alert comes on screen.
    if (watched == buttonRow_ && event->type() == QEvent::Show && !stacked_) {
        const QList<Button*> shown = buttons();
        stacked_ = shown.size() == 2 && std::any_of(shown.begin(), shown.end(), [this](Button* b) {
                       return b->sizeHint().width() > halfWidth();
                   });
        // stacked_ is not cleared again, so this rebuild happens at most once and later ones keep
        // the column.
        if (stacked_)
            rebuildButtons();
    }
    return ViewController::eventFilter(watched, event);
}

void AlertController::rebuildButtons() {
    if (!buttonRow_)
        return;
    // The old layout has to go as well, since a widget that still has a layout does not take a new
    // one.
    qDeleteAll(buttonRow_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete buttonRow_->layout();
    // Two buttons sit side by side with the cancel button first, where each
    // one's words fit half the card (a button keeps its size of type); more,
    // or longer, stack.
    std::vector<int> order;
    // With OK added before Cancel, the two loops give the order 1, 0. Three actions give 0, 1, 2,
    // whatever their styles.
    for (int i = 0; i < int(actions_.size()); ++i)
        if (actions_[i].style == AlertActionStyle::Cancel && actions_.size() == 2)
            order.push_back(i);
    for (int i = 0; i < int(actions_.size()); ++i)
        if (!(actions_[i].style == AlertActionStyle::Cancel && actions_.size() == 2))
            order.push_back(i);
    std::vector<Button*> buttons;
    bool row = actions_.size() == 2 && !stacked_;
    for (int i : order) {
        auto* button = new Button(buttonRow_);
        button->setText(actions_[i].title);
        // Named by the index in actions_, not by the place on screen.
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        // A destructive action gets the primary role as well.
        button->setProperty("role", actions_[i].style == AlertActionStyle::Cancel
                                        ? QStringLiteral("secondary")
                                        : QStringLiteral("primary"));
        button->setMinimumHeight(48);
        // A single button wider than the half turns the row into a column for both.
        row = row && button->sizeHint().width() <= halfWidth();
        buttons.push_back(button);
    }
    QBoxLayout* layout = row ? static_cast<QBoxLayout*>(new QHBoxLayout(buttonRow_))
                             : static_cast<QBoxLayout*>(new QVBoxLayout(buttonRow_));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kButtonSpacing);
    for (size_t k = 0; k < buttons.size(); ++k) {
        Button* button = buttons[k];
        const int i = order[k];
        layout->addWidget(button);
        // The index stays valid because actions_ only grows.
        button->addAction(this, [this, i](Button*) {
            // Further taps while the dismissal runs are ignored, so at most one handler is called.
            if (tapped_)
                return;
            tapped_ = true;
            // Captured below, this keeps the alert alive until the dismissal is complete, even if
            // its presenter lets go of it.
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
