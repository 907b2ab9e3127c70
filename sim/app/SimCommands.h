#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::sim {

// One option of a command: a flag, or a name followed by its value.
struct SimOption {
    const char* name;
    const char* value = nullptr; // the value's name in the usage; none for a flag
    bool required = false;
};

// The options given, by name; a flag maps to the empty text.
using SimOptions = QHash<QString, QString>;

// A started simulator; it stops when destroyed.
using RunningSim = std::unique_ptr<QObject>;

struct SimStart {
    RunningSim running;
    QString ready; // one line: where it listens, what it wrote
    QString error; // when nothing was started
};

// One subcommand of zorv-sim. Adding a simulator is adding an entry.
struct SimCommand {
    const char* name;
    std::vector<SimOption> options;
    const char* help; // the lines of the usage text under the command
    SimStart (*start)(const SimOptions& options);
};

const std::vector<SimCommand>& simCommands();
const SimCommand* findSimCommand(const QString& name);

// The options after the command's name, or an error text.
struct SimParse {
    std::optional<SimOptions> options;
    QString error;
};
SimParse parseSimOptions(const SimCommand& command, const QStringList& arguments);

QString simUsage();

} // namespace zorv::sim
