#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace zorv {

class SerialQueue;

// Where a central's reports run: its serial queue, or the main thread when it
// has none. A report posted after the central was released is dropped, and
// release waits for a report that is running on another thread.
class BleDelivery : public std::enable_shared_from_this<BleDelivery> {
public:
    explicit BleDelivery(SerialQueue* queue) : queue_(queue) {}

    void post(std::function<void()> report);
    void release();
    bool alive() const;

private:
    SerialQueue* const queue_;
    // Held only while posting: release() waits for a post in progress, so the
    // queue is not used once its owner may go.
    std::mutex postMutex_;
    mutable std::recursive_mutex mutex_;
    bool alive_ = true;
};
using BleDeliveryPtr = std::shared_ptr<BleDelivery>;

} // namespace zorv
