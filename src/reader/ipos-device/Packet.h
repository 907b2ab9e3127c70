#pragma once

#include <QByteArray>
#include <optional>

namespace zorv::ipos {

// Command identifiers of frame byte 3.
namespace CmdId {
constexpr quint8 Exit = 0x20;
constexpr quint8 Command = 0x21;
constexpr quint8 Inquire = 0x22;
constexpr quint8 Wait = 0x23;
constexpr quint8 Final = 0x24;
constexpr quint8 Part = 0x36;
} // namespace CmdId

// One reader frame:
//   'M' | length (2, = n + 6) | id | code | sub-code | time-out or result |
//   data length (2, = n) | data (n) | XOR of every byte before it
// Multi-byte numbers are big-endian.
class Packet {
public:
    static constexpr char StartByte = 'M';
    static constexpr int HeaderSize = 9;
    static constexpr int OverheadSize = 10;

    // A frame with room for `dataLength` data bytes; start byte and length set.
    static Packet withLength(int dataLength);
    // A frame made from received bytes, unchecked.
    static Packet fromBytes(const QByteArray& bytes);

    const QByteArray& getBytes() const { return m_Bytes; }
    qint64 bytesLength() const { return m_Bytes.size(); }
    qint64 dataLength() const { return m_DataLen; }

    // Byte indexes here count from the command code (frame offset 4).
    void setByte(int index, quint8 value);
    quint8 getByte(int index) const;

    void setCmdID(quint8 id) { setAt(3, id); }
    quint8 getCmdID() const { return at(3); }
    void setCmdCode(quint8 code) { setAt(4, code); }
    quint8 getCmdCode() const { return at(4); }
    void setCmdSubCode(quint8 subCode) { setAt(5, subCode); }
    quint8 getCmdSubCode() const { return at(5); }
    // Only the low 8 bits of the seconds fit the frame.
    void setTimeOut(qint64 seconds) { setAt(6, quint8(seconds & 0xFF)); }
    quint8 getResultCode() const { return at(6); }

    // The frame must have been made with data.size() as its data length.
    void setDataField(const QByteArray& data);
    // Frame byte index + 9; index n is the check byte; 0 outside the frame.
    quint8 getDataFieldByte(int index) const;

    quint8 calCRC() const;
    void setCRC(quint8 crc);
    quint8 getCRC() const;
    void buildCRC() { setCRC(calCRC()); }
    bool validCRC() const { return !m_Bytes.isEmpty() && calCRC() == getCRC(); }
    bool isValid() const { return at(0) == quint8(StartByte) && validCRC(); }
    bool isEmpty() const { return m_DataLen == 0; }

    // The process-wide MAC key: 16 bytes become the XOR of their halves,
    // 8 bytes are taken as they are, any other length changes nothing.
    static void setDesKey(const QByteArray& key);
    // Overwrites the frame's bytes, for frames that carried a secret.
    void wipe();
    // DES under the MAC key of the XOR of the 8-byte blocks of the first
    // `count` bytes, zero-padded. None when the encryption fails.
    static std::optional<QByteArray> calMac(const QByteArray& bytes, qint64 count);

private:
    quint8 at(qsizetype offset) const {
        return offset >= 0 && offset < m_Bytes.size() ? quint8(m_Bytes[offset]) : 0;
    }
    void setAt(qsizetype offset, quint8 value) {
        if (offset >= 0 && offset < m_Bytes.size())
            m_Bytes[offset] = char(value);
    }

    QByteArray m_Bytes;
    qint64 m_DataLen = 0;
};

} // namespace zorv::ipos
