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
};

struct DemoParseResult {
    std::optional<DemoCommand> command;
    // Why the arguments were refused; empty when `command` is set.
    QString error;
};

// Reads the arguments after the program name:
//   (none) | --auto | call OPERATION [--header KEY=VALUE]... [--param KEY=VALUE]...
// KEY is the text of a request key; VALUE runs to the end of the argument and
// may be empty or hold "=".
DemoParseResult parseDemoCommandLine(const QStringList& arguments);

QString demoUsage();

} // namespace zorv::demo
