/*
 * Declares the discovery side of the transport: one central shared by the process, and a delegate
 * that hears which peripheral suits which service. A caller starts a scan, learns of a match
 * through didPeripheralFound(), then calls connectPeripheral(); from there the service's state
 * follows the central's reports. Services are handed out as raw pointers that the instance keeps
 * owning.
 */
#pragma once

#include "platform/ble/BleCentral.h"
#include "reader/ipos-ble/BLEService.h"

#include <QMap>

namespace zorv::ipos {

class LeDiscoveryDelegate {
public:
    virtual ~LeDiscoveryDelegate() = default;
    virtual void didPeripheralFound(const BlePeripheralPtr& peripheral, BLEService& service) {
        Q_UNUSED(peripheral);
        Q_UNUSED(service);
    }
};

// The process-wide central of the discovery-service transport. It reports on
// the main thread, asks its registered services which peripherals interest
// them and drives their states from the central's reports.
class LeDiscovery : public BleCentralDelegate {
public:
    static LeDiscovery& sharedInstance();

    BLEService* getBLEServiceByName(const QString& name) const;
    void startScanningForUUIDString(const std::optional<QString>& uuid);
    void startScanningForUUIDArrays(const QList<BleUuid>& uuids);
    void stopScanning();
    void connectPeripheral(const BlePeripheralPtr& peripheral);
    void disconnectPeripheral(const BlePeripheralPtr& peripheral);
    void clearDevices();
    static QStringList getAdvertiseUUIDs(const BleAdvertisement& advertisement);

    void setDelegate(LeDiscoveryDelegate* delegate) { delegate_.store(delegate); }
    LeDiscoveryDelegate* delegate() const { return delegate_.load(); }

    // --- central reports ---
    void centralDidUpdateState(BleCentralState state) override;
    void didDiscoverPeripheral(const BlePeripheralPtr& peripheral, const BleAdvertisement& ad,
                               int rssi) override;
    void didConnectPeripheral(const BlePeripheralPtr& peripheral) override;
    void didFailToConnectPeripheral(const BlePeripheralPtr& peripheral,
                                    const BleResult& error) override;
    void didDisconnectPeripheral(const BlePeripheralPtr& peripheral,
                                 const BleResult& error) override;

private:
    LeDiscovery();
    // Follows the map's key order, which decides the service asked first about a new peripheral.
    QList<BLEService*> services() const;
    BLEService* holding(const BlePeripheralPtr& peripheral) const;

    // Registered once, never changed.
    QMap<QString, std::shared_ptr<BLEService>> interestedServices_;
    std::unique_ptr<BleCentral> centralManager_;
    // Not owned: a delegate must be cleared with setDelegate(nullptr) before it is destroyed.
    // Being atomic lets another thread swap the pointer while reports run, but does not extend the
    // delegate's life.
    std::atomic<LeDiscoveryDelegate*> delegate_{nullptr};
};

} // namespace zorv::ipos
