#pragma once

#include "scenes/framework/PsPaymentSceneBase.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace zorv {

// The progress overlay of an upload: a bar and a message on a small panel.
class PsNetworkProgressBar : public PsPaymentSceneBase {
    Q_OBJECT
public:
    PsNetworkProgressBar() : PsPaymentSceneBase(QStringLiteral("PsNetworkProgressBar")) {}

    QPointer<QWidget> progressBarBaseView;
    QPointer<QProgressBar> progressBar;
    QPointer<QLabel> labelProgressMessage;

    // The fraction done; 1 at most (below 0 is kept as it comes). The bar
    // follows on a later turn of the main loop with the value stored by then.
    double progressPropotion() const { return progressPropotion_; }
    void setProgressPropotion(double value);
    // The fraction the bar shows.
    double shownProgress() const;
    static constexpr int barSteps = 1000;

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void setupContents() override;
    void viewWillAppear(bool animated) override;

public slots:
    void tapGesture() {}

private:
    void setBar(float value);
    double progressPropotion_ = 0;
};

} // namespace zorv
