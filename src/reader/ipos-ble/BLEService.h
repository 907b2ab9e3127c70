#pragma once

#include "platform/ble/BlePeripheral.h"

#include <QStringList>
#include <atomic>

namespace zorv::ipos {

class BLEService;

class BLEServiceDelegate {
public:
    virtual ~BLEServiceDelegate() = default;
    // A value of one of the service's characteristics arrived.
    virtual void serviceDidUpdated(BLEService& service, const BleCharacteristicPtr& updated) = 0;
    virtual void serviceDidStateChanged(BLEService& service) = 0;
};

// A service object bound to one peripheral at a time, with the six states a
// connection goes through. Reports arrive on the discovery's central queue
// (the main thread); the transport calls in from its operation queue.
class BLEService : public BlePeripheralDelegate {
public:
    enum State {
        NOT_INIT = 0,
        INIT = 1,
        CONNECTING = 2,
        CONNECTED = 3,
        CONNECT_FAILED = 4,
        DISCONNECTED = 5
    };
    static QString stateString(int state);

    ~BLEService() override;

    int state() const { return state_.load(); }
    void setDelegate(BLEServiceDelegate* delegate) { delegate_.store(delegate); }
    BLEServiceDelegate* delegate() const { return delegate_.load(); }
    BlePeripheralPtr servicePeripheral() const;
    BleServicePtr innerService() const;

    void setServicePeripheral(const BlePeripheralPtr& peripheral);
    void connect();
    void disconnect();
    virtual void start();
    void reset();
    // Forgets the peripheral without a change of state.
    void dropPeripheral();
    void changeState(int state);

    virtual bool isKindOfService(const BleService& service) const;
    virtual bool isBatteryService(const BleService& service) const;
    virtual bool isInterestedInPeripheralWithName(const std::optional<QString>& name,
                                                  const QStringList& uuids) const;
    virtual void didDiscoveryCharacteristic(const BleCharacteristicPtr& c);
    virtual void didUpdateCharacteristicValue(const BleCharacteristicPtr& c);

    // --- peripheral reports ---
    void didDiscoverServices(BlePeripheral& peripheral, const BleResult& error) override;
    void didDiscoverCharacteristics(BlePeripheral& peripheral, const BleServicePtr& service,
                                    const BleResult& error) override;
    void didUpdateValue(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                        const BleResult& error) override;
    void didWriteValue(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                       const BleResult& error) override;
    void didUpdateNotificationState(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                                    const BleResult& error) override;

protected:
    bool isOurs(const BlePeripheral& peripheral) const;

    mutable std::mutex mutex_;
    BlePeripheralPtr servicePeripheral_;
    BleServicePtr innerService_;
    BleServicePtr batteryService_; // nothing sets it

private:
    std::atomic<int> state_{NOT_INIT};
    std::atomic<BLEServiceDelegate*> delegate_{nullptr};
};

// The reader module's serial service: "ff00" with "ff02" to write and "ff01"
// to read, or "ffe0" with "ffe1" both ways, and a battery level.
class BLEGATTService : public BLEService {
public:
    // Switches the name filter on; nothing in the library sets it.
    static std::atomic<bool> isIVT;

    bool isNameVaild(const std::optional<QString>& name) const;
    bool isKindOfService(const BleService& service) const override;
    bool isBatteryService(const BleService& service) const override;
    bool isInterestedInPeripheralWithName(const std::optional<QString>& name,
                                          const QStringList& uuids) const override;
    void start() override;
    void didDiscoveryCharacteristic(const BleCharacteristicPtr& c) override;
    void didUpdateCharacteristicValue(const BleCharacteristicPtr& c) override;
    // Ordered writes without response of at most 20 bytes each.
    void writeData(const QByteArray& bytes);

    int batteryLevel() const { return batteryLevel_.load(); }
    QByteArray revData() const;
    BleCharacteristicPtr writeCharacteristic() const;
    BleCharacteristicPtr readCharacteristic() const;

    static constexpr int PieceSize = 20;

private:
    std::atomic<int> batteryLevel_{0};
    QByteArray revData_;
    BleCharacteristicPtr writeCharacteristic_;
    BleCharacteristicPtr readCharacteristic_;
    BleCharacteristicPtr batteryCharacteristic_;
};

} // namespace zorv::ipos
