#pragma once

#include "platform/ble/BlePeripheral.h"

#include <deque>

namespace zorv::ipos {

class ReliableBurstData;

class ReliableBurstDataDelegate {
public:
    virtual ~ReliableBurstDataDelegate() = default;
    virtual void reliableBurstDataDidSendData(ReliableBurstData& transmitter,
                                              const BleCharacteristicPtr& c) = 0;
};

// A module's reliable-burst transmitter. Until the module's first credit event
// it writes with response; after it, one write without response per credit.
// A piece with no credit left waits, in order, for the credits the module
// gives back: the count never goes below zero.
class ReliableBurstData : public std::enable_shared_from_this<ReliableBurstData> {
public:
    // `credit` until the first credit event.
    static constexpr quint32 NoCreditEvent = 0x7FFFFFFF;

    void enableReliableBurstTransmit(const BlePeripheralPtr& peripheral,
                                     const BleCharacteristicPtr& airPatch);
    void sendVendorMPEnable();
    void reliableBurstTransmit(const QByteArray& bytes, const BleCharacteristicPtr& dataChar);
    bool isReliableBurstTransmit(const BleCharacteristicPtr& c);
    void decodeReliableBurstTransmitEvent(const QByteArray& event);
    bool canSendReliableBurstTransmit() const;
    bool canDisconnect() const;
    quint32 transmitSize() const;
    static QString version() { return QStringLiteral("1.0"); }

    bool isCreditMode() const;
    quint32 credit() const;
    quint32 maxCredit() const;
    qsizetype waitingPieces() const;
    // The link is gone: pieces waiting for credits are dropped.
    void dropWaiting();

    void setDelegate(std::weak_ptr<ReliableBurstDataDelegate> delegate);

private:
    void notifySent(const BleCharacteristicPtr& c);

    mutable std::mutex mutex_;
    quint32 max_mtu = 20;
    quint32 credit_ = NoCreditEvent;
    quint32 max_credit = 0;
    BleCharacteristicPtr airPatchCharacteristic_;
    BleCharacteristicPtr transparentDataWriteChar_;
    BlePeripheralPtr peripheral_;
    bool vendorMPEnable = false;
    bool sendData = true;
    std::deque<QByteArray> waiting_;
    std::weak_ptr<ReliableBurstDataDelegate> delegate_;
};

} // namespace zorv::ipos
