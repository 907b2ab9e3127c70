/*
 * Offers the usable payment methods as a grid of buttons and opens the scene for the one tapped.
 * viewDidLoad narrows allServiceItems to usableServiceItems_, which feeds the grid, the choice
 * between one and two columns and the check on a tap. A tap reaches chooseService through the cell
 * notification or the slot, and the button's tag leads back to its item. The chosen method goes
 * into the session before the next scene is pushed.
 */
#include "scenes/payment/PsServiceTypeSelect.h"

#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/View.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcMP200Version.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpServiceTypeSelect.h"
#include "scenes/payment/PaymentEntryLimits.h"
#include "scenes/payment/PaymentSceneChoice.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "scenes/payment/PsPaymentEnter.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

namespace zorv {

namespace {
constexpr int columnGap = 1;
constexpr int lineGap = 5;
constexpr double halfWidthInset = 3;
} // namespace

PsServiceTypeSelect::PsServiceTypeSelect(const QString& nibName)
    : PsPaymentSceneBase(nibName),
      cellIdName(nibNameForDevice(QStringLiteral("PpServiceTypeSelect"))),
      allServiceItems(ServiceItem::allServiceItems()) {}

// Searches the whole catalogue, not just the usable items, and the first item with the method
// gives the tag; nullopt when none has it.
std::optional<qint64> PsServiceTypeSelect::tagForPaymentMethod(const PaymentMethod& method) const {
    for (const ServiceItem& item : allServiceItems)
        if (item.paymentMethodGetter() == method)
            return item.tag;
    return std::nullopt;
}

void PsServiceTypeSelect::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle_);
    b.bind("labelSelectMethod", labelSelectMethod_);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel_);
    b.bind("cardReaderLampLabel", cardReaderLampLabel_);
    b.bind("oneLineView", oneLineView_);
    b.bind("buttonCancel", buttonCancel_);
    b.bind("buttonHome", buttonHome_);
    b.bind("buttonBack", buttonBack_);
    b.bind("collectionView", collectionView_);
}

void PsServiceTypeSelect::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    // The usable list has to be built before the grid gets its data source, which reads its size
    // and items.
    buildUsableServiceItems();
    setupReaderStatusIndicator(cardReaderStatusLabel_, cardReaderLampLabel_);
    if (collectionView_) {
        collectionView_->registerCell(PpServiceTypeSelect::reuseIdentifier(),
                                      [] { return PpServiceTypeSelect::load(); });
        collectionView_->setDataSource(this);
        // The grid takes its size after the scene's view does: a layout pass too.
        collectionView_->installEventFilter(this);
    }
    // For the scene's whole life: the grid stays live under the scenes it pushes.
    cellTapped_ = NotificationObserver(PpServiceTypeSelect::tappedNotification,
                                       [this](const QString&, const QVariantMap& info) {
                                           calledCellButtonWithNotification(info);
                                       });
}

void PsServiceTypeSelect::buildUsableServiceItems() {
    const QList<PaymentMethod> methods = PmPaymentConfigEntity::instance().paymentMethods();
    usableServiceItems_.clear();
    for (const ServiceItem& item : allServiceItems)
        if (item.available(methods))
            usableServiceItems_.push_back(item);

    // Points into allServiceItems, so the result stays valid while usableServiceItems_ grows and
    // shrinks below.
    const auto serviceOf = [this](const PaymentMethod& method) -> const ServiceItem* {
        for (const ServiceItem& item : allServiceItems)
            if (item.paymentMethodGetter() == method)
                return &item;
        return nullptr;
    };
    const ServiceItem* card = serviceOf(PaymentMethod::credit());
    const ServiceItem* contactless = serviceOf(PaymentMethod::contactless());
    const auto contains = [this](const ServiceItem* item) {
        return std::find(usableServiceItems_.begin(), usableServiceItems_.end(), *item) !=
               usableServiceItems_.end();
    };
    // All three have to hold for the merge: the cardThreeWay setting, an MP200 reader and a usable
    // contactless item. Otherwise the list stays as filtered.
    if (!PcHttpConfig::instance().cardThreeWay() ||
        PcSystemConfig::cardReaderType() != CardReaderType::MP200 || !contains(contactless))
        return;
    // The card reader reads contactless cards too: one card button stands for both.
    if (!contains(card))
        usableServiceItems_.insert(usableServiceItems_.begin(), *card);
    // Searched afresh because the insert above can move the elements. The earlier check guarantees
    // a hit, so erase never gets end(). Contactless and a wallet become card and the wallet; card,
    // contactless and a wallet end the same.
    usableServiceItems_.erase(
        std::find(usableServiceItems_.begin(), usableServiceItems_.end(), *contactless));
}

void PsServiceTypeSelect::setupContents() {
    PsPaymentSceneBase::setupContents();
    if (titlebarTitle_)
        FittedText::setTitle(titlebarTitle_, localizedString(QStringLiteral("Title_004")));
    if (labelSelectMethod_)
        labelSelectMethod_->setText(localizedString(QStringLiteral("Text_004_1")));
    if (buttonCancel_)
        buttonCancel_->setText(localizedString(QStringLiteral("kq_t_005")));
}

void PsServiceTypeSelect::viewWillAppear(bool animated) {
    // Touches stay off until viewDidAppear turns them on, so no button can be tapped during the
    // transition.
    view::setUserInteractionEnabled(view(), false);
    PsPaymentSceneBase::viewWillAppear(animated);
    setupNavigationButtons(buttonCancel_, buttonHome_, buttonBack_);
}

void PsServiceTypeSelect::viewDidLayoutSubviews() {
    // No fitting to the superview here: the base does it when the scene appears.
    layoutButtons(false);
}

bool PsServiceTypeSelect::eventFilter(QObject* watched, QEvent* event) {
    // The type first: a grid being destroyed still sends events, and is no
    // grid any more by then.
    if (event->type() == QEvent::Resize && watched == collectionView_)
        layoutButtons(false);
    return PsPaymentSceneBase::eventFilter(watched, event);
}

void PsServiceTypeSelect::viewDidAppear(bool animated) {
    PsPaymentSceneBase::viewDidAppear(animated);
    view::setUserInteractionEnabled(view(), true);
    // Passing true keeps the one-column width found by earlier layout passes; a two-column width
    // is worked out anew either way.
    layoutButtons(true);
}

void PsServiceTypeSelect::layoutButtons(bool keepOneColumnWidth) {
    if (!collectionView_)
        return;
    FlowLayout layout;
    const int threshold = PaymentEntryLimits::twoColumnThresholdForServiceSelectButton();
    const double width = collectionView_->width();
    // The threshold itself already counts as two columns: if it were 4, three items would make one
    // column and four would make two.
    if (static_cast<qsizetype>(usableServiceItems_.size()) < threshold) {
        if (!keepOneColumnWidth)
            buttonWidth_ = width;
    } else {
        // A grid 320 wide gives 157 per button; two of them and the gap of 1 take 315, so both fit
        // on a line.
        buttonWidth_ = width / 2 - halfWidthInset;
        layout.minimumInteritemSpacing = columnGap;
    }
    // oneLineView_ serves as the measure of a button's height; without it the height is 0.
    const int height = oneLineView_ ? oneLineView_->height() : 0;
    layout.itemSize = QSize(static_cast<int>(std::floor(buttonWidth_)), height);
    layout.minimumLineSpacing = lineGap;
    collectionView_->setCollectionViewLayout(layout);
}

int PsServiceTypeSelect::numberOfItems(CollectionView*) {
    return static_cast<int>(usableServiceItems_.size());
}

std::unique_ptr<QWidget> PsServiceTypeSelect::cellForItem(CollectionView* view, int item) {
    std::unique_ptr<QWidget> cell =
        view->dequeueReusableCell(PpServiceTypeSelect::reuseIdentifier());
    auto* serviceCell = qobject_cast<PpServiceTypeSelect*>(cell.get());
    if (!serviceCell || !serviceCell->button())
        return cell;
    const ServiceItem& service = usableServiceItems_.at(static_cast<size_t>(item));
    Button* button = serviceCell->button();
    FittedText::setTile(button, service.title);
    // The tag is what chooseService looks up later, so it must be set anew on each dequeued cell,
    // whatever the cell showed before.
    view::setTag(button, tagForPaymentMethod(service.paymentMethodGetter()).value_or(0));
    return cell;
}

// A sender that is not a QAbstractButton turns into null, which chooseService ignores.
void PsServiceTypeSelect::onTapServiceSelectButton(QObject* sender) {
    chooseService(qobject_cast<QAbstractButton*>(sender));
}

void PsServiceTypeSelect::calledCellButtonWithNotification(const QVariantMap& userInfo) {
    const QVariant object = userInfo.value(PpServiceTypeSelect::objectKey);
    if (!object.canConvert<QObject*>())
        return;
    chooseService(qobject_cast<QAbstractButton*>(object.value<QObject*>()));
}

bool PsServiceTypeSelect::readerRefusesUnionPay() {
    // An offline reader does not block the choice. An online one must pass both tests: a version
    // that handles UnionPay and data in JSON format.
    if (!PcCardReaderMP200Controller::isCardReaderOnline())
        return false;
    const PcMP200Data& data = PcCardReaderMP200Controller::instance().mp200Data();
    return !PcMP200Version::isCorrespondedUnionPay(data) || !data.isMP200DataFormatJSON();
}

void PsServiceTypeSelect::chooseService(const QAbstractButton* sender) {
    if (!sender)
        return;
    const qint64 tag = view::tag(sender);
    // Only usable items count, so a tag from outside the current list picks nothing.
    const auto service = std::find_if(usableServiceItems_.begin(), usableServiceItems_.end(),
                                      [tag](const ServiceItem& item) { return item.tag == tag; });
    if (service == usableServiceItems_.end())
        return;
    const PaymentMethod method = service->paymentMethodGetter();
    // Checked before the session is written, so a refused UnionPay choice leaves the previous
    // payment method in place.
    if (method == PaymentMethod::unionPay() && readerRefusesUnionPay()) {
        PpAlertViewController::showMessageWithButton(
            localizedString(QStringLiteral("Dialog_004_1")),
            localizedString(QStringLiteral("kq_t_006")));
        return;
    }
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // Stored before the next scene is made, since PsPaymentEnter picks its placeholder and its
    // description rule from it.
    session.paymentMethod = method;
    std::shared_ptr<BsSceneBase> next;
    // Skipping the amount entry is decided first, so a mileage method then goes straight to its
    // own scene too; the mile accrual entry is reached only when the amount view is wanted.
    if (!session.sdkPaymentParameters.showInputAmountView)
        next = PaymentSceneChoice::sceneForPaymentMethod(method);
    else if (const auto airline = PaymentSceneChoice::airlineForMileageMethod(method))
        next = PaymentSceneMakers::mileAccrualEnter(*airline);
    else
        next = std::make_shared<PsPaymentEnter>();
    PaymentSceneChoice::push(this, std::move(next));
}

void PsServiceTypeSelect::onCancel(QObject*) {
    cancelPayment();
}

} // namespace zorv
