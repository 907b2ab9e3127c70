// zorv-sim: starts one simulator for work by hand. See simUsage() for the
// commands.
#include "SimCommands.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace zorv::sim;

namespace {

// SIGINT and SIGTERM reach the event loop through a socket pair, so the
// simulator stops on the main thread and closes what it opened.
int signalPair[2] = {-1, -1};

// Only async-signal-safe calls may run in a handler, and write() is one. One byte is enough to
// make the other end readable, and a failed write has nowhere to be reported from here.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPair[1], &byte, 1);
}

bool quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPair) != 0)
        return false;
    // The app owns the notifier. The byte is left unread, because one activation already ends the
    // loop.
    auto* notifier = new QSocketNotifier(signalPair[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Exit code 2 means a wrong command line; 1 means the program could not set itself up or start the
// simulator.
int usageError(const QString& why) {
    std::fprintf(stderr, "zorv-sim: %s\n%s", qPrintable(why), qPrintable(simUsage()));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return usageError(QStringLiteral("a command is needed"));
    if (arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h")) {
        std::fputs(qPrintable(simUsage()), stdout);
        return 0;
    }
    const SimCommand* command = findSimCommand(arguments.takeFirst());
    if (!command)
        return usageError(QStringLiteral("unknown command"));
    const SimParse parsed = parseSimOptions(*command, arguments);
    if (!parsed.options)
        return usageError(parsed.error);
    // Watching starts before the simulator does: a signal that comes in between leaves its byte in
    // the socket until exec() runs the loop.
    if (!quitOnSignals(app)) {
        std::fputs("zorv-sim: cannot watch for signals\n", stderr);
        return 1;
    }
    // Declared after app, so it is destroyed first and the simulator stops while the application
    // object still exists.
    const SimStart started = command->start(*parsed.options);
    if (!started.running) {
        std::fprintf(stderr, "zorv-sim: %s\n", qPrintable(started.error));
        return 1;
    }
    std::printf("%s\n", qPrintable(started.ready));
    // Stdout into a pipe is block buffered; without the flush a script waiting for the ready line
    // would not see it.
    std::fflush(stdout);
    return app.exec();
}
