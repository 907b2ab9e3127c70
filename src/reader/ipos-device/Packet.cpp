/*
 * Builds and reads reader frames held in one byte array, and computes a DES-based MAC under a key
 * shared by the whole process. A frame to send starts in withLength and is filled through the
 * setters; its check byte must be set last, because it covers every byte before it. Offsets
 * outside the frame read as 0 and are ignored on write.
 */
#include "reader/ipos-device/Packet.h"

#include "reader/ipos-device/DES.h"
#include "reader/ipos-device/SecretWipe.h"
#include "reader/ipos-device/UtilPrefix.h"

#include <mutex>

namespace zorv::ipos {

namespace {
struct MacKey {
    std::mutex mutex;
    // Meaningless until the application sets the session key.
    QByteArray key = QByteArray(8, '\0');
};
MacKey& macKey() {
    static MacKey k;
    return k;
}
} // namespace

Packet Packet::withLength(int dataLength) {
    Packet p;
    p.m_Bytes = QByteArray(dataLength + OverheadSize, '\0');
    p.m_DataLen = dataLength;
    p.m_Bytes[0] = StartByte;
    // The 6 counts the id, code, sub-code, time-out and the two data length bytes. For 16 data
    // bytes the array is 26 long and this field holds 22, sent as 00 16.
    const QByteArray length = UtilPrefix::IntToHex(dataLength + 6);
    p.m_Bytes[1] = length[0];
    p.m_Bytes[2] = length[1];
    return p;
}

Packet Packet::fromBytes(const QByteArray& bytes) {
    Packet p;
    p.m_Bytes = bytes;
    // For received bytes this is the size of the whole array, header and check byte included, so
    // isEmpty is true only when nothing arrived.
    p.m_DataLen = bytes.size();
    return p;
}

void Packet::setByte(int index, quint8 value) {
    setAt(qsizetype(index) + 4, value);
}

quint8 Packet::getByte(int index) const {
    return at(qsizetype(index) + 4);
}

void Packet::setDataField(const QByteArray& data) {
    const QByteArray length = UtilPrefix::IntToHex(data.size());
    setAt(7, quint8(length[0]));
    setAt(8, quint8(length[1]));
    const qsizetype room = m_Bytes.size() - HeaderSize - 1;
    m_Bytes.replace(HeaderSize, std::min(room, data.size()), data.left(room));
}

quint8 Packet::getDataFieldByte(int index) const {
    return at(qsizetype(index) + HeaderSize);
}

quint8 Packet::calCRC() const {
    quint8 crc = 0;
    for (qsizetype i = 0; i + 1 < m_Bytes.size(); ++i)
        crc ^= quint8(m_Bytes[i]);
    return crc;
}

void Packet::setCRC(quint8 crc) {
    setAt(m_Bytes.size() - 1, crc);
}

quint8 Packet::getCRC() const {
    return at(m_Bytes.size() - 1);
}

void Packet::setDesKey(const QByteArray& key) {
    QByteArray next;
    if (key.size() == 16) {
        next = key.left(8);
        // Halves starting with 0x12 and 0x34 give a key starting with 0x26.
        for (int i = 0; i < 8; ++i)
            next[i] = char(next[i] ^ key[8 + i]);
    } else if (key.size() == 8) {
        next = key;
    } else {
        return;
    }
    MacKey& k = macKey();
    std::lock_guard guard(k.mutex);
    wipeSecret(k.key);
    k.key = next;
}

void Packet::wipe() {
    wipeSecret(m_Bytes);
    m_DataLen = 0;
}

std::optional<QByteArray> Packet::calMac(const QByteArray& bytes, qint64 count) {
    count = std::clamp<qint64>(count, 0, bytes.size());
    QByteArray block(8, '\0');
    // Folds the input into one block: with a count of 10, bytes 8 and 9 are XORed onto positions 0
    // and 1.
    for (qint64 i = 0; i < count; ++i)
        block[i % 8] = char(block[i % 8] ^ bytes[i]);
    QByteArray key;
    {
        // Copying the key under the lock lets DES run outside it while another thread may replace
        // the key.
        MacKey& k = macKey();
        std::lock_guard guard(k.mutex);
        key = k.key;
    }
    return DES::encrypt(key, block);
}

} // namespace zorv::ipos
