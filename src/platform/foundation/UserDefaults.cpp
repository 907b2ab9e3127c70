/*
 * Keeps settings as pairs of key and value in defaults.ini through one QSettings object, which the
 * constructor opens and setStorageFolder() can swap for another.
 */
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace zorv {

namespace {
QString defaultFolder() {
    const QString env = qEnvironmentVariable("ZORV_USER_DEFAULTS_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}
} // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults() { setStorageFolder(defaultFolder()); }
// Defined here because the header only declares QSettings.
UserDefaults::~UserDefaults() = default;

void UserDefaults::setStorageFolder(const QString& folder) {
    QDir().mkpath(folder);
    // The new store is opened before the old one is destroyed, and that destruction writes the old
    // one's pending changes.
    settings_ = std::make_unique<QSettings>(QDir(folder).filePath(QStringLiteral("defaults.ini")),
                                            QSettings::IniFormat);
}

QVariant UserDefaults::object(const QString& key) const { return settings_->value(key); }

void UserDefaults::setObject(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
}

void UserDefaults::removeObject(const QString& key) { settings_->remove(key); }

QString UserDefaults::string(const QString& key) const {
    const QVariant v = settings_->value(key);
    // A value held as another type, such as a number just set, gives a null string and is not
    // converted.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

void UserDefaults::synchronize() { settings_->sync(); }

} // namespace zorv
