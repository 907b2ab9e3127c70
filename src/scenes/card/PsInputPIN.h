#pragma once

#include "platform/ui/Button.h"
#include "scenes/card/ReaderWaitScene.h"

#include <algorithm>

namespace zorv {

// Shown while the cardholder types the PIN on the reader's keypad.
class PsInputPIN : public ReaderWaitScene {
    Q_OBJECT
public:
    PsInputPIN() : ReaderWaitScene(QStringLiteral("PsInputPIN")) {}

    QPointer<QLabel> titlebarTitle;
    QPointer<QLabel> inputPINLabel;
    QPointer<Button> buttonCancel;
    QPointer<QLabel> labelTitleAmount;

    TransactionSceneRole transactionSceneRole() const override {
        return TransactionSceneRole::InputPIN;
    }
    void bindOutlets(OutletBinder& b) override;
    void setupContents() override;

public slots:
    // Acts only while this scene is the one on top.
    void onCancel(QObject* sender = nullptr);
};

// Removes the first element equal to `element`, if any.
template <typename List, typename T> void removeElement(List& list, const T& element) {
    const auto it = std::find(list.begin(), list.end(), element);
    if (it != list.end())
        list.erase(it);
}

} // namespace zorv
