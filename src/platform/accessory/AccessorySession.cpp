#include "platform/accessory/AccessorySession.h"

#include "platform/accessory/AccessoryManager.h"
#include "platform/accessory/IODeviceChannel.h"
#include "platform/accessory/MemoryLink.h"

namespace zorv {

namespace {
std::shared_ptr<AccessoryChannel> makeChannel(const AccessoryEndpoint& endpoint) {
    AccessoryChannel* channel = nullptr;
    if (endpoint.kind == AccessoryEndpoint::Kind::Memory)
        channel = MemoryLink::named(endpoint.address)->openHostChannel().release();
    else
        channel = new IODeviceChannel(endpoint);
    // A channel may be the sender of the signal during which its session is
    // dropped, so it goes away on a later turn of the loop.
    return std::shared_ptr<AccessoryChannel>(channel, [](AccessoryChannel* c) {
        c->close();
        c->disconnect();
        c->deleteLater();
    });
}
} // namespace

std::unique_ptr<AccessorySession> AccessorySession::create(const AccessoryPtr& accessory,
                                                           const QString& protocolString) {
    if (!accessory || !accessory->isConnected() ||
        !accessory->protocolStrings().contains(protocolString))
        return nullptr;
    return std::unique_ptr<AccessorySession>(
        new AccessorySession(accessory, protocolString, makeChannel(accessory->endpoint())));
}

AccessorySession::AccessorySession(AccessoryPtr accessory, QString protocolString,
                                   std::shared_ptr<AccessoryChannel> channel)
    : accessory_(std::make_shared<AccessoryPtr>(std::move(accessory))),
      protocolString_(std::move(protocolString)), channel_(std::move(channel)),
      input_(std::make_unique<InputStream>(channel_)),
      output_(std::make_unique<OutputStream>(channel_)) {
    // A channel that ends is the cable coming out: the manager announces the
    // disconnection of the accessory the session is on, whichever object
    // that is by now, once the stream events have been handled.
    std::weak_ptr<AccessoryPtr> weak = accessory_;
    QObject::connect(channel_.get(), &AccessoryChannel::endEncountered,
                     &AccessoryManager::shared().notifier(), [weak] {
                         if (auto cell = weak.lock(); cell && *cell)
                             AccessoryManager::shared().linkEndedLater(*cell);
                     });
}

void AccessorySession::moveTo(const AccessoryPtr& accessory) {
    if (accessory)
        *accessory_ = accessory;
}

AccessorySession::~AccessorySession() {
    input_.reset();
    output_.reset();
}

} // namespace zorv
