/*
 * Turns one dictionary of the endpoint setting into an endpoint, refusing it without a usable kind
 * and address and tolerating gaps in the other keys.
 */
#include "platform/accessory/Accessory.h"

namespace zorv {

std::optional<AccessoryEndpoint> AccessoryEndpoint::fromVariantMap(const QVariantMap& entry) {
    static const QMap<QString, Kind> kinds{{QStringLiteral("serial"), Kind::Serial},
                                           {QStringLiteral("localSocket"), Kind::LocalSocket},
                                           {QStringLiteral("memory"), Kind::Memory}};
    const QString kind = entry.value(QStringLiteral("kind")).toString();
    const QString address = entry.value(QStringLiteral("address")).toString();
    // Kinds are matched exactly, case included.
    if (!kinds.contains(kind) || address.isEmpty())
        return std::nullopt;
    AccessoryEndpoint e;
    e.kind = kinds.value(kind);
    e.address = address;
    e.name = entry.value(QStringLiteral("name")).toString();
    e.protocolStrings = entry.value(QStringLiteral("protocolStrings")).toStringList();
    e.serialNumber = entry.value(QStringLiteral("serialNumber")).toString();
    // A missing, non-numeric or out-of-range rate leaves the default of 115200 in place: 4000000
    // is accepted, 0 and 4000001 are not.
    bool ok = false;
    const qint64 baud = entry.value(QStringLiteral("baudRate")).toLongLong(&ok);
    if (ok && baud > 0 && baud <= 4000000)
        e.baudRate = static_cast<qint32>(baud);
    return e;
}

} // namespace zorv
