#pragma once

#include "zorv/ZorvParams.h"

#include <QStringList>
#include <optional>

namespace zorv::demo {

// What the demo was asked to do.
struct DemoCommand {
    enum class Mode { Window, Auto, Call };
    Mode mode = Mode::Window;
    // For Call: the ZorvHandler operation's name and its two dictionaries.
    QString operation;
    ZorvRequestDictionary headerParams;
    ZorvRequestDictionary requestParams;
    // While the call's screens wait for a person: act as a willing merchant
    // and cardholder, and tap these controls (by object name) in order.
    bool cooperate = false;
    QStringList taps;
    // How long the call may take before the demo names what it waits on
    // and gives up.
    int timeoutSeconds = 60;
};

struct DemoParseResult {
    std::optional<DemoCommand> command;
    // Why the arguments were refused; empty when `command` is set.
    QString error;
};

// Reads the arguments after the program name:
//   (none) | --auto | call OPERATION [--header KEY=VALUE]... [--param KEY=VALUE]...
//                          [--cooperate] [--tap NAME]... [--timeout SECONDS]
// KEY is the text of a request key; VALUE runs to the end of the argument and
// may be empty or hold "=".
DemoParseResult parseDemoCommandLine(const QStringList& arguments);

QString demoUsage();

} // namespace zorv::demo
