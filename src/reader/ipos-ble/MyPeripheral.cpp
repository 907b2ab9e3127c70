/*
 * Drives one module through its characteristics: transparent data, information reads, connection
 * parameters and vendor memory records. Answers come back later through connectionParameterValue()
 * and updateAirPatchEvent(), which use stored state (the update step, the backup parameters, the
 * air patch action) to tell what an answer belongs to. Multi-step work such as renaming waits in
 * queuedTask_ for the answer that releases its next step. mutex_ guards the shared fields and is
 * released before the peripheral or the delegate is called.
 */
#include "reader/ipos-ble/MyPeripheral.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

#include <cmath>

namespace zorv::ipos {

namespace {
// Held in the status of backupConnectionParameter_ while an update runs, so that
// setMaxConnectionInterval() refuses a second one.
constexpr quint8 Pending = 1;
// As the backup's status, this makes the next value read become the backup, without a report to
// the delegate.
constexpr quint8 TakeNextAsBackup = 0xFF;
constexpr int NameFieldSize = 16;
constexpr int MaxRecordData = 16;

void putLe16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

quint16 le16(const QByteArray& b, int at) {
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// Builds the four-byte header of a vendor record. The address goes high byte first, unlike the
// connection parameters: op 0x09, address 0x4E0B and length 16 give 09 4E 0B 10.
QByteArray record(quint8 op, quint16 address, quint8 length) {
    QByteArray r;
    r.append(char(op));
    r.append(char(address >> 8));
    r.append(char(address & 0xFF));
    r.append(char(length));
    return r;
}
} // namespace

QByteArray ConnectionParameterFormat::bytes() const {
    QByteArray out(1, char(status));
    putLe16(out, minInterval);
    putLe16(out, maxInterval);
    putLe16(out, latency);
    putLe16(out, connectionTimeout);
    return out;
}

// Reads the status at 0, then four little-endian values at 1, 3, 5 and 7. A value that is too
// short gives nullopt, and extra bytes are ignored.
std::optional<ConnectionParameterFormat> ConnectionParameterFormat::fromBytes(const QByteArray& b) {
    if (b.size() < Size)
        return std::nullopt;
    ConnectionParameterFormat r;
    r.status = quint8(b[0]);
    r.minInterval = le16(b, 1);
    r.maxInterval = le16(b, 3);
    r.latency = le16(b, 5);
    r.connectionTimeout = le16(b, 7);
    return r;
}

MyPeripheral::MyPeripheral(BlePeripheralPtr peripheral, std::optional<QString> advName,
                           SerialQueue* queue, IPosTimingSource timing)
    : peripheral_(std::move(peripheral)), queue_(queue), timing_(std::move(timing)),
      advName_(std::move(advName)) {}

std::optional<QString> MyPeripheral::advName() const {
    std::lock_guard guard(mutex_);
    return advName_;
}

void MyPeripheral::setAdvName(const std::optional<QString>& name) {
    std::lock_guard guard(mutex_);
    advName_ = name;
}

BleCharacteristicPtr MyPeripheral::characteristic(Char which) const {
    std::lock_guard guard(mutex_);
    return chars_[int(which)];
}

void MyPeripheral::setCharacteristic(Char which, const BleCharacteristicPtr& c) {
    std::lock_guard guard(mutex_);
    chars_[int(which)] = c;
}

// --- data path ---

qint64 MyPeripheral::sendTransparentData(const QByteArray& bytes, qint64 type) {
    // The result names the path taken: 1 for a burst, 0 for writes with response and also when
    // nothing was sent, and the given type for other writes without response.
    const BleCharacteristicPtr c = characteristic(Char::TransparentDataWrite);
    if (!canSendData() || !c || !peripheral_)
        return 0;
    const bool withResponse = c->has(BleProperty::Write);
    const bool withoutResponse = c->has(BleProperty::WriteWithoutResponse);
    const int responseMost = peripheral_->maximumWriteValueLength(BleWriteType::WithResponse);
    const int plainMost = peripheral_->maximumWriteValueLength(BleWriteType::WithoutResponse);
    const auto pieces = [&](int most, const std::function<void(const QByteArray&)>& send) {
        // A maximum of zero would never advance the loop, so a piece has at least one byte. With a
        // maximum of 20, 45 bytes go as 20, 20 and 5; empty data sends nothing.
        most = std::max(1, most);
        for (qsizetype at = 0; at < bytes.size(); at += most)
            send(bytes.mid(at, most));
    };
    const auto direct = [&](BleWriteType t) {
        pieces(t == BleWriteType::WithResponse ? responseMost : plainMost,
               [&](const QByteArray& piece) { peripheral_->writeValue(piece, c, t); });
    };
    const auto burst = [&] {
        // In credit mode one credit carries at most the module's payload.
        const int most = transmit_->isCreditMode()
                             ? std::min<int>(int(transmit_->transmitSize()), plainMost)
                             : responseMost;
        pieces(most, [&](const QByteArray& piece) { transmit_->reliableBurstTransmit(piece, c); });
    };
    zlog(LogArea::IPos) << "[MyPeripheral] send" << bytes.size() << "bytes, write type" << type;
    // Type 0 prefers writes with response and falls back to a burst; type 1 prefers a burst and
    // falls back to writes with response. Other types have no fallback and need
    // WriteWithoutResponse.
    if (type == 0) {
        if (withResponse) {
            direct(BleWriteType::WithResponse);
            return 0;
        }
        burst();
        return 1;
    }
    if (type == 1) {
        if (!withoutResponse) {
            direct(BleWriteType::WithResponse);
            return 0;
        }
        burst();
        return 1;
    }
    if (withoutResponse) {
        direct(BleWriteType::WithoutResponse);
        return type;
    }
    return 0;
}

void MyPeripheral::setTransDataNotification(bool on) {
    if (const BleCharacteristicPtr c = characteristic(Char::TransparentDataRead))
        peripheral_->setNotifyValue(on, c);
}

void MyPeripheral::read(Char which) {
    if (const BleCharacteristicPtr c = characteristic(which))
        peripheral_->readValue(c);
}

void MyPeripheral::readManufactureName() {
    read(Char::ManufactureName);
}
void MyPeripheral::readModelNumber() {
    read(Char::ModelNumber);
}
void MyPeripheral::readSerialNumber() {
    read(Char::SerialNumber);
}
void MyPeripheral::readHardwareRevision() {
    read(Char::HardwareRevision);
}
void MyPeripheral::readFirmwareRevision() {
    read(Char::FirmwareRevision);
}
void MyPeripheral::readSoftwareRevison() {
    read(Char::SoftwareRevision);
}
void MyPeripheral::readSystemID() {
    read(Char::SystemID);
}
void MyPeripheral::readCertificationData() {
    read(Char::CertDataList);
}
void MyPeripheral::readSpecificUUID1() {
    read(Char::Specific1);
}
void MyPeripheral::readSpecificUUID2() {
    read(Char::Specific2);
}

// --- connection parameters ---

void MyPeripheral::checkIsAllowUpdateConnectionParameter() {
    {
        // Step 0 makes connectionParameterValue() report the allow status instead of treating the
        // value as progress of an update.
        std::lock_guard guard(mutex_);
        updateConnectionParameterStep_ = 0;
    }
    readConnectionParameters();
}

// Checks the wish, converts it to the units sent and starts polling. An error comes back at once;
// nullopt means only that the request was written, and the delegate hears the outcome later.
std::optional<ISError> MyPeripheral::setMaxConnectionInterval(quint16 intervalMs, quint16 timeoutMs,
                                                              quint16 latency) {
    const qint64 I = intervalMs;
    const qint64 T = timeoutMs;
    ConnectionParameterFormat request;
    {
        std::lock_guard guard(mutex_);
        struct Check {
            bool failed;
            qint64 code;
            const char* message;
        };
        // The first failed check decides the error. chars_ is read directly because
        // characteristic() locks mutex_ too. The limits themselves are accepted, so 20 and 2000 ms
        // pass, and so does a timeout of exactly three intervals.
        const Check checks[] = {
            {backupConnectionParameter_.status == Pending, -1,
             "Last operation does not complete yet!"},
            {!chars_[int(Char::ConnectionParameter)], -1, "Can't get the characteristic!"},
            {I < 20, -1, "Max Connection Interval must not be less than 20 ms!"},
            {I > 2000, -2, "Max Connection Interval must be less than 2000 ms!"},
            {T < 500, -3, "Connection Timeout must not be less than 500 ms!"},
            {T > 6000, -4, "Connection Timeout must be less than 6000 ms!"},
            {T < 3 * I, -4,
             "Connection Timeout must greater than three times Max Connection Interval!"},
        };
        for (const Check& c : checks)
            if (c.failed)
                return ISError::make(QString::fromLatin1(c.message), c.code);

        // While the backup still waits for its first value, that marker must stay, or the next
        // value would be taken for the outcome of this update.
        if (backupConnectionParameter_.status != TakeNextAsBackup)
            backupConnectionParameter_.status = Pending;
        request.status = 0xFF;
        // Intervals travel in units of 1.25 ms: I / 1.25 = I * 4 / 5.
        qint64 maxUnits = (I * 4 * 2 + 5) / 10; // rounded half up
        if (maxUnits * 5 > 2000 * 4)
            --maxUnits;
        request.maxInterval = quint16(maxUnits);
        // The lower bound lies 20 ms below the wish, but not under 8 units. A wish of 100 ms gives
        // 64 to 80 units, or 80 to 100 ms; 20 ms gives 8 to 16 units.
        request.minInterval = quint16(std::max<qint64>(8, (I - 20) * 4 / 5));
        request.connectionTimeout = quint16(T / 10);
        // Finds the largest latency up to 4 where l + 1 intervals fit in 2000 ms and three times
        // that span fits in the timeout. With 100 ms and 1000 ms, 4 and 3 need 1500 and 1200 ms
        // but 2 needs 900, so 2 is the ceiling for the caller's latency.
        qint64 l = 4;
        while (l > 0 && !((l + 1) * I <= 2000 && T >= 3 * (l + 1) * I))
            --l;
        request.latency = quint16(std::min<qint64>(l, latency));
        connectionParameter_ = request;
        updateConnectionParameterStep_ = 1;
    }
    peripheral_->writeValue(request.bytes(), characteristic(Char::ConnectionParameter),
                            BleWriteType::WithResponse);
    checkConnectionParameterStatus();
    return std::nullopt;
}

void MyPeripheral::readConnectionParameters() {
    read(Char::ConnectionParameter);
}

// Schedules a single read. connectionParameterValue() calls this again while an update's status is
// not zero, which makes the polling loop; without a queue there is no polling.
void MyPeripheral::checkConnectionParameterStatus() {
    if (!queue_)
        return;
    std::weak_ptr<MyPeripheral> weak = weak_from_this();
    const IPosTiming t = timing_();
    queue_->asyncAfter(
        t.bleParameterPollMs,
        [weak] {
            // A module that has gone is not polled any more.
            if (auto self = weak.lock(); self && self->connectStaus() != 0)
                self->readConnectionParameters();
        },
        *t.clock);
}

ConnectionParameterFormat MyPeripheral::retrieveBackupConnectionParameter() const {
    std::lock_guard guard(mutex_);
    return backupConnectionParameter_;
}

ConnectionParameterFormat MyPeripheral::connectionParameter() const {
    std::lock_guard guard(mutex_);
    return connectionParameter_;
}

// Also ends the pending state: clearing the status lets another update start. It keeps the status
// out of the comparison too, as the caller passes a value whose status is 0.
bool MyPeripheral::compareBackupConnectionParameter(const ConnectionParameterFormat& r) {
    std::lock_guard guard(mutex_);
    backupConnectionParameter_.status = 0;
    return backupConnectionParameter_ == r;
}

void MyPeripheral::updateBackupConnectionParameter(const ConnectionParameterFormat& r) {
    std::lock_guard guard(mutex_);
    backupConnectionParameter_ = r;
}

void MyPeripheral::connectionParameterValue(const QByteArray& value) {
    const auto r = ConnectionParameterFormat::fromBytes(value);
    if (!r)
        return;
    quint8 step = 0;
    {
        std::lock_guard guard(mutex_);
        if (backupConnectionParameter_.status == TakeNextAsBackup) {
            backupConnectionParameter_ = *r;
            return;
        }
        step = updateConnectionParameterStep_;
    }
    MyPeripheralDelegate* d = proprietaryDelegate();
    if (step == 1) {
        if (r->status != 0) {
            checkConnectionParameterStatus();
            return;
        }
        if (!d)
            return;
        // mutex_ must not be held here, because both helpers lock it.
        const bool changed = !compareBackupConnectionParameter(*r);
        if (changed)
            updateBackupConnectionParameter(*r);
        // Units go back to milliseconds: 80 gives 100 ms, 17 gives 21 as the fraction is dropped,
        // and a timeout of 100 gives 1000 ms.
        d->didUpdateConnectionParameterStatus(*this, changed, quint16(r->maxInterval * 5 / 4),
                                              quint16(r->connectionTimeout * 10), r->latency);
    } else if (d) {
        d->didUpdateConnectionParameterAllowStatus(*this, r->status == 0);
    }
}

// --- air patch ---

void MyPeripheral::writeAirPatch(const QByteArray& record) {
    if (const BleCharacteristicPtr c = characteristic(Char::AirPatch))
        peripheral_->writeValue(record, c, BleWriteType::WithResponse);
}

void MyPeripheral::sendVendorMPEnable() {
    const BleCharacteristicPtr c = characteristic(Char::AirPatch);
    if (!c)
        return;
    // Set before asking: the answer may arrive before the write returns.
    vendorMPEnable_.store(true);
    // Notifications are turned on before the command goes out, so that its answer can reach
    // updateAirPatchEvent(), which then runs the queued task.
    peripheral_->setNotifyValue(true, c);
    writeAirPatch(QByteArray(1, 0x03));
}

// The flag is set on asking, so a caller's own record follows the enable command without waiting
// for the answer.
void MyPeripheral::enableVendorModeIfNeeded() {
    if (!vendorMPEnable())
        sendVendorMPEnable();
}

void MyPeripheral::readMemoryValue(quint16 address, quint8 length) {
    if (!characteristic(Char::AirPatch))
        return;
    enableVendorModeIfNeeded();
    writeAirPatch(record(0x08, address, length));
}

void MyPeripheral::writeMemoryValue(quint16 address, quint8 length, const QByteArray& data) {
    if (!characteristic(Char::AirPatch))
        return;
    enableVendorModeIfNeeded();
    // The header carries the size really sent: length 20 with 20 bytes gives 16, and length 8 with
    // 5 bytes gives 5.
    const QByteArray sent = data.left(std::min<int>(length, MaxRecordData));
    writeAirPatch(record(0x09, address, quint8(sent.size())) + sent);
}

void MyPeripheral::readE2promValue(quint16 address, quint8 length) {
    if (!characteristic(Char::AirPatch))
        return;
    enableVendorModeIfNeeded();
    writeAirPatch(record(0x0A, address, length));
}

void MyPeripheral::writeE2promValue(quint16 address, quint8 length, const QByteArray& data) {
    if (!characteristic(Char::AirPatch))
        return;
    enableVendorModeIfNeeded();
    const QByteArray sent = data.left(std::min<int>(length, MaxRecordData));
    writeAirPatch(record(0x0B, address, quint8(sent.size())) + sent);
}

QByteArray MyPeripheral::nameField(const QString& name) {
    // Whole characters only: a multi-byte character that would not fit is
    // left out rather than cut in half.
    QByteArray field;
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype n = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QByteArray ch = name.mid(i, n).toUtf8();
        if (field.size() + ch.size() > NameFieldSize)
            break;
        field += ch;
        i += n;
    }
    // Zeros fill the rest. Fifteen ASCII letters followed by é make 17 bytes, so é is left out and
    // one zero added; a name of exactly 16 bytes has no ending zero.
    return field.leftJustified(NameFieldSize, '\0');
}

// Renaming takes up to three exchanges: enable vendor mode, write the field to EEPROM, then write
// it to memory. An answer with status 0 makes updateAirPatchEvent() run the next queued step, and
// success is reported only after the memory write.
void MyPeripheral::changePeripheralName(const QString& name) {
    if (!characteristic(Char::AirPatch))
        return;
    if (!vendorMPEnable()) {
        // Queued before asking: the module's answer runs it.
        {
            std::lock_guard guard(mutex_);
            queuedTask_.push_back([this, name] { changePeripheralName(name); });
        }
        sendVendorMPEnable();
        return;
    }
    const QByteArray field = nameField(name);
    const QByteArray r = record(0x0B, 0x000B, NameFieldSize) + field;
    zlog(LogArea::IPos) << "[MyPeripheral] changePeripheralName," << field.size() << "bytes";
    // The action and the next step are stored before the write, so an early answer finds them.
    // Action 1 marks the 0x0B answer as part of a rename.
    airPatchAction_.store(1);
    {
        std::lock_guard guard(mutex_);
        queuedTask_.push_back([this, name] { changePeripheralNameMemory(name); });
    }
    writeAirPatch(r);
}

void MyPeripheral::changePeripheralNameMemory(const QString& name) {
    if (!characteristic(Char::AirPatch))
        return;
    enableVendorModeIfNeeded();
    const QByteArray field = nameField(name);
    zlog(LogArea::IPos) << "[MyPeripheral] changePeripheralNameMemory, len=" << name.size();
    // Action 5 makes the 0x09 answer report a name change instead of a plain memory write.
    airPatchAction_.store(5);
    writeAirPatch(record(0x09, 0x4E0B, NameFieldSize) + field);
}

void MyPeripheral::checkQueuedTask() {
    std::function<void()> task;
    {
        std::lock_guard guard(mutex_);
        if (queuedTask_.empty())
            return;
        task = std::move(queuedTask_.front());
        queuedTask_.pop_front();
    }
    // Runs outside the lock, because a task such as changePeripheralName() locks mutex_ itself to
    // queue the next one.
    task();
}

// Sorts an answer by its second byte, the op of the record it answers; the first byte is the
// status, 0 for success. Events under two bytes are ignored.
void MyPeripheral::updateAirPatchEvent(const QByteArray& event) {
    if (event.size() < 2)
        return;
    const quint8 status = quint8(event[0]);
    const quint8 op = quint8(event[1]);
    MyPeripheralDelegate* d = proprietaryDelegate();
    const qint16 action = airPatchAction();
    switch (op) {
    case 0x03:
        if (status == 0)
            checkQueuedTask();
        break;
    case 0x08:
        // The data are read only as far as the event carries them.
        if (status == 0 && d && event.size() >= 5) {
            // In 00 08 4E 0B 02 41 42 the address is 4E 0B, the length 2 and the data 41 42. mid()
            // stops at the end of a short event, so the data can hold fewer bytes than the length
            // says.
            const qint16 length = quint8(event[4]);
            d->didReceiveMemoryAddress(*this, event.mid(2, 2), length, event.mid(5, length));
        }
        break;
    case 0x09:
        if (!d)
            break;
        if (action == 5)
            d->didChangePeripheralName(
                *this, status == 0
                           ? std::nullopt
                           : std::optional(ISError::make("Change peripheral name fail!", -3,
                                                         "Write device name to Xmemory fail!")));
        else
            d->didWriteMemoryAddress(
                *this, status == 0 ? std::nullopt
                                   : std::optional(ISError::make("Write Memory Address fail!", -3,
                                                                 "Write to Xmemory fail!")));
        break;
    case 0x0B:
        if (action != 1)
            break;
        if (status == 0)
            checkQueuedTask();
        else if (d)
            d->didChangePeripheralName(*this, ISError::make("Change peripheral name fail!", -2,
                                                            "Write device name to EEPROM fail!"));
        break;
    default:
        break;
    }
}

} // namespace zorv::ipos
