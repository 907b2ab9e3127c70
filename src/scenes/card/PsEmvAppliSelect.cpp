/*
 * Lets the user pick one of the chip card's applications and passes the row index to the iPos
 * reader, whose order the list keeps. The table asks this scene for its row count and cells; the
 * count starts at the applications and is raised at layout so that blank rows fill the height. The
 * list ends in one of three ways: a choice, Stop, or a disconnected reader, the last two leading
 * to the failure scene unless an owner has taken over Stop. A shared called-off flag, once set,
 * makes taps, Stop and the reader's loss do nothing.
 */
#include "scenes/card/PsEmvAppliSelect.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextFit.h"
#include "scenes/card/IposReaderLink.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpEmvAppliSelectCell.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/SelectNextScene.h"

#include <cmath>

namespace zorv {

PsEmvAppliSelect::~PsEmvAppliSelect() {
    // The view goes after this body: the scene is no longer there to hear it.
    disconnect(viewGone_);
}

void PsEmvAppliSelect::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("cancelButton", cancelButton);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel);
    b.bind("cardReaderLampLabel", cardReaderLampLabel);
    b.bind("appliListTable", appliListTable);
}

int PsEmvAppliSelect::rowsToFill(double tableHeight, double rowHeight, int applications) {
    // Whole rows only: the table shows no part row, so a filler row past the
    // last whole one would only make a short list scroll over blank rows.
    const double rows = tableHeight / rowHeight;
    // The negated comparison also catches a NaN row height, and the upper bound keeps the
    // conversion to int in range. A table 500 high with rows of 120 gives 4.16, so 4 rows: two
    // applications get two blank rows below, while six applications stay six.
    if (!(rowHeight > 0) || !std::isfinite(rows) || rows >= double(INT_MAX))
        return applications;
    return std::max(applications, int(rows));
}

int PsEmvAppliSelect::rowHeight() const {
    bool ok = false;
    // The conversion reports failure for a missing or non-numeric property, and the cell default
    // then applies. A height of 0 set by the layout is returned as it is; rowsToFill copes with
    // it.
    const int height = appliListTable ? appliListTable->property("rowHeight").toInt(&ok) : 0;
    return ok ? height : TableViewCell::defaultHeight;
}

void PsEmvAppliSelect::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    auto self = std::static_pointer_cast<PsEmvAppliSelect>(sharedFromThis());
    // The aliasing shared_ptr shares the scene's ownership count but points at its delegate base,
    // so the status part's weak reference expires together with the scene. This needs the scene to
    // be held by a shared_ptr already.
    setReaderStatusIndicator(std::make_unique<PpCardReaderStatus>(
        cardReaderStatusLabel, cardReaderLampLabel,
        std::weak_ptr<PpCardReaderStatusChangedDelegate>(
            std::shared_ptr<PpCardReaderStatusChangedDelegate>(self, this))));
    appliListTable->setDataSource(this);
    appliListTable->setDelegate(this);
    appliListTable->registerCell(PpEmvAppliSelectCell::reuseIdentifier,
                                 [] { return std::make_unique<PpEmvAppliSelectCell>(); });
    // The table may have no final height yet, so only the applications count here;
    // viewDidLayoutSubviews adds the blank rows.
    displayRows = int(appliList.size());
    // The status part was given labels of this view, so observing ends with the view even if no
    // viewWillDisappear came first. The connection is kept for the destructor to cut.
    viewGone_ = connect(view(), &QObject::destroyed, this, [this] {
        if (PpCardReaderStatus* status = readerStatusIndicator())
            status->stopObservingReader();
    });
}

void PsEmvAppliSelect::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    // Back on screen after it had left: the status follows the reader again.
    if (PpCardReaderStatus* status = readerStatusIndicator())
        status->startObservingReader();
}

void PsEmvAppliSelect::viewWillDisappear(bool animated) {
    PsPaymentSceneBase::viewWillDisappear(animated);
    if (PpCardReaderStatus* status = readerStatusIndicator())
        status->stopObservingReader();
}

void PsEmvAppliSelect::viewDidLayoutSubviews() {
    PsPaymentSceneBase::viewDidLayoutSubviews();
    // Runs on each layout pass. The count only grows, so a table that becomes lower keeps the rows
    // it had, and the reload happens only when the table's own count differs.
    const int fill = rowsToFill(appliListTable->height(), rowHeight(), int(appliList.size()));
    if (fill > displayRows)
        displayRows = fill;
    if (appliListTable->numberOfRows() != displayRows)
        appliListTable->reloadData();
}

void PsEmvAppliSelect::setupContents() {
    PsPaymentSceneBase::setupContents();
    FittedText::setTitle(titlebarTitle, localizedString("Title_SelectICAppGuide"));
    cancelButton->setText(localizedString("APP_TR_stop"));
}

int PsEmvAppliSelect::numberOfRows(TableView*) {
    return displayRows;
}

std::unique_ptr<QWidget> PsEmvAppliSelect::cellForRow(TableView* table, int row) {
    std::unique_ptr<QWidget> made =
        table->dequeueReusableCell(PpEmvAppliSelectCell::reuseIdentifier);
    auto* cell = qobject_cast<PpEmvAppliSelectCell*>(made.get());
    // A cell of another type, or none at all, goes back untouched, since the settings below belong
    // to this cell class.
    if (!cell)
        return made;
    cell->setFixedHeight(rowHeight());
    // Rows past the list are fillers: with two applications and four rows, rows 2 and 3 are blank
    // and disabled. Cells are reused, so text, separator and enabled state are set for both kinds,
    // or a filler could keep an old application's label.
    const bool application = row < appliList.size();
    // Labels come from the card: shown as they are, never read as markup.
    cell->textLabel()->setTextFormat(Qt::PlainText);
    cell->textLabel()->setText(application ? appliList.at(row) : QString());
    cell->setSeparatorErase(!application);
    cell->setEnabled(application);
    return made;
}

void PsEmvAppliSelect::didSelectRow(TableView* table, int row) {
    // The range check rejects filler rows, whose index would mean no application to the reader.
    if (calledOff_ || row < 0 || row >= appliList.size())
        return;
    table->deselectRow(row, false);
    zlog(LogArea::Scene) << "[PsEmvAppliSelect] application" << row << "chosen";
    IposReaderLink::current().selectEmvApp(row);
    // Registered before closeScene so that the handler is in place when the scene closes.
    registerCloseHandler([](QObject*) { showNetworkIndicator(); });
    closeScene();
}

void PsEmvAppliSelect::onCancel(QObject*) {
    BcSceneChangerController* changer = sceneChanger();
    // A tap counts only while this list is the top scene, so a late one cannot end the payment
    // from underneath another scene.
    if (calledOff_ || !changer ||
        !qobject_cast<PsEmvAppliSelect*>(changer->activeSceneViewController()))
        return;
    if (onStop) {
        // Called off by the scene's wind-up, which closes the list.
        return onStop();
    }
    // With no owner the list ends the payment itself. Code and message go into the session first,
    // because the failure scene takes its text from there.
    auto& session = PmTransactionEntity::instance();
    session.transactionErrorCode = QStringLiteral("9001");
    session.errorMessage = localizedString("TransactionCanceled");
    IposReaderLink::current().cancelSelectEmvApp();
    SelectNextScene::showPaymentFailure(changer);
    IposReaderLink::current().stopTrade();
}

void PsEmvAppliSelect::callOff() {
    // Only the first call gets past here, so repeated endings cannot close the scene twice.
    if (std::exchange(calledOff_, true))
        return;
    zlog(LogArea::Scene) << "[PsEmvAppliSelect] reading ended: the list closes";
    // On its way in the changer takes no other change: didArrive closes it.
    if (isActiveScene())
        closeScene();
}

void PsEmvAppliSelect::didArrive() {
    if (calledOff_ && isActiveScene())
        closeScene();
}

void PsEmvAppliSelect::cardReaderStatusChanged(bool connected) {
    // Told by the status part, which follows the reader the scene showed
    // with, not the one configured since.
    const PpCardReaderStatus* status = readerStatusIndicator();
    if (!status || status->observedReader() != CardReaderType::iPos)
        return;
    handleReaderDisconnected(connected);
}

void PsEmvAppliSelect::handleReaderDisconnected(bool connected) {
    // Once the reading is called off, the reader's loss is no news.
    if (connected || calledOff_ || !isActiveScene())
        return;
    // The result and code are recorded at once, while the failure scene waits until the reader has
    // been reset and the alert answered.
    auto& session = PmTransactionEntity::instance();
    session.readerEndsPayment(TransactionResult::DeviceError, std::nullopt);
    session.transactionErrorCode = QStringLiteral("5003");
    resetReader(localizedString("CardReaderIsBusy"));
}

void PsEmvAppliSelect::resetReader(const QString& message) {
    std::weak_ptr<PsEmvAppliSelect> weak =
        std::static_pointer_cast<PsEmvAppliSelect>(sharedFromThis());
    // The steps are chained: reset, then alert, then failure scene. The weak reference keeps the
    // pending callbacks from holding the scene; if it has gone by then, the alert still appears
    // but leads nowhere.
    IposReaderLink::current().resetPos([weak, message] {
        closeNetworkIndicator();
        PpAlertViewController::showEndingAlert(
            std::nullopt, message,
            [weak, message] {
                if (const auto scene = weak.lock())
                    scene->goToFailure(std::nullopt, std::nullopt, message);
            },
            localizedString("kq_t_006"));
    });
}

// A missing card number or message leaves the session's value alone, whereas the order number is
// handed on even when it is empty.
void PsEmvAppliSelect::goToFailure(const std::optional<QString>& orderID,
                                   const std::optional<QString>& cardNumber,
                                   const std::optional<QString>& message) {
    auto& session = PmTransactionEntity::instance();
    session.card.takeOrderNumber(orderID);
    if (cardNumber)
        session.card.cardNumber = cardNumber;
    if (message)
        session.errorMessage = message;
    SelectNextScene::showPaymentFailure(sceneChanger());
}

} // namespace zorv
