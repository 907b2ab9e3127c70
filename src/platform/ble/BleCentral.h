#pragma once

#include "platform/ble/BlePeripheral.h"

namespace zorv {

class SerialQueue;

// The central's power and permission state, numbered as the phone numbers it.
enum class BleCentralState {
    Unknown = 0,
    Resetting = 1,
    Unsupported = 2,
    Unauthorized = 3,
    PoweredOff = 4,
    PoweredOn = 5,
};

struct BleAdvertisement {
    std::optional<QString> localName;
    QList<BleUuid> serviceUuids;
};

// What a central reports; every call runs on the central's queue.
class BleCentralDelegate {
public:
    virtual ~BleCentralDelegate() = default;
    virtual void centralDidUpdateState(BleCentralState state) = 0;
    virtual void didDiscoverPeripheral(const BlePeripheralPtr& peripheral,
                                       const BleAdvertisement& advertisement, int rssi) = 0;
    virtual void didConnectPeripheral(const BlePeripheralPtr& peripheral) = 0;
    virtual void didFailToConnectPeripheral(const BlePeripheralPtr& peripheral,
                                            const BleResult& error) = 0;
    virtual void didDisconnectPeripheral(const BlePeripheralPtr& peripheral,
                                         const BleResult& error) = 0;
};

// A Bluetooth LE central. Its reports reach the delegate on the queue given
// at creation (the main thread for none) and stop once it is destroyed; the
// delegate must outlive it. Destroy it outside its own reports.
class BleCentral {
public:
    enum class Backend { Qt, Simulated };
    // The backend new centrals use: Qt Bluetooth unless a test chose the
    // simulated radio.
    static void setBackend(Backend backend);
    static Backend backend();
    static std::unique_ptr<BleCentral> create(BleCentralDelegate* delegate, SerialQueue* queue);

    virtual ~BleCentral();

    virtual BleCentralState state() const = 0;
    // An empty filter finds every advertising peripheral; each is reported
    // once per scan.
    virtual void scanForPeripherals(const QList<BleUuid>& services) = 0;
    virtual void stopScan() = 0;
    virtual void connect(const BlePeripheralPtr& peripheral) = 0;
    virtual void cancelConnection(const BlePeripheralPtr& peripheral) = 0;

protected:
    BleCentral(BleCentralDelegate* delegate, SerialQueue* queue)
        : delegate_(delegate), delivery_(std::make_shared<BleDelivery>(queue)) {}
    // Runs `report` with the delegate on the central's queue.
    void report(std::function<void(BleCentralDelegate&)> report);
    const BleDeliveryPtr& delivery() const { return delivery_; }

private:
    BleCentralDelegate* const delegate_;
    const BleDeliveryPtr delivery_;
};

} // namespace zorv
