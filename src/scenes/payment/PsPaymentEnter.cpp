/*
 * Turns typing in the amount field into a whole yen amount and hands it, with the description, to
 * the scene of the session's payment method. Each edit passes through
 * textFieldShouldChangeCharacters, which rewrites the amount text itself through priceTextForEdit
 * instead of letting the field apply the change. The session is the shared state: fillFields reads
 * it each time the scene is about to appear, and onDoPayment writes it before pushing the next
 * scene. Once goodsDescSaved is set, the session's own values win over the SDK parameters.
 */
#include "scenes/payment/PsPaymentEnter.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/StringExtension.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/View.h"
#include "scenes/framework/UITextFieldExtension.h"
#include "scenes/payment/PaymentEntryLimits.h"
#include "scenes/payment/PaymentSceneChoice.h"

#include <QMouseEvent>

namespace zorv {

namespace {

// The amount of the digits of a text; nullopt for no digits or more than a
// signed 64-bit number holds.
std::optional<qint64> amountOfDigits(const QString& digits) {
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The conversion fails above 9223372036854775807, so 9223372036854775808 gives nullopt instead
    // of a wrapped number.
    const qint64 amount = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(amount) : std::nullopt;
}

} // namespace

QString PsPaymentEnter::amountText(qint64 amount) {
    // Zero has no text of its own, which is how deleting the last digit or typing only zeros
    // empties the amount field.
    if (amount == 0)
        return {};
    return QStringLiteral("¥") + StringExtension::amountFormatted(QString::number(amount));
}

PsPaymentEnter::Edit PsPaymentEnter::priceTextForEdit(int start, int length,
                                                      const QString& replacement) const {
    return priceTextForEdit(inputTotalPrice_ ? inputTotalPrice_->text() : QString(), start, length,
                            replacement);
}

PsPaymentEnter::Edit PsPaymentEnter::priceTextForEdit(const QString& current, int start, int length,
                                                      const QString& replacement) {
    // An empty replacement is a deletion and goes on; other text that is not an integer leaves the
    // field showing what it had.
    if (!replacement.isEmpty() && !StringExtension::isInteger(replacement))
        return {false, current};
    QString digits;
    if (replacement.isEmpty()) {
        // Delete always takes the last digit, wherever the cursor stands.
        digits = StringExtension::digitsOnly(current);
        // Deleting from "¥1,500" keeps the digits 1500, drops the final 0 and ends as a grouped
        // 150. With no digits chop does nothing.
        digits.chop(1);
    } else {
        // Both values are held inside the text, so replace never gets a range beyond its end: for
        // 6 characters, start 9 and length 2 become 6 and 0, which appends.
        const int from = std::clamp(start, 0, static_cast<int>(current.size()));
        const int count = std::clamp(length, 0, static_cast<int>(current.size()) - from);
        digits = StringExtension::digitsOnly(QString(current).replace(from, count, replacement));
    }
    // The limit counts digits only, so the yen sign and the separators use none of it.
    if (digits.size() > PaymentEntryLimits::priceMaxLength())
        return {false, current};
    // apply is false here as in the refusals above, because the text is complete and the caller
    // sets it. Passing through a number drops leading zeros: 007 becomes 7, while 000 or digits
    // too large for 64 bits give an empty text.
    return {false, amountText(amountOfDigits(digits).value_or(0))};
}

void PsPaymentEnter::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle_);
    b.bind("inputTotalPrice", inputTotalPrice_);
    b.bind("inputDescription", inputDescription_);
    b.bind("labelTotalPriceText", labelTotalPriceText_);
    b.bind("payButton", payButton_);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel_);
    b.bind("cardReaderLampLabel", cardReaderLampLabel_);
    b.bind("buttonCancel", buttonCancel_);
    b.bind("buttonHome", buttonHome_);
    b.bind("buttonBack", buttonBack_);
}

void PsPaymentEnter::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    // Without this filter on the view, eventFilter would not see the background presses that close
    // the keyboard.
    view()->installEventFilter(this);
    setupReaderStatusIndicator(cardReaderStatusLabel_, cardReaderLampLabel_);
    for (TextField* field : {inputTotalPrice_.data(), inputDescription_.data()}) {
        if (!field)
            continue;
        field->setShouldChangeCharacters(
            [this](TextField* f, int start, int length, const QString& replacement) {
                return textFieldShouldChangeCharacters(f, start, length, replacement);
            });
        connect(field, &QLineEdit::editingFinished, this,
                [this, field] { textFieldDidEndEditing(field); });
        connect(field, &QLineEdit::returnPressed, this,
                [this, field] { textFieldShouldReturn(field); });
    }
    if (inputDescription_) {
        UITextFieldExtension::addClearButton(inputDescription_);
        UITextFieldExtension::setLeftPadding(inputDescription_);
    }
}

void PsPaymentEnter::setupContents() {
    PsPaymentSceneBase::setupContents();
    if (titlebarTitle_)
        FittedText::setTitle(titlebarTitle_, localizedString(QStringLiteral("Title_InputAmount")));
    if (inputDescription_)
        inputDescription_->setPlaceholderText(
            localizedString(PmTransactionEntity::instance().paymentMethod.isBarcode()
                                ? QStringLiteral("Description_Optional_A")
                                : QStringLiteral("Description_Optional")));
    if (labelTotalPriceText_)
        labelTotalPriceText_->setText(localizedString(QStringLiteral("Price")));
    if (payButton_)
        payButton_->setText(localizedString(QStringLiteral("Payment")));
    if (buttonCancel_)
        buttonCancel_->setText(localizedString(QStringLiteral("kq_t_005")));
}

void PsPaymentEnter::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    setupNavigationButtons(buttonCancel_, buttonHome_, buttonBack_);
    fillFields();
}

void PsPaymentEnter::fillFields() {
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    // Amount and description come from the same source: the saved pair once onDoPayment has stored
    // it, the SDK parameters before, so coming back from a later scene shows what was entered.
    qint64 amount = session.sdkPaymentParameters.amount;
    const QString description = session.goodsDescSaved
                                    ? session.goodsDescription
                                    : session.sdkPaymentParameters.orderDescription;
    if (session.goodsDescSaved)
        amount = session.amount;
    if (inputDescription_)
        inputDescription_->setText(description);
    if (amount != 0 && inputTotalPrice_)
        inputTotalPrice_->setText(amountText(amount));
}

void PsPaymentEnter::viewDidAppear(bool animated) {
    PsPaymentSceneBase::viewDidAppear(animated);
    if (inputTotalPrice_)
        inputTotalPrice_->setFocus(Qt::OtherFocusReason);
}

void PsPaymentEnter::viewWillDisappear(bool animated) {
    PsPaymentSceneBase::viewWillDisappear(animated);
    closeKeyboard();
}

// Clearing the focus of a QLineEdit can emit editingFinished, so textFieldDidEndEditing may
// reformat the amount before the caller goes on.
void PsPaymentEnter::closeKeyboard() {
    for (TextField* field : {inputTotalPrice_.data(), inputDescription_.data()})
        if (field && field->hasFocus())
            field->clearFocus();
}

bool PsPaymentEnter::eventFilter(QObject* watched, QEvent* event) {
    // A tap on the background (presses the controls do not take) ends editing.
    if (event->type() == QEvent::MouseButtonPress && isViewLoaded() && watched == view())
        tapGesture(view());
    return PsPaymentSceneBase::eventFilter(watched, event);
}

bool PsPaymentEnter::textFieldShouldChangeCharacters(TextField* field, int start, int length,
                                                     const QString& replacement) {
    if (field == inputTotalPrice_) {
        // The price edit comes back with apply false in each case, so the text is set here and the
        // field's own change is turned down.
        const Edit edit = priceTextForEdit(start, length, replacement);
        if (!edit.apply)
            field->setText(edit.text);
        return edit.apply;
    }
    if (field == inputDescription_) {
        const auto limited = UITextFieldExtension::limitInputLength(
            PaymentEntryLimits::descriptionMaxLength(), field->text(), replacement, start, length,
            field);
        if (!limited.accept)
            field->setText(limited.text);
        return limited.accept;
    }
    return true;
}

void PsPaymentEnter::textFieldDidEndEditing(TextField* field) {
    if (field != inputTotalPrice_)
        return;
    const QString digits = StringExtension::digitsOnly(field->text());
    if (digits.isEmpty()) {
        field->setText({});
        return;
    }
    // Digits beyond the 64-bit range are left as they stand.
    if (const auto amount = amountOfDigits(digits))
        field->setText(amountText(*amount));
}

// Return in the amount field moves on to the description, and Return there starts the payment
// through onDoPayment.
bool PsPaymentEnter::textFieldShouldReturn(TextField* field) {
    if (field == inputTotalPrice_ && inputDescription_)
        inputDescription_->setFocus(Qt::TabFocusReason);
    else if (field == inputDescription_)
        onDoPayment(payButton_);
    return true;
}

void PsPaymentEnter::tapGesture(QObject*) {
    closeKeyboard();
}

void PsPaymentEnter::onReturn(QObject*) {
    closeKeyboard();
    closeScene();
}

void PsPaymentEnter::onCancel(QObject*) {
    cancelPayment();
}

void PsPaymentEnter::onDoPayment(QObject*) {
    closeKeyboard();
    if (!inputTotalPrice_ || !inputDescription_)
        return;
    // The amount is read back from the shown text, so "¥1,500" gives 1500. An empty field and zero
    // both stop here with the session untouched.
    const auto amount = amountOfDigits(StringExtension::digitsOnly(inputTotalPrice_->text()));
    if (!amount || *amount == 0)
        return;
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // A wallet payment needs a description.
    if (session.paymentMethod.isBarcode() && inputDescription_->text().isEmpty())
        return;
    session.amount = *amount;
    session.goodsDescription = inputDescription_->text();
    // From here on fillFields shows the saved values. All three are written before the push, so
    // the next scene finds them in the session.
    session.goodsDescSaved = true;
    PaymentSceneChoice::push(this,
                             PaymentSceneChoice::sceneForPaymentMethod(session.paymentMethod));
}

} // namespace zorv
