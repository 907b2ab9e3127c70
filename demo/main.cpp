// zorv-demo: a host application of the library. See demoUsage() for the modes.
#include "DemoAutoRun.h"
#include "DemoCommandLine.h"
#include "DemoHostScreen.h"
#include "DemoRunner.h"
#include "DemoScreenDriver.h"
#include "DemoWindow.h"
#include "platform/ui/Animator.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

using namespace zorv;
using namespace zorv::demo;

namespace {

// The library lets go of finished operations and replies on later turns of
// the loop; run those turns before leaving, or what they release outlives the
// application (a reply's TLS connection, an operation writing to a singleton
// already destroyed).
void finishPendingWork() {
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const DemoParseResult parsed = parseDemoCommandLine(arguments);
    if (!parsed.command) {
        std::fprintf(stderr, "zorv-demo: %s\n%s", qPrintable(parsed.error),
                     qPrintable(demoUsage()));
        return 2;
    }
    const DemoCommand& command = *parsed.command;
    if (command.mode != DemoCommand::Mode::Window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorv-demo"));
    ZorvHandler::initSdk();

    switch (command.mode) {
    case DemoCommand::Mode::Call: {
        Animator::setInstant(true);
        DemoHostScreen host;
        DemoScreenDriver driver(host.window(), {command.cooperate, command.taps, {}, {}});
        ZorvHandler handler;
        const std::optional<ZorvResponseDictionary> response =
            runAndWait(handler, *findDemoOperation(command.operation), command.headerParams,
                       command.requestParams, command.timeoutSeconds * 1000);
        if (!response) {
            std::fprintf(stderr, "zorv-demo: no answer after %d s; waiting on %s\n",
                         command.timeoutSeconds, qPrintable(driver.describeWaiting()));
            std::fflush(stderr);
            // The operation is still under way and may not be torn down from
            // here; leave without running its destructors.
            std::_Exit(3);
        }
        std::fputs(response->toJson().constData(), stdout);
        std::fputs("\n", stdout);
        // The answer is out before anything at exit (a sanitizer's report,
        // say) can end the process.
        std::fflush(stdout);
        finishPendingWork();
        return 0;
    }
    case DemoCommand::Mode::Auto: {
        const int code = runAutoDemo();
        finishPendingWork();
        return code;
    }
    case DemoCommand::Mode::Window:
        break;
    }
    DemoWindow window;
    window.show();
    return app.exec();
}
