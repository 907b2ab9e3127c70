// Feeds arbitrary bytes to the MP200 receive path: the incremental frame
// cutter in reads of varying size, the whole-text cutter, and the JSON and
// legacy message readers. The two cutters must agree on texts both accept.
#include "platform/foundation/Log.h"
#include "reader/mp200/DleFrameCutter.h"
#include "reader/mp200/MessageReader.h"
#include "reader/mp200/PcBluetoothJSONMP200Data.h"
#include "reader/mp200/PcDELProtocol.h"

#include <cstdlib>

using namespace zorv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the read size, as the stream would split the bytes.
    const qsizetype piece = 1 + data[0] % 128;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    DleFrameCutter cutter(4096);
    QList<QByteArray> payloads;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        payloads +=
            cutter.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));

    for (const QByteArray& payload : payloads) {
        if (payload.size() > 4096)
            std::abort(); // the bound does not hold
        const PcBlueToothDataPtr message = readMessagePayload(payload);
        (void)loggableKind(*message);
        (void)message->isSignFlag();
        (void)message->isTxnOnline();
        (void)message->isJIS2();
    }

    // Whole-text cutting of the same bytes, read one character per byte.
    const QString text = QString::fromLatin1(bytes);
    const auto whole = Recv_DLE_WithData(text);
    if (whole && bytes.size() <= 4096) {
        DleFrameCutter again(1 << 20);
        QStringList incremental;
        for (const QByteArray& p : again.feed(bytes))
            incremental.append(QString::fromLatin1(p));
        if (incremental != *whole)
            std::abort(); // the two cutters disagree
    }

    PcBlueToothData legacy;
    legacy.analyzeBlueToothData(QString::fromUtf8(bytes));
    return 0;
}
