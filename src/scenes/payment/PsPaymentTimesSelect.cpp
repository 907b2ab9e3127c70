/*
 * Shows a list of numbers, months or instalment counts, keeps one row chosen and stores its value
 * in the session before pushing card reading. selectMonthOrTimes decides the list, the texts and
 * the session field written, so it has to be set before the view loads. lastSelectedIndexPath is
 * the single record of the choice: didSelectRow moves it, cellForRow draws the check marks from it
 * and onSelectionDone turns it into a value.
 */
#include "scenes/payment/PsPaymentTimesSelect.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/TextFit.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpSelectorItemWithCheckCell.h"
#include "scenes/framework/UIImageExtension.h"
#include "scenes/payment/PaymentSceneChoice.h"
#include "scenes/payment/PaymentSceneMakers.h"

#include <QPixmap>

namespace zorv {

namespace {
constexpr int monthsInYear = 12;
}

// The cell name is fixed at construction, since viewDidLoad registers the cell under it and
// cellForRow asks for it by the same name.
PsPaymentTimesSelect::PsPaymentTimesSelect(const QString& nibName)
    : PsPaymentSceneBase(nibName),
      cellIdName(nibNameForDevice(QStringLiteral("PpSelectorItemWithCheckCell"))) {}

void PsPaymentTimesSelect::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle_);
    b.bind("buttonSubmit", buttonSubmit_);
    b.bind("tableForSelector", tableForSelector_);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel_);
    b.bind("cardReaderLampLabel", cardReaderLampLabel_);
    b.bind("layoutSpaceUnderTable", layoutSpaceUnderTableLine_);
    b.bind("buttonCancel", buttonCancel_);
    b.bind("buttonHome", buttonHome_);
    b.bind("buttonBack", buttonBack_);
    layoutSpaceUnderTable_.bind(layoutSpaceUnderTableLine_);
}

void PsPaymentTimesSelect::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    if (selectMonthOrTimes) {
        // Month mode replaces whatever the creator put in the list; count mode keeps it. The list
        // must be complete before reloadData below, because numberOfRows and cellForRow read it.
        selectionElements.clear();
        for (int month = 1; month <= monthsInYear; ++month)
            selectionElements.append(month);
    }
    if (tableForSelector_) {
        tableForSelector_->setDelegate(this);
        tableForSelector_->setDataSource(this);
        tableForSelector_->registerCell(*cellIdName,
                                        [] { return PpSelectorItemWithCheckCell::load(); });
        tableForSelector_->reloadData();
    }
    setupReaderStatusIndicator(cardReaderStatusLabel_, cardReaderLampLabel_);
}

void PsPaymentTimesSelect::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    setupNavigationButtons(buttonCancel_, buttonHome_, buttonBack_);
}

void PsPaymentTimesSelect::setupContents() {
    PsPaymentSceneBase::setupContents();
    QString submit, title;
    if (!selectMonthOrTimes) {
        submit = localizedString(QStringLiteral("Button_016_1"));
        title = localizedString(QStringLiteral("Title_016"));
    } else {
        submit = localizedString(QStringLiteral("Button_017_1"));
        // The start month of any plan but bonus-month carries a fixed title.
        title = PmTransactionEntity::instance().paymentPlan == PaymentPlan::MonthWithBonus
                    ? localizedString(QStringLiteral("Title_017"))
                    : QStringLiteral("支払い開始月指定");
    }
    if (buttonSubmit_)
        buttonSubmit_->setText(submit);
    if (titlebarTitle_)
        FittedText::setTitle(titlebarTitle_, title);
    if (buttonCancel_)
        buttonCancel_->setText(localizedString(QStringLiteral("kq_t_005")));
    // Row texts follow the language too.
    if (tableForSelector_ && isViewLoaded())
        tableForSelector_->reloadData();
}

int PsPaymentTimesSelect::numberOfRows(TableView*) {
    return static_cast<int>(selectionElements.size());
}

std::unique_ptr<QWidget> PsPaymentTimesSelect::cellForRow(TableView* table, int row) {
    std::unique_ptr<QWidget> cell = table->dequeueReusableCell(*cellIdName);
    auto* item = qobject_cast<PpSelectorItemWithCheckCell*>(cell.get());
    if (!item)
        return cell;
    const QString n = QString::number(selectionElements.at(row));
    // Each month has a text of its own, so 3 looks up Text_017_3, while a count is put into the
    // one pattern Text_016_1.
    const QString text =
        selectMonthOrTimes
            ? localizedString(QStringLiteral("Text_017_") + n)
            : StringTable::format(localizedString(QStringLiteral("Text_016_1")), {n});
    item->languageName()->setText(text);
    // The mark is set whether the row is chosen or not, as a reused cell may still carry another
    // row's mark. With nothing chosen the empty optional equals no row.
    item->checkMarkImage()->setPixmap(
        QPixmap::fromImage(UIImageExtension::checkmarkImage(lastSelectedIndexPath == row)));
    return cell;
}

void PsPaymentTimesSelect::markRow(int row, bool chosen) {
    if (!tableForSelector_)
        return;
    // A row that yields no such cell is passed over; cellForRow draws its mark when the cell is
    // made.
    if (auto* item = qobject_cast<PpSelectorItemWithCheckCell*>(tableForSelector_->cellForRow(row)))
        item->checkMarkImage()->setPixmap(
            QPixmap::fromImage(UIImageExtension::checkmarkImage(chosen)));
}

void PsPaymentTimesSelect::didSelectRow(TableView* table, int row) {
    table->deselectRow(row, false);
    // Tapping the chosen row again keeps it, so a choice can be moved but not taken back.
    if (lastSelectedIndexPath == row)
        return;
    if (row < 0 || row >= selectionElements.size())
        return;
    // Going from row 2 to row 5 clears the mark on 2 before setting it on 5, so a single row stays
    // marked without a reload.
    if (lastSelectedIndexPath)
        markRow(*lastSelectedIndexPath, false);
    markRow(row, true);
    lastSelectedIndexPath = row;
}

void PsPaymentTimesSelect::onSelectionDone(QObject*) {
    // A choice is required: without one, or with a row past the end of the list, the alert shows
    // and the session stays as it was.
    if (!lastSelectedIndexPath || *lastSelectedIndexPath >= selectionElements.size()) {
        PpAlertViewController::showMessage(localizedString(QStringLiteral("Dialog_016")));
        return;
    }
    // Rows count from 0, so row 2 of the month list stores startMonth 3. The session's other field
    // is not touched.
    const qint64 value = selectionElements.at(*lastSelectedIndexPath);
    if (selectMonthOrTimes)
        PmTransactionEntity::instance().startMonth = value;
    else
        PmTransactionEntity::instance().installTimes = value;
    PaymentSceneChoice::push(this, PaymentSceneMakers::cardRead());
}

void PsPaymentTimesSelect::onReturn(QObject*) {
    closeScene();
}

void PsPaymentTimesSelect::onCancel(QObject*) {
    cancelPayment();
}

} // namespace zorv
