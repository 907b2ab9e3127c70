#pragma once

#include "platform/accessory/Accessory.h"
#include "platform/accessory/AccessoryStream.h"

#include <memory>

namespace zorv {

class AccessoryChannel;

// A session with one accessory over one of its protocols: an input and an
// output stream over the accessory's channel. Destroying the session closes
// the channel.
class AccessorySession {
public:
    // None when the accessory is gone or does not speak `protocolString`.
    static std::unique_ptr<AccessorySession> create(const AccessoryPtr& accessory,
                                                    const QString& protocolString);
    ~AccessorySession();
    AccessorySession(const AccessorySession&) = delete;
    AccessorySession& operator=(const AccessorySession&) = delete;

    const AccessoryPtr& accessory() const { return *accessory_; }
    // The device came back from a reconnecting detach as `accessory`, the
    // session's channel still open: the session is that accessory's from now
    // on, and the channel's end takes it away.
    void moveTo(const AccessoryPtr& accessory);
    const QString& protocolString() const { return protocolString_; }
    InputStream& inputStream() { return *input_; }
    OutputStream& outputStream() { return *output_; }

private:
    AccessorySession(AccessoryPtr accessory, QString protocolString,
                     std::shared_ptr<AccessoryChannel> channel);
    // Shared with the channel's end, which detaches the accessory the session
    // is on at that moment.
    std::shared_ptr<AccessoryPtr> accessory_;
    QString protocolString_;
    std::shared_ptr<AccessoryChannel> channel_;
    std::unique_ptr<InputStream> input_;
    std::unique_ptr<OutputStream> output_;
};

} // namespace zorv
