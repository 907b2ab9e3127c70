#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "scenes/framework/PsPaymentSceneBase.h"
#include "scenes/payment/ServiceItem.h"

#include <QPointer>
#include <optional>
#include <vector>

namespace zorv {

// The first scene of a payment with more than one method: one button per
// service the merchant's configuration allows, in one column or, from the
// bundle's threshold on, two. Choosing records the service's method and
// goes on to amount entry, mileage entry or the method's own scene.
class PsServiceTypeSelect : public PsPaymentSceneBase, public CollectionViewDataSource {
    Q_OBJECT
public:
    explicit PsServiceTypeSelect(const QString& nibName = QStringLiteral("PsServiceTypeSelect"));

    const std::optional<QString> cellIdName;
    const std::vector<ServiceItem> allServiceItems;
    const std::vector<ServiceItem>& usableServiceItems() const { return usableServiceItems_; }
    double buttonWidth() const { return buttonWidth_; }
    CollectionView* collectionView() const { return collectionView_; }

    // The tag of the first service whose method equals `method`.
    std::optional<qint64> tagForPaymentMethod(const PaymentMethod& method) const;

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void setupContents() override;

    int numberOfItems(CollectionView* view) override;
    std::unique_ptr<QWidget> cellForItem(CollectionView* view, int item) override;

public slots:
    void onTapServiceSelectButton(QObject* sender);
    void onCancel(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void calledCellButtonWithNotification(const QVariantMap& userInfo);
    void buildUsableServiceItems();
    void layoutButtons(bool keepOneColumnWidth);
    void chooseService(const QAbstractButton* sender);
    static bool readerRefusesUnionPay();

    std::vector<ServiceItem> usableServiceItems_;
    double buttonWidth_ = 0;
    NotificationObserver cellTapped_;

    QPointer<QLabel> titlebarTitle_;
    QPointer<QLabel> labelSelectMethod_;
    QPointer<QLabel> cardReaderStatusLabel_;
    QPointer<QLabel> cardReaderLampLabel_;
    QPointer<QWidget> oneLineView_;
    QPointer<Button> buttonCancel_;
    QPointer<Button> buttonHome_;
    QPointer<Button> buttonBack_;
    QPointer<CollectionView> collectionView_;
};

} // namespace zorv
