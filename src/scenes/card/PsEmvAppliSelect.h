#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "scenes/framework/PsPaymentSceneBase.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

namespace zorv {

// The chip card's applications as the iPos reader listed them, one tall row
// each, with empty rows below to fill the list. Tapping an application sends
// its index to the reader; Stop cancels the choice and ends the payment, and
// so does losing the reader while the list is shown. Shown by a card scene,
// Stop is that scene's to carry out, and the scene's ending closes the list.
class PsEmvAppliSelect : public PsPaymentSceneBase,
                         public PpCardReaderStatusChangedDelegate,
                         public TableViewDataSource,
                         public TableViewDelegate {
    Q_OBJECT
public:
    PsEmvAppliSelect() : PsPaymentSceneBase(QStringLiteral("PsEmvAppliSelect")) {}
    ~PsEmvAppliSelect() override;

    QPointer<QLabel> titlebarTitle;
    QPointer<Button> cancelButton;
    QPointer<QLabel> cardReaderStatusLabel;
    QPointer<QLabel> cardReaderLampLabel;
    QPointer<TableView> appliListTable;
    // In the reader's order.
    QStringList appliList;
    // The card scene that showed the list winds the reading up on Stop.
    std::function<void()> onStop;
    // Rows shown: the applications, raised to fill the table's height.
    int displayRows = 0;

    // Rows that fill a table of `tableHeight` with whole rows of
    // `rowHeight`; with no usable row height, none beyond the applications.
    static int rowsToFill(double tableHeight, double rowHeight, int applications);
    // The height of one row: the layout's "rowHeight", or the cell default.
    int rowHeight() const;

    // The reading the list was shown for has ended: the list closes (one on
    // its way in once it has arrived), and neither the reader's loss nor a
    // tap acts any more.
    void callOff();
    bool isCalledOff() const { return calledOff_; }
    // The push that brought the list on screen has ended.
    void didArrive();

    void cardReaderStatusChanged(bool connected) override;
    virtual void handleReaderDisconnected(bool connected);
    virtual void resetReader(const QString& message);
    virtual void goToFailure(const std::optional<QString>& orderID,
                             const std::optional<QString>& cardNumber,
                             const std::optional<QString>& message);

    int numberOfRows(TableView* table) override;
    std::unique_ptr<QWidget> cellForRow(TableView* table, int row) override;
    void didSelectRow(TableView* table, int row) override;

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupContents() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

public slots:
    void onCancel(QObject* sender = nullptr);

private:
    // Kept alive without its view, the scene hears no reader any more.
    QMetaObject::Connection viewGone_;
    bool calledOff_ = false;
};

} // namespace zorv
