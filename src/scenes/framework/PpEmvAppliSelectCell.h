#pragma once

#include "platform/ui/TableViewCell.h"

namespace zorv {

// The row of the EMV application list. Filler rows below the last
// application hide their separator (separatorErase); the flag takes effect at
// the next layout pass, where the inset is computed from the current width.
class PpEmvAppliSelectCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString reuseIdentifier = QStringLiteral("Cell");
    explicit PpEmvAppliSelectCell(QWidget* parent = nullptr) : TableViewCell(parent) {}

    bool separatorErase() const { return separatorErase_; }
    void setSeparatorErase(bool erase) {
        separatorErase_ = erase;
        setNeedsLayout();
    }
    // Insets the separator by half the width on both sides, so none remains.
    void eraseSeparator();

protected:
    void layoutSubviews() override;

private:
    bool separatorErase_ = false;
};

} // namespace zorv
