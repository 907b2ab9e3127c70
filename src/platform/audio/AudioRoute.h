#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>

namespace zorv {

// One change of the audio route: something was plugged in or pulled out, and
// the name of the route that is current afterwards.
struct AudioRouteChange {
    enum class Kind { Plugged, Unplugged };
    Kind kind;
    QString routeName;
};

// The platform's current audio route and its change events. Listeners are
// called on the thread that reports the change.
class AudioRoute {
public:
    using Listener = std::function<void(const AudioRouteChange&)>;

    virtual ~AudioRoute() = default;
    virtual QString currentRoute() const = 0;
    // The port types of the current route's outputs ("Speaker",
    // "Headphones", ...). Unless a route knows better, anything but the
    // built-in speaker is the jack's headphones port.
    virtual QStringList outputPortTypes() const;
    static inline const QString PortHeadphones = QStringLiteral("Headphones");
    static inline const QString PortSpeaker = QStringLiteral("Speaker");
    // Returns a handle for removeListener.
    int addListener(Listener listener);
    void removeListener(int handle);
    int listenerCount() const;

    // The route the library follows; a loopback route unless one is installed.
    static AudioRoute& shared();
    // Installs `route` as the shared one (none restores the built-in loopback).
    static void setShared(AudioRoute* route);

protected:
    void notify(const AudioRouteChange& change);

private:
    mutable std::mutex mutex_;
    std::map<int, Listener> listeners_;
    int nextHandle_ = 1;
};

// An in-memory route: "Speaker" until something is plugged in.
class LoopbackAudioRoute : public AudioRoute {
public:
    QString currentRoute() const override;
    void plug(const QString& routeName = QStringLiteral("Headset"));
    void unplug();

private:
    mutable std::mutex mutex_;
    QString route_ = QStringLiteral("Speaker");
};

} // namespace zorv
