#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace zorv::test {

QTemporaryDir& runFolder();

namespace {

// Deadlines are how long a test gives up after, never how long it waits: a
// sanitizer build on a busy two-core machine runs several times slower, so
// its deadlines stretch. ZORV_TEST_DEADLINE_SCALE overrides the factor.
int deadlineScale() {
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("ZORV_TEST_DEADLINE_SCALE", &ok);
    if (ok && fromEnvironment > 0)
        return fromEnvironment;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 4;
#else
    return 2;
#endif
}

} // namespace

bool runUntil(const std::function<bool()>& condition, int deadlineMs) {
    static const int scale = deadlineScale();
    QDeadlineTimer deadline(qint64(deadlineMs) * scale);
    // Wakes the loop every few milliseconds, so a condition another thread
    // changes without posting an event is still seen soon. The loop sleeps in
    // between: processEvents with a time limit never waits for events, and a
    // spinning loop made every test as costly as its slowest wait.
    QTimer beat;
    beat.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void drainEvents() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString makeTempFolder(const QString& name) {
    static int counter = 0;
    const QString path =
        QDir(runFolder().path()).filePath(name + QStringLiteral("-%1").arg(++counter));
    QDir().mkpath(path);
    return path;
}

void writeFile(const QString& folder, const QString& relativePath, const QByteArray& contents) {
    const QString path = QDir(folder).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(contents);
}

} // namespace zorv::test
