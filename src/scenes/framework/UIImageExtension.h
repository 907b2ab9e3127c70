#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <optional>

class QWidget;

namespace zorv::UIImageExtension {

// The image `name` ("images/<name>.png") of the library's bundle.
std::optional<QImage> imageFromSdkBundle(const QString& name);
// The same picture ready to draw, made once and shared; a null pixmap when
// the bundle lacks it.
QPixmap pixmapFromSdkBundle(const QString& name);
// The check mark of a list row: "checkmark_non" for the chosen row (flag
// true), "checkmark_small" otherwise, "_iPad" appended on a tablet. A null
// image when the bundle lacks it (logged: the image belongs to the library).
QImage checkmarkImage(bool flag);
QString checkmarkImageName(bool flag);
// The view as it looks now; a null image for a view of empty size.
QImage imageFromView(QWidget* view);

} // namespace zorv::UIImageExtension
