// Part of every fuzz target: the library's user defaults live in a folder of
// the run's own, removed at exit, so fuzzing never writes into the home
// folder, whatever the environment names.
#include <QTemporaryDir>

namespace {

struct TemporaryDefaults {
    TemporaryDefaults() { qputenv("ZORV_USER_DEFAULTS_DIR", folder.path().toUtf8()); }
    QTemporaryDir folder;
};

// Set before main, so before any target's first use of the defaults.
const TemporaryDefaults temporaryDefaults;

} // namespace
