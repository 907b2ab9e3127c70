/*
 * Builds a check-list row by giving the shared cell loader the layout name for the current device,
 * along with the caller's error pointer.
 */
#include "scenes/framework/PpSelectorItemWithCheckCell.h"

#include "scenes/framework/BsSceneBase.h"
#include "scenes/framework/LayoutCell.h"

namespace zorv {

std::unique_ptr<PpSelectorItemWithCheckCell> PpSelectorItemWithCheckCell::load(QString* error) {
    const QString name = QStringLiteral("PpSelectorItemWithCheckCell");
    return loadLayoutCell<PpSelectorItemWithCheckCell>(name, *BsSceneBase::nibNameForDevice(name),
                                                       error);
}

} // namespace zorv
