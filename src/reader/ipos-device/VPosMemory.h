#pragma once

#include "reader/ipos-device/Vpos.h"

#include <atomic>
#include <mutex>

namespace zorv::ipos {

// The reader end of an in-memory link.
class VPosMemoryPeer {
public:
    virtual ~VPosMemoryPeer() = default;
    // Bytes the phone wrote; called on the writer's thread.
    virtual void onPhoneBytes(const QByteArray& bytes) = 0;
};

// A transport whose far end is an object in the same process. The link opens
// only while a peer is attached: no peer is a reader that is not there.
class VPosMemory : public Vpos {
public:
    void attach(VPosMemoryPeer* peer);
    void detach();

    void open() override;
    void close() override;
    bool isConnected() const override { return connected_.load(); }
    void write(const QByteArray& bytes) override;

    // Bytes from the reader, on the reader's thread.
    void deliver(const QByteArray& bytes);

    int openCount() const { return opens_.load(); }
    int closeCount() const { return closes_.load(); }

private:
    std::mutex peerMutex_;
    VPosMemoryPeer* peer_ = nullptr;
    std::atomic<bool> connected_{false};
    std::atomic<int> opens_{0};
    std::atomic<int> closes_{0};
};

} // namespace zorv::ipos
