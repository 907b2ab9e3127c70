// Feeds arbitrary module bytes to a module object with no radio behind it:
// air-patch events (through the transmitter first, as the controller does)
// and connection-parameter values, split where the input says. What the
// module makes of each is held against the record's layout, read here on its
// own: a credit event is status 0, 0x24, the link's MTU (high byte first) and
// the credits granted; a memory read is status 0, 0x08, the address, the
// length and the data; a connection-parameter record is a status byte and
// four 16-bit values, low byte first.
#include "platform/foundation/Log.h"
#include "reader/ipos-ble/MyPeripheral.h"

#include <cstdlib>
#include <optional>
#include <vector>

using namespace zorv;
using namespace zorv::ipos;

namespace {

struct MemoryRead {
    QByteArray address;
    qint16 length;
    QByteArray data;
    bool operator==(const MemoryRead&) const = default;
};

class Observer : public MyPeripheralDelegate {
public:
    void didReceiveMemoryAddress(MyPeripheral&, const QByteArray& address, qint16 length,
                                 const QByteArray& data) override {
        reads.push_back({address, length, data});
    }
    void didUpdateConnectionParameterAllowStatus(MyPeripheral&, bool allowed) override {
        allows.push_back(allowed);
    }
    std::vector<MemoryRead> reads;
    std::vector<bool> allows;
};

quint8 at(const QByteArray& bytes, qsizetype i) {
    return quint8(bytes[i]);
}

// What the transmitter must hold after the credit events so far.
struct Credits {
    quint32 payload;
    std::optional<quint32> credit;
    quint32 maxCredit = 0;

    void take(const QByteArray& event) {
        if (event.size() < 5 || at(event, 0) != 0 || at(event, 1) != 0x24)
            return;
        const quint32 mtu = quint32(at(event, 2)) << 8 | at(event, 3);
        // Three bytes of each write are the attribute header.
        if (mtu > 3)
            payload = mtu - 3;
        if (!credit)
            maxCredit = at(event, 4);
        credit = credit.value_or(0) + at(event, 4);
    }
    bool matches(ReliableBurstData& transmitter) const {
        return transmitter.transmitSize() == payload &&
               transmitter.isCreditMode() == bool(credit) &&
               (!credit ||
                (transmitter.credit() == *credit && transmitter.maxCredit() == maxCredit));
    }
};

std::optional<MemoryRead> memoryReadIn(const QByteArray& event) {
    if (event.size() < 5 || at(event, 0) != 0 || at(event, 1) != 0x08)
        return std::nullopt;
    const qint16 length = at(event, 4);
    // Only as much data as the event carries.
    return MemoryRead{event.mid(2, 2), length, event.mid(5, length)};
}

void checkParameterRecord(const QByteArray& bytes) {
    const auto record = ConnectionParameterFormat::fromBytes(bytes);
    if (bool(record) != (bytes.size() >= 9))
        std::abort();
    if (!record)
        return;
    const auto le16 = [&](qsizetype i) {
        return quint16(at(bytes, i) | at(bytes, i + 1) << 8);
    };
    if (record->status != at(bytes, 0) || record->minInterval != le16(1) ||
        record->maxInterval != le16(3) || record->latency != le16(5) ||
        record->connectionTimeout != le16(7) || record->bytes() != bytes.left(9))
        std::abort();
}

// The name field is the name's UTF-8 up to the last character boundary within
// 16 bytes, then zeros.
void checkNameField(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    qsizetype cut = std::min<qsizetype>(utf8.size(), 16);
    while (cut < utf8.size() && (at(utf8, cut) & 0xC0) == 0x80)
        --cut;
    if (MyPeripheral::nameField(name) != utf8.left(cut) + QByteArray(16 - cut, '\0'))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Observer observer;
    auto module = std::make_shared<MyPeripheral>(nullptr, QStringLiteral("fuzz"), nullptr,
                                                 [] { return IPosTiming(); });
    module->setProprietaryDelegate(&observer);
    Credits credits{module->transmit().transmitSize(), std::nullopt};
    // Each record: a length byte, a kind bit in its top, then the bytes.
    size_t pos = 0;
    while (pos < size) {
        const size_t n = std::min<size_t>(data[pos] & 0x3F, size - pos - 1);
        const bool parameters = data[pos] & 0x80;
        const QByteArray bytes(reinterpret_cast<const char*>(data + pos + 1), qsizetype(n));
        pos += n + 1;
        if (parameters) {
            // No exchange is under way: a whole record only tells whether
            // the module allows one.
            checkParameterRecord(bytes);
            observer.allows.clear();
            module->connectionParameterValue(bytes);
            const std::vector<bool> expected =
                bytes.size() >= 9 ? std::vector<bool>{at(bytes, 0) == 0} : std::vector<bool>{};
            if (observer.allows != expected)
                std::abort();
            continue;
        }
        module->transmit().decodeReliableBurstTransmitEvent(bytes);
        credits.take(bytes);
        if (!credits.matches(module->transmit()))
            std::abort();
        observer.reads.clear();
        module->updateAirPatchEvent(bytes);
        const std::optional<MemoryRead> read = memoryReadIn(bytes);
        if (observer.reads != (read ? std::vector<MemoryRead>{*read} : std::vector<MemoryRead>{}))
            std::abort();
    }
    checkNameField(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
