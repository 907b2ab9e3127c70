/*
 * Loads the service-type cell from the layout for the current device and turns a tap into a posted
 * notification, so the cell needs no link to its listeners.
 */
#include "scenes/framework/PpServiceTypeSelect.h"

#include "platform/foundation/NotificationCenter.h"
#include "scenes/framework/BsSceneBase.h"
#include "scenes/framework/LayoutCell.h"
#include "scenes/framework/UIKitExtension.h"

namespace zorv {

QString PpServiceTypeSelect::reuseIdentifier() {
    return isPad() ? QStringLiteral("serviceTypeButtonCell-iPad")
                   : QStringLiteral("serviceTypeButtonCell");
}

std::unique_ptr<PpServiceTypeSelect> PpServiceTypeSelect::load(QString* error) {
    const QString name = QStringLiteral("PpServiceTypeSelect");
    return loadLayoutCell<PpServiceTypeSelect>(name, *BsSceneBase::nibNameForDevice(name), error);
}

void PpServiceTypeSelect::onTapSelectButton(QObject* sender) {
    // A sender that is not a Button is still announced, with a null pointer under the key.
    NotificationCenter::defaultCenter().post(
        tappedNotification, {{objectKey, QVariant::fromValue(qobject_cast<Button*>(sender))}});
}

} // namespace zorv
