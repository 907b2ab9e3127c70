#pragma once

#include <QString>

namespace zorv::mp200 {

// The application's background and foreground notifications as the reader
// link observes them. They come from the platform layer's Application.
inline const QString applicationDidEnterBackground =
    QStringLiteral("UIApplicationDidEnterBackgroundNotification");
inline const QString applicationDidBecomeActive =
    QStringLiteral("UIApplicationDidBecomeActiveNotification");

} // namespace zorv::mp200
