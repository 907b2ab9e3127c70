/*
 * Drives Qt Bluetooth from one worker thread and turns its signals into delegate reports. A public
 * call packs its arguments into a task for the worker; Qt's signals arrive on that same thread,
 * and the results are posted to the central's queue. A peripheral has to be discovered, connected
 * and searched for services and then characteristics, in that order, because reads, writes and
 * notification changes do nothing until a Qt service object exists. The radio state, connection
 * state and MTU are atomics, since callers read them from other threads.
 */
#include "platform/ble/QtBleCentral.h"

#include "platform/foundation/Log.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QSet>
#include <deque>

namespace zorv {

namespace {

// full() gives the bytes most significant first, the order quint128 keeps them in, so 180A is
// copied as 00 00 18 0A followed by the base.
QBluetoothUuid toQt(const BleUuid& u) {
    const QByteArray f = u.full();
    quint128 v;
    std::copy(f.begin(), f.end(), reinterpret_cast<char*>(v.data));
    return QBluetoothUuid(v);
}

// Going through fromBytes() brings a UUID on the Bluetooth base back to its 2-byte form.
BleUuid fromQt(const QBluetoothUuid& u) {
    const quint128 v = u.toUInt128();
    return BleUuid::fromBytes(QByteArray(reinterpret_cast<const char*>(v.data), 16));
}

BleError qtError(int code, const QString& text) {
    return BleError{code, text};
}
} // namespace

// One remote device as Qt sees it; its objects live on the worker's thread.
class QtBlePeripheral : public BlePeripheral {
public:
    // The identifier is the device UUID where the platform supplies one, otherwise the address.
    // discovered() builds its map key with the same expression, so the two must change together.
    // An empty name becomes no name at all.
    QtBlePeripheral(const QBluetoothDeviceInfo& info, QtBleWorker* worker, BleDeliveryPtr delivery)
        : BlePeripheral(info.deviceUuid().isNull() ? info.address().toString()
                                                   : info.deviceUuid().toString(),
                        info.name().isEmpty() ? std::nullopt : std::optional<QString>(info.name()),
                        std::move(delivery)),
          info_(info), worker_(worker) {}

    void discoverServices(const QList<BleUuid>& filter) override;
    void discoverCharacteristics(const QList<BleUuid>& filter,
                                 const BleServicePtr& service) override;
    void readValue(const BleCharacteristicPtr& c) override;
    void writeValue(const QByteArray& value, const BleCharacteristicPtr& c,
                    BleWriteType type) override;
    void setNotifyValue(bool on, const BleCharacteristicPtr& c) override;
    // A write without response loses 3 bytes of each packet to the opcode and the attribute
    // handle: an MTU of 185 leaves 182. The floor of 20 matches the default MTU of 23 and also
    // covers an unknown one, where -1 would give -4. A write with response may be split by the
    // stack, so the attribute limit applies instead.
    int maximumWriteValueLength(BleWriteType type) const override {
        if (type == BleWriteType::WithResponse)
            return BlePeripheral::MaxAttributeLength;
        return std::max(20, mtu_.load() - 3);
    }

    // Worker thread only.
    QBluetoothDeviceInfo info_;
    QtBleWorker* worker_;
    // Turns null by itself if the controller is deleted. While it is set, connectTo() refuses
    // another attempt.
    QPointer<QLowEnergyController> controller;
    QList<BleUuid> serviceFilter;
    // Keyed by the 16-byte form, so that a service is found whichever form its UUID has. details()
    // fills it and ended() deletes the objects and empties it.
    QMap<QByteArray, QLowEnergyService*> qtServices;
    // Written on the worker but read by whichever thread asks for the write length, hence atomic.
    std::atomic<int> mtu_{23};

    QLowEnergyService* qtService(const BleServicePtr& s) const {
        return s ? qtServices.value(s->uuid().full()) : nullptr;
    }
    // Maps a Qt characteristic back to the shared object that delegates know. It returns null for
    // one that was left out by the discovery filter, and the signal handlers then drop the event.
    BleCharacteristicPtr find(const QLowEnergyCharacteristic& qc) const {
        const BleUuid u = fromQt(qc.uuid());
        for (const BleServicePtr& s : services())
            for (const BleCharacteristicPtr& c : s->characteristics())
                if (c->uuid() == u)
                    return c;
        return nullptr;
    }
    // Captured in each queued request, this keeps the peripheral alive until the worker has run
    // it.
    std::shared_ptr<QtBlePeripheral> self() {
        return std::static_pointer_cast<QtBlePeripheral>(shared_from_this());
    }
};

// Lives on the central's thread and is the parent of the Qt objects it creates, which are deleted
// with it. Apart from the task queue, its fields are used without a lock, so its other methods
// must run on that thread.
class QtBleWorker : public QObject {
    Q_OBJECT
public:
    explicit QtBleWorker(QtBleCentral& central) : central_(central) {}

    // Requests reach the worker's thread through this queue rather than
    // inside Qt's functor events, so the hand-over is a lock a thread checker
    // sees; the posted call carries no data.
    void post(std::function<void()> task) {
        // Each task gets one queued runOne() call, and each call takes one task from the front, so
        // requests run in the order they were posted.
        std::lock_guard lock(tasksMutex_);
        tasks_.push_back(std::move(task));
        QMetaObject::invokeMethod(this, "runOne", Qt::QueuedConnection);
    }
    // Invoked by name from post(), so it has to stay invokable and keep the name used there.
    Q_INVOKABLE void runOne() {
        std::function<void()> task;
        {
            std::lock_guard lock(tasksMutex_);
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // The task runs after the lock is released, so it can post further tasks without blocking
        // on the mutex.
        task();
    }

    void start() {
        // Created here and not in the constructor, which runs on the creator's thread: a QObject
        // must be made on the thread of its parent.
        local_ = new QBluetoothLocalDevice(this);
        if (!local_->isValid()) {
            zlog(LogArea::IPos) << "[QtBle] no Bluetooth adapter";
            setState(BleCentralState::Unsupported);
            return;
        }
        QObject::connect(local_, &QBluetoothLocalDevice::hostModeStateChanged, this,
                         [this](QBluetoothLocalDevice::HostMode mode) { onHostMode(mode); });
        // The signal tells only of changes, so the present mode is passed on once by hand. This
        // gives the delegate its first state.
        onHostMode(local_->hostMode());
    }

    // A scan asked for before the radio is on is dropped without a report, so callers wait for
    // PoweredOn. Clearing the reported set lets a device found by an earlier scan be reported
    // again.
    void scan(const QList<BleUuid>& services) {
        if (state() != BleCentralState::PoweredOn)
            return;
        filter_ = services;
        reported_.clear();
        // The agent is made on the first scan and then reused, which connects its signals once;
        // connecting them on each scan would multiply the callbacks.
        if (!agent_) {
            agent_ = new QBluetoothDeviceDiscoveryAgent(this);
            // Zero means no time limit: the scan goes on until it is stopped.
            agent_->setLowEnergyDiscoveryTimeout(0);
            QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                             [this](const QBluetoothDeviceInfo& info) { discovered(info); });
            // Updates take the same path as first sightings, since a device may advertise the
            // wanted service only later. discovered() does not mark a device it filtered out, so
            // the update can still report it.
            QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                             [this](const QBluetoothDeviceInfo& info) { discovered(info); });
            QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                             [this](QBluetoothDeviceDiscoveryAgent::Error e) {
                                 zlog(LogArea::IPos) << "[QtBle] scan error" << int(e);
                             });
        }
        agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    }

    void stopScan() {
        if (agent_ && agent_->isActive())
            agent_->stop();
    }

    void connectTo(const std::shared_ptr<QtBlePeripheral>& p) {
        // The controller stays set from the start of an attempt until ended(), so a second connect
        // in between is answered with a failure and leaves the first one running.
        if (state() != BleCentralState::PoweredOn || p->controller) {
            fail(p, qtError(10, QStringLiteral("Bluetooth is not available.")));
            return;
        }
        p->setState(BlePeripheralState::Connecting);
        QLowEnergyController* c = QLowEnergyController::createCentral(p->info_, this);
        p->controller = c;
        // The handlers last as long as the controller, so they hold the peripheral weakly and do
        // nothing once it is gone.
        std::weak_ptr<QtBlePeripheral> weak = p;
        QObject::connect(c, &QLowEnergyController::connected, this, [this, weak] {
            if (auto p = weak.lock()) {
                p->setState(BlePeripheralState::Connected);
                // The value is read on connecting and later kept current by mtuChanged.
                p->mtu_.store(p->controller ? p->controller->mtu() : 23);
                BlePeripheralPtr bp = p;
                central_.report([bp](BleCentralDelegate& d) { d.didConnectPeripheral(bp); });
            }
        });
        QObject::connect(c, &QLowEnergyController::mtuChanged, this, [weak](int mtu) {
            if (auto p = weak.lock())
                p->mtu_.store(mtu);
        });
        QObject::connect(c, &QLowEnergyController::errorOccurred, this,
                         [this, weak](QLowEnergyController::Error e) {
                             if (auto p = weak.lock())
                                 ended(p,
                                       qtError(int(e), p->controller ? p->controller->errorString()
                                                                     : QString()));
                         });
        QObject::connect(c, &QLowEnergyController::disconnected, this, [this, weak] {
            if (auto p = weak.lock())
                ended(p, std::nullopt);
        });
        QObject::connect(c, &QLowEnergyController::discoveryFinished, this, [this, weak] {
            if (auto p = weak.lock())
                servicesFound(p);
        });
        // Called last, so that the handlers are in place before the first signal can arrive.
        c->connectToDevice();
    }

    // Only asks for the disconnect. The delegate hears of it when Qt's signal reaches ended().
    void cancel(const std::shared_ptr<QtBlePeripheral>& p) {
        if (p->controller)
            p->controller->disconnectFromDevice();
    }

    void servicesFound(const std::shared_ptr<QtBlePeripheral>& p) {
        // Starts from the services already known, so a second discovery adds to them and keeps the
        // existing objects. With 180A known, a search for ffe0 ends with both in the list.
        QList<BleServicePtr> list = p->services();
        for (const QBluetoothUuid& qu : p->controller->services()) {
            const BleUuid u = fromQt(qu);
            if (!p->serviceFilter.isEmpty() && !p->serviceFilter.contains(u))
                continue;
            if (std::none_of(list.begin(), list.end(),
                             [&](const BleServicePtr& s) { return s->uuid() == u; }))
                list.append(std::make_shared<BleService>(u, p));
        }
        p->setServices(list);
        p->report([bp = BlePeripheralPtr(p)](BlePeripheralDelegate& d) {
            d.didDiscoverServices(*bp, std::nullopt);
        });
    }

    void details(const std::shared_ptr<QtBlePeripheral>& p, const BleServicePtr& s,
                 const QList<BleUuid>& filter) {
        if (!p->controller)
            return;
        QLowEnergyService* qs = p->qtService(s);
        // The Qt object is created once per service and connection, and watch() is called only
        // then; calling it again would deliver each value twice.
        if (!qs) {
            qs = p->controller->createServiceObject(toQt(s->uuid()), this);
            if (!qs)
                return;
            p->qtServices.insert(s->uuid().full(), qs);
            watch(p, qs);
        }
        std::weak_ptr<QtBlePeripheral> weak = p;
        QObject::connect(
            qs, &QLowEnergyService::stateChanged, this,
            [weak, s, filter, qs](QLowEnergyService::ServiceState st) {
                auto p = weak.lock();
                if (!p || st != QLowEnergyService::RemoteServiceDiscovered)
                    return;
                QList<BleCharacteristicPtr> list;
                for (const QLowEnergyCharacteristic& qc : qs->characteristics()) {
                    // The property flags can be passed on as a plain int because Qt uses the GATT
                    // bit values: Read with Notify is 0x12 in both.
                    const BleUuid u = fromQt(qc.uuid());
                    if (filter.isEmpty() || filter.contains(u))
                        list.append(
                            std::make_shared<BleCharacteristic>(u, int(qc.properties()), s));
                }
                // This replaces the whole list. A characteristic object kept from before still
                // works for requests, which go by UUID, but reports then carry the new object.
                s->setCharacteristics(list);
                p->report([bp = BlePeripheralPtr(p), s](BlePeripheralDelegate& d) {
                    d.didDiscoverCharacteristics(*bp, s, std::nullopt);
                });
            },
            Qt::SingleShotConnection);
        qs->discoverDetails();
    }

    void watch(const std::shared_ptr<QtBlePeripheral>& p, QLowEnergyService* qs) {
        std::weak_ptr<QtBlePeripheral> weak = p;
        // Serves both notifications and read answers, so the delegate receives either one as
        // didUpdateValue.
        const auto value = [weak](const QLowEnergyCharacteristic& qc, const QByteArray& v) {
            auto p = weak.lock();
            BleCharacteristicPtr c = p ? p->find(qc) : nullptr;
            if (!c)
                return;
            p->report([bp = BlePeripheralPtr(p), c, v](BlePeripheralDelegate& d) {
                // The value is stored inside the report, on the central's queue. If 01 and 02
                // arrive in quick succession, the first report still sees 01; stored on the
                // worker, it could already read 02.
                c->setValue(v);
                d.didUpdateValue(*bp, c, std::nullopt);
            });
        };
        QObject::connect(qs, &QLowEnergyService::characteristicChanged, this, value);
        QObject::connect(qs, &QLowEnergyService::characteristicRead, this, value);
        // Qt emits this for writes with response only, so a write without response brings no
        // didWriteValue.
        QObject::connect(qs, &QLowEnergyService::characteristicWritten, this,
                         [weak](const QLowEnergyCharacteristic& qc, const QByteArray&) {
                             auto p = weak.lock();
                             BleCharacteristicPtr c = p ? p->find(qc) : nullptr;
                             if (c)
                                 p->report([bp = BlePeripheralPtr(p), c](BlePeripheralDelegate& d) {
                                     d.didWriteValue(*bp, c, std::nullopt);
                                 });
                         });
        QObject::connect(
            qs, &QLowEnergyService::descriptorWritten, this,
            [weak](const QLowEnergyDescriptor& desc, const QByteArray& v) {
                auto p = weak.lock();
                if (!p || desc.type() !=
                              QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration)
                    return;
                // The descriptor does not name its characteristic, so the known ones are searched
                // for the one whose configuration descriptor it is.
                for (const BleServicePtr& s : p->services())
                    for (const BleCharacteristicPtr& c : s->characteristics())
                        if (QLowEnergyService* q = p->qtService(s))
                            if (q->characteristic(toQt(c->uuid()))
                                    .clientCharacteristicConfiguration() == desc) {
                                // setNotifyValue() writes 0000 to switch off, so a different value
                                // counts as on.
                                const bool on = v != QByteArray::fromHex("0000");
                                p->report(
                                    [bp = BlePeripheralPtr(p), c, on](BlePeripheralDelegate& d) {
                                        c->setNotifying(on);
                                        d.didUpdateNotificationState(*bp, c, std::nullopt);
                                    });
                            }
            });
        QObject::connect(qs, &QLowEnergyService::errorOccurred, this,
                         [](QLowEnergyService::ServiceError e) {
                             zlog(LogArea::IPos) << "[QtBle] service error" << int(e);
                         });
    }

    BleCentralState state() const { return central_.state_.load(); }

private:
    void setState(BleCentralState s) {
        // Stored before the report is posted, so a delegate that calls state() from the report
        // does not get the older value.
        central_.state_.store(s);
        central_.report([s](BleCentralDelegate& d) { d.centralDidUpdateState(s); });
    }

    // Connectable and discoverable both count as powered on, so a change between those two reports
    // PoweredOn again.
    void onHostMode(QBluetoothLocalDevice::HostMode mode) {
        setState(mode == QBluetoothLocalDevice::HostPoweredOff ? BleCentralState::PoweredOff
                                                               : BleCentralState::PoweredOn);
    }

    void discovered(const QBluetoothDeviceInfo& info) {
        // A bit test, so devices that speak both classic and low-energy Bluetooth pass and purely
        // classic ones are left out.
        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
            return;
        BleAdvertisement ad;
        if (!info.name().isEmpty())
            ad.localName = info.name();
        for (const QBluetoothUuid& u : info.serviceUuids())
            ad.serviceUuids.append(fromQt(u));
        // One advertised service found in the filter is enough.
        if (!filter_.isEmpty() &&
            std::none_of(ad.serviceUuids.begin(), ad.serviceUuids.end(),
                         [this](const BleUuid& u) { return filter_.contains(u); }))
            return;
        const QString id =
            info.deviceUuid().isNull() ? info.address().toString() : info.deviceUuid().toString();
        if (reported_.contains(id))
            return;
        reported_.insert(id);
        // The entry outlives the scan, so a device seen again is reported as the same object, with
        // its connection and services intact.
        auto& p = peripherals_[id];
        if (!p)
            p = std::make_shared<QtBlePeripheral>(info, this, central_.delivery());
        p->setName(ad.localName);
        BlePeripheralPtr bp = p;
        const int rssi = info.rssi();
        central_.report(
            [bp, ad, rssi](BleCentralDelegate& d) { d.didDiscoverPeripheral(bp, ad, rssi); });
    }

    // Only reports and leaves the state alone, so a refused second connect does not disturb the
    // existing link.
    void fail(const std::shared_ptr<QtBlePeripheral>& p, const BleError& e) {
        BlePeripheralPtr bp = p;
        central_.report([bp, e](BleCentralDelegate& d) { d.didFailToConnectPeripheral(bp, e); });
    }

    void ended(const std::shared_ptr<QtBlePeripheral>& p, const BleResult& error) {
        // The earlier state decides the report: Connecting gives a failure, Connected a
        // disconnection, Disconnected none. When Qt signals an error and then a disconnect for the
        // same link, the second call finds Disconnected and stays silent.
        const BlePeripheralState was = p->state();
        p->setState(BlePeripheralState::Disconnected);
        // This can run inside one of the controller's own signals, so deletion is put off until
        // control is back in the event loop.
        if (p->controller)
            p->controller->deleteLater();
        p->controller = nullptr;
        // These objects belong to the controller being dropped; the next connection has to create
        // its own.
        qDeleteAll(p->qtServices);
        p->qtServices.clear();
        if (was == BlePeripheralState::Connecting)
            fail(p, error.value_or(qtError(10, QStringLiteral("The connection has failed."))));
        else if (was == BlePeripheralState::Connected) {
            BlePeripheralPtr bp = p;
            central_.report(
                [bp, error](BleCentralDelegate& d) { d.didDisconnectPeripheral(bp, error); });
        }
    }

    QtBleCentral& central_;
    std::mutex tasksMutex_;
    std::deque<std::function<void()>> tasks_;
    QBluetoothLocalDevice* local_ = nullptr;
    QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
    QList<BleUuid> filter_;
    QSet<QString> reported_;
    // Touched on the worker thread alone, and holds a strong reference to each peripheral found
    // until the worker is destroyed.
    QMap<QString, std::shared_ptr<QtBlePeripheral>> peripherals_;
};

namespace {
template <typename F> void onWorker(QtBleWorker* worker, F&& f) {
    worker->post(std::forward<F>(f));
}
} // namespace

void QtBlePeripheral::discoverServices(const QList<BleUuid>& filter) {
    onWorker(worker_, [self = self(), filter] {
        // Qt's discovery takes no filter, so it is kept here for servicesFound() to apply.
        self->serviceFilter = filter;
        if (self->controller && self->state() == BlePeripheralState::Connected)
            self->controller->discoverServices();
    });
}

void QtBlePeripheral::discoverCharacteristics(const QList<BleUuid>& filter,
                                              const BleServicePtr& service) {
    onWorker(worker_,
             [self = self(), filter, service] { self->worker_->details(self, service, filter); });
}

void QtBlePeripheral::readValue(const BleCharacteristicPtr& c) {
    // The answer comes through the characteristicRead handler set up in watch(). If the service is
    // gone or has no Qt object yet, nothing is sent.
    onWorker(worker_, [self = self(), c] {
        if (QLowEnergyService* qs = self->qtService(c->service()))
            qs->readCharacteristic(qs->characteristic(toQt(c->uuid())));
    });
}

void QtBlePeripheral::writeValue(const QByteArray& value, const BleCharacteristicPtr& c,
                                 BleWriteType type) {
    onWorker(worker_, [self = self(), c, value, type] {
        if (QLowEnergyService* qs = self->qtService(c->service()))
            qs->writeCharacteristic(qs->characteristic(toQt(c->uuid())), value,
                                    type == BleWriteType::WithResponse
                                        ? QLowEnergyService::WriteWithResponse
                                        : QLowEnergyService::WriteWithoutResponse);
    });
}

void QtBlePeripheral::setNotifyValue(bool on, const BleCharacteristicPtr& c) {
    onWorker(worker_, [self = self(), c, on] {
        QLowEnergyService* qs = self->qtService(c->service());
        if (!qs)
            return;
        const QLowEnergyDescriptor d =
            qs->characteristic(toQt(c->uuid())).clientCharacteristicConfiguration();
        // A characteristic without a configuration descriptor gives an invalid one, and nothing is
        // written. The value is 16-bit little-endian, so 0100 is the number 1, the notification
        // bit.
        if (d.isValid())
            qs->writeDescriptor(d, on ? QByteArray::fromHex("0100") : QByteArray::fromHex("0000"));
    });
}

QtBleCentral::QtBleCentral(BleCentralDelegate* delegate, SerialQueue* queue)
    : BleCentral(delegate, queue) {
    thread_.setObjectName(QStringLiteral("zorv.ble.qt"));
    // Made without a parent, because Qt does not move an object that has one to another thread. It
    // is deleted when the thread finishes.
    worker_ = new QtBleWorker(*this);
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    onWorker(worker_, [w = worker_] { w->start(); });
}

QtBleCentral::~QtBleCentral() {
    // The order matters: release first, so no report reaches the delegate from here on, then stop
    // the thread and wait. The worker holds a reference to this central, so it must be finished
    // before the members go.
    delivery()->release();
    thread_.quit();
    thread_.wait();
}

BleCentralState QtBleCentral::state() const {
    return state_.load();
}

void QtBleCentral::scanForPeripherals(const QList<BleUuid>& services) {
    onWorker(worker_, [w = worker_, services] { w->scan(services); });
}

void QtBleCentral::stopScan() {
    onWorker(worker_, [w = worker_] { w->stopScan(); });
}

void QtBleCentral::connect(const BlePeripheralPtr& peripheral) {
    // A peripheral of another backend fails the cast and is answered with an error report; a null
    // pointer is ignored.
    auto p = std::dynamic_pointer_cast<QtBlePeripheral>(peripheral);
    if (!p) {
        if (peripheral)
            report([peripheral](BleCentralDelegate& d) {
                d.didFailToConnectPeripheral(
                    peripheral, BleError{10, QStringLiteral("Not a peripheral of this central.")});
            });
        return;
    }
    onWorker(worker_, [w = worker_, p] { w->connectTo(p); });
}

void QtBleCentral::cancelConnection(const BlePeripheralPtr& peripheral) {
    auto p = std::dynamic_pointer_cast<QtBlePeripheral>(peripheral);
    if (p)
        onWorker(worker_, [w = worker_, p] { w->cancel(p); });
}

} // namespace zorv

#include "QtBleCentral.moc"
