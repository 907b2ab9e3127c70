#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "scenes/framework/PsPaymentSceneBase.h"

#include <QPointer>

namespace zorv {

// The merchant types the amount in whole yen and a description of the
// goods; pay stores both in the session and goes on to the method's scene.
// The amount field always shows "" or "¥" and a grouped amount above 0.
class PsPaymentEnter : public PsPaymentSceneBase {
    Q_OBJECT
public:
    explicit PsPaymentEnter(const QString& nibName = QStringLiteral("PsPaymentEnter"))
        : PsPaymentSceneBase(nibName) {}

    struct Edit {
        bool apply;
        QString text;
    };
    // The amount field's answer to replacing `length` UTF-16 units at `start`
    // of its text with `replacement`.
    Edit priceTextForEdit(int start, int length, const QString& replacement) const;
    // The same rule for an amount field showing `current`.
    static Edit priceTextForEdit(const QString& current, int start, int length,
                                 const QString& replacement);
    // "¥" and the grouped amount; empty for 0.
    static QString amountText(qint64 amount);

    TextField* inputTotalPrice() const { return inputTotalPrice_; }
    TextField* inputDescription() const { return inputDescription_; }
    Button* payButton() const { return payButton_; }

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void setupContents() override;
    void closeKeyboard() override;

public slots:
    void tapGesture(QObject* sender);
    void onReturn(QObject* sender);
    void onCancel(QObject* sender);
    void onDoPayment(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool textFieldShouldChangeCharacters(TextField* field, int start, int length,
                                         const QString& replacement);
    void textFieldDidEndEditing(TextField* field);
    bool textFieldShouldReturn(TextField* field);
    void fillFields();

    QPointer<QLabel> titlebarTitle_;
    QPointer<TextField> inputTotalPrice_;
    QPointer<TextField> inputDescription_;
    QPointer<QLabel> labelTotalPriceText_;
    QPointer<Button> payButton_;
    QPointer<QLabel> cardReaderStatusLabel_;
    QPointer<QLabel> cardReaderLampLabel_;
    QPointer<Button> buttonCancel_;
    QPointer<Button> buttonHome_;
    QPointer<Button> buttonBack_;
};

} // namespace zorv
