#include "scenes/framework/UIImageExtension.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "scenes/framework/UIKitExtension.h"

namespace zorv::UIImageExtension {

std::optional<QImage> imageFromSdkBundle(const QString& name) {
    const auto data =
        Bundle::current().dataForResource(name, QStringLiteral("png"), QStringLiteral("images"));
    if (!data)
        return std::nullopt;
    QImage image = QImage::fromData(*data, "PNG");
    if (image.isNull())
        return std::nullopt;
    return image;
}

QString checkmarkImageName(bool flag) {
    QString name = flag ? QStringLiteral("checkmark_non") : QStringLiteral("checkmark_small");
    if (isPad())
        name += QStringLiteral("_iPad");
    return name;
}

QImage checkmarkImage(bool flag) {
    const QString name = checkmarkImageName(flag);
    auto image = imageFromSdkBundle(name);
    if (!image) {
        zlog(LogArea::Ui) << "ERROR image missing from the bundle:" << name;
        return {};
    }
    return *image;
}

QImage imageFromView(QWidget* view) {
    return view::snapshot(view);
}

} // namespace zorv::UIImageExtension
