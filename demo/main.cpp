// zorv-demo: a host application of the library. See demoUsage() for the modes.
#include "DemoAutoRun.h"
#include "DemoCommandLine.h"
#include "DemoRunner.h"
#include "DemoWindow.h"

#include <QApplication>
#include <cstdio>

using namespace zorv;
using namespace zorv::demo;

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
        ZorvHandler handler;
        const ZorvResponseDictionary response =
            runAndWait(handler, *findDemoOperation(command.operation), command.headerParams,
                       command.requestParams);
        std::fputs(response.toJson().constData(), stdout);
        std::fputs("\n", stdout);
        // The library lets go of a finished reply on a later turn of the loop;
        // run that turn, or the reply's TLS connection outlives the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return 0;
    }
    case DemoCommand::Mode::Auto:
        return runAutoDemo();
    case DemoCommand::Mode::Window:
        break;
    }
    DemoWindow window;
    window.show();
    return app.exec();
}
