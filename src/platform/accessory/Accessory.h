#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace zorv {

// Where an accessory's bytes travel. The kind picks the backend; `address` is
// the device path (serial or RFCOMM), the local socket name, or the name of an
// in-memory link.
struct AccessoryEndpoint {
    enum class Kind { Serial, LocalSocket, Memory };

    Kind kind = Kind::Memory;
    QString address;
    QString name;
    QStringList protocolStrings;
    QString serialNumber;
    qint32 baudRate = 115200; // serial only

    // One entry of the endpoint setting: a dictionary with "kind" ("serial",
    // "localSocket" or "memory"), "address", "name", "protocolStrings" (list of
    // texts), "serialNumber" and, for serial devices, "baudRate".
    static std::optional<AccessoryEndpoint> fromVariantMap(const QVariantMap& entry);

    // The same device: bytes to either travel to the same place.
    bool reachesSameDevice(const AccessoryEndpoint& other) const {
        return kind == other.kind && address == other.address;
    }
};

// One attached accessory. Shared: the manager's list, notifications and
// sessions hold it; it stops counting as connected once detached. Detached
// as reconnecting, it is healing: the device is expected back as a new
// accessory, until its link is seen to end.
class Accessory {
public:
    Accessory(quint64 connectionID, AccessoryEndpoint endpoint)
        : connectionID_(connectionID), endpoint_(std::move(endpoint)) {}

    quint64 connectionID() const { return connectionID_; }
    const QString& name() const { return endpoint_.name; }
    const QStringList& protocolStrings() const { return endpoint_.protocolStrings; }
    const QString& serialNumber() const { return endpoint_.serialNumber; }
    bool isConnected() const { return connected_; }
    bool isHealing() const { return healing_; }
    const AccessoryEndpoint& endpoint() const { return endpoint_; }

private:
    friend class AccessoryManager;
    quint64 connectionID_;
    AccessoryEndpoint endpoint_;
    bool connected_ = true;
    bool healing_ = false;
};

using AccessoryPtr = std::shared_ptr<Accessory>;

} // namespace zorv

Q_DECLARE_METATYPE(zorv::AccessoryPtr)
