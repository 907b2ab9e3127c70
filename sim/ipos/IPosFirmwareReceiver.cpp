/*
 * Plays the receiving side of a firmware update on two independent paths, framed commands and raw
 * loader packets. Each path appends a part to its own buffer only when the part is the next one
 * expected, and refuses it otherwise. Finish requests get scripted answers that do not depend on
 * what arrived. All state sits behind one mutex, so a test can read it while the reader runs.
 */
#include "sim/ipos/IPosFirmwareReceiver.h"
#include "sim/ipos/SimBytes.h"

namespace zorv::sim {

namespace {
// A full part moves the offset on by 128 / 16 = 8 units, so parts carry offsets 0, 8, 16 and so
// on.
constexpr int PartBytes = 128;
constexpr int OffsetUnit = 16;
// Seven bytes before the data and five after it.
constexpr int LoaderOverhead = 12;

quint16 be16(const QByteArray& bytes, qsizetype at) {
    return quint16(byteAt(bytes, at) << 8 | byteAt(bytes, at + 1));
}

QByteArray loaderAnswer(quint8 kind, char code, quint8 status) {
    QByteArray a("DP");
    a += char(kind);
    a += code;
    a += QByteArray(2, '\0');
    a += char(status);
    a += QByteArray(5, '\0');
    return a;
}
} // namespace

// The returned function holds `this`, so the receiver must outlive its use by the reader; the same
// goes for rawReceiver().
IPosReaderSim::Responder IPosFirmwareReceiver::responder() {
    return [this](const QByteArray& frame) {
        return answer(frame);
    };
}

IPosReaderSim::RawReceiver IPosFirmwareReceiver::rawReceiver() {
    return [this](const QByteArray& write) {
        return answerRaw(write);
    };
}

void IPosFirmwareReceiver::setFinishResult(quint8 result) {
    std::lock_guard guard(mutex_);
    finishResult_ = result;
}

void IPosFirmwareReceiver::setLoaderFinishCode(char code) {
    std::lock_guard guard(mutex_);
    finishCode_ = code;
}

QByteArray IPosFirmwareReceiver::image() const {
    std::lock_guard guard(mutex_);
    return image_;
}

QByteArray IPosFirmwareReceiver::loaded() const {
    std::lock_guard guard(mutex_);
    return loaded_;
}

// Once false it stays false, and a part of the wrong size clears it too.
bool IPosFirmwareReceiver::offsetsInOrder() const {
    std::lock_guard guard(mutex_);
    return inOrder_;
}

// Counts malformed and refused packets as well.
int IPosFirmwareReceiver::loaderPackets() const {
    std::lock_guard guard(mutex_);
    return loaderPackets_;
}

// The length field has two bytes, so data may be at most 65535 bytes long; 128 bytes give 00 80
// and a packet of 140.
QByteArray IPosFirmwareReceiver::loaderPacket(quint8 kind, quint16 part, const QByteArray& data) {
    QByteArray p("DP");
    p += char(kind);
    p += char(part >> 8);
    p += char(part & 0xFF);
    p += char((data.size() >> 8) & 0xFF);
    p += char(data.size() & 0xFF);
    p += data;
    p += QByteArray(5, '\0');
    return p;
}

std::optional<QByteArray> IPosFirmwareReceiver::answer(const QByteArray& frame) {
    const quint8 code = byteAt(frame, 4);
    const quint8 sub = byteAt(frame, 5);
    if (code != 0x40 || (sub != 0x00 && sub != 0x10 && sub != 0x11))
        return std::nullopt;
    const QByteArray data = frame.mid(CommandDataOffset, be16(frame, 7));
    std::lock_guard guard(mutex_);
    quint8 result = 0;
    if (sub == 0x00) {
        const qsizetype offset = qsizetype(be16(data, 0)) * OffsetUnit;
        // The size of the image is the next expected offset. A repeated part is therefore refused,
        // as the image has already grown past it.
        if (offset != image_.size() || data.size() != 2 + PartBytes) {
            inOrder_ = false;
            // A part out of place is refused with the reader's write error.
            return IPosReaderSim::frame(0x39, code, sub, 0, {});
        }
        image_ += data.mid(2);
    } else {
        result = finishResult_;
    }
    return IPosReaderSim::frame(0x24, code, sub, result, {});
}

QByteArray IPosFirmwareReceiver::answerRaw(const QByteArray& write) {
    std::lock_guard guard(mutex_);
    ++loaderPackets_;
    const quint8 kind = byteAt(write, 2);
    const quint16 part = be16(write, 3);
    const qsizetype length = be16(write, 5);
    if (write.size() != length + LoaderOverhead || !write.startsWith("DP"))
        return loaderAnswer(kind, '!', 1);
    // Accepted at any time, whatever parts came before; a scripted failure shows in the code byte
    // only, as the status stays 0.
    if (kind == LoaderFinish)
        return loaderAnswer(kind, finishCode_, 0);
    if (kind != LoaderData || part != nextPart_)
        return loaderAnswer(kind, '!', 1);
    // Moves on only for an accepted part, so after a refusal the same number is still expected.
    ++nextPart_;
    loaded_ += write.mid(7, length);
    return loaderAnswer(kind, '$', 0);
}

} // namespace zorv::sim
