/*
 * Runs a central for modules with a transparent data service and spreads what they report over
 * per-module objects and delegates. A scan fills devicesList_; a connection moves its entry into
 * connectedPeripheralList_ as well, where later peripheral reports look it up. Discovery then
 * files each known characteristic in the module, and incoming values are routed by service and
 * characteristic. The data service is the built-in one unless a custom one is configured, which
 * has to happen before connecting. mutex_ guards the lists and configured UUIDs, while waitMutex_
 * serves the delayed disconnect.
 */
#include "reader/ipos-ble/CBController.h"

#include "platform/foundation/Log.h"

namespace zorv::ipos {

namespace {
BleUuid uuid(const char* text) {
    return BleUuid::fromString(QString::fromLatin1(text));
}
const BleUuid TransService = uuid("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
// Rx and Tx are named from the module's side: the host writes to TransRx and receives from
// TransTx.
const BleUuid TransRx = uuid("49535343-8841-43F4-A8D4-ECBE34729BB3");
const BleUuid TransTx = uuid("49535343-1E4D-4BD9-BA61-23C647249616");
const BleUuid ConnectionParameterChar = uuid("49535343-6DAA-4D02-ABF6-19569ACA69FE");
const BleUuid AirPatchChar = uuid("49535343-ACA3-481C-91EC-D85E28A60318");
const BleUuid DeviceInformation = uuid("180A");

using C = MyPeripheral::Char;
// Device Information characteristics: where the module keeps them and the
// log line of their discovery.
struct DisEntry {
    const char* uuid;
    C field;
    const char* found;
};
// The UUIDs stay as text so that the table can be constexpr; they are parsed when a characteristic
// is compared. A further characteristic needs a row here and a route in didUpdateValue.
constexpr DisEntry DisTable[] = {
    {"2A29", C::ManufactureName, "found manufacture name char"},
    {"2A24", C::ModelNumber, "found model number char"},
    {"2A25", C::SerialNumber, "found serial number char"},
    {"2A27", C::HardwareRevision, "found hardware revision char"},
    {"2A26", C::FirmwareRevision, "found firmware revision char"},
    {"2A28", C::SoftwareRevision, "found software revision char"},
    {"2A23", C::SystemID, "[CBController] found system ID char"},
    {"2A2A", C::CertDataList, "found certification data list char"},
};

void log(const QString& line) {
    zlog(LogArea::IPos).noquote() << line;
}
} // namespace

CBController::CBController(SerialQueue* queue, IPosTimingSource timing)
    : queue_(queue), timing_(std::move(timing)) {
    log("[CBController] init");
    // Created in the body, when the members are already initialised, because the central is handed
    // this object as its delegate.
    manager_ = BleCentral::create(this, queue);
}

CBController::~CBController() {
    log("[CBController] dealloc");
    {
        // The flag is set under the mutex of the waiting job, so the job cannot miss it between
        // testing the condition and going to sleep.
        std::lock_guard guard(waitMutex_);
        stopping_ = true;
    }
    waitCv_.notify_all();
    // The queue goes before the central because its jobs call manager_. It is reset with
    // waitMutex_ released, since a job that wakes up needs that mutex.
    temp_.reset();
    manager_.reset();
}

void CBController::startScan() {
    log("[CBController] start scan");
    {
        std::lock_guard guard(mutex_);
        // Only the scan results are emptied. Connected modules stay in their own list, so a new
        // scan does not cut them off from their reports.
        devicesList_.clear();
        ivtDevicesList_.clear();
    }
    // Reports run in order on the queue: those posted before the marker
    // belong to an earlier scan, and may name a module that has gone since.
    const quint64 scan = ++scanStarted_;
    // The lambda shares ownership of the counter instead of using this object, so a late marker
    // does no harm. On the third scan, reports are dropped while scanReached_ is 2 and accepted
    // once the marker has stored 3.
    if (queue_)
        queue_->async([reached = scanReached_, scan] { reached->store(scan); });
    else
        scanReached_->store(scan);
    state_.store(Scanning);
    manager_->scanForPeripherals({});
}

void CBController::stopScan() {
    log("[CBController] stop scan");
    manager_->stopScan();
}

void CBController::connectDevice(const MyPeripheralPtr& module) {
    if (!module)
        return;
    log(QStringLiteral("[CBController] connectDevice: %1")
            .arg(module->advName().value_or(QString())));
    state_.store(Connecting);
    // Status 0 means no link: storeMyPeripheral sets 2 and removeMyPeripheral puts back 0, so a
    // module that is already connected is not connected again.
    if (module->connectStaus() == 0)
        manager_->connect(module->peripheral());
}

// Ends a link in two stages. Sending and notification are switched off at once, then a job on a
// queue of its own gives waiting data time to leave before it cancels the connection. The caller
// returns without waiting, and several disconnects run one after another.
void CBController::disconnectDevice(const MyPeripheralPtr& module) {
    if (!module)
        return;
    log("[CBController] disconnectDevice");
    module->setCanSendData(false);
    module->setTransDataNotification(false);
    {
        std::lock_guard guard(waitMutex_);
        // Made on first use, under the lock so that two callers cannot both create it.
        if (!temp_)
            temp_ = std::make_unique<SerialQueue>("temp");
    }
    // The job holds a shared pointer to the module, which keeps it alive even if a new scan clears
    // the list meanwhile.
    temp_->async([this, module] {
        log("[CBController] disconnectDevice : Wait for data clear");
        const IPosTiming t = timing_();
        for (int i = 0; i < t.bleCreditPolls; ++i) {
            // Both conditions have to hold: the transmitter has nothing left that hinders the
            // disconnect, and the module's notifying flag, set in didUpdateNotificationState, is
            // off.
            if (module->transmit().canDisconnect() && !module->isNotifying())
                break;
            std::unique_lock lock(waitMutex_);
            // The wait ends early when the destructor sets stopping_. With 10 polls of 100 ms, for
            // example, the job gives the module about one second.
            t.clock->waitFor(lock, waitCv_, t.bleCreditPollMs, [this] { return stopping_; });
            if (stopping_)
                return;
        }
        // Reached after an early break and also when the polls run out, so a module that never
        // grants credits is still disconnected.
        manager_->cancelConnection(module->peripheral());
    });
}

void CBController::configureTransparentServiceUUID(const std::optional<QString>& service,
                                                   const std::optional<QString>& tx,
                                                   const std::optional<QString>& rx) {
    std::lock_guard guard(mutex_);
    // Tx and rx count only together with a service; without one all three are cleared and the
    // built-in UUIDs apply again. A missing tx or rx stays unset and then matches no
    // characteristic.
    if (service) {
        transServiceUUID_ = BleUuid::fromString(*service);
        transTxUUID_ = tx ? std::optional(BleUuid::fromString(*tx)) : std::nullopt;
        transRxUUID_ = rx ? std::optional(BleUuid::fromString(*rx)) : std::nullopt;
    } else {
        transServiceUUID_.reset();
        transTxUUID_.reset();
        transRxUUID_.reset();
    }
}

void CBController::configureDeviceInformationServiceUUID(const std::optional<QString>& uuid1,
                                                         const std::optional<QString>& uuid2) {
    std::lock_guard guard(mutex_);
    // The two extra characteristics are independent of each other and are looked for inside the
    // Device Information service.
    disUUID1_ = uuid1 ? std::optional(BleUuid::fromString(*uuid1)) : std::nullopt;
    disUUID2_ = uuid2 ? std::optional(BleUuid::fromString(*uuid2)) : std::nullopt;
}

// Reads the text two characters at a time, and an odd last character is dropped: "1A2" gives the
// single byte 0x1A.
QByteArray CBController::hexStrToData(const QString& text) {
    QByteArray out;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        // A pair gives the value of its leading hex digits.
        int value = 0;
        for (qsizetype k = i; k < i + 2; ++k) {
            const int digit = QString(text[k]).toInt(nullptr, 16);
            // A failed toInt yields 0, which looks like the digit 0, so the character is checked
            // by itself. Reading stops at the first one that is not hex: "4G" gives 4 and "G4"
            // gives 0.
            const bool isHex = QStringLiteral("0123456789abcdefABCDEF").contains(text[k]);
            if (!isHex)
                break;
            value = value * 16 + digit;
        }
        out.append(char(value));
    }
    return out;
}

qint64 CBController::getCBCentralManagerState() const {
    return manager_ ? qint64(manager_->state()) : 0;
}

// More than a query: it records the power or permission state and tells the delegate about power
// changes. Only PoweredOn returns true. Unsupported is logged but leaves state_ as it was, and
// states not listed here change nothing.
bool CBController::isLECapableHardware(BleCentralState state) {
    const auto said = [](const char* text) {
        log(QStringLiteral("Central manager state: %1").arg(QString::fromLatin1(text)));
    };
    switch (state) {
    case BleCentralState::Unsupported:
        said("The platform/hardware doesn't support Bluetooth Low Energy.");
        return false;
    case BleCentralState::Unauthorized:
        said("The app is not authorized to use Bluetooth Low Energy.");
        state_.store(Unauthorized);
        return false;
    case BleCentralState::PoweredOff:
        said("Bluetooth is currently powered off.");
        state_.store(PoweredOff);
        // The pointer is fetched once, so the test and the call use the same delegate.
        if (CBControllerDelegate* d = delegate())
            d->isBluetoothCurrentlyPowerOff();
        return false;
    case BleCentralState::PoweredOn:
        log("Bluetooth power on");
        state_.store(PoweredOn);
        if (CBControllerDelegate* d = delegate())
            d->isBluetoothCurrentlyPowerOn();
        return true;
    default:
        return false;
    }
}

QList<MyPeripheralPtr> CBController::devicesList() const {
    std::lock_guard guard(mutex_);
    return devicesList_;
}

QStringList CBController::ivtDevicesList() const {
    std::lock_guard guard(mutex_);
    return ivtDevicesList_;
}

// --- lists ---

void CBController::addDiscoverPeripheral(const BlePeripheralPtr& peripheral,
                                         const std::optional<QString>& advName) {
    log(QStringLiteral("addDiscoverPeripheral advName = %1").arg(advName.value_or("(null)")));
    if (scanReached_->load() != scanStarted_.load())
        return;
    MyPeripheralPtr entry;
    {
        std::lock_guard guard(mutex_);
        // The name is checked before the object, so two modules with the same advertised name
        // appear as one, the first that was heard. A missing name never matches here.
        for (const MyPeripheralPtr& m : devicesList_)
            if (advName && m->advName() == advName)
                return; // reported once per scan by name
        // The same object under another name, or still without one, keeps its entry. A module
        // first heard without a name and then with one is therefore listed once but reported
        // twice, the second time with its name.
        for (const MyPeripheralPtr& m : devicesList_)
            if (m->peripheral() == peripheral) {
                m->setAdvName(advName);
                entry = m;
                break;
            }
        if (!entry) {
            entry = std::make_shared<MyPeripheral>(peripheral, advName, queue_, timing_);
            devicesList_.append(entry);
        }
    }
    // Outside the lock, so the delegate may read the lists or start a connection from this call.
    if (CBControllerDelegate* d = delegate())
        d->didPeripheralFound(entry);
}

MyPeripheralPtr CBController::storeMyPeripheral(const BlePeripheralPtr& peripheral) {
    std::lock_guard guard(mutex_);
    MyPeripheralPtr entry;
    // Reusing the listed entry means that the object handed out by didPeripheralFound is the one
    // that receives the characteristics. A new one is made when a later scan has already cleared
    // the list.
    for (const MyPeripheralPtr& m : devicesList_)
        if (m->peripheral() == peripheral)
            entry = m;
    if (!entry)
        entry = std::make_shared<MyPeripheral>(peripheral, peripheral->name(), queue_, timing_);
    entry->setConnectStaus(2);
    connectedPeripheralList_.append(entry);
    return entry;
}

MyPeripheralPtr CBController::retrieveMyPeripheral(const BlePeripheral& peripheral) const {
    std::lock_guard guard(mutex_);
    // Matches by address, not by identifier. After a disconnect the entry is gone, so the callers
    // get null and ignore late reports.
    for (const MyPeripheralPtr& m : connectedPeripheralList_)
        if (m->peripheral().get() == &peripheral)
            return m;
    return nullptr;
}

void CBController::removeMyPeripheral(const BlePeripheralPtr& peripheral) {
    MyPeripheralPtr entry;
    {
        std::lock_guard guard(mutex_);
        for (qsizetype i = 0; i < connectedPeripheralList_.size(); ++i)
            if (connectedPeripheralList_[i]->peripheral() == peripheral) {
                entry = connectedPeripheralList_.takeAt(i);
                break;
            }
        // A connection that failed never entered the connected list, so its entry is sought among
        // the scan results. Both cases then take the same path, and the delegate hears
        // didDisconnectPeripheral for a failed attempt too.
        if (!entry)
            for (const MyPeripheralPtr& m : devicesList_)
                if (m->peripheral() == peripheral) {
                    entry = m;
                    break;
                }
    }
    if (!entry)
        return;
    // Back to 0 so that connectDevice accepts the module again.
    entry->setConnectStaus(0);
    // Pieces waiting for credits can never leave now.
    entry->transmit().dropWaiting();
    updateMyPeripheralForDisconnect(entry);
}

void CBController::updateMyPeripheralForNewConnected(const MyPeripheralPtr& module) {
    state_.store(Connected);
    if (CBControllerDelegate* d = delegate())
        d->didConnectPeripheral(module);
}

void CBController::updateMyPeripheralForDisconnect(const MyPeripheralPtr& module) {
    state_.store(Disconnected);
    if (CBControllerDelegate* d = delegate())
        d->didDisconnectPeripheral(module);
}

// --- central reports ---

void CBController::centralDidUpdateState(BleCentralState state) {
    // The result is not needed; the call is made for its effects on the state and the delegate.
    isLECapableHardware(state);
}

void CBController::didDiscoverPeripheral(const BlePeripheralPtr& peripheral,
                                         const BleAdvertisement& ad, int) {
    // The name comes from the advertisement, not from the peripheral object, and may be absent.
    addDiscoverPeripheral(peripheral, ad.localName);
}

void CBController::didConnectPeripheral(const BlePeripheralPtr& peripheral) {
    peripheral->setDelegate(this);
    // The entry has to be stored before discovery starts, because the characteristic reports look
    // it up and return when it is missing.
    storeMyPeripheral(peripheral);
    // One flag serves the whole controller. It is cleared for each new connection and set again
    // when a data service is found.
    isISSCPeripheral_.store(false);
    // Discovery is limited to the services used here, so a custom service has to be named in this
    // list to be found at all.
    QList<BleUuid> services = {DeviceInformation, TransService};
    {
        std::lock_guard guard(mutex_);
        if (transServiceUUID_)
            services.append(*transServiceUUID_);
    }
    peripheral->discoverServices(services);
}

void CBController::didFailToConnectPeripheral(const BlePeripheralPtr& peripheral,
                                              const BleResult& error) {
    log(QStringLiteral("[CBController] Fail to connect to peripheral: %1 with error = %2")
            .arg(peripheral->identifier(), error ? error->description : QString()));
    removeMyPeripheral(peripheral);
}

void CBController::didDisconnectPeripheral(const BlePeripheralPtr& peripheral, const BleResult&) {
    removeMyPeripheral(peripheral);
}

void CBController::didDiscoverServices(BlePeripheral& peripheral, const BleResult&) {
    // Each service brings its own call of didDiscoverCharacteristics.
    for (const BleServicePtr& s : peripheral.services())
        peripheral.discoverCharacteristics({}, s);
}

void CBController::didDiscoverCharacteristics(BlePeripheral& peripheral,
                                              const BleServicePtr& service, const BleResult&) {
    const MyPeripheralPtr module = retrieveMyPeripheral(peripheral);
    if (!module)
        return;
    std::optional<BleUuid> custom, customTx, customRx, dis1, dis2;
    {
        // The configuration is copied so that the module and the delegate are called without
        // holding the lock.
        std::lock_guard guard(mutex_);
        custom = transServiceUUID_;
        customTx = transTxUUID_;
        customRx = transRxUUID_;
        dis1 = disUUID1_;
        dis2 = disUUID2_;
    }
    const QList<BleCharacteristicPtr> chars = service->characteristics();
    if (custom && service->uuid() == *custom) {
        isISSCPeripheral_.store(true);
        // Finding the data service opens the module for sending; disconnectDevice closes it again.
        module->setCanSendData(true);
        for (const BleCharacteristicPtr& c : chars) {
            if (customRx && c->uuid() == *customRx) {
                module->setCharacteristic(C::TransparentDataWrite, c);
                log("found custom TRANS_RX");
            } else if (customTx && c->uuid() == *customTx) {
                module->setCharacteristic(C::TransparentDataRead, c);
                log("found custome TRANS_TX");
            }
        }
    } else if (service->uuid() == TransService) {
        isISSCPeripheral_.store(true);
        module->setCanSendData(true);
        for (const BleCharacteristicPtr& c : chars) {
            // With a custom service configured, the built-in data pair is passed over so that it
            // cannot replace the custom one. The connection parameter and air patch
            // characteristics are still taken from this service.
            if (!custom) {
                if (c->uuid() == TransRx) {
                    module->setCharacteristic(C::TransparentDataWrite, c);
                    log("found TRANS_RX");
                    continue;
                }
                if (c->uuid() == TransTx) {
                    module->setCharacteristic(C::TransparentDataRead, c);
                    log("found TRANS_TX");
                    continue;
                }
            }
            if (c->uuid() == ConnectionParameterChar) {
                module->setCharacteristic(C::ConnectionParameter, c);
                log("found CONNECTION_PARAMETER_CHAR");
            } else if (c->uuid() == AirPatchChar) {
                module->setCharacteristic(C::AirPatch, c);
                log("found UUIDSTR_AIR_PATCH_CHAR");
                // The transmitter needs this characteristic for its burst mode; its events come
                // back through didUpdateValue.
                module->transmit().enableReliableBurstTransmit(module->peripheral(), c);
            }
        }
    } else if (service->uuid() == DeviceInformation) {
        for (const BleCharacteristicPtr& c : chars) {
            for (const DisEntry& e : DisTable)
                if (c->uuid() == uuid(e.uuid)) {
                    module->setCharacteristic(e.field, c);
                    log(QString::fromLatin1(e.found));
                }
            if (dis1 && c->uuid() == *dis1) {
                module->setCharacteristic(C::Specific1, c);
                log("found specific char1");
            } else if (dis2 && c->uuid() == *dis2) {
                module->setCharacteristic(C::Specific2, c);
                log("found specific char2");
            }
        }
    }
    // Holds the news back until a data service has been seen. If Device Information is reported
    // first, the delegate hears nothing until the transparent service follows.
    if (isISSCPeripheral_.load())
        updateMyPeripheralForNewConnected(module);
}

void CBController::didUpdateValue(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                                  const BleResult& error) {
    const MyPeripheralPtr module = retrieveMyPeripheral(peripheral);
    if (!module)
        return;
    const BleServicePtr service = c->service();
    // A characteristic without a service gets a default UUID, which matches neither of the
    // built-in services.
    const BleUuid serviceUuid = service ? service->uuid() : BleUuid();
    std::optional<BleUuid> custom, customTx, dis1, dis2;
    {
        std::lock_guard guard(mutex_);
        custom = transServiceUUID_;
        customTx = transTxUUID_;
        dis1 = disUUID1_;
        dis2 = disUUID2_;
    }
    const QByteArray value = c->value();
    if (serviceUuid == DeviceInformation) {
        MyPeripheralDelegate* d = module->deviceInfoDelegate();
        if (!d)
            return;
        MyPeripheral& m = *module;
        // The six text characteristics below are passed on as UTF-8 text; the others go out as raw
        // bytes.
        const QString text = QString::fromUtf8(value);
        using Text =
            void (MyPeripheralDelegate::*)(MyPeripheral&, const QString&, const BleResult&);
        // Pairs a UUID with the delegate method to call, so the six text values share one loop in
        // place of six branches.
        struct Route {
            const char* uuid;
            const char* log;
            Text call;
        };
        static const Route texts[] = {
            {"2A29", "[CBController] update manufacture name",
             &MyPeripheralDelegate::didUpdateManufactureName},
            {"2A24", "[CBController] update model number",
             &MyPeripheralDelegate::didUpdateModelNumber},
            {"2A25", "[CBController] update serial number",
             &MyPeripheralDelegate::didUpdateSerialNumber},
            {"2A27", "[CBController] update hardware revision",
             &MyPeripheralDelegate::didUpdateHardwareRevision},
            {"2A26", "[CBController] update firmware revision",
             &MyPeripheralDelegate::didUpdateFirmwareRevision},
            {"2A28", "[CBController] update software revision",
             &MyPeripheralDelegate::didUpdateSoftwareRevision},
        };
        // Returns at the first match, so the raw-byte cases below are reached only for
        // characteristics that are not in the table.
        for (const Route& r : texts)
            if (c->uuid() == uuid(r.uuid)) {
                log(QString::fromLatin1(r.log));
                (d->*r.call)(m, text, error);
                return;
            }
        if (c->uuid() == uuid("2A23")) {
            log("[CBController] update system ID");
            d->didUpdateSystemId(m, value, error);
        } else if (c->uuid() == uuid("2A2A")) {
            d->didUpdateIEEE_11073_20601(m, value, error);
        } else if (dis1 && c->uuid() == *dis1) {
            d->didUpdateSpecificUUID1(m, value, error);
        } else if (dis2 && c->uuid() == *dis2) {
            d->didUpdateSpecificUUID2(m, value, error);
        }
        return;
    }
    if (serviceUuid == TransService) {
        if (c->uuid() == ConnectionParameterChar) {
            module->connectionParameterValue(value);
        } else if (c->uuid() == AirPatchChar) {
            // The transmitter sees every event before the module decodes it.
            module->transmit().decodeReliableBurstTransmitEvent(value);
            module->updateAirPatchEvent(value);
        } else if (!custom && c->uuid() == TransTx) {
            if (MyPeripheralDelegate* d = module->transDataDelegate())
                d->didReceiveTransparentData(*module, value);
        }
        return;
    }
    if (custom && serviceUuid == *custom) {
        // Only the configured tx characteristic delivers data; a value from another characteristic
        // of the custom service is just logged.
        if (customTx && c->uuid() == *customTx) {
            if (MyPeripheralDelegate* d = module->transDataDelegate())
                d->didReceiveTransparentData(*module, value);
        } else {
            log("[CBController] NOT _transServiceUUID _transTxUUID HERE!");
        }
    }
}

void CBController::didWriteValue(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                                 const BleResult& error) {
    const MyPeripheralPtr module = retrieveMyPeripheral(peripheral);
    // Writes that belong to the burst transmitter get no status report from here.
    if (!module || module->transmit().isReliableBurstTransmit(c))
        return;
    std::optional<BleUuid> custom, customRx;
    {
        std::lock_guard guard(mutex_);
        custom = transServiceUUID_;
        customRx = transRxUUID_;
    }
    // A custom service replaces the built-in one here as well. If it was configured without an rx,
    // no write counts as data and the delegate gets no status.
    const bool dataChar = custom ? (customRx && c->uuid() == *customRx) : c->uuid() == TransRx;
    if (dataChar)
        if (MyPeripheralDelegate* d = module->transDataDelegate())
            d->didSendTransparentDataStatus(*module, error);
}

void CBController::didUpdateNotificationState(BlePeripheral& peripheral,
                                              const BleCharacteristicPtr& c, const BleResult&) {
    const MyPeripheralPtr module = retrieveMyPeripheral(peripheral);
    if (!module)
        return;
    MyPeripheralDelegate* d = module->transDataDelegate();
    if (d && d->answersTransDataNotifyStatus()) {
        // The delegate is told before the module's flag changes, so during this call isNotifying
        // still gives the former value. The flag is what disconnectDevice polls, and it is updated
        // here only for a delegate that answers this status.
        d->didUpdateTransDataNotifyStatus(*module, c->isNotifying());
        module->setIsNotifying(c->isNotifying());
    }
}

} // namespace zorv::ipos
