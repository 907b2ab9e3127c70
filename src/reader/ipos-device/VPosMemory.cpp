/*
 * Carries bytes between the command layer and a peer object by direct calls: `write` runs the peer
 * on the caller's thread and `deliver` brings its answer back, both only after `open` has found a
 * peer.
 */
#include "reader/ipos-device/VPosMemory.h"

namespace zorv::ipos {

void VPosMemory::attach(VPosMemoryPeer* peer) {
    std::lock_guard guard(peerMutex_);
    peer_ = peer;
}

void VPosMemory::detach() {
    {
        std::lock_guard guard(peerMutex_);
        peer_ = nullptr;
    }
    close();
}

void VPosMemory::open() {
    opens_.fetch_add(1);
    bool hasPeer = false;
    {
        std::lock_guard guard(peerMutex_);
        hasPeer = peer_ != nullptr;
    }
    connected_.store(hasPeer);
    if (hasPeer)
        setNeedQuit(false); // a fresh link has nothing to quit
    linkStateChanged();
}

void VPosMemory::close() {
    closes_.fetch_add(1);
    connected_.store(false);
    setNeedQuit(true);
}

void VPosMemory::write(const QByteArray& bytes) {
    if (!connected_.load()) {
        // A write on a closed link can never be answered.
        setNeedQuit(true);
        return;
    }
    // Held during the peer's call, so `detach` waits for it to end; a peer must not detach itself
    // from inside `onPhoneBytes`.
    std::lock_guard guard(peerMutex_);
    if (peer_)
        peer_->onPhoneBytes(bytes);
}

void VPosMemory::deliver(const QByteArray& bytes) {
    if (!connected_.load())
        return;
    // Outside an exchange the bytes are taken as a frame the reader sent unasked.
    if (isReceiver())
        receivePacketByExit(bytes);
    else
        appendBuffer(bytes);
}

} // namespace zorv::ipos
