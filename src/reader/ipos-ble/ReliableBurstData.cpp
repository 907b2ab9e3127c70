/*
 * Paces data pieces to a module by the credits it grants. Enabling stores the peripheral and the
 * air-patch characteristic, then writes the credit request; the first event accepted by
 * decodeReliableBurstTransmitEvent switches sending from writes with response to writes that each
 * spend a credit. One mutex guards this state, and the delegate is told later, on the main thread,
 * after the lock is released. The object must be owned by a shared_ptr, since notifySent calls
 * shared_from_this.
 */
#include "reader/ipos-ble/ReliableBurstData.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace zorv::ipos {

namespace {
constexpr char CreditRequest = 0x24;
constexpr char VendorEnable = 0x03;
// Status, 0x24, the link's MTU in two bytes, the credits granted.
constexpr qsizetype CreditEventSize = 5;
// The MTU's attribute header.
constexpr quint32 AttHeader = 3;
} // namespace

void ReliableBurstData::setDelegate(std::weak_ptr<ReliableBurstDataDelegate> delegate) {
    std::lock_guard guard(mutex_);
    delegate_ = std::move(delegate);
}

void ReliableBurstData::enableReliableBurstTransmit(const BlePeripheralPtr& peripheral,
                                                    const BleCharacteristicPtr& airPatch) {
    if (!airPatch)
        return;
    bool enabled = false;
    {
        std::lock_guard guard(mutex_);
        peripheral_ = peripheral;
        airPatchCharacteristic_ = airPatch;
        enabled = vendorMPEnable;
    }
    // Called after the block above has released mutex_: sendVendorMPEnable takes the same
    // non-recursive lock. The enable command is also written ahead of the credit request.
    if (!enabled)
        sendVendorMPEnable();
    if (peripheral)
        peripheral->writeValue(QByteArray(1, CreditRequest), airPatch, BleWriteType::WithResponse);
}

void ReliableBurstData::sendVendorMPEnable() {
    BlePeripheralPtr p;
    BleCharacteristicPtr c;
    {
        std::lock_guard guard(mutex_);
        p = peripheral_;
        c = airPatchCharacteristic_;
        // The flag is set only once both targets are known, so a call made too early leaves it
        // false and a later enable still sends the command.
        if (!p || !c)
            return;
        vendorMPEnable = true;
    }
    p->setNotifyValue(true, c);
    p->writeValue(QByteArray(1, VendorEnable), c, BleWriteType::WithResponse);
}

void ReliableBurstData::reliableBurstTransmit(const QByteArray& bytes,
                                              const BleCharacteristicPtr& dataChar) {
    std::lock_guard guard(mutex_);
    if (dataChar && dataChar != transparentDataWriteChar_)
        transparentDataWriteChar_ = dataChar;
    if (!peripheral_ || !transparentDataWriteChar_)
        return;
    // Before the first credit event, sendData = false marks a write whose confirmation is
    // outstanding; isReliableBurstTransmit sets it back.
    if (credit_ == NoCreditEvent) {
        peripheral_->writeValue(bytes, transparentDataWriteChar_, BleWriteType::WithResponse);
        sendData = false;
        return;
    }
    // Written under the lock, so pieces leave in the order they were given.
    if (credit_ > 0 && waiting_.empty()) {
        --credit_;
        peripheral_->writeValue(bytes, transparentDataWriteChar_, BleWriteType::WithoutResponse);
        return;
    }
    waiting_.push_back(bytes);
}

bool ReliableBurstData::isReliableBurstTransmit(const BleCharacteristicPtr& c) {
    {
        std::lock_guard guard(mutex_);
        // One confirmation is claimed per outstanding write: a second one finds sendData already
        // true and gets false, as does one for another characteristic.
        if (!transparentDataWriteChar_ || sendData || c != transparentDataWriteChar_)
            return false;
        sendData = true;
    }
    notifySent(c);
    return true;
}

void ReliableBurstData::notifySent(const BleCharacteristicPtr& c) {
    std::weak_ptr<ReliableBurstDataDelegate> weak;
    {
        std::lock_guard guard(mutex_);
        weak = delegate_;
    }
    // The captured self keeps the transmitter alive until the main thread runs this; the delegate
    // is held weakly, so one destroyed meanwhile is skipped.
    mainAsync([self = shared_from_this(), weak, c] {
        if (auto d = weak.lock())
            d->reliableBurstDataDidSendData(*self, c);
    });
}

void ReliableBurstData::decodeReliableBurstTransmitEvent(const QByteArray& event) {
    if (event.size() < CreditEventSize || event[0] != 0 || event[1] != CreditRequest)
        return;
    BleCharacteristicPtr notifyFor;
    {
        std::lock_guard guard(mutex_);
        // Big-endian, with quint8 casts because a plain char may be signed. Bytes 00 F7 give 247,
        // hence a payload of 244.
        const quint32 mtu = quint32(quint8(event[2])) << 8 | quint8(event[3]);
        // An MTU too small to carry a byte leaves the payload as it was.
        if (mtu > AttHeader)
            max_mtu = mtu - AttHeader;
        const quint32 granted = quint8(event[4]);
        // The sentinel must become 0 before the grant is added, or the sum would start from
        // 0x7FFFFFFF. max_credit keeps this first grant as the level canDisconnect compares with.
        if (credit_ == NoCreditEvent) {
            credit_ = 0;
            max_credit = granted;
        }
        credit_ += granted;
        // With no credit left and three pieces waiting, a grant of 5 sends all three, leaves 2 and
        // notifies the delegate; a grant of 2 sends two and notifies nobody.
        while (credit_ > 0 && !waiting_.empty() && peripheral_ && transparentDataWriteChar_) {
            --credit_;
            peripheral_->writeValue(waiting_.front(), transparentDataWriteChar_,
                                    BleWriteType::WithoutResponse);
            waiting_.pop_front();
        }
        if (credit_ != 0 && transparentDataWriteChar_)
            notifyFor = transparentDataWriteChar_;
    }
    if (notifyFor)
        notifySent(notifyFor);
}

bool ReliableBurstData::canSendReliableBurstTransmit() const {
    std::lock_guard guard(mutex_);
    return credit_ == NoCreditEvent ? sendData : credit_ != 0;
}

bool ReliableBurstData::canDisconnect() const {
    std::lock_guard guard(mutex_);
    return credit_ == NoCreditEvent || (credit_ >= max_credit && waiting_.empty());
}

quint32 ReliableBurstData::transmitSize() const {
    std::lock_guard guard(mutex_);
    return max_mtu;
}

bool ReliableBurstData::isCreditMode() const {
    std::lock_guard guard(mutex_);
    return credit_ != NoCreditEvent;
}

quint32 ReliableBurstData::credit() const {
    std::lock_guard guard(mutex_);
    return credit_;
}

quint32 ReliableBurstData::maxCredit() const {
    std::lock_guard guard(mutex_);
    return max_credit;
}

qsizetype ReliableBurstData::waitingPieces() const {
    std::lock_guard guard(mutex_);
    return qsizetype(waiting_.size());
}

void ReliableBurstData::dropWaiting() {
    std::lock_guard guard(mutex_);
    if (!waiting_.empty())
        zlog(LogArea::IPos) << "[ReliableBurstData] dropped" << waiting_.size()
                            << "pieces waiting for credits";
    waiting_.clear();
}

} // namespace zorv::ipos
