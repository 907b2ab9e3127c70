#pragma once

#include "platform/foundation/Dispatch.h"
#include "reader/ipos-device/Packet.h"
#include "sim/ipos/IPosSimLink.h"

#include <QList>
#include <QMap>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zorv::ipos {
class VPosMemory;
}

namespace zorv::sim {

// An iPos reader at the frame level, behind any byte link. It checks every
// frame it gets, answers from a table of replies keyed by command code and
// sub-code, and misbehaves on cue. It works on a thread of its own, as a
// reader would: the phone's bytes are handled there and its answers leave
// from there.
class IPosReaderSim {
public:
    // Identity answer; optional groups are left out when empty.
    struct Identity {
        QByteArray psamId = QByteArray::fromHex("0102030405060708");
        QByteArray posId = QByteArray::fromHex("A1B2C3D4E5F60718");
        QByteArray merchantId = "MERCHANT0001";
        QByteArray vendorCode = "ZV";
        QByteArray deviceNumber = "DEV-42";
        QByteArray psamNo = "PSAM-7";
        QByteArray csn = QByteArray::fromHex("CAFE0001");
        QList<QByteArray> tmkStatus = {QByteArray(1, 1), QByteArray(1, 0), QByteArray(1, 0),
                                       QByteArray(1, 0), QByteArray(1, 0)};
        std::optional<bool> keyboard = true;
    };
    struct Ksn {
        QByteArray uid = QByteArray::fromHex("00112233");
        QByteArray trackKsn = QByteArray::fromHex("FFFF9876543210E00001");
        QByteArray emvKsn = QByteArray::fromHex("FFFF9876543210E00002");
        QByteArray pinKsn = QByteArray::fromHex("FFFF9876543210E00003");
    };
    struct Info {
        QByteArray bootloaderVersion = "1.0";
        QByteArray firmwareVersion = "2.3.4";
        QByteArray hardwareVersion = "H1";
        QByteArray batteryMillivolts = QByteArray::fromHex("0FA0");
        bool charging = false;
        bool usb = true;
        bool track1 = true;
        bool track2 = true;
        bool track3 = false;
    };

    // How to answer the next command. Applied once, in the order pushed.
    struct Cue {
        int waitReplies = 0;             // 0x23 replies before the answer
        std::optional<quint8> interimId; // an interim reply (0x41, 0x42) first
        int parts = 1;                   // >1: the answer in 0x36 parts
        std::optional<quint8> replyId;   // answer with this id (an error id)
        bool corruptCheckByte = false;   // the answer's check byte is wrong
        int truncateBy = 0;              // the answer loses its last bytes
        bool silent = false;             // the answer is never sent
        bool hold = false;               // the answer waits for release()
        int chunkSize = 0;               // >0: the answer arrives in pieces
        std::optional<QByteArray> data;  // answer with this data instead
    };

    // The link must outlive the reader.
    explicit IPosReaderSim(IPosSimLink& link);
    // On an in-memory transport, through a link of its own.
    explicit IPosReaderSim(ipos::VPosMemory& transport);
    ~IPosReaderSim();
    IPosReaderSim(const IPosReaderSim&) = delete;
    IPosReaderSim& operator=(const IPosReaderSim&) = delete;

    void setIdentity(const Identity& identity);
    void setKsn(const Ksn& ksn);
    void setInfo(const Info& info);
    void setCardNumber(const QByteArray& digits);
    // The data of the answer to a command, for any code and sub-code.
    void setReply(quint8 code, quint8 subCode, const QByteArray& data, quint8 result = 0);

    // Answers whole frames before the table does: given each well-formed
    // frame, it returns the bytes to send (empty: say nothing) or none to
    // leave the frame to the table. Called on the reader's thread.
    using Responder = std::function<std::optional<QByteArray>(const QByteArray& frame)>;
    void setResponder(Responder responder);

    // Takes every write that is not a command frame (a firmware loader's
    // packets), one write at a time; returns the bytes to answer with.
    using RawReceiver = std::function<QByteArray(const QByteArray& write)>;
    void setRawReceiver(RawReceiver receiver);

    void pushCue(const Cue& cue);
    // Sends the held answer.
    void release();

    // Every well-formed frame received, in order.
    QList<QByteArray> received() const;
    int receivedCount() const;
    int rejectedFrames() const;
    // Waits on the reader's thread until the work queued so far is done.
    void sync();

    static QByteArray identityData(const Identity& identity);
    static QByteArray ksnData(const Ksn& ksn);
    static QByteArray infoData(const Info& info);
    static QByteArray frame(quint8 id, quint8 code, quint8 subCode, quint8 result,
                            const QByteArray& data);

private:
    void start();
    void onPhoneBytes(const QByteArray& bytes);
    struct Answer {
        QByteArray data;
        quint8 result = 0;
    };
    void process(const QByteArray& bytes);
    void handleFrame(const QByteArray& frame);
    void startCommand(quint8 id, quint8 code, quint8 subCode);
    void sendNext();
    void send(QByteArray bytes, const Cue& cue, bool last);

    std::unique_ptr<IPosSimLink> ownedLink_;
    IPosSimLink& link_;
    mutable std::mutex mutex_;
    QMap<quint16, Answer> replies_;
    std::deque<Cue> cues_;
    Responder responder_;
    RawReceiver rawReceiver_;
    QList<QByteArray> received_;
    int rejected_ = 0;
    // Reader thread only.
    QByteArray inbound_;
    std::deque<QByteArray> pending_;
    Cue current_;
    std::optional<QByteArray> held_;
    SerialQueue queue_{"zorv.sim.ipos"};
};

} // namespace zorv::sim
