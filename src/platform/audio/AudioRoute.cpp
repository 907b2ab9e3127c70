/*
 * Keeps the listeners for route changes, and an in-memory route that reports to them. notify runs
 * the listeners on the calling thread in the order of their handles. An installed route is held by
 * bare pointer, so it must outlive its use as the shared one.
 */
#include "platform/audio/AudioRoute.h"

#include <atomic>
#include <vector>

namespace zorv {

namespace {
LoopbackAudioRoute& builtInRoute() {
    static LoopbackAudioRoute route;
    return route;
}
std::atomic<AudioRoute*> installedRoute{nullptr};
} // namespace

AudioRoute& AudioRoute::shared() {
    AudioRoute* route = installedRoute.load();
    return route ? *route : builtInRoute();
}

void AudioRoute::setShared(AudioRoute* route) {
    installedRoute.store(route);
}

int AudioRoute::addListener(Listener listener) {
    std::lock_guard guard(mutex_);
    const int handle = nextHandle_++;
    listeners_.emplace(handle, std::move(listener));
    return handle;
}

void AudioRoute::removeListener(int handle) {
    std::lock_guard guard(mutex_);
    listeners_.erase(handle);
}

int AudioRoute::listenerCount() const {
    std::lock_guard guard(mutex_);
    return int(listeners_.size());
}

void AudioRoute::notify(const AudioRouteChange& change) {
    // Because the round works on a copy, a listener removed meanwhile may still be called once.
    std::vector<Listener> listeners;
    {
        std::lock_guard guard(mutex_);
        for (const auto& [handle, listener] : listeners_)
            listeners.push_back(listener);
    }
    // Called outside the lock so a listener may add or remove listeners.
    for (const Listener& listener : listeners)
        listener(change);
}

QString LoopbackAudioRoute::currentRoute() const {
    std::lock_guard guard(mutex_);
    return route_;
}

QStringList AudioRoute::outputPortTypes() const {
    const QString route = currentRoute();
    // A route named Headset, for example, gives Headphones.
    return {route == PortSpeaker ? PortSpeaker : PortHeadphones};
}

void LoopbackAudioRoute::plug(const QString& routeName) {
    {
        // The lock ends before notify because a listener may ask for currentRoute, which takes the
        // same non-recursive mutex.
        std::lock_guard guard(mutex_);
        route_ = routeName;
    }
    notify({AudioRouteChange::Kind::Plugged, routeName});
}

void LoopbackAudioRoute::unplug() {
    const QString speaker = QStringLiteral("Speaker");
    {
        std::lock_guard guard(mutex_);
        route_ = speaker;
    }
    notify({AudioRouteChange::Kind::Unplugged, speaker});
}

} // namespace zorv
