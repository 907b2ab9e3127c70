// Test main: a QApplication on the offscreen platform, user defaults and the
// user's configuration folder in a folder of the run's own, and GoogleTest.
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zorv::test {
QTemporaryDir& runFolder() {
    static QTemporaryDir dir;
    return dir;
}
} // namespace zorv::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString defaults = zorv::test::runFolder().path() + QStringLiteral("/defaults");
    qputenv("ZORV_USER_DEFAULTS_DIR", defaults.toUtf8());
    // What the platform's own libraries keep in the user's configuration
    // folder (the sound server's runtime link, for one) stays in the run's.
    qputenv("XDG_CONFIG_HOME",
            (zorv::test::runFolder().path() + QStringLiteral("/config")).toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZorvTests"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    zorv::UserDefaults::standard().setStorageFolder(defaults);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
