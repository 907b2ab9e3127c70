/*
 * Simulates a Bluetooth module that carries reader bytes over GATT. The constructor lays out the
 * profile's services and hooks the device's write and read handlers; data writes go to the
 * attached sink, and toPhone sends the reader's bytes back as notifications. Writes to AirPatch
 * read or change two byte maps or switch on credit mode, after which data writes without response
 * are paid back with credit events. mutex_ guards the sink, maps, logs and parameter state, and is
 * released before the sink is called or a notification goes out.
 */
#include "sim/ipos/IPosBleModule.h"

namespace zorv::sim {

namespace {
BleUuid u(const char* text) {
    return BleUuid::fromString(QString::fromLatin1(text));
}

namespace P = BleProperty;
constexpr int ReadWrite = P::Read | P::Write | P::WriteWithoutResponse | P::Notify;

const BleUuid TransService = u("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
const BleUuid TransRx = u("49535343-8841-43F4-A8D4-ECBE34729BB3");
const BleUuid TransTx = u("49535343-1E4D-4BD9-BA61-23C647249616");
const BleUuid ConnectionParameter = u("49535343-6DAA-4D02-ABF6-19569ACA69FE");
const BleUuid AirPatch = u("49535343-ACA3-481C-91EC-D85E28A60318");
const BleUuid BatteryLevel = u("2a19");

SimGattService deviceInformation() {
    SimGattService s{u("180A"), {}};
    const QList<QPair<const char*, QByteArray>> values = {
        {"2A29", "Zorv Modules"},
        {"2A24", "TU-70"},
        {"2A25", "SN0042"},
        {"2A27", "HW 1.1"},
        {"2A26", "FW 2.0.3"},
        {"2A28", "SW 2.0"},
        {"2A23", QByteArray::fromHex("0011223344556677")},
        {"2A2A", QByteArray::fromHex("FE00")},
    };
    for (const auto& [uuid, value] : values)
        s.characteristics.append({u(uuid), P::Read, value});
    return s;
}

// Addresses wrap at 16 bits: two bytes written at 0xFFFF land at 0xFFFF and 0x0000.
void putBytes(QMap<quint16, char>& map, quint16 address, const QByteArray& data) {
    for (int i = 0; i < data.size(); ++i)
        map[quint16(address + i)] = data[i];
}

// Addresses not yet written read as 0, and reading wraps as putBytes does.
QByteArray getBytes(const QMap<quint16, char>& map, quint16 address, int length) {
    QByteArray out;
    for (int i = 0; i < length; ++i)
        out.append(map.value(quint16(address + i), 0));
    return out;
}
} // namespace

// The static locals keep the returned reference valid after the call. SerialGatt and ReaderService
// share the default.
const BleUuid& IPosBleModule::dataWriteUuid(Profile profile) {
    static const BleUuid serial = BleUuid::fromShort(0xFFE1);
    static const BleUuid key = u("ff02");
    switch (profile) {
    case Profile::KeyService:
        return key;
    case Profile::TransparentUart:
        return TransRx;
    default:
        return serial;
    }
}

const BleUuid& IPosBleModule::dataNotifyUuid(Profile profile) {
    static const BleUuid serial = BleUuid::fromShort(0xFFE1);
    static const BleUuid key = u("ff01");
    switch (profile) {
    case Profile::KeyService:
        return key;
    case Profile::TransparentUart:
        return TransTx;
    default:
        return serial;
    }
}

IPosBleModule::IPosBleModule(Profile profile, const Options& options)
    : profile_(profile), options_(options) {
    SimBleDevice::Config c;
    c.name = options.name;
    c.mtu = options.mtu;
    const SimGattCharacteristic battery{BatteryLevel, P::Read | P::Notify, QByteArray(1, 80)};
    const SimGattService batteryService{u("180f"), {battery}};
    switch (profile) {
    case Profile::SerialGatt:
        c.advertisedServices = {BleUuid::fromShort(0xFFE0)};
        c.gatt = {{BleUuid::fromShort(0xFFE0), {{BleUuid::fromShort(0xFFE1), ReadWrite, {}}}}};
        break;
    case Profile::KeyService:
    case Profile::ReaderService: {
        const SimGattService key{u("ff00"),
                                 {{u("ff01"), P::Read | P::Notify, {}},
                                  {u("ff02"), P::Write | P::WriteWithoutResponse, {}},
                                  battery}};
        const SimGattService reader{u("ffe0"), {{u("ffe1"), ReadWrite, {}}, battery}};
        const bool keyFirst = profile == Profile::KeyService || options.bothServices;
        // With both services present the key service comes first whichever of the two profiles was
        // chosen; otherwise the profile picks the one that exists.
        if (options.bothServices)
            c.gatt = {key, reader, batteryService};
        else
            c.gatt = {keyFirst ? key : reader, batteryService};
        // The serial services are advertised; the battery service is left out and has to be found
        // in the table.
        for (const SimGattService& s : c.gatt)
            if (s.uuid != batteryService.uuid)
                c.advertisedServices.append(s.uuid);
        break;
    }
    case Profile::TransparentUart:
        c.advertisedServices = {TransService};
        c.gatt = {deviceInformation(),
                  {TransService,
                   {{TransRx, P::Write | P::WriteWithoutResponse, {}},
                    {TransTx, P::Notify, {}},
                    {ConnectionParameter, P::Read | P::Write, {}},
                    {AirPatch, P::Write | P::Notify, {}}}}};
        break;
    }
    device_ = SimBleDevice::create(c);
    device_->setWriteHandler(
        [this](const BleUuid& ch, const QByteArray& v, BleWriteType t) { onWrite(ch, v, t); });
    device_->setReadHandler([this](const BleUuid& ch) { return onRead(ch); });
}

IPosBleModule::~IPosBleModule() {
    // The handlers capture this, so they are taken off before the members they use go away.
    device_->setWriteHandler(nullptr);
    device_->setReadHandler(nullptr);
    device_->leave();
}

void IPosBleModule::attachReader(Sink fromPhone) {
    std::lock_guard guard(mutex_);
    fromPhone_ = std::move(fromPhone);
}

void IPosBleModule::detachReader() {
    std::lock_guard guard(mutex_);
    fromPhone_ = nullptr;
}

void IPosBleModule::toPhone(const QByteArray& bytes) {
    // A module with two serial services answers on the one the phone listens to.
    BleUuid to = dataNotifyUuid(profile_);
    // Starts from the profile's own characteristic and moves to a subscribed one; if both are
    // subscribed, ffe1 wins because it is tried last.
    if (profile_ == Profile::KeyService || profile_ == Profile::ReaderService)
        for (const char* c : {"ff01", "ffe1"})
            if (device_->isSubscribed(u(c)))
                to = u(c);
    const int payload = device_->payload();
    // Cut to what one notification holds: 45 bytes with a payload of 20 go out as 20, 20 and 5.
    // The payload must be above zero or the loop would not advance.
    for (qsizetype at = 0; at < bytes.size(); at += payload)
        device_->notify(to, bytes.mid(at, payload));
}

void IPosBleModule::setBatteryLevel(int percent) {
    // The stored value serves later reads, while the notification reaches current subscribers.
    device_->setValue(BatteryLevel, QByteArray(1, char(percent)));
    device_->notify(BatteryLevel, QByteArray(1, char(percent)));
}

// Writes still reach the reader while this is set, and credits held back are not made up when it
// is cleared.
void IPosBleModule::withholdCredits(bool withhold) {
    std::lock_guard guard(mutex_);
    withhold_ = withhold;
}

void IPosBleModule::sendAirPatchEvent(const QByteArray& event) {
    device_->notify(AirPatch, event);
}

QList<QByteArray> IPosBleModule::airPatchCommands() const {
    std::lock_guard guard(mutex_);
    return airPatchCommands_;
}

QList<QByteArray> IPosBleModule::parameterWrites() const {
    std::lock_guard guard(mutex_);
    return parameterWrites_;
}

QByteArray IPosBleModule::memory(quint16 address, int length) const {
    std::lock_guard guard(mutex_);
    return getBytes(memory_, address, length);
}

QByteArray IPosBleModule::eeprom(quint16 address, int length) const {
    std::lock_guard guard(mutex_);
    return getBytes(eeprom_, address, length);
}

void IPosBleModule::onWrite(const BleUuid& c, const QByteArray& value, BleWriteType type) {
    const bool serial = profile_ == Profile::KeyService || profile_ == Profile::ReaderService;
    // The key and reader profiles accept either serial write characteristic, so the phone may use
    // the service that is not the profile's own.
    if (c == dataWriteUuid(profile_) || (serial && (c == u("ff02") || c == u("ffe1")))) {
        dataWrites_.fetch_add(1);
        largestWrite_.store(std::max<int>(largestWrite_.load(), int(value.size())));
        Sink sink;
        bool giveBack = false;
        {
            std::lock_guard guard(mutex_);
            sink = fromPhone_;
            // Credits apply to writes without response, once command 0x24 has set creditMode_.
            giveBack = creditMode_ && type == BleWriteType::WithoutResponse && !withhold_;
        }
        if (sink)
            sink(value);
        if (giveBack) {
            // Each write consumed gives its credit back.
            QByteArray event = QByteArray::fromHex("0024");
            // The MTU goes high byte first, followed by one credit: an MTU of 185 gives 00 24 00
            // B9 01.
            event.append(char((device_->mtu() >> 8) & 0xFF));
            event.append(char(device_->mtu() & 0xFF));
            event.append(char(1));
            creditsReturned_.fetch_add(1);
            device_->notify(AirPatch, event);
        }
        return;
    }
    if (c == AirPatch) {
        airPatch(value);
        return;
    }
    // A record is one leading byte and eight parameter bytes; other lengths are ignored and not
    // logged. With keepParameters the write is logged but the old values stay.
    if (c == ConnectionParameter && value.size() == 9) {
        std::lock_guard guard(mutex_);
        parameterWrites_.append(value);
        if (!options_.keepParameters)
            parameters_ = value.mid(1);
        pendingReads_ = options_.parameterReadsPending;
    }
}

// Must be called with mutex_ held, as onRead does. The result is the status byte and the last
// eight bytes of parameters_.
QByteArray IPosBleModule::parameterRecord(quint8 status) const {
    return QByteArray(1, char(status)) + parameters_.right(8);
}

std::optional<QByteArray> IPosBleModule::onRead(const BleUuid& c) {
    if (c != ConnectionParameter)
        return std::nullopt;
    std::lock_guard guard(mutex_);
    // With parameterReadsPending at 2, the first two reads after a write start with 1 and the
    // third with 0.
    if (pendingReads_ > 0) {
        --pendingReads_;
        return parameterRecord(1);
    }
    return parameterRecord(0);
}

// A command is an op, two address bytes with the high one first, a length and data. So 08 12 34 04
// reads 4 bytes at 0x1234 and is answered with 00 08 12 34 04 and those bytes. Fields missing from
// a short command count as 0.
void IPosBleModule::airPatch(const QByteArray& command) {
    if (command.isEmpty())
        return;
    QByteArray event;
    {
        std::lock_guard guard(mutex_);
        airPatchCommands_.append(command);
        const quint8 op = quint8(command[0]);
        const quint16 address =
            command.size() >= 3 ? quint16(quint8(command[1]) << 8 | quint8(command[2])) : 0;
        const int length = command.size() >= 4 ? quint8(command[3]) : 0;
        switch (op) {
        case 0x03:
            event = QByteArray::fromHex("0003");
            break;
        case 0x08:
            event = QByteArray::fromHex("0008") + command.mid(1, 3) +
                    getBytes(memory_, address, length);
            break;
        case 0x09:
            // mid() stops at the end of the command, so a length above the data supplied stores
            // just what is there.
            putBytes(memory_, address, command.mid(4, length));
            event = QByteArray::fromHex("0009");
            break;
        case 0x0A:
            event = QByteArray::fromHex("000A") + command.mid(1, 3) +
                    getBytes(eeprom_, address, length);
            break;
        case 0x0B:
            putBytes(eeprom_, address, command.mid(4, length));
            event = QByteArray::fromHex("000B");
            break;
        case 0x24:
            creditMode_ = true;
            event = QByteArray::fromHex("0024");
            event.append(char((options_.mtu >> 8) & 0xFF));
            event.append(char(options_.mtu & 0xFF));
            // The credit count is one byte in the event, so 256 would arrive as 0.
            event.append(char(options_.credits));
            break;
        // An unknown op has been logged by now but gets no event.
        default:
            return;
        }
    }
    // Sent after the lock is released, so code it sets off can take mutex_. The cut makes a long
    // read come back short: with a payload of 20, five header bytes leave room for 15 of memory.
    device_->notify(AirPatch, event.left(device_->payload()));
}

} // namespace zorv::sim
