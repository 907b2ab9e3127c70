#pragma once

#include "platform/accessory/Accessory.h"

#include <QList>
#include <QObject>
#include <optional>

namespace zorv {

inline const QString EAAccessoryDidConnectNotification =
    QStringLiteral("EAAccessoryDidConnectNotification");
inline const QString EAAccessoryDidDisconnectNotification =
    QStringLiteral("EAAccessoryDidDisconnectNotification");
// User-info keys of both notifications: the accessory (an AccessoryPtr), and on
// a disconnection that the system expects to heal, the value 1.
inline const QString EAAccessoryKey = QStringLiteral("EAAccessoryKey");
inline const QString EAAccessoryIsReconnectingKey = QStringLiteral("EAAccessoryIsReconnecting");

// The accessories attached to this machine. Which endpoints exist is the
// bundle resource "AccessoryEndpoints.plist" (a list of endpoint dictionaries,
// see AccessoryEndpoint), empty unless an overlay provides one; the demo and
// tests attach theirs at run time. Connect and disconnect notifications go
// through the default notification center while anyone is registered for them.
class AccessoryManager {
public:
    static AccessoryManager& shared();

    QList<AccessoryPtr> connectedAccessories() const { return accessories_; }
    void registerForLocalNotifications() { ++registrations_; }
    void unregisterForLocalNotifications();

    // Adds an accessory for the endpoint and announces it.
    AccessoryPtr attach(const AccessoryEndpoint& endpoint);
    // Removes the accessory and announces it; `reconnecting` goes into the
    // notification when given (1: the accessory is healing).
    void detach(const AccessoryPtr& accessory, std::optional<int> reconnecting = std::nullopt);
    // The link of a session on `accessory` ended (on a later turn of the
    // event loop, once the stream events have been handled): the cable came
    // out. An attached accessory is detached; one healing from a reconnecting
    // detach is gone for good, and announced so.
    void linkEndedLater(const AccessoryPtr& accessory);
    // Attaches every configured endpoint that is not attached yet.
    void attachConfiguredEndpoints();

    // Context object for queued work of the accessory layer.
    QObject& notifier() { return notifier_; }

private:
    AccessoryManager();
    void announceDisconnect(const AccessoryPtr& accessory, std::optional<int> reconnecting);
    QList<AccessoryPtr> accessories_;
    int registrations_ = 0;
    quint64 nextID_ = 1;
    QObject notifier_;
};

} // namespace zorv
