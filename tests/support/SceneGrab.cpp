/*
 * Saves a picture of a widget as a PNG in a folder chosen by an environment variable, and answers
 * an empty path both when grabbing is off and when the save fails.
 */
#include "support/SceneGrab.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace zorv::test {

QString grabToPng(QWidget* widget, const QString& name) {
    const QString setting = qEnvironmentVariable("ZORV_GRAB");
    if (setting.isEmpty() || setting == QLatin1String("0") || !widget)
        return {};
    const QString folder =
        setting == QLatin1String("1") ? QStringLiteral(ZORV_BUILD_DIR "/grabs") : setting;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget->ensurePolished();
    return widget->grab().save(path, "PNG") ? path : QString();
}

} // namespace zorv::test
