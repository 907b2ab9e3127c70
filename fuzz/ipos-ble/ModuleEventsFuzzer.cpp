// Feeds arbitrary module bytes to a module object with no radio behind it:
// air-patch events (through the transmitter first, as the controller does)
// and connection-parameter values, split where the input says. Nothing may be
// read past an event, and the transmitter's payload and credits stay sane.
#include "platform/foundation/Log.h"
#include "reader/ipos-ble/MyPeripheral.h"

#include <cstdlib>

using namespace zorv;
using namespace zorv::ipos;

namespace {
// Checks what a module reports against the event that carried it.
class Observer : public MyPeripheralDelegate {
public:
    void didReceiveMemoryAddress(MyPeripheral&, const QByteArray& address, qint16 length,
                                 const QByteArray& data) override {
        if (address.size() != 2 || data.size() > length || data.size() > event.size() - 5)
            std::abort();
    }
    void didUpdateConnectionParameterStatus(MyPeripheral&, bool, quint16, quint16,
                                            quint16) override {}
    QByteArray event;
};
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
    // Each record: a length byte, a kind bit in its top, then the bytes.
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at] & 0x3F, size - at - 1);
        const bool parameters = data[at] & 0x80;
        const QByteArray bytes(reinterpret_cast<const char*>(data + at + 1), qsizetype(n));
        at += n + 1;
        if (parameters) {
            module->connectionParameterValue(bytes);
            continue;
        }
        observer.event = bytes;
        module->transmit().decodeReliableBurstTransmitEvent(bytes);
        module->updateAirPatchEvent(bytes);
        const quint32 payload = module->transmit().transmitSize();
        if (payload == 0 || payload > 0xFFFF)
            std::abort();
    }
    const QByteArray field =
        MyPeripheral::nameField(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)));
    if (field.size() != 16)
        std::abort();
    return 0;
}
