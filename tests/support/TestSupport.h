#pragma once

#include <QString>
#include <functional>

namespace zorv::test {

// Runs the event loop until `condition` holds or `deadlineMs` passes; true
// when the condition held. The only way tests wait. The deadline is stretched
// for slow builds (see TestSupport.cpp), so a test must not rely on it being
// short.
bool runUntil(const std::function<bool()>& condition, int deadlineMs = 5000);

// Runs the events already posted (and those they post) without waiting.
void drainEvents();

// A fresh folder under the run's temporary folder.
QString makeTempFolder(const QString& name);

// Writes `contents` to `folder`/`relativePath`, making folders on the way.
void writeFile(const QString& folder, const QString& relativePath, const QByteArray& contents);

} // namespace zorv::test
