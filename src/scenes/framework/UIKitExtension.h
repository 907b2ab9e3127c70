#pragma once

#include "model/DeviceIdiom.h"

#include <QVariant>

namespace zorv {

// isPad (model/DeviceIdiom.h) answers from the toolkit's device idiom once
// the toolkit extensions are installed.

// Swallows its argument: diagnostics that only a debugging build of the host
// would print.
template <typename T> void debugLog(const T&) {}

// The class information that marks the application container (and so its
// subclasses): Q_CLASSINFO("zorvApplicationScene", "true").
constexpr const char* applicationSceneClassInfo = "zorvApplicationScene";

// True while the library's own screen is the root of the application's
// window: the window's root view controller is the application container,
// or the root scene changer that holds the container as its first scene.
bool isApplicationSceneRoot();

// Installs the library's replacements of control and text-field behaviour
// (the stale-action filter and the inset text rectangles). Runs once; every
// later call does nothing.
void installToolkitExtensions();

} // namespace zorv
