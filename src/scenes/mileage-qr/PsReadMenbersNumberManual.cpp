/*
 * Takes an airline member number typed by hand and requests the mileage accrual for it. A table
 * row per airline sets the keyboard, accepted characters, length limits and texts, and ruleFor
 * looks that row up for the scene's airline. Edits are filtered as they arrive in
 * textFieldShouldChangeCharacters; the return key leads to onDoPayment, which checks the whole
 * number again and then shows the practice result or sends the request. The shared
 * PmTransactionEntity supplies the payment method and practice flag, and carries goodsDescSaved,
 * set before paying and cleared on going back.
 */
#include "scenes/mileage-qr/PsReadMenbersNumberManual.h"

#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/TextFit.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "scenes/framework/UITextFieldExtension.h"
#include "transaction/PcTransactionObj.h"

#include <QEvent>
#include <QRegularExpression>

namespace zorv {

namespace {

// What the member number of each airline may hold.
struct AirlineRule {
    // Empty in the row that serves a scene with no airline set.
    std::optional<Airline> airline;
    Qt::InputMethodHints keyboard;
    const char* refused; // pattern of characters the field refuses
    int maxLength;
    // Equal to maxLength where the number has a fixed length; only the Other row accepts a range,
    // 1 to 10.
    int minLength;
    bool upperCase;
    const char* titleKey; // null: the texts stay empty
    const char* informationKey;
};

// The row without an airline must stay last, because ruleFor falls back to the last element. It
// takes ten digits like ANA but has no title or information text.
const AirlineRule kRules[] = {
    {Airline::ANA, Qt::ImhDigitsOnly, "[^0-9]", 10, 10, false, "Title_052", "Text_054_2"},
    {Airline::United, Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText, "[^0-9a-zA-Z]", 8, 8, true,
     "Title_052_1", "Text_052_2"},
    {Airline::Other, Qt::ImhPreferNumbers, "[^0-9a-zA-Z]", 10, 1, false, "Title_052_1",
     "Text_052_3"},
    {std::nullopt, Qt::ImhDigitsOnly, "[^0-9]", 10, 10, false, nullptr, nullptr},
};

const AirlineRule& ruleFor(const std::optional<Airline>& airline) {
    for (const AirlineRule& rule : kRules)
        if (rule.airline == airline)
            return rule;
    return kRules[std::size(kRules) - 1];
}

} // namespace

void PsReadMenbersNumberManual::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("infomationText", infomationText);
    b.bind("inputMemberNumber", inputMemberNumber);
    b.bind("payButton", payButton);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel);
    b.bind("cardReaderLampLabel", cardReaderLampLabel);
    b.bind("buttonQRCode", buttonQRCode);
    b.bind("buttonCancel", buttonCancel);
    b.bind("buttonHome", buttonHome);
    b.bind("buttonBack", buttonBack);
    b.bind("buttonCardRead", buttonCardRead);
}

void PsReadMenbersNumberManual::viewDidLoad() {
    MemberNumberScene::viewDidLoad();
    // Lets eventFilter see presses on the view itself, which close the keyboard.
    view()->installEventFilter(this);
    setupReaderStatusIndicator(cardReaderStatusLabel, cardReaderLampLabel);
    if (inputMemberNumber) {
        UITextFieldExtension::addClearButton(inputMemberNumber);
        UITextFieldExtension::setLeftPadding(inputMemberNumber);
        // The hints only steer an on-screen keyboard. A hardware keyboard or a paste can still
        // deliver other characters, so the callback set below does the refusing.
        inputMemberNumber->setInputMethodHints(ruleFor(airline).keyboard);
        inputMemberNumber->setShouldChangeCharacters(
            [this](TextField* f, int start, int length, const QString& replacement) {
                return textFieldShouldChangeCharacters(f, start, length, replacement);
            });
        connect(inputMemberNumber, &QLineEdit::returnPressed, this,
                [this] { textFieldShouldReturn(inputMemberNumber); });
    }
    // Read once here, so a later change of the shared flag does not reach this scene's
    // onDoPayment.
    placticeMode = PmTransactionEntity::instance().placticeMode;
    // Camera and card reading exist for ANA only.
    const PaymentMethod& method = PmTransactionEntity::instance().paymentMethod;
    // True for the United and other mileage methods, and then both buttons are hidden.
    const bool anaOnly =
        method == PaymentMethod::unitedMileage() || method == PaymentMethod::otherMileage();
    for (Button* b : {buttonQRCode.data(), buttonCardRead.data()})
        if (b)
            b->setVisible(!anaOnly);
    // On an MP200 the answer of canReadMemberCard is asked again when the reader's version is
    // reported, since the button may have been set before that.
    observeReaderVersion([this] {
        if (PcSystemConfig::cardReaderType() == CardReaderType::MP200)
            enableCardButton();
    });
}

void PsReadMenbersNumberManual::setupContents() {
    MemberNumberScene::setupContents();
    const AirlineRule& rule = ruleFor(airline);
    if (buttonQRCode)
        buttonQRCode->setText(localizedString("Button_052_1"));
    if (buttonCardRead)
        buttonCardRead->setText(localizedString("Button_053_1"));
    if (titlebarTitle)
        FittedText::setTitle(titlebarTitle,
                             rule.titleKey ? localizedString(rule.titleKey) : QString());
    if (inputMemberNumber)
        inputMemberNumber->setPlaceholderText(localizedString("Text_054_1"));
    if (payButton)
        payButton->setText(localizedString("Button_051_1"));
    if (buttonCancel)
        buttonCancel->setText(localizedString("kq_t_005"));
    if (infomationText)
        infomationText->setText(rule.informationKey ? localizedString(rule.informationKey)
                                                    : QString());
}

void PsReadMenbersNumberManual::viewWillAppear(bool animated) {
    MemberNumberScene::viewWillAppear(animated);
    setupMemberNavigation(buttonCancel, buttonHome, buttonBack);
    // Asked on every appearance, as the reader's state may have changed while another scene was
    // showing.
    enableCardButton();
}

void PsReadMenbersNumberManual::enableCardButton() {
    if (buttonCardRead)
        buttonCardRead->setEnabled(canReadMemberCard());
}

void PsReadMenbersNumberManual::viewWillDisappear(bool animated) {
    MemberNumberScene::viewWillDisappear(animated);
    closeKeyboard();
}

void PsReadMenbersNumberManual::closeKeyboard() {
    if (inputMemberNumber && inputMemberNumber->hasFocus())
        inputMemberNumber->clearFocus();
}

// The press is only observed: it goes on to the base class, so closing the keyboard does not
// swallow it.
bool PsReadMenbersNumberManual::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && isViewLoaded() && watched == view())
        tapGesture(view());
    return MemberNumberScene::eventFilter(watched, event);
}

bool PsReadMenbersNumberManual::textFieldShouldChangeCharacters(TextField* field, int start,
                                                                int length,
                                                                const QString& replacement) {
    if (field != inputMemberNumber)
        return true;
    // While an input method is composing, the field already holds unfinished text. Keeping the
    // text from before the composition gives a refusal something clean to restore.
    if (!field->hasMarkedText())
        previousText = field->text();
    const AirlineRule& rule = ruleFor(airline);
    // One refused character drops the whole replacement, pending marked
    // text with it.
    if (!replacement.isEmpty() &&
        replacement.contains(QRegularExpression(QString::fromLatin1(rule.refused)))) {
        // If nothing was remembered yet, the field is emptied. Returning false keeps the
        // replacement from being applied on top of the restored text.
        field->setText(previousText.value_or(QString()));
        return false;
    }
    const auto limited = UITextFieldExtension::limitInputLength(rule.maxLength, field->text(),
                                                                replacement, start, length, field);
    if (!limited.accept) {
        field->setText(limited.text);
        return false;
    }
    // Deletions have an empty replacement and take the normal path. Otherwise the upper-case text
    // is written here and the field's own insertion is declined: typing "ab" after "1234" gives
    // "1234AB" with the cursor at 4 + 2 = 6.
    if (!replacement.isEmpty() && rule.upperCase) {
        const QString upper = replacement.toUpper();
        field->setText(QString(field->text()).replace(start, length, upper));
        field->setCursorPosition(start + int(upper.size()));
        return false;
    }
    return true;
}

// An empty or absent field is never valid, so a true result also tells onDoPayment that the field
// exists.
bool PsReadMenbersNumberManual::isMemberNumberValid() const {
    const QString number = inputMemberNumber ? inputMemberNumber->text() : QString();
    const AirlineRule& rule = ruleFor(airline);
    if (number.isEmpty())
        return false;
    if (airline == Airline::Other)
        return number.size() <= rule.maxLength;
    // Only the lower limit is tested, the upper one being kept during editing: nine ANA digits
    // fail, ten pass.
    return number.size() >= rule.minLength;
}

bool PsReadMenbersNumberManual::textFieldShouldReturn(TextField* field) {
    if (field != inputMemberNumber)
        return true;
    // Focus is put back first, so an incomplete number can be continued at once; a valid one goes
    // on to onDoPayment, which closes the keyboard.
    field->setFocus(Qt::OtherFocusReason);
    if (isMemberNumberValid())
        onDoPayment(payButton);
    return true;
}

void PsReadMenbersNumberManual::onDoPayment(QObject*) {
    if (!isMemberNumberValid())
        return;
    closeKeyboard();
    const QString number = inputMemberNumber->text();
    // The fixed-length airlines have no upper limit in isMemberNumberValid, so eleven digits would
    // pass there and stop here, before goodsDescSaved changes.
    if (number.size() > 10)
        return;
    PmTransactionEntity::instance().goodsDescSaved = true;
    // Practice ends at the result display and sends no accrual request.
    if (placticeMode)
        return showAccrualResult();
    requestMileAccrual(number);
}

void PsReadMenbersNumberManual::requestMileAccrual(const QString& memberNumber) {
    // Copied so that the request uses the method chosen now, even if the shared entity changes
    // before the lambda runs.
    const PaymentMethod method = PmTransactionEntity::instance().paymentMethod;
    requestAccrual([this, memberNumber, method](const MoneyPass& pass, ReplyAction approval,
                                                ReplyAction failure) {
        PcTransactionObj().sendMileAccrualByManualInput(pass, orderReferenceId, amount,
                                                        goodsDescription, memberNumber, method,
                                                        approval, failure);
    });
}

void PsReadMenbersNumberManual::showRetryInputAlert(const QString& message) {
    // The field is left untouched, so the typed number can be corrected.
    PpAlertViewController::showAlert(std::nullopt, message, {}, localizedString("kq_t_006"));
}

std::shared_ptr<MileInputGoodsInfo> PsReadMenbersNumberManual::failureGoods() const {
    return SelectNextScene::makeGoodsInfo(*this);
}

void PsReadMenbersNumberManual::onReturn(QObject*) {
    // Asked first, so that a refused Back leaves the saved flag, the keyboard and the scene as
    // they were.
    if (!person().mayLeave("back"))
        return;
    PmTransactionEntity::instance().goodsDescSaved = false;
    closeKeyboard();
    closeScene();
}

void PsReadMenbersNumberManual::onCancel(QObject*) {
    if (person().keepsCancel())
        return;
    endCancelled();
}

void PsReadMenbersNumberManual::changeCardRead(QObject*) {
    switchTo(Kind::Card);
}

void PsReadMenbersNumberManual::changeQRcode(QObject*) {
    switchTo(Kind::Qr);
}

void PsReadMenbersNumberManual::tapGesture(QObject*) {
    closeKeyboard();
}

} // namespace zorv
