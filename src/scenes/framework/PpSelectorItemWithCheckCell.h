#pragma once

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace zorv {

// The row of the check lists: the choice's text and its check mark (an image
// label that the scenes fill from UIImageExtension::checkmarkImage).
class PpSelectorItemWithCheckCell : public QWidget {
    Q_OBJECT
public:
    explicit PpSelectorItemWithCheckCell(QWidget* parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_StyledBackground);
    }
    // The cell of layout "PpSelectorItemWithCheckCell" ("-iPad" on a tablet).
    static std::unique_ptr<PpSelectorItemWithCheckCell> load(QString* error = nullptr);

    QLabel* languageName() const { return languageName_; }
    QLabel* checkMarkImage() const { return checkMarkImage_; }
    void bindOutlets(OutletBinder& binder) {
        binder.bind("languageName", languageName_);
        binder.bind("checkMarkImage", checkMarkImage_);
    }

private:
    QPointer<QLabel> languageName_;
    QPointer<QLabel> checkMarkImage_;
};

} // namespace zorv
