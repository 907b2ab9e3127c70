#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace zorv {

// The cell of the service-type grid: one button that the scene titles with
// the service's name. A tap posts "serviceTypeCellTapped" with the button as
// the notification's object (user-information key "object").
class PpServiceTypeSelect : public QWidget {
    Q_OBJECT
public:
    static inline const QString tappedNotification = QStringLiteral("serviceTypeCellTapped");
    static inline const QString objectKey = QStringLiteral("object");

    explicit PpServiceTypeSelect(QWidget* parent = nullptr) : QWidget(parent) {}
    // The cell of layout "PpServiceTypeSelect" ("-iPad" on a tablet).
    static std::unique_ptr<PpServiceTypeSelect> load(QString* error = nullptr);
    // "serviceTypeButtonCell" ("-iPad" on a tablet).
    static QString reuseIdentifier();

    Button* button() const { return button_; }
    void bindOutlets(OutletBinder& binder) { binder.bind("button", button_); }

public slots:
    void onTapSelectButton(QObject* sender);

private:
    QPointer<Button> button_;
};

} // namespace zorv
