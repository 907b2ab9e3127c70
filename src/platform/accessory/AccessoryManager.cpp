/*
 * Keeps the list of attached accessories and posts arrivals and departures while at least one
 * registration is counted. Attaching and detaching update the list before they post, so an
 * observer that asks for it finds the new state. The end of a session's link arrives through
 * linkEndedLater, which leads to a normal detach or, for a healing accessory, to a second
 * disconnect notice without the reconnecting key.
 */
#include "platform/accessory/AccessoryManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

#include <QTimer>
#include <algorithm>
#include <utility>

namespace zorv {

AccessoryManager& AccessoryManager::shared() {
    static AccessoryManager manager;
    return manager;
}

AccessoryManager::AccessoryManager() {
    // The registration count is still zero here, so these accessories are attached without a
    // notification; callers find them in connectedAccessories.
    attachConfiguredEndpoints();
}

void AccessoryManager::unregisterForLocalNotifications() {
    if (registrations_ > 0)
        --registrations_;
}

AccessoryPtr AccessoryManager::attach(const AccessoryEndpoint& endpoint) {
    // Each attachment takes a new ID, so a device that returns is a different accessory from the
    // one that left.
    auto accessory = std::make_shared<Accessory>(nextID_++, endpoint);
    accessories_.append(accessory);
    if (registrations_ > 0)
        NotificationCenter::defaultCenter().post(
            EAAccessoryDidConnectNotification, {{EAAccessoryKey, QVariant::fromValue(accessory)}});
    return accessory;
}

void AccessoryManager::detach(const AccessoryPtr& accessory, std::optional<int> reconnecting) {
    // An accessory no longer in the list is ignored, so a repeated detach announces nothing.
    if (!accessory || !accessories_.removeOne(accessory))
        return;
    accessory->connected_ = false;
    // An empty optional compares unequal to 1, so only an explicit 1 marks healing; other given
    // values still travel in the notification.
    accessory->healing_ = reconnecting == 1;
    announceDisconnect(accessory, reconnecting);
}

void AccessoryManager::announceDisconnect(const AccessoryPtr& accessory,
                                          std::optional<int> reconnecting) {
    if (registrations_ == 0)
        return;
    QVariantMap info{{EAAccessoryKey, QVariant::fromValue(accessory)}};
    if (reconnecting)
        info.insert(EAAccessoryIsReconnectingKey, *reconnecting);
    NotificationCenter::defaultCenter().post(EAAccessoryDidDisconnectNotification, info);
}

void AccessoryManager::linkEndedLater(const AccessoryPtr& accessory) {
    // The captured pointer keeps the accessory alive until the queued call runs.
    QTimer::singleShot(0, &notifier_, [this, accessory] {
        // The state is read when the call runs, since a detach may have happened after it was
        // queued.
        if (accessory->isConnected())
            return detach(accessory);
        // It went away expected to heal, and its link has now ended: whoever
        // still held a session on it hears that it is gone.
        if (std::exchange(accessory->healing_, false))
            announceDisconnect(accessory, std::nullopt);
    });
}

void AccessoryManager::attachConfiguredEndpoints() {
    const auto data = Bundle::current().dataForResource(QStringLiteral("AccessoryEndpoints"),
                                                        QStringLiteral("plist"));
    if (!data)
        return;
    const auto parsed = PropertyList::parse(*data);
    if (!parsed.ok() || parsed.value.typeId() != QMetaType::QVariantList) {
        zlog(LogArea::Mp200) << "AccessoryEndpoints.plist is not a list of endpoints";
        return;
    }
    for (const QVariant& entry : parsed.value.toList()) {
        const auto endpoint = AccessoryEndpoint::fromVariantMap(entry.toMap());
        // An entry that is not a dictionary converts to an empty map and is refused here; the
        // remaining entries still load.
        if (!endpoint) {
            zlog(LogArea::Mp200) << "accessory endpoint entry skipped";
            continue;
        }
        // Compares with the list as it grows, so neither a repeated call nor a device named twice
        // attaches it again.
        const bool known = std::any_of(accessories_.begin(), accessories_.end(), [&](auto& a) {
            return a->endpoint().reachesSameDevice(*endpoint);
        });
        if (!known)
            attach(*endpoint);
    }
}

} // namespace zorv
