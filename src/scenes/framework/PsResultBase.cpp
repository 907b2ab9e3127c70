#include "scenes/framework/PsResultBase.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/StringExtension.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/UIImageExtension.h"

#include <QCalendar>
#include <QDateTime>
#include <QLocale>
#include <QPixmap>

namespace zorv {

namespace {

void setText(QLabel* label, const QString& text) {
    if (label)
        label->setText(text);
}

// A line's label and its value, a blank apart; after a full-width mark, such
// as the colon of a Chinese label, which carries its own room, none.
QString labelled(const char* key, const QString& value) {
    const QString label = localizedString(QString::fromLatin1(key));
    const char16_t last = label.isEmpty() ? 0 : label.back().unicode();
    const bool fullWidth = (last >= 0x3000 && last <= 0x303F) || (last >= 0xFF01 && last <= 0xFF60);
    return fullWidth ? label + value : label + QLatin1Char(' ') + value;
}

} // namespace

void PsResultBase::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("labelOrderInfo", labelOrderInfo);
    b.bind("labelTransactionId", labelTransactionId);
    b.bind("labelTotalAmount", labelTotalAmount);
    b.bind("labelAmount", labelAmount);
    b.bind("imageCardLogo", imageCardLogo);
    b.bind("labelAOSA", labelAOSA);
    // The three constraints hold the height of their lines.
    constraintTransactionDate.bind(labelOrderInfo);
    contaraintTransactionId.bind(labelTransactionId);
    constraintAOSA.bind(labelAOSA);
}

void PsResultBase::viewDidLoad() {
    MileInputGoodsInfo::viewDidLoad();
    // No reader event may reach the flow while the result shows.
    PcCardReaderMP200Controller::instance().stop();
    storeMileageResult();
}

void PsResultBase::viewDidAppear(bool animated) {
    MileInputGoodsInfo::viewDidAppear(animated);
    showCardLogo();
}

void PsResultBase::showCardLogo() {
    if (!imageCardLogo)
        return;
    imageCardLogo->setPixmap(
        UIImageExtension::pixmapFromSdkBundle(PmTransactionEntity::instance().logoImageName()));
}

void PsResultBase::showTransactionDate(const QString& time) {
    setText(labelOrderInfo,
            labelled("TransactionDate", PmTransactionEntity::formatDate(time) + QLatin1Char(' ') +
                                            PmTransactionEntity::formatTimeWithSeconds(time)));
}

void PsResultBase::showCurrentDate() {
    // Gregorian digits whatever the user's calendar is.
    const QString now =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy/MM/dd HH:mm:ss"),
                              QCalendar(QCalendar::System::Gregorian));
    setText(labelOrderInfo, labelled("TransactionDate", now));
}

void PsResultBase::storeMileageResult() {
    // What the accrual answered (its order, time, member's fields) is not
    // the scene's to say: the flow that decided keeps it with the card's
    // facts, or names none. The scene's goods are the payment's.
    PmTransactionEntity& session = PmTransactionEntity::instance();
    if (!session.paymentMethod.isMileage())
        return;
    session.amount = amount;
    session.goodsDescription = goodsDescription;
}

void PsResultBase::setupContents() {
    MileInputGoodsInfo::setupContents();
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    auto emptyLine = [](QLabel* label, LayoutConstraint& constraint) {
        setText(label, QString());
        constraint.setConstant(0);
    };
    if (session.paymentMethod.isMileage()) {
        setText(labelAmount,
                QStringLiteral("¥") + StringExtension::amountFormatted(QString::number(amount)));
        if (paymentTime.isEmpty())
            showCurrentDate();
        else
            showTransactionDate(paymentTime);
        if (!orderID.isEmpty() && !session.placticeMode)
            setText(labelTransactionId, labelled("TransactionID", orderID));
        else
            emptyLine(labelTransactionId, contaraintTransactionId);
        emptyLine(labelAOSA, constraintAOSA);
        setText(labelTotalAmount, localizedString(QStringLiteral("Text_051_1")));
        return;
    }
    setText(labelAmount, session.amountText());
    if (session.card.orderID && !session.placticeMode)
        setText(labelTransactionId, labelled("TransactionID", *session.card.orderID));
    else
        emptyLine(labelTransactionId, contaraintTransactionId);
    if (session.card.paymentTime)
        showTransactionDate(*session.card.paymentTime);
    else
        showCurrentDate();
    if (session.card.displayAOSA.isEmpty())
        emptyLine(labelAOSA, constraintAOSA);
    else
        setText(labelAOSA,
                labelled("Text_AOSA", StringExtension::amountFormatted(session.card.displayAOSA)));
    setText(labelTotalAmount, localizedString(QStringLiteral("Price")));
}

} // namespace zorv
