// Plays arbitrary bytes as an iPos reader: the transmissions reach the frame
// collector in pieces, drive the command exchange (wait and multi-part
// replies), the unsolicited-frame path and the reply parsers; the same bytes
// are read as a firmware image and as the texts the conversions take.
//
// Input: one control byte, then transmissions, each a 16-bit big-endian
// length and that many bytes (the last one cut short by the input's end).
// Control bits 0-5 choose the piece size the link splits transmissions into;
// bit 6 plays the first transmission as a firmware image instead.
#include "platform/foundation/Log.h"
#include "reader/ipos-device/GetCardNo.h"
#include "reader/ipos-device/GetPosInfo.h"
#include "reader/ipos-device/ReplyFieldReader.h"
#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos-device/VPosMemory.h"

#include <QList>
#include <cstdlib>

using namespace zorv;
using namespace zorv::ipos;

namespace {

// A clock at which every wait has already run out: a reply either is there
// when the wait starts or never comes.
class ExpiredClock : public Clock {
public:
    qint64 nowMs() const override { return 0; }
    bool waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, qint64,
                   const std::function<bool()>& ready) override {
        return ready();
    }
};

class Facade : public IPosFacade {
public:
    bool checkCmdId(const Reply& reply) override {
        return reply && reply->commandID() == CmdId::Final;
    }
    void onMposIdResult(const TextDictionary& d) override { (void)d.size(); }
    void onMposInfoResult(const TextDictionary& d) override { (void)d.size(); }
    void onReturnSetSleepTimeResult(bool) override {}
    void onGetCardNoResult(const QString& cardNo) override { (void)cardNo.size(); }
    void onGetPosComm(qint64, const QString& amount, const QString& posId) override {
        (void)amount.size();
        (void)posId.size();
    }
};

// Answers each write of the phone with the next transmission, in pieces.
class ScriptedReader : public VPosMemoryPeer {
public:
    ScriptedReader(VPosMemory& link, QList<QByteArray> script, qsizetype piece)
        : link_(link), script_(std::move(script)), piece_(piece) {}

    void onPhoneBytes(const QByteArray&) override {
        if (script_.isEmpty())
            return;
        const QByteArray next = script_.takeFirst();
        for (qsizetype at = 0; at < next.size(); at += piece_)
            link_.deliver(next.mid(at, piece_));
    }

private:
    VPosMemory& link_;
    QList<QByteArray> script_;
    qsizetype piece_;
};

QList<QByteArray> transmissions(const uint8_t* data, size_t size) {
    QList<QByteArray> out;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        const size_t taken = std::min(length, size - at);
        out.append(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(taken)));
        at += taken;
    }
    return out;
}

void parseAsReply(const QByteArray& frame) {
    const CommandUplink reply(std::make_shared<const Packet>(Packet::fromBytes(frame)));
    (void)GetPosInfo::parsePosId(reply);
    (void)GetPosInfo::parseKsn(reply);
    (void)GetPosInfo::parsePosInfo(reply);
    ReplyFieldReader fields(reply);
    for (int i = 0; i < 64 && fields.hasMore(); ++i)
        (void)fields.flagField();
}

void exchange(const QList<QByteArray>& script, qsizetype piece) {
    Facade facade;
    VPosMemory link;
    ExpiredClock clock;
    IPosTiming timing;
    timing.clock = &clock;
    link.setTiming(timing);
    link.setEsc(&facade);
    ScriptedReader reader(link, script.mid(1), piece);
    link.attach(&reader);
    link.open();

    // The first transmission arrives unasked.
    if (!script.isEmpty())
        link.deliver(script.first());

    GetPosInfo info(&facade);
    info.doGetPosInfo(link);
    info.doGetPosId(link, 5);
    info.doGetKsn(link);
    info.doSetSleepTime(link, 300);
    GetCardNo(&facade).doSwipeCar(link);
    link.detach();
}

void upgrade(const QList<QByteArray>& script, qsizetype piece) {
    if (script.isEmpty())
        return;
    VPosMemory link;
    ExpiredClock clock;
    IPosTiming timing;
    timing.clock = &clock;
    link.setTiming(timing);
    ScriptedReader reader(link, script.mid(1), piece);
    link.attach(&reader);
    link.setUpdateData(script.first());
    const int result = link.updrader(QStringLiteral("00:11:22:33:44:55"));
    if (result < 0 || result > 3)
        std::abort();
    const qint64 progress = link.getUpgraderProgress();
    if (progress < 0 || progress > 100)
        std::abort();
    link.detach();
}

void conversions(const QByteArray& bytes) {
    const QString latin = QString::fromLatin1(bytes);
    const QByteArray lenient = UtilPrefix::HexStringToByteArray(latin);
    if (const auto strict = UtilPrefix::hexToBytesStrict(latin)) {
        // What the strict reader takes, the lenient one reads the same.
        if (*strict != lenient || UtilPrefix::byteArray2Hex(*strict) != latin.toUpper())
            std::abort();
    }
    (void)UtilPrefix::byteArrayToInt(bytes);
    (void)UtilPrefix::isPureInt(latin);
    (void)UtilPrefix::gbString(QString::fromUtf8(bytes));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    const qsizetype piece = 1 + (control & 0x3F);
    const QList<QByteArray> script = transmissions(data + 1, size - 1);
    for (const QByteArray& t : script)
        parseAsReply(t);
    if (control & 0x40)
        upgrade(script, piece);
    else
        exchange(script, piece);
    conversions(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    return 0;
}
