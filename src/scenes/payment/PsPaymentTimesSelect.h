#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "scenes/framework/LayoutConstraint.h"
#include "scenes/framework/PsPaymentSceneBase.h"

#include <QList>
#include <QPointer>
#include <optional>

namespace zorv {

// Completes a plan that needs a number: the month of a bonus-month payment
// (selectMonthOrTimes true, months 1 to 12) or the count of an instalment
// payment (the counts its creator puts in selectionElements). Done stores
// the chosen value in the session and goes on to card reading.
class PsPaymentTimesSelect : public PsPaymentSceneBase,
                             public TableViewDataSource,
                             public TableViewDelegate {
    Q_OBJECT
public:
    explicit PsPaymentTimesSelect(const QString& nibName = QStringLiteral("PsPaymentTimesSelect"));

    const std::optional<QString> cellIdName;
    bool selectMonthOrTimes = false;
    QList<qint64> selectionElements;
    // The row chosen last.
    std::optional<int> lastSelectedIndexPath;

    TableView* tableForSelector() const { return tableForSelector_; }
    Button* buttonSubmit() const { return buttonSubmit_; }
    QLabel* titlebarTitle() const { return titlebarTitle_; }

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupContents() override;

    int numberOfRows(TableView* table) override;
    std::unique_ptr<QWidget> cellForRow(TableView* table, int row) override;
    void didSelectRow(TableView* table, int row) override;

public slots:
    void onSelectionDone(QObject* sender);
    void onReturn(QObject* sender);
    void onCancel(QObject* sender);

private:
    void markRow(int row, bool chosen);

    QPointer<QLabel> titlebarTitle_;
    QPointer<Button> buttonSubmit_;
    QPointer<TableView> tableForSelector_;
    QPointer<QLabel> cardReaderStatusLabel_;
    QPointer<QLabel> cardReaderLampLabel_;
    QPointer<QWidget> layoutSpaceUnderTableLine_;
    LayoutConstraint layoutSpaceUnderTable_;
    QPointer<Button> buttonCancel_;
    QPointer<Button> buttonHome_;
    QPointer<Button> buttonBack_;
};

} // namespace zorv
