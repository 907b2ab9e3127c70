/*
 * Answers what the device is from the one shared instance: values set on it come first, then the
 * user defaults or QSysInfo. Only the vendor identifier is written back to the defaults.
 */
#include "platform/ui/Device.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <QSysInfo>
#include <QUuid>

namespace zorv {

Device& Device::current() {
    static Device device;
    return device;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const {
    if (idiom_)
        return *idiom_;
    const QString setting = UserDefaults::standard().string(QString::fromLatin1(idiomSettingKey));
    // Case is ignored, so "PAD" gives Pad; an absent or unknown value such as "tablet" gives
    // Phone.
    return setting.compare(QStringLiteral("pad"), Qt::CaseInsensitive) == 0
               ? UserInterfaceIdiom::Pad
               : UserInterfaceIdiom::Phone;
}

QString Device::model() const {
    return userInterfaceIdiom() == UserInterfaceIdiom::Pad ? QStringLiteral("Pad")
                                                           : QStringLiteral("Phone");
}

QString Device::systemName() const {
    return QSysInfo::productType();
}

QString Device::systemVersion() const {
    return version_ ? *version_ : QSysInfo::productVersion();
}

QString Device::identifierForVendor() const {
    static const QString key = QStringLiteral("ZorvIdentifierForVendor");
    QString id = UserDefaults::standard().string(key);
    // Nothing stored yet: a new UUID is made and stored, so later calls find the same one.
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        UserDefaults::standard().setObject(key, id);
    }
    return id;
}

void Device::setOrientation(int orientation) {
    // Stored first, so orientation() already gives the new value during the rotation attempt.
    orientation_ = orientation;
    Application::shared().attemptRotationToDeviceOrientation();
}

} // namespace zorv
