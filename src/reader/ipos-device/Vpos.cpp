/*
 * Runs command exchanges over whatever transport a subclass supplies, and steps through the
 * records of an upgrade image. Sending clears the receive state and writes; the transport's thread
 * appends bytes until the buffer is exactly one frame, which wakes the waiting side to check it
 * and to answer wait and part replies until the last one. A raised quit flag ends a wait for a
 * reply early. The buffer, the packet and their flags are shared under `mutex_`, and one condition
 * variable signals their changes.
 */
#include "reader/ipos-device/Vpos.h"

#include "platform/foundation/Log.h"
#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
// Wait replies are answered with an inquire, parts with a next-part request;
// both give the reader 15 s.
constexpr qint64 ContinueSeconds = 15;
constexpr qint64 UpgradeReplySeconds = 5;
// Bytes `setUpdateData` drops from the front of an image; the records start after them.
constexpr int UpgradeHeaderSize = 32;

QString hex2(quint8 b) {
    return QStringLiteral("0x%1").arg(b, 2, 16, QLatin1Char('0'));
}

// Frames are logged by kind and size only: their data may hold card or key
// material.
void logFrame(const char* direction, const Packet& p) {
    zlog(LogArea::IPos).noquote() << "[Vpos]" << direction << "id" << hex2(p.getCmdID()) << "code"
                                  << hex2(p.getCmdCode()) << "sub" << hex2(p.getCmdSubCode())
                                  << "len" << p.bytesLength();
}
} // namespace

Vpos::Vpos() = default;
Vpos::~Vpos() = default;

void Vpos::setTiming(const IPosTiming& timing) {
    std::lock_guard guard(mutex_);
    timing_ = timing;
}

IPosTiming Vpos::timing() const {
    std::lock_guard guard(mutex_);
    return timing_;
}

// Also drops a quit raised earlier, so it cannot end the exchange about to start.
void Vpos::clear() {
    std::lock_guard guard(mutex_);
    needQuit_.store(false);
    p_.reset();
    crcError_.store(false);
    receivePacketOk_ = false;
    upgradePacketOk_ = false;
    buffer_.clear();
}

void Vpos::appendBuffer(const QByteArray& bytes) {
    {
        std::lock_guard guard(mutex_);
        // A chunk that would overflow is dropped whole; what the buffer already holds stays.
        if (buffer_.size() + bytes.size() > MaxFrameSize) {
            zlog(LogArea::IPos) << "[Vpos] dropped" << bytes.size() << "bytes past any frame";
            return;
        }
        buffer_.append(bytes);
        checkFrameLocked();
        checkUpgradePacketLocked();
    }
    cv_.notify_all();
}

qsizetype Vpos::bufferSize() const {
    std::lock_guard guard(mutex_);
    return buffer_.size();
}

// Needs `mutex_` held. The two length bytes plus 4 give the frame size: 00 0A means 10 + 4 = 14
// bytes. The match must be exact after an append, so a buffer that has run past that size is not
// taken as a frame.
void Vpos::checkFrameLocked() {
    if (receivePacketOk_ || buffer_.size() <= 3 || buffer_[0] != Packet::StartByte)
        return;
    const qsizetype declared = (qsizetype(quint8(buffer_[1])) << 8 | quint8(buffer_[2])) + 4;
    if (buffer_.size() != declared)
        return;
    p_ = Packet::fromBytes(buffer_);
    receivePacketOk_ = true;
}

// Needs `mutex_` held. Upgrade replies start with "DP" and have their length in bytes 4 and 5,
// with 12 bytes on top: 00 08 means 20 bytes in all.
void Vpos::checkUpgradePacketLocked() {
    if (upgradePacketOk_ || buffer_.size() <= 5 || buffer_[0] != 'D' || buffer_[1] != 'P')
        return;
    const qsizetype l = qsizetype(quint8(buffer_[4])) << 8 | quint8(buffer_[5]);
    if (buffer_.size() == l + 12 && (buffer_.size() > 12 || l == 0))
        upgradePacketOk_ = true;
}

void Vpos::setNeedQuit(bool quit) {
    {
        // The flag is atomic, yet it is set under the lock so that the change cannot slip between
        // a waiter's check and its sleep.
        std::lock_guard guard(mutex_);
        needQuit_.store(quit);
    }
    cv_.notify_all();
}

void Vpos::linkStateChanged() {
    // Taking the lock orders the change before a waiter's next check.
    { std::lock_guard guard(mutex_); }
    cv_.notify_all();
}

void Vpos::sendRawPacket(const QByteArray& bytes) {
    // Cleared before the write, not when the wait starts: a quick reader may
    // answer before the waiting side gets to its wait.
    clear();
    isReceiver_.store(false);
    write(bytes);
}

void Vpos::sendCommand(const CommandDownlink& command) {
    logFrame("send", command.packet());
    sendRawPacket(command.getBytes());
}

Reply Vpos::receiveCommand(qint64 seconds) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] {
        return receivePacketOk_ || needQuit_.load();
    };
    if (seconds == 0)
        cv_.wait(lock, ready); // no limit: only a quit ends it
    else
        timing_.clock->waitFor(lock, cv_, timing_.ms(seconds), ready);
    // Only a missing frame counts as failure here: one that arrived together with a quit is still
    // used. Otherwise the quit flag is left up for whoever asks why nothing came.
    if (!receivePacketOk_) {
        needQuit_.store(true);
        return std::nullopt;
    }
    if (!p_ || p_->isEmpty())
        return std::nullopt;
    const Packet& p = *p_;
    // The frame carries a second length for its data alone, which must equal the frame size less
    // the fixed overhead, besides the check byte being right.
    const qint64 declaredData = qint64(p.getByte(3)) << 8 | p.getByte(4);
    if (!p.validCRC() || declaredData != p.bytesLength() - Packet::OverheadSize) {
        crcError_.store(true);
        zlog(LogArea::IPos) << "[Vpos] rejected a reply frame of" << p.bytesLength()
                            << "bytes: check byte or length wrong";
        return std::nullopt;
    }
    crcError_.store(false);
    logFrame("recv", p);
    // The reply owns a copy of the packet, because the next `clear` resets `p_`.
    return CommandUplink(std::make_shared<const Packet>(p));
}

// Each way out of an exchange passes here, so unasked frames are accepted again and no old bytes
// remain. The reply has its own packet and survives the `clear`.
Reply Vpos::finishExchange(Reply reply) {
    isReceiver_.store(true);
    clear();
    return reply;
}

Reply Vpos::receiveCommandWaitResult(qint64 seconds) {
    const qint64 extra = additionalDelay();
    Reply r = receiveCommand(extra + seconds);
    if (!r)
        return finishExchange(std::nullopt);
    // From here on `NeedQuit` reports only a quit raised after the first reply came in.
    setNeedQuit(false);

    // The reader may keep asking for time; each wait reply is answered at
    // once, up to as many as the command's time-out has milliseconds.
    qint64 waitBudget = (extra + seconds) * 1000;
    while (r->commandID() == CmdId::Wait) {
        if (--waitBudget <= 0 || NeedQuit())
            return finishExchange(std::nullopt);
        sendCommand(CommandDownlink(CmdId::Inquire, 0, 0, ContinueSeconds));
        r = receiveCommand(extra + ContinueSeconds);
        if (!r)
            return finishExchange(std::nullopt);
    }

    if (r->commandID() == CmdId::Part) {
        // Taken from the first part, since `r` is overwritten by each later one and the joined
        // reply must carry them.
        const quint8 code = r->commandCode();
        const quint8 subCode = r->subCommandCode();
        QByteArray joined = r->data();
        // The first part is already in hand, so a limit of 10 allows 9 further requests and at
        // most 10 pieces joined.
        int partBudget = timing().maxParts;
        while (r->commandID() == CmdId::Part) {
            if (--partBudget <= 0 || NeedQuit())
                return finishExchange(std::nullopt);
            sendCommand(CommandDownlink(CmdId::Part, 0, 0, ContinueSeconds));
            r = receiveCommand(extra + ContinueSeconds);
            if (!r)
                return finishExchange(std::nullopt);
            // The reply that ends the loop is no part reply, but its data is the tail of the
            // message and is joined too.
            joined.append(r->data());
            if (joined.size() > MaxJoinedData) {
                zlog(LogArea::IPos)
                    << "[Vpos] multi-part reply longer than" << MaxJoinedData << "bytes refused";
                return finishExchange(std::nullopt);
            }
        }
        // The pieces become one packet with its own check byte, so callers handle a long reply
        // like a short one.
        Packet whole = Packet::withLength(int(joined.size()));
        whole.setCmdID(CmdId::Final);
        whole.setCmdCode(code);
        whole.setCmdSubCode(subCode);
        whole.setTimeOut(15);
        whole.setDataField(joined);
        whole.buildCRC();
        r = CommandUplink(std::make_shared<const Packet>(std::move(whole)));
    }
    return finishExchange(r);
}

Reply Vpos::exchange(const CommandDownlink& command, qint64 seconds) {
    return exchange(command, seconds, {});
}

Reply Vpos::exchange(const CommandDownlink& command, qint64 seconds,
                     const std::function<void()>& sent) {
    // Held from the write to the last reply, so two commands cannot mix their answers. `sent` runs
    // in between; a reply arriving meanwhile waits in the buffer.
    std::lock_guard guard(exchangeMutex_);
    sendCommand(command);
    if (sent)
        sent();
    return receiveCommandWaitResult(seconds);
}

bool Vpos::connect() {
    // Called without `mutex_`, because opening reports its outcome through `setNeedQuit` and
    // `linkStateChanged`, which take it.
    open();
    std::unique_lock lock(mutex_);
    timing_.clock->waitFor(lock, cv_, timing_.linkOpenMs,
                           [this] { return isConnected() || needQuit_.load(); });
    return isConnected();
}

void Vpos::receivePacketByExit(const QByteArray& bytes) {
    if (bytes.size() <= 3)
        return;
    if (bytes[0] == Packet::StartByte) {
        // Nothing is gathered across calls here: the frame must arrive whole in one piece, and a
        // shorter one is dropped.
        const qsizetype declared = (qsizetype(quint8(bytes[1])) << 8 | quint8(bytes[2])) + 4;
        if (bytes.size() < declared)
            return;
        if (bytes.size() == declared) {
            const Packet p = Packet::fromBytes(bytes);
            if (!p.isEmpty() && p.validCRC())
                doTradeByMy(CommandUplink(std::make_shared<const Packet>(p)));
        }
    }
    isReceiver_.store(false);
}

void Vpos::doTradeByMy(const CommandUplink& reply) {
    const qint64 mode = reply.getByte(2);
    // Both texts are preceded by a length byte, so the id's place depends on the amount: with 4
    // amount bytes at 4 to 7, the id length is at 8 and the id starts at 9.
    const int amountLength = reply.getByte(3);
    const QString amount = UtilPrefix::asciiFormatString(reply.getBytes(4, amountLength));
    const int idLength = reply.getByte(4 + amountLength);
    const QString posId = UtilPrefix::byteArray2Hex(reply.getBytes(5 + amountLength, idLength));
    if (IPosFacade* facade = esc())
        facade->onGetPosComm(mode, amount, posId);
    isReceiver_.store(true);
}

void Vpos::setUpdateData(const QByteArray& image) {
    std::lock_guard guard(upgradeMutex_);
    // An image of 32 bytes or fewer leaves nothing, and `UpgradeProcess` then returns 0 at once.
    // The remaining length counts down during the run, while the total stays for the progress
    // figure.
    g_UpgPackData = image.mid(UpgradeHeaderSize);
    g_UpgPackDataLen.store(g_UpgPackData.size());
    upgPack_totalLen.store(g_UpgPackData.size());
    g_UpgPackDataIndex.store(0);
}

qint64 Vpos::getUpgraderProgress() const {
    const qint64 total = upgPack_totalLen.load();
    if (total <= 0)
        return 0;
    // Rounded down: 199 of 200 bytes gives 99, and 100 appears only once the index reaches the
    // end.
    return qint64(double(g_UpgPackDataIndex.load()) / double(total) * 100.0);
}

int Vpos::updrader(const QString& deviceAddress) {
    const int result = UpgradeProcess(deviceAddress);
    close();
    setBluetoothAddress(QString());
    return result;
}

bool Vpos::sleepWhileRunning(qint64 ms) {
    std::unique_lock lock(mutex_);
    // Wakes do not end this pause, but the lock is released while it sleeps, so the transport can
    // still append bytes.
    timing_.clock->waitFor(lock, cv_, ms, [] { return false; });
    return true;
}

QByteArray Vpos::receiveUpgradeCommand(qint64 seconds) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] {
        return upgradePacketOk_ || needQuit_.load();
    };
    if (seconds == 0)
        cv_.wait(lock, ready);
    else
        timing_.clock->waitFor(lock, cv_, timing_.ms(seconds), ready);
    // An empty result means no reply in time or a quit; otherwise the caller gets the raw bytes
    // and judges them itself.
    if (!upgradePacketOk_) {
        needQuit_.store(true);
        return {};
    }
    return buffer_;
}

// Returns 0 when all records are used up, 1 when a step fails or a type 0x01 record is met, and 2
// or 3 for a refusal of a type 0x12 record.
int Vpos::UpgradeProcess(const QString& deviceAddress) {
    QByteArray image;
    {
        std::lock_guard guard(upgradeMutex_);
        image = g_UpgPackData;
    }
    for (;;) {
        if (g_UpgPackDataLen.load() <= 0)
            return 0;
        const qint64 index = g_UpgPackDataIndex.load();
        // A record whose header or data runs past the image ends the run.
        if (index + 3 > image.size())
            return 1;
        // A record is a type byte, a two-byte big-endian length and the data: 02 00 01 05 is type
        // 2 with the single data byte 5 and moves the index on by 4.
        const quint8 type = quint8(image[index]);
        const qint64 length = qint64(quint8(image[index + 1])) << 8 | quint8(image[index + 2]);
        if (index + 3 + length > image.size())
            return 1;
        const QByteArray data = image.mid(index + 3, length);
        // Moved on before the record is acted on, so progress includes the one in hand and an
        // unknown type is simply passed over.
        g_UpgPackDataIndex.store(index + 3 + length);
        g_UpgPackDataLen.fetch_sub(length + 3);

        switch (type) {
        case 0x01:
            return 1;
        case 0x02:
            sleepWhileRunning(timing().ms(UtilPrefix::byteArrayToInt(data)));
            break;
        case 0x03:
            setBluetoothAddress(deviceAddress);
            if (!connect())
                return 1;
            break;
        case 0x04:
            close();
            setBluetoothAddress(QString());
            break;
        case 0x11: {
            sendRawPacket(data);
            // This record needs a definite yes: a reply longer than 6 bytes whose byte 6 is zero.
            const QByteArray reply = receiveUpgradeCommand(UpgradeReplySeconds);
            if (reply.isEmpty() || reply.size() <= 6 || reply[6] != 0)
                return 1;
            break;
        }
        case 0x12: {
            sendRawPacket(data);
            const QByteArray reply = receiveUpgradeCommand(UpgradeReplySeconds);
            // Here silence is accepted like a '$' in byte 3 and the run goes on; a quote character
            // there returns 3, anything else 2.
            if (reply.isEmpty() || (reply.size() > 3 && reply[3] == '$'))
                break;
            return reply.size() > 3 && reply[3] == '\'' ? 3 : 2;
        }
        default:
            break;
        }
    }
}

} // namespace zorv::ipos
