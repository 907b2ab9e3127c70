#pragma once

#include "reader/ipos-device/CommandDownlink.h"
#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/IPosTiming.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zorv::ipos {

// What a transport does: move bytes, nothing more.
class VposIOMethods {
public:
    virtual ~VposIOMethods() = default;
    // Starts the link; a transport whose link comes up clears NeedQuit.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    virtual void write(const QByteArray& bytes) = 0;
    virtual void setBluetoothAddress(const QString& address) { Q_UNUSED(address); }
    virtual QString getBluetoothAddress() const { return {}; }
};

// Base of every iPos transport: collects received bytes into frames and runs
// the command exchange (send, wait, answer wait replies, join multi-part
// replies). Waits sleep on a condition that arriving bytes, a quit and link
// changes signal, bounded by the timing record's clock.
class Vpos : public VposIOMethods {
public:
    Vpos();
    ~Vpos() override;

    void setEsc(IPosFacade* esc) { esc_.store(esc); }
    IPosFacade* esc() const { return esc_.load(); }
    void setTiming(const IPosTiming& timing);
    IPosTiming timing() const;

    // --- frame collection ---
    void clear();
    // Bytes from the reader while a command is outstanding.
    void appendBuffer(const QByteArray& bytes);
    qsizetype bufferSize() const;

    // --- command exchange ---
    void sendRawPacket(const QByteArray& bytes);
    void sendCommand(const CommandDownlink& command);
    Reply receiveCommand(qint64 seconds);
    Reply receiveCommandWaitResult(qint64 seconds);
    // One command and its reply. Exchanges on one transport never overlap: a
    // caller's-thread command waits for the one in flight to end.
    Reply exchange(const CommandDownlink& command, qint64 seconds);
    // The same, running `sent` between the command going out and the wait.
    Reply exchange(const CommandDownlink& command, qint64 seconds,
                   const std::function<void()>& sent);
    bool connect();

    // --- frames the reader sends on its own ---
    void receivePacketByExit(const QByteArray& bytes);
    void doTradeByMy(const CommandUplink& reply);

    // --- firmware upgrade ---
    void setUpdateData(const QByteArray& image);
    qint64 getUpgraderProgress() const;
    int updrader(const QString& deviceAddress);
    int UpgradeProcess(const QString& deviceAddress);
    QByteArray receiveUpgradeCommand(qint64 seconds);

    // --- flags ---
    bool NeedQuit() const { return needQuit_.load(); }
    // Stops a running wait; transports raise it when the link drops or closes.
    void setNeedQuit(bool quit);
    bool isReceiver() const { return isReceiver_.load(); }
    void setIsReceiver(bool receiver) { isReceiver_.store(receiver); }
    bool CrcError() const { return crcError_.load(); }
    qint64 additionalDelay() const { return additionalDelay_.load(); }
    void setAdditionalDelay(qint64 seconds) { additionalDelay_.store(seconds); }

    // Frames the reader may send: 'M', a 16-bit length and at most 65,535
    // data bytes. Bytes beyond that can never complete a frame and are dropped.
    static constexpr qsizetype MaxFrameSize = 65535 + Packet::OverheadSize;
    // Data of one multi-part reply.
    static constexpr qsizetype MaxJoinedData = 20480;

protected:
    // Transports call this when isConnected changes so a waiting connect wakes.
    void linkStateChanged();

private:
    void checkFrameLocked();
    void checkUpgradePacketLocked();
    bool sleepWhileRunning(qint64 ms);
    Reply finishExchange(Reply reply);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::mutex exchangeMutex_;
    QByteArray buffer_;
    std::optional<Packet> p_;
    bool receivePacketOk_ = false;
    bool upgradePacketOk_ = false;
    IPosTiming timing_;

    std::atomic<bool> needQuit_{false};
    std::atomic<bool> crcError_{false};
    std::atomic<bool> isReceiver_{true};
    std::atomic<qint64> additionalDelay_{2};
    std::atomic<IPosFacade*> esc_{nullptr};

    std::mutex upgradeMutex_;
    QByteArray g_UpgPackData;
    std::atomic<qint64> g_UpgPackDataLen{0};
    std::atomic<qint64> g_UpgPackDataIndex{0};
    std::atomic<qint64> upgPack_totalLen{0};
};

} // namespace zorv::ipos
