#pragma once

#include "platform/ble/BleCentral.h"

#include <QThread>

namespace zorv {

class QtBleWorker;

// The Qt Bluetooth backend of BleCentral. Qt's discovery agent, controllers and
// services live on a thread of their own with its own event loop; requests
// travel there and reports travel to the central's queue. Without an adapter
// the central says Unsupported once, scans find nothing and connects fail.
class QtBleCentral : public BleCentral {
public:
    QtBleCentral(BleCentralDelegate* delegate, SerialQueue* queue);
    ~QtBleCentral() override;

    BleCentralState state() const override;
    void scanForPeripherals(const QList<BleUuid>& services) override;
    void stopScan() override;
    void connect(const BlePeripheralPtr& peripheral) override;
    void cancelConnection(const BlePeripheralPtr& peripheral) override;

private:
    friend class QtBleWorker;
    QThread thread_;
    QtBleWorker* worker_ = nullptr;
    std::atomic<BleCentralState> state_{BleCentralState::Unknown};
};

} // namespace zorv
