/*
 * Plays the reader's half of the frame protocol. Bytes from the link hop onto queue_, where
 * process() cuts them into frames and checks them, and handleFrame() offers each to the responder
 * before the reply table. startCommand() turns a table answer and the next cue into a list of
 * frames in pending_; the first leaves at once and the rest go out one per Inquire or Part frame
 * from the phone. The table, cues, callbacks and counters are guarded by mutex_, while the receive
 * and send state belongs to the queue's thread and has no lock.
 */
#include "sim/ipos/IPosReaderSim.h"
#include "sim/ipos/SimBytes.h"

#include "sim/ipos/IPosMemoryLink.h"

namespace zorv::sim {

namespace CmdId = ipos::CmdId;

namespace {
// Packs both codes into one map key: 0x10 and 0x40 give 0x1040.
quint16 key(quint8 code, quint8 subCode) {
    return quint16(code) << 8 | subCode;
}

QByteArray flag(bool on) {
    return field(QByteArray(1, on ? 1 : 0));
}

// Reader-side answers that are not in the table.
constexpr quint8 NotAvailable = 0x35;
} // namespace

IPosReaderSim::IPosReaderSim(IPosSimLink& link) : link_(link) {
    start();
}

IPosReaderSim::IPosReaderSim(ipos::VPosMemory& transport)
    : ownedLink_(std::make_unique<IPosMemoryLink>(transport)), link_(*ownedLink_) {
    start();
}

void IPosReaderSim::start() {
    setIdentity(Identity());
    setKsn(Ksn());
    setInfo(Info());
    setCardNumber("6222020200112233445");
    setReply(0x20, 0xD0, {});
    // Attached last, because the phone's bytes may arrive from here on and the default replies
    // must already be in the table.
    link_.attachReader([this](const QByteArray& bytes) { onPhoneBytes(bytes); });
}

// Detaching first stops new work from being queued; the empty sync then waits out what is already
// queued, since those tasks still use this object.
IPosReaderSim::~IPosReaderSim() {
    link_.detachReader();
    queue_.sync([] {});
}

QByteArray IPosReaderSim::frame(quint8 id, quint8 code, quint8 subCode, quint8 result,
                                const QByteArray& data) {
    QByteArray f;
    const int n = int(data.size());
    f.append(char(ipos::Packet::StartByte));
    // The length counts everything between itself and the check byte: id, code, sub-code, result,
    // the two data length bytes and the data. Without data it is 6 and the whole frame is 10
    // bytes.
    f.append(char(((n + 6) >> 8) & 0xFF));
    f.append(char((n + 6) & 0xFF));
    f.append(char(id));
    f.append(char(code));
    f.append(char(subCode));
    f.append(char(result));
    f.append(char((n >> 8) & 0xFF));
    f.append(char(n & 0xFF));
    f.append(data);
    // XOR of all bytes before it, so XOR over the finished frame, check byte included, gives 0.
    // process() tests for exactly that.
    char crc = 0;
    for (char b : f)
        crc ^= b;
    f.append(crc);
    return f;
}

QByteArray IPosReaderSim::identityData(const Identity& id) {
    QByteArray d = field(id.psamId) + field(id.posId) + field(id.merchantId) + field(id.vendorCode);
    // Optional groups are trailing: the first one left out ends the reply.
    if (id.deviceNumber.isEmpty() && id.psamNo.isEmpty())
        return d;
    // These two travel as a pair: if just one is empty it is still sent, as a zero length byte, to
    // keep the fields after it in place.
    d += field(id.deviceNumber) + field(id.psamNo);
    if (id.csn.isEmpty())
        return d;
    d += field(id.csn);
    // The status group is five fields or nothing; any other count ends the reply here, and the
    // keyboard flag is then left out too.
    if (id.tmkStatus.size() != 5)
        return d;
    for (const QByteArray& status : id.tmkStatus)
        d += field(status);
    if (id.keyboard)
        d += flag(*id.keyboard);
    return d;
}

QByteArray IPosReaderSim::ksnData(const Ksn& ksn) {
    return field(ksn.uid) + field(ksn.trackKsn) + field(ksn.emvKsn) + field(ksn.pinKsn);
}

QByteArray IPosReaderSim::infoData(const Info& info) {
    return field(info.bootloaderVersion) + field(info.firmwareVersion) +
           field(info.hardwareVersion) + field(info.batteryMillivolts) + flag(info.charging) +
           flag(info.usb) + flag(info.track1) + flag(info.track2) + flag(info.track3);
}

void IPosReaderSim::setIdentity(const Identity& identity) {
    setReply(0x10, 0x00, identityData(identity));
}

void IPosReaderSim::setKsn(const Ksn& ksn) {
    setReply(0x11, 0x40, ksnData(ksn));
}

void IPosReaderSim::setInfo(const Info& info) {
    setReply(0x11, 0x30, infoData(info));
}

void IPosReaderSim::setCardNumber(const QByteArray& digits) {
    // Sent as bare digits, with no length byte in front, unlike the identity, KSN and info fields.
    setReply(0x10, 0x40, digits);
}

void IPosReaderSim::setReply(quint8 code, quint8 subCode, const QByteArray& data, quint8 result) {
    std::lock_guard guard(mutex_);
    replies_[key(code, subCode)] = Answer{data, result};
}

void IPosReaderSim::setResponder(Responder responder) {
    std::lock_guard guard(mutex_);
    responder_ = std::move(responder);
}

void IPosReaderSim::setRawReceiver(RawReceiver receiver) {
    std::lock_guard guard(mutex_);
    rawReceiver_ = std::move(receiver);
}

void IPosReaderSim::pushCue(const Cue& cue) {
    std::lock_guard guard(mutex_);
    cues_.push_back(cue);
}

// Queued because held_ belongs to the reader's thread. A release that runs before an answer is
// held does nothing and is not remembered.
void IPosReaderSim::release() {
    queue_.async([this] {
        if (!held_)
            return;
        const QByteArray bytes = *held_;
        held_.reset();
        link_.toPhone(bytes);
    });
}

QList<QByteArray> IPosReaderSim::received() const {
    std::lock_guard guard(mutex_);
    return received_;
}

int IPosReaderSim::receivedCount() const {
    std::lock_guard guard(mutex_);
    return int(received_.size());
}

int IPosReaderSim::rejectedFrames() const {
    std::lock_guard guard(mutex_);
    return rejected_;
}

void IPosReaderSim::sync() {
    queue_.sync([] {});
}

void IPosReaderSim::onPhoneBytes(const QByteArray& bytes) {
    queue_.async([this, bytes] { process(bytes); });
}

void IPosReaderSim::process(const QByteArray& bytes) {
    RawReceiver raw;
    {
        std::lock_guard guard(mutex_);
        // Copied under the lock and called after it is dropped, so the receiver can call back into
        // this object without locking mutex_ twice.
        raw = rawReceiver_;
    }
    // Raw writes are recognised only between frames: with part of a frame waiting in inbound_, the
    // bytes are taken as its continuation, whatever they start with.
    if (raw && inbound_.isEmpty() && !bytes.isEmpty() && bytes[0] != ipos::Packet::StartByte) {
        const QByteArray answer = raw(bytes);
        if (!answer.isEmpty())
            link_.toPhone(answer);
        return;
    }
    inbound_.append(bytes);
    for (;;) {
        const qsizetype start = inbound_.indexOf(ipos::Packet::StartByte);
        // Bytes before a start byte are dropped and counted as one rejection, however many there
        // are. With no start byte at all the buffer is emptied; an already empty buffer counts
        // nothing.
        if (start != 0) {
            if (!inbound_.isEmpty()) {
                std::lock_guard guard(mutex_);
                ++rejected_;
            }
            inbound_.remove(0, start < 0 ? inbound_.size() : start);
        }
        if (inbound_.size() < 3)
            return;
        // The length field leaves out the start byte, its own two bytes and the check byte, hence
        // 4 more: a length of 6 means 10 bytes. A shorter buffer stays as it is until more bytes
        // come.
        const qsizetype total = (qsizetype(quint8(inbound_[1])) << 8 | quint8(inbound_[2])) + 4;
        if (inbound_.size() < total)
            return;
        const QByteArray f = inbound_.left(total);
        inbound_.remove(0, total);
        char crc = 0;
        for (char b : f)
            crc ^= b;
        const qsizetype dataLength = total >= ipos::Packet::OverheadSize
                                         ? (qsizetype(quint8(f[7])) << 8 | quint8(f[8]))
                                         : -1;
        // The bad frame has already left inbound_, so scanning goes on with the bytes behind it.
        if (crc != 0 || dataLength != total - ipos::Packet::OverheadSize) {
            std::lock_guard guard(mutex_);
            ++rejected_;
            continue;
        }
        handleFrame(f);
    }
}

void IPosReaderSim::handleFrame(const QByteArray& f) {
    {
        std::lock_guard guard(mutex_);
        received_.append(f);
    }
    Responder responder;
    {
        std::lock_guard guard(mutex_);
        // Copied out for the same reason as the raw receiver: it runs without the lock held.
        responder = responder_;
    }
    if (responder) {
        if (const std::optional<QByteArray> answer = responder(f)) {
            // Sent with a default cue, so a responder's answer is not altered and the cues pushed
            // stay queued for commands the table answers.
            if (!answer->isEmpty())
                send(*answer, Cue{}, true);
            return;
        }
    }
    const quint8 id = quint8(f[3]);
    if (id == CmdId::Command || id == CmdId::Exit)
        startCommand(id, quint8(f[4]), quint8(f[5]));
    else if (id == CmdId::Inquire || id == CmdId::Part)
        sendNext();
}

// Takes one cue per command, even when the command is an Exit or has no reply in the table. The
// cue's own data and id are applied after the lookup and therefore win over it.
void IPosReaderSim::startCommand(quint8 id, quint8 code, quint8 subCode) {
    Cue cue;
    Answer answer;
    quint8 answerId = CmdId::Final;
    {
        std::lock_guard guard(mutex_);
        if (!cues_.empty()) {
            cue = cues_.front();
            cues_.pop_front();
        }
        if (id == CmdId::Exit) {
            answer = Answer{};
        } else if (replies_.contains(key(code, subCode))) {
            answer = replies_.value(key(code, subCode));
        } else {
            answerId = NotAvailable;
        }
    }
    if (cue.data)
        answer.data = *cue.data;
    if (cue.replyId)
        answerId = *cue.replyId;

    // A new command abandons whatever the previous one left unsent or held.
    pending_.clear();
    held_.reset();
    for (int i = 0; i < cue.waitReplies; ++i)
        pending_.push_back(frame(CmdId::Wait, code, subCode, 0, {}));
    if (cue.interimId)
        pending_.push_back(frame(*cue.interimId, code, subCode, 0, {}));
    if (cue.parts > 1) {
        // Rounded up so the parts cover all the data: 10 bytes in 3 parts give a size of 4, sent
        // as 4, 4 and 2. Data shorter than the part count leaves the later parts empty, but they
        // are still sent.
        const qsizetype size = (answer.data.size() + cue.parts - 1) / cue.parts;
        for (int i = 0; i < cue.parts; ++i) {
            const bool last = i == cue.parts - 1;
            pending_.push_back(frame(last ? answerId : CmdId::Part, code, subCode, answer.result,
                                     answer.data.mid(i * size, last ? -1 : size)));
        }
    } else {
        pending_.push_back(frame(answerId, code, subCode, answer.result, answer.data));
    }
    // Kept for the frames that later Inquire or Part requests draw out, and set before sendNext()
    // reads it.
    current_ = cue;
    sendNext();
}

void IPosReaderSim::sendNext() {
    if (pending_.empty())
        return;
    QByteArray next = pending_.front();
    pending_.pop_front();
    send(next, current_, pending_.empty());
}

// Damage, silence and holding apply to the last frame alone, so wait and interim replies arrive
// intact. Chunking applies to every frame sent here, but not to a held one, which release() sends
// whole.
void IPosReaderSim::send(QByteArray bytes, const Cue& cue, bool last) {
    if (last) {
        if (cue.corruptCheckByte)
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x5A);
        // Cut after the check byte was changed, so with both set the changed byte is the first to
        // go.
        if (cue.truncateBy > 0)
            bytes.chop(cue.truncateBy);
        if (cue.silent)
            return;
        if (cue.hold) {
            held_ = bytes;
            return;
        }
    }
    if (cue.chunkSize <= 0) {
        link_.toPhone(bytes);
        return;
    }
    for (qsizetype i = 0; i < bytes.size(); i += cue.chunkSize)
        link_.toPhone(bytes.mid(i, cue.chunkSize));
}

} // namespace zorv::sim
