/*
 * Takes the amount and description of a mileage accrual and hands them to a member-number scene.
 * The session fills the fields whenever the scene appears, and edits pass through the price and
 * length rules shared with the payment entry. Pay, or Return in the description, turns the price
 * text back into a number, picks the next scene and only then records both values in the session,
 * so a refused Pay leaves the session as it was.
 */
#include "scenes/mileage-qr/PsMileAccrualEnter.h"

#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/StringExtension.h"
#include "platform/ui/TextFit.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcMP200Version.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/UITextFieldExtension.h"
#include "scenes/mileage-qr/MemberNumberScene.h"
#include "scenes/payment/PaymentEntryLimits.h"
#include "scenes/payment/PsPaymentEnter.h"

#include <QEvent>

namespace zorv {

namespace {

// Gives no value for an empty string or for digits beyond the range of qint64, so callers can tell
// these from a real amount: "1500" gives 1500, "0" gives 0, and "9223372036854775808" gives
// nothing.
std::optional<qint64> amountOfDigits(const QString& digits) {
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 amount = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(amount) : std::nullopt;
}

const char* titleKey(Airline airline) {
    switch (airline) {
    case Airline::ANA:
        return "Title_051";
    case Airline::United:
        return "Title_051_1";
    case Airline::Other:
        break;
    }
    return "Title_051_2";
}

} // namespace

std::shared_ptr<MemberNumberScene> PsMileAccrualEnter::memberNumberScene() {
    using Kind = MemberNumberScene::Kind;
    const PaymentMethod& method = PmTransactionEntity::instance().paymentMethod;
    if (method == PaymentMethod::unitedMileage() || method == PaymentMethod::otherMileage())
        return MemberNumberScene::make(Kind::Manual);
    // The version is looked at only for an MP200 that is online. An offline MP200, like an iPos,
    // falls through to the card scene.
    if (PcSystemConfig::cardReaderType() == CardReaderType::MP200 &&
        PcCardReaderMP200Controller::isCardReaderOnline() &&
        !PcMP200Version::isCorrespondedAnaMileageAccrual(
            PcCardReaderMP200Controller::instance().mp200Data()))
        return MemberNumberScene::make(Kind::Qr);
    return MemberNumberScene::make(Kind::Card);
}

void PsMileAccrualEnter::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("inputTotalPrice", inputTotalPrice);
    b.bind("inputDescription", inputDescription);
    b.bind("labelTotalPriceText", labelTotalPriceText);
    b.bind("payButton", payButton);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel);
    b.bind("cardReaderLampLabel", cardReaderLampLabel);
    b.bind("buttonCancel", buttonCancel);
    b.bind("buttonHome", buttonHome);
    b.bind("buttonBack", buttonBack);
}

void PsMileAccrualEnter::viewDidLoad() {
    MileInputGoodsInfo::viewDidLoad();
    // Presses on the view itself then arrive in eventFilter, which closes the keyboard.
    view()->installEventFilter(this);
    setupReaderStatusIndicator(cardReaderStatusLabel, cardReaderLampLabel);
    for (TextField* field : {inputTotalPrice.data(), inputDescription.data()}) {
        if (!field)
            continue;
        field->setShouldChangeCharacters(
            [this](TextField* f, int start, int length, const QString& replacement) {
                return textFieldShouldChangeCharacters(f, start, length, replacement);
            });
        // QLineEdit emits this on Return and on loss of focus, so the price is rewritten in its
        // display form whichever way the person leaves the field.
        connect(field, &QLineEdit::editingFinished, this,
                [this, field] { textFieldDidEndEditing(field); });
        connect(field, &QLineEdit::returnPressed, this,
                [this, field] { textFieldShouldReturn(field); });
    }
    if (inputDescription) {
        UITextFieldExtension::addClearButton(inputDescription);
        UITextFieldExtension::setLeftPadding(inputDescription);
    }
}

void PsMileAccrualEnter::setupContents() {
    MileInputGoodsInfo::setupContents();
    if (titlebarTitle)
        FittedText::setTitle(titlebarTitle,
                             airline ? localizedString(titleKey(*airline)) : QString());
    if (inputDescription)
        inputDescription->setPlaceholderText(localizedString("Description_Optional"));
    if (labelTotalPriceText)
        labelTotalPriceText->setText(localizedString("Text_051_1"));
    if (payButton)
        payButton->setText(localizedString("Button_051_1"));
    if (buttonCancel)
        buttonCancel->setText(localizedString("kq_t_005"));
}

void PsMileAccrualEnter::viewWillAppear(bool animated) {
    MileInputGoodsInfo::viewWillAppear(animated);
    setupNavigationButtons(buttonCancel, buttonHome, buttonBack);
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    // Zero counts as not set: a session amount of 0 with 1500 in the SDK parameters shows 1500,
    // while a session amount of 2000 wins over both. With both at 0 the price field keeps its
    // text.
    const qint64 shown = session.amount != 0 ? session.amount : session.sdkPaymentParameters.amount;
    if (shown != 0 && inputTotalPrice)
        inputTotalPrice->setText(PsPaymentEnter::amountText(shown));
    // This runs at each appearance, so a description that Pay did not record is replaced by the
    // session's.
    if (inputDescription)
        inputDescription->setText(session.goodsDescription);
    if (inputTotalPrice)
        inputTotalPrice->setFocus(Qt::OtherFocusReason);
}

void PsMileAccrualEnter::viewWillDisappear(bool animated) {
    MileInputGoodsInfo::viewWillDisappear(animated);
    closeKeyboard();
}

void PsMileAccrualEnter::closeKeyboard() {
    for (TextField* field : {inputTotalPrice.data(), inputDescription.data()})
        if (field && field->hasFocus())
            field->clearFocus();
}

// The press is still passed to the base class, so closing the keyboard does not consume it.
bool PsMileAccrualEnter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && isViewLoaded() && watched == view())
        tapGesture(view());
    return MileInputGoodsInfo::eventFilter(watched, event);
}

// The result tells the field whether to apply the edit itself; false means that the text has
// already been settled here.
bool PsMileAccrualEnter::textFieldShouldChangeCharacters(TextField* field, int start, int length,
                                                         const QString& replacement) {
    if (field == inputTotalPrice) {
        const PsPaymentEnter::Edit edit =
            PsPaymentEnter::priceTextForEdit(field->text(), start, length, replacement);
        // The edited price is set as a whole, so the field must not apply the same keystroke
        // again.
        field->setText(edit.text);
        return false;
    }
    if (field == inputDescription) {
        const auto limited = UITextFieldExtension::limitInputLength(
            PaymentEntryLimits::descriptionMaxLength(), field->text(), replacement, start, length,
            field);
        // An edit over the limit is replaced by the shortened text; one within it is left to the
        // field.
        if (!limited.accept)
            field->setText(limited.text);
        return limited.accept;
    }
    return true;
}

void PsMileAccrualEnter::textFieldDidEndEditing(TextField* field) {
    if (field != inputTotalPrice)
        return;
    // Only the digits count, so a price shown as "1,500" is read as 1500. Text without digits, or
    // with too many for qint64, empties the field.
    const auto amount = amountOfDigits(StringExtension::digitsOnly(field->text()));
    field->setText(amount ? PsPaymentEnter::amountText(*amount) : QString());
}

// Return in the price moves on to the description, and Return there acts as Pay.
bool PsMileAccrualEnter::textFieldShouldReturn(TextField* field) {
    if (field == inputTotalPrice && inputDescription)
        inputDescription->setFocus(Qt::TabFocusReason);
    else if (field == inputDescription)
        onDoPayment(payButton);
    return true;
}

void PsMileAccrualEnter::tapGesture(QObject*) {
    closeKeyboard();
}

void PsMileAccrualEnter::onReturn(QObject*) {
    PmTransactionEntity::instance().goodsDescSaved = false;
    closeKeyboard();
    closeScene();
}

void PsMileAccrualEnter::onCancel(QObject*) {
    cancelPayment();
}

void PsMileAccrualEnter::onDoPayment(QObject*) {
    // Dropping the focus makes the field emit editingFinished, so textFieldDidEndEditing has
    // settled the price text before it is read below.
    closeKeyboard();
    if (!inputTotalPrice || !inputDescription)
        return;
    const auto amount = amountOfDigits(StringExtension::digitsOnly(inputTotalPrice->text()));
    // Without a readable amount, Pay does nothing and the person stays on this scene.
    if (!amount)
        return;
    const std::shared_ptr<MemberNumberScene> next = memberNumberScene();
    BcSceneChangerController* changer = sceneChanger();
    // Both are tested before anything is recorded, so the session changes only when the next scene
    // can be pushed.
    if (!next || !changer)
        return;
    next->airline = airline;
    next->amount = *amount;
    next->goodsDescription = inputDescription->text();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // The session keeps both values so that viewWillAppear can show them again when the person
    // comes back from the member-number scene.
    session.amount = next->amount;
    session.goodsDescription = next->goodsDescription;
    changer->pushSceneWithStyle(next, BcSceneChangerTransitionStyle::SlideRightToLeft, [] {});
}

} // namespace zorv
