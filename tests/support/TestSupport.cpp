#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace zorv::test {

QTemporaryDir& runFolder();

bool runUntil(const std::function<bool()>& condition, int deadlineMs) {
    QDeadlineTimer deadline(deadlineMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Blocks until an event arrives or a short slice passes, so timers fire
        // on time without a busy loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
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
