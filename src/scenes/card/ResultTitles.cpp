#include "scenes/card/ResultTitles.h"

#include "platform/ui/TextFit.h"

#include <QLabel>

namespace zorv {

namespace {
constexpr const char* kShrinkProperty = "adjustsFontSizeToFitWidth";
} // namespace

void setTitle(QLabel* label, const QString& text, bool shrinkToFit) {
    if (!label)
        return;
    label->setProperty(kShrinkProperty, shrinkToFit);
    // Every title fits its bar, the ones marked to shrink and the others alike.
    FittedText::setTitle(label, text);
}

bool titleShrinksToFit(const QLabel* label) {
    return label && label->property(kShrinkProperty).toBool();
}

} // namespace zorv
