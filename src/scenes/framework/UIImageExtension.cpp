#include "scenes/framework/UIImageExtension.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "scenes/framework/UIKitExtension.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPixmapCache>

namespace zorv::UIImageExtension {

std::optional<QImage> imageFromSdkBundle(const QString& name) {
    const auto path =
        Bundle::current().pathForResource(name, QStringLiteral("png"), QStringLiteral("images"));
    if (!path)
        return std::nullopt;
    // Decoded once and shared: every screen shows the same few pictures.
    const QString key = Bundle::contentKey(*path);
    static QMutex mutex;
    static QHash<QString, QImage> decoded;
    {
        QMutexLocker lock(&mutex);
        if (const auto it = decoded.constFind(key); it != decoded.constEnd())
            return *it;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Told it is PNG, the reader does not load every image plugin to guess.
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QMutexLocker lock(&mutex);
    decoded.insert(key, image);
    return image;
}

QPixmap pixmapFromSdkBundle(const QString& name) {
    const auto path =
        Bundle::current().pathForResource(name, QStringLiteral("png"), QStringLiteral("images"));
    if (!path)
        return {};
    // Turning a picture into the screen's format writes a whole new copy of
    // it; the cache keeps the one made.
    const QString key = QStringLiteral("zorv|") + Bundle::contentKey(*path);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    if (const auto image = imageFromSdkBundle(name)) {
        pixmap = QPixmap::fromImage(*image);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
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
