#include "scenes/card/ResultTitles.h"

#include <QFontMetrics>
#include <QLabel>

namespace zorv {

namespace {
constexpr const char* kShrinkProperty = "adjustsFontSizeToFitWidth";
} // namespace

void setTitle(QLabel* label, const QString& text, bool shrinkToFit) {
    if (!label)
        return;
    label->setText(text);
    label->setProperty(kShrinkProperty, shrinkToFit);
    label->setStyleSheet(QString());
    if (!shrinkToFit)
        return;
    const int available = label->parentWidget() ? label->parentWidget()->width() - 32 : 0;
    QFont font = label->font();
    const int full = font.pixelSize() > 0 ? font.pixelSize() : 20;
    int size = full;
    while (available > 0 && size > full / 2) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= available)
            break;
        --size;
    }
    if (size < full)
        label->setStyleSheet(QStringLiteral("font-size: %1px;").arg(size));
}

bool titleShrinksToFit(const QLabel* label) {
    return label && label->property(kShrinkProperty).toBool();
}

} // namespace zorv
