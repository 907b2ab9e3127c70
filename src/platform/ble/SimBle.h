#pragma once

#include "platform/ble/BleCentral.h"

#include <QMap>
#include <QSet>
#include <functional>

namespace zorv {

class SimBleCentral;

struct SimGattCharacteristic {
    BleUuid uuid;
    int properties = 0;
    QByteArray value; // what a read answers when no read handler does
};

struct SimGattService {
    BleUuid uuid;
    QList<SimGattCharacteristic> characteristics;
};

// A simulated peripheral on the in-process radio: what it advertises, its GATT
// table, its link's MTU and what it does with writes and reads. It is on the
// air from `create` until `leave`. One central at a time connects to it.
class SimBleDevice : public std::enable_shared_from_this<SimBleDevice> {
public:
    struct Config {
        std::optional<QString> name;
        QList<BleUuid> advertisedServices;
        QList<SimGattService> gatt;
        int mtu = 23;
        int rssi = -55;
    };
    // Called on the writer's thread, with no lock held.
    using WriteHandler =
        std::function<void(const BleUuid& characteristic, const QByteArray&, BleWriteType)>;
    // A read's answer; none answers the stored value.
    using ReadHandler = std::function<std::optional<QByteArray>(const BleUuid& characteristic)>;
    // Called on the connecting thread once the link is up and its report
    // posted, before connect returns, with no lock held.
    using ConnectHandler = std::function<void()>;

    static std::shared_ptr<SimBleDevice> create(const Config& config);
    ~SimBleDevice();

    // Leaves the air: a connection drops, later connections fail.
    void leave();

    const QString& identifier() const { return identifier_; }
    void setName(const std::optional<QString>& name);
    std::optional<QString> name() const;
    int mtu() const;
    // The most one notification or write without response carries.
    int payload() const { return mtu() - 3; }

    void setWriteHandler(WriteHandler handler);
    void setReadHandler(ReadHandler handler);
    void setConnectHandler(ConnectHandler handler);
    void setValue(const BleUuid& characteristic, const QByteArray& value);

    // Notifies the connected central when it subscribed to the
    // characteristic. A value over the payload is refused: false.
    bool notify(const BleUuid& characteristic, const QByteArray& value);

    bool isConnected() const;
    bool isSubscribed(const BleUuid& characteristic) const;

    // --- cues ---
    // The next `count` connection attempts fail.
    void failConnections(int count);
    // The link drops as if the module went out of range.
    void drop();
    // Writes without response refused for being over the payload.
    int refusedWrites() const;

private:
    friend class SimBleCentral;
    friend class SimBlePeripheral;
    friend class SimBleAir;
    SimBleDevice(const Config& config, QString identifier);
    std::optional<SimGattCharacteristic> characteristic(const BleUuid& uuid) const;
    std::optional<QByteArray> read(const BleUuid& uuid);
    void write(const BleUuid& uuid, const QByteArray& value, BleWriteType type);

    const QString identifier_;
    // Guarded by the air's lock.
    Config config_;
    bool present_ = true;
    int failConnections_ = 0;
    int refusedWrites_ = 0;
    SimBleCentral* central_ = nullptr;
    std::shared_ptr<BlePeripheral> peripheral_;
    QSet<QByteArray> subscribed_;
    // Guarded by handlerMutex_.
    mutable std::mutex handlerMutex_;
    WriteHandler onWrite_;
    ReadHandler onRead_;
    ConnectHandler onConnect_;
};
using SimBleDevicePtr = std::shared_ptr<SimBleDevice>;

// The in-process radio: the devices on the air, the centrals listening, and
// the switch of the phone's Bluetooth.
class SimBleAir {
public:
    static void setPoweredOn(bool on);
    static bool poweredOn();
    static std::recursive_mutex& mutex();

private:
    friend class SimBleDevice;
    friend class SimBleCentral;
    static QList<SimBleDevicePtr>& devices();
    static QList<SimBleCentral*>& centrals();
};

// The simulated backend of BleCentral.
class SimBleCentral : public BleCentral {
public:
    SimBleCentral(BleCentralDelegate* delegate, SerialQueue* queue);
    ~SimBleCentral() override;

    BleCentralState state() const override;
    void scanForPeripherals(const QList<BleUuid>& services) override;
    void stopScan() override;
    void connect(const BlePeripheralPtr& peripheral) override;
    void cancelConnection(const BlePeripheralPtr& peripheral) override;

private:
    friend class SimBleDevice;
    friend class SimBleAir;
    friend class SimBlePeripheral;
    // Air lock held.
    void seen(const SimBleDevicePtr& device);
    void lost(SimBleDevice& device, bool reported);
    void powerChanged(bool on);
    BlePeripheralPtr peripheralFor(const SimBleDevicePtr& device);

    bool scanning_ = false;
    QList<BleUuid> filter_;
    QSet<QString> reported_;
    QMap<QString, BlePeripheralPtr> peripherals_;
    bool poweredOn_ = false;
};

} // namespace zorv
