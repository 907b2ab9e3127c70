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
#include "reader/ipos-device/IccApdu.h"
#include "reader/ipos-device/NFC.h"
#include "reader/ipos-device/ReplyFieldReader.h"
#include "reader/ipos-device/SaveCustomParam.h"
#include "reader/ipos-device/Signature.h"
#include "reader/ipos-device/UpdateFirmware.h"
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
    // Time stands still at zero, so nothing measured against this clock ever advances during a
    // run.
    qint64 nowMs() const override { return 0; }
    // The lock, the condition variable and the deadline are ignored: the predicate is asked once
    // and its answer is the result. That works here because ScriptedReader delivers inside the
    // phone's write, so a reply has arrived before the wait for it begins.
    bool waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, qint64,
                   const std::function<bool()>& ready) override {
        return ready();
    }
};

// Stands in for the application that commands report to. Callbacks whose arguments have a rule to
// keep abort when it is broken; the others accept whatever they get.
class Facade : public IPosFacade {
public:
    // An absent reply fails before it is dereferenced, and of those present only one with the
    // Final command id passes.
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
    // The trade's state and reports, which no command here reaches.
    const IPosTiming& timing() const override { return timing_; }
    bool isTradeFlag() const override { return false; }
    quint64 teardownCount() const override { return 0; }
    qint64 doTradeMode() const override { return 0; }
    bool posInputAmountFlag() const override { return false; }
    void setPosInputAmountFlag(bool) override {}
    bool posDisplayAmountFlag() const override { return true; }
    void setPosDisplayAmountFlag(bool) override {}
    qint64 emvOption() const override { return 0; }
    qint64 SelectEmvAppIndex() const override { return 0; }
    Reply inquireResult(Vpos&) override { return std::nullopt; }
    bool exit_pos_trade(Vpos&, bool) override { return false; }
    void onRequestWaitingUser() override {}
    void onDoTradeResult(qint64, const TextDictionary&) override {}
    void onError(ErrorPrefix) override {}
    void onReturnGetPinResult(const TextDictionary&) override {}
    void onRequestSetAmount() override {}
    void onRequestSelectEmvApp(const QStringList&) override {}
    void onRequestPinEntry() override {}
    void onRequestDisplay(qint64) override {}
    void onRequestIsServerConnected() override {}
    void onRequestOnlineProcess(const QString&) override {}
    void onRequestTransactionResult(TransactionResult) override {}
    void onRequestBatchData(const QString&) override {}
    void onReturnReversalData(const QString&) override {}
    void onReturniccCashBack(const TextDictionary&) override {}
    void onRequestCalculateMac(const QString&) override {}
    void onPinKeyTDESResult(const QString&) override {}
    void onCbcMacResult(const std::optional<QString>&) override {}
    // Whatever the reader answered, the result code must stay within 0 to 3.
    void onRequestUpdateWorkKeyResult(qint64 result) override {
        if (result < 0 || result > 3)
            std::abort();
    }
    void onReturnSetMasterKeyResult(bool) override {}
    void onUpdateMasterKeyResult(bool, const TextDictionary& d) override { (void)d.size(); }
    void onDownloadRsaPublicKeyResult(const TextDictionary& d) override { (void)d.size(); }
    // The text is hex, two characters for each byte read, hence the doubled limit. The flag is
    // ignored, so the limit also holds for a failed read.
    void onReturnCustomConfigResult(bool, const QString& config) override {
        // A read never gathers more than the room it reserves.
        if (config.size() > SaveCustomParam::MaxReadBytes * 2)
            std::abort();
    }
    // The limits count hex digits: 20 for ten bytes of KSN, 510 for 255 bytes of ATR. They apply
    // whether or not the power-on succeeded.
    void onReturnPowerOnIccResult(bool, const QString& ksn, const QString& atr, qint64) override {
        // The KSN is ten bytes and the ATR within the reply.
        if (ksn.size() > 20 || atr.size() > 510)
            std::abort();
    }
    void onReturnPowerOffIccResult(bool) override {}
    void onReturnApduResult(bool, const QString& apdu, qint64) override { (void)apdu.size(); }
    void onReturnBatchSendAPDUResult(const TextDictionary& d) override { (void)d.size(); }
    // Success must come with both values and failure must lack at least one: success with a KSN
    // but no ATR aborts, and so does failure with both.
    void onReturnPowerOnNFCResult(bool ok, const std::optional<QString>& ksn,
                                  const std::optional<QString>& atr, qint64) override {
        if (ok != (ksn.has_value() && atr.has_value()))
            std::abort();
    }
    void onReturnPowerOffNFCResult(bool) override {}
    // The response is present exactly when the exchange succeeded; an empty but present string
    // still counts as a response.
    void onReturnNFCApduResult(bool ok, const std::optional<QString>& apdu, qint64) override {
        if (ok != apdu.has_value())
            std::abort();
    }
    void onRequestSignatureResult(const QByteArray& data) override { (void)data.size(); }

private:
    IPosTiming timing_;
};

// Answers each write of the phone with the next transmission, in pieces.
class ScriptedReader : public VPosMemoryPeer {
public:
    // The link is held by reference and must outlive this object. The piece size must be at least
    // 1, or the delivery loop would never advance.
    ScriptedReader(VPosMemory& link, QList<QByteArray> script, qsizetype piece)
        : link_(link), script_(std::move(script)), piece_(piece) {}

    // What the phone wrote is not looked at; each write uses up one transmission. Once the script
    // is empty the reader stays silent, and with ExpiredClock a wait for a reply then fails at
    // once.
    void onPhoneBytes(const QByteArray&) override {
        if (script_.isEmpty())
            return;
        // Taken off the script before delivery, so a write made while the pieces are arriving
        // would get the following transmission, not this one again.
        const QByteArray next = script_.takeFirst();
        // The last piece may be shorter: ten bytes with a piece size of 4 arrive as 4, 4 and 2. An
        // empty transmission delivers nothing yet still uses up the write.
        for (qsizetype at = 0; at < next.size(); at += piece_)
            link_.deliver(next.mid(at, piece_));
    }

private:
    VPosMemory& link_;
    QList<QByteArray> script_;
    qsizetype piece_;
};

// Splits the input by its length prefixes. For example 00 02 AA BB 00 05 CC gives two
// transmissions, AA BB and the cut-short CC.
QList<QByteArray> transmissions(const uint8_t* data, size_t size) {
    QList<QByteArray> out;
    size_t at = 0;
    // Both length bytes must be there; a single byte left at the end is dropped.
    while (at + 2 <= size) {
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        // Limiting the length to what remains keeps the position from passing the end, so the
        // subtraction cannot wrap around.
        const size_t taken = std::min(length, size - at);
        out.append(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(taken)));
        at += taken;
    }
    return out;
}

// Reads the bytes as a reply directly, without the link or its frame collector. Where a result is
// discarded, the parser only has to return without failing.
void parseAsReply(const QByteArray& frame) {
    const CommandUplink reply(std::make_shared<const Packet>(Packet::fromBytes(frame)));
    (void)GetPosInfo::parsePosId(reply);
    (void)GetPosInfo::parseKsn(reply);
    (void)GetPosInfo::parsePosInfo(reply);
    // A key reply is taken only when its fields, with their length bytes,
    // fit in the reply's data.
    const auto fieldBytes = [](const TextDictionary& d, int lengthBytes) {
        // Values are hex, so half their size is their byte count. Two length bytes with values of
        // 32 and 6 digits make 2 + 16 + 3 = 21 bytes; the "step" entry is left out of the sum.
        qsizetype bytes = lengthBytes;
        for (auto it = d.begin(); it != d.end(); ++it)
            if (it.key() != QLatin1String("step"))
                bytes += it.value().size() / 2;
        return bytes;
    };
    for (qint64 step : {1, 2, 3}) {
        // One length byte is counted for each entry except "step", hence the size less one.
        if (const auto d = UpdateFirmware::parseMasterKeyStep(reply, step))
            if (fieldBytes(*d, int(d->size()) - 1) > reply.length())
                std::abort();
        (void)UpdateFirmware::parseRandomStep(reply, step);
    }
    if (const auto d = UpdateFirmware::parseRsaPublicKey(reply))
        if (fieldBytes(*d, 5) > reply.length())
            std::abort();
    (void)CardPowerReply::read(reply);
    (void)ApduReply::read(reply);
    ReplyFieldReader fields(reply);
    // The cap ends the loop even if a read leaves the position where it was.
    for (int i = 0; i < 64 && fields.hasMore(); ++i)
        (void)fields.flagField();
}

// Runs the commands one after another over a single link and script. Which command a transmission
// answers depends on how many writes came before it, so adding or reordering commands changes what
// an existing input exercises.
void exchange(const QList<QByteArray>& script, qsizetype piece) {
    Facade facade;
    VPosMemory link;
    ExpiredClock clock;
    IPosTiming timing;
    timing.clock = &clock;
    link.setTiming(timing);
    link.setEsc(&facade);
    // The first transmission is kept back for the unsolicited path; the rest answer writes. An
    // empty script simply leaves the reader with nothing to say.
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
    UpdateFirmware keys(&facade);
    keys.doUpdateMasterKey_zorv(link, 1, QByteArray(4, '\x01'), 5);
    keys.downloadRsaPublicKey(link, QByteArray(8, '\x02'), 5);
    keys.ufDoCbcMac(link, 16, 1, 0, QString(700, QLatin1Char('A')), 5);
    keys.doUpdateFrimware(link, QByteArray(256, '\x03'));
    SaveCustomParam blocks(&facade);
    blocks.doReadCustomParam(link, SaveCustomParam::EmvApp, 0, 0);
    blocks.doReadCustomParam(link, SaveCustomParam::UserData, 0, 600);
    IccApdu icc(&facade);
    icc.powerOnIcc(link);
    icc.sendApdu(link, QStringLiteral("00A4040000"));
    // Three entries of different shapes, the last with a 480-character text.
    const ApduBatch batch = {
        {1, {"FE", "00000000000000", "00A40400"}},
        {2, {"13", "00000000000000", "0102030405060708"}},
        {3, {"15", "00000000000000", QString(480, QLatin1Char('1'))}},
    };
    // The same batch goes through both calls, and the second is answered only from the
    // transmissions the first left over.
    icc.DoVIPOSBatchSendApdu(link, batch);
    (void)icc.synDoVIPOSBatchSendApdu(link, batch);
    NFC nfc(&facade);
    nfc.powerOnNFC(link, 5);
    nfc.sendApdu(link, QStringLiteral("00B2010C00"), 5);
    Signature(&facade).doSignature(link);
    // The reader is destroyed before the link, so the link has to let go of it first.
    link.detach();
}

// Uses the first transmission as the image and the others as the reader's answers. Without a first
// one there is no image to take, hence the early return.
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
    // Read after the upgrade has ended, however it ended: progress must be a percentage even when
    // the image was refused or the reader fell silent.
    const qint64 progress = link.getUpgraderProgress();
    if (progress < 0 || progress > 100)
        std::abort();
    link.detach();
}

void conversions(const QByteArray& bytes) {
    // Latin-1 turns every byte into one character, so arbitrary input reaches the hex readers
    // without being rejected or merged.
    const QString latin = QString::fromLatin1(bytes);
    const QByteArray lenient = UtilPrefix::HexStringToByteArray(latin);
    // Accepted text must also survive the way back, ignoring case: "0a1F" becomes the bytes 0A 1F
    // and returns as "0A1F", the upper-case form of the input.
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
    // The control byte has to exist before it is read.
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    // Adding one gives sizes 1 to 64 and rules out zero. A control byte of 0x45 means pieces of 6
    // bytes and, with bit 6 set, an upgrade.
    const qsizetype piece = 1 + (control & 0x3F);
    const QList<QByteArray> script = transmissions(data + 1, size - 1);
    // Every transmission is parsed on its own first, including one that later serves as an image
    // or is never asked for by a command.
    for (const QByteArray& t : script)
        parseAsReply(t);
    if (control & 0x40)
        upgrade(script, piece);
    else
        exchange(script, piece);
    // The conversions get everything after the control byte, with the length prefixes still in it.
    conversions(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    return 0;
}
