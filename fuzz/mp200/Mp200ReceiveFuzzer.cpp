// Feeds arbitrary bytes to the MP200 receive path: the incremental frame
// cutter in reads of varying size, the whole-text cutter, and the JSON and
// legacy message readers. The two cutters must agree on texts both accept.
// What the messages carry then goes where the library takes it: a cancel
// code to the cancel reason (a reader text or the caller's default, never
// anything else) and a reported version to the version gates (only a signed
// decimal number passes, compared as a number of any length).
#include "model/PcLanguageManager.h"
#include "platform/foundation/Log.h"
#include "reader/mp200/DleFrameCutter.h"
#include "reader/mp200/MessageReader.h"
#include "reader/mp200/PcBluetoothJSONMP200Data.h"
#include "reader/mp200/PcDELProtocol.h"
#include "reader/mp200/PcMP200Data.h"
#include "reader/mp200/PcMP200Version.h"

#include <cstdlib>

using namespace zorv;

namespace {

void checkCancelReason(const PcBlueToothData& message) {
    if (!message.cancelCode)
        return;
    const QStringList readerTexts{localizedString(QStringLiteral("Dialog_C_1")),
                                  localizedString(QStringLiteral("Dialog_013_35_2"))};
    const QString marker = QStringLiteral("(the caller's default)");
    const QString reason = PcBlueToothData::cancelMessage(*message.cancelCode, marker);
    if (reason != marker && !readerTexts.contains(reason))
        std::abort();
    if (!readerTexts.contains(PcBlueToothData::cancelMessage(*message.cancelCode)))
        std::abort();
}

// Whether `version` reaches `threshold`, read digit by digit.
bool reaches(const QString& version, int threshold) {
    qsizetype at = version.startsWith(u'+') || version.startsWith(u'-') ? 1 : 0;
    const bool negative = version.startsWith(u'-');
    if (at == version.size())
        return false;
    for (qsizetype i = at; i < version.size(); ++i)
        if (version[i] < u'0' || version[i] > u'9')
            return false;
    while (at < version.size() - 1 && version[at] == u'0')
        ++at;
    const QString digits = version.mid(at);
    if (negative)
        return digits == QLatin1String("0") && threshold <= 0;
    if (digits.size() > 9)
        return true;
    return digits.toInt() >= threshold;
}

void checkVersionGates(const PcBlueToothData& message) {
    if (!message.cardReaderAppVersion)
        return;
    PcMP200Data data;
    data.setMp200AppVersion(*message.cardReaderAppVersion);
    const bool unknown = *message.cardReaderAppVersion == QLatin1String("----");
    for (const int threshold : {0, 5, 8, 9, 11})
        if (PcMP200Version::isVersionAtLeast(threshold, data) !=
            (!unknown && reaches(*message.cardReaderAppVersion, threshold)))
            std::abort();
}

} // namespace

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
        checkCancelReason(*message);
        checkVersionGates(*message);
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
    checkCancelReason(legacy);
    checkVersionGates(legacy);
    return 0;
}
