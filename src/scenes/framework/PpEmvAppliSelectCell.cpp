/*
 * Sets the separator's inset at each layout pass, so an erased separator follows the row's width.
 */
#include "scenes/framework/PpEmvAppliSelectCell.h"

namespace zorv {

void PpEmvAppliSelectCell::eraseSeparator() {
    // A width of 320 gives 160 on each side, leaving nothing between.
    const int half = width() / 2;
    setSeparatorInset(QMargins(half, 0, half, 0));
    // Makes a direct call last through later layouts.
    separatorErase_ = true;
}

void PpEmvAppliSelectCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    if (separatorErase_)
        eraseSeparator();
    else
        setSeparatorInset(QMargins(15, 0, 0, 0));
}

} // namespace zorv
