/*
 * Shows the rows of a shared argument in a table and keeps the ticks directly in those rows. The
 * builder sets the argument before pushing the scene, since setupContents and the table callbacks
 * read it. A tap changes the ticks and reloads the table, and both save and return end in leave,
 * which reports copies of the rows. Return does not undo ticks: the callback gets the current ones
 * with saved false, so the caller must heed that flag.
 */
#include "scenes/payment/PsConditionSelect.h"

#include "model/PcLanguageManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextFit.h"
#include "scenes/framework/PpSelectorItemWithCheckCell.h"
#include "scenes/framework/UIImageExtension.h"

#include <QPixmap>

namespace zorv {

// The cell name is resolved once here, because registering and dequeuing must use the same one.
PsConditionSelect::PsConditionSelect(const QString& nibName)
    : PsPaymentSceneBase(nibName),
      cellIdName(nibNameForDevice(QStringLiteral("PpSelectorItemWithCheckCell"))) {}

void PsConditionSelect::bindOutlets(OutletBinder& b) {
    b.bind("backButton", backButton_);
    b.bind("homeButton", homeButton_);
    b.bind("cancelButton", cancelButton_);
    b.bind("titleberTitle", titleberTitle_);
    b.bind("tableView", tableView_);
    b.bind("saveButton", saveButton_);
}

void PsConditionSelect::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    if (!tableView_)
        return;
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    tableView_->registerCell(*cellIdName, [] { return PpSelectorItemWithCheckCell::load(); });
}

void PsConditionSelect::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    setupNavigationButtons(cancelButton_, homeButton_, backButton_);
}

void PsConditionSelect::setupContents() {
    PsPaymentSceneBase::setupContents();
    if (titleberTitle_) {
        // The caller's title is shown as it is, never read as markup.
        titleberTitle_->setTextFormat(Qt::PlainText);
        FittedText::setTitle(titleberTitle_, argument->title);
    }
    if (saveButton_)
        saveButton_->setText(localizedString(QStringLiteral("Button_016_1")));
    if (cancelButton_)
        cancelButton_->setText(localizedString(QStringLiteral("kq_t_005")));
    if (tableView_)
        tableView_->reloadData();
}

int PsConditionSelect::numberOfRows(TableView*) {
    return static_cast<int>(argument->items.size());
}

std::unique_ptr<QWidget> PsConditionSelect::cellForRow(TableView* table, int row) {
    std::unique_ptr<QWidget> cell = table->dequeueReusableCell(*cellIdName);
    auto* item = qobject_cast<PpSelectorItemWithCheckCell*>(cell.get());
    if (!item)
        return cell;
    const AnyItem& data = *argument->items.at(static_cast<size_t>(row));
    // QLabel would otherwise detect rich text by itself and hide any tags in a row's text.
    item->languageName()->setTextFormat(Qt::PlainText);
    item->languageName()->setText(data.text());
    // Set for unticked rows as well, since a reused cell may still carry the mark of the row it
    // showed before.
    item->checkMarkImage()->setPixmap(
        QPixmap::fromImage(UIImageExtension::checkmarkImage(data.checked)));
    return cell;
}

void PsConditionSelect::didSelectRow(TableView* table, int row) {
    table->deselectRow(row, false);
    // Rejects a row outside the list, for which items.at would throw.
    if (row < 0 || row >= numberOfRows(table))
        return;
    AnyItem& tapped = *argument->items.at(static_cast<size_t>(row));
    if (argument->canMultiSelected) {
        tapped.checked = !tapped.checked;
    } else {
        // In single choice the tick can move but not be taken away. With the first of three rows
        // ticked, a tap on the third clears all three and then ticks the third; a tap on the first
        // changes nothing.
        if (tapped.checked)
            return;
        for (const auto& item : argument->items)
            item->checked = false;
        tapped.checked = true;
    }
    table->reloadData();
}

void PsConditionSelect::leave(bool saved) {
    Items rows;
    for (const auto& item : argument->items)
        rows.push_back(item->clone());
    // Called without a test for empty: the default does nothing, and setOnClosed wraps even an
    // empty callback. It runs before the scene is closed.
    argument->onClosed(rows, saved);
    closeKeyboard();
    closeScene();
}

void PsConditionSelect::onReturn(QObject*) {
    leave(false);
}

void PsConditionSelect::onSaveButtonTap(QObject*) {
    leave(true);
}

void PsConditionSelect::onGoMainMenu(QObject*) {}

void PsConditionSelect::onCancelButton(QObject*) {
    // A caller's onCancel fully replaces cancelling the payment. This path neither calls onClosed
    // nor closes the list itself.
    if (argument->onCancel)
        argument->onCancel();
    else
        cancelPayment();
}

void PsConditionSelect::pushFrom(BsSceneBase* from, std::shared_ptr<PsConditionSelect> scene,
                                 BcSceneChangerTransitionStyle style,
                                 std::function<void()> completion) {
    // Without a changer the list is not shown and `completion` is not called, so a caller cannot
    // count on it running.
    BcSceneChangerController* changer = from ? from->sceneChanger() : nullptr;
    if (!changer) {
        zlog(LogArea::Scene) << "ERROR the check list has no scene changer to show on";
        return;
    }
    changer->pushSceneWithStyle(std::move(scene), style, std::move(completion));
}

} // namespace zorv
