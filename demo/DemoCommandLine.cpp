/*
 * Turns the demo's argument list into a DemoCommand, or into a text saying why it was refused, and
 * builds the usage text. The first argument picks the mode; for a call, the operation name follows
 * and a loop reads the options after it, filling the command as it goes. KEY=VALUE options pass
 * through one helper that looks the key up among the library's request keys. Parsing stops at the
 * first error, and nothing is run or printed here.
 */
#include "DemoCommandLine.h"

#include "DemoOperations.h"

namespace zorv::demo {

namespace {

const ZorvRequestParam* requestKeyNamed(const QString& text) {
    for (const ZorvRequestParam* key : ZorvRequestParam::all())
        if (key->rawValue() == text)
            return key;
    return nullptr;
}

// "KEY=VALUE" into `into`; an error text when it is not one.
QString addPair(const QString& argument, ZorvRequestDictionary& into) {
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // Zero is refused along with -1: "=5" has an equals sign but no key before it.
    if (equals <= 0)
        return QStringLiteral("expected KEY=VALUE, got \"%1\"").arg(argument);
    const QString keyText = argument.left(equals);
    const ZorvRequestParam* key = requestKeyNamed(keyText);
    if (!key)
        return QStringLiteral("unknown key \"%1\"").arg(keyText);
    // Only the first equals sign splits, so "orderID=a=b" stores "a=b" and "orderID=" stores an
    // empty value.
    into.insert(*key, argument.mid(equals + 1));
    return {};
}

// Leaves the command unset, so options read before the error never reach the caller half applied.
DemoParseResult refuse(const QString& why) {
    return {std::nullopt, why};
}

} // namespace

DemoParseResult parseDemoCommandLine(const QStringList& arguments) {
    DemoCommand command;
    if (arguments.isEmpty())
        return {command, {}};
    if (arguments.first() == QLatin1String("--auto")) {
        if (arguments.size() > 1)
            return refuse(QStringLiteral("--auto takes no arguments"));
        command.mode = DemoCommand::Mode::Auto;
        return {command, {}};
    }
    if (arguments.first() != QLatin1String("call"))
        return refuse(QStringLiteral("unknown command \"%1\"").arg(arguments.first()));
    if (arguments.size() < 2)
        return refuse(QStringLiteral("call needs an operation"));
    command.mode = DemoCommand::Mode::Call;
    command.operation = arguments.at(1);
    if (!findDemoOperation(command.operation))
        return refuse(QStringLiteral("unknown operation \"%1\"").arg(command.operation));
    // Options start at index 2, after "call" and the operation name.
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        // Tested before the value check because it takes no value and so may be the last argument.
        if (option == QLatin1String("--cooperate")) {
            command.cooperate = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return refuse(QStringLiteral("%1 needs a value").arg(option));
        // The increment consumes the value, whatever it looks like: in "--tap --cooperate" the
        // second word is the control's name, not an option.
        const QString& value = arguments.at(++i);
        if (option == QLatin1String("--tap")) {
            if (value.isEmpty())
                return refuse(QStringLiteral("--tap needs an object name"));
            command.taps << value;
            continue;
        }
        if (option == QLatin1String("--timeout")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            // toInt reports failure through ok, so "abc" and "1.5" are refused like 0 and 3601.
            if (!ok || seconds <= 0 || seconds > 3600)
                return refuse(QStringLiteral("--timeout takes 1 to 3600 seconds"));
            command.timeoutSeconds = seconds;
            continue;
        }
        // Past the options handled above, only the two dictionary options remain; they differ just
        // in where the pair goes.
        ZorvRequestDictionary* into = nullptr;
        if (option == QLatin1String("--header"))
            into = &command.headerParams;
        else if (option == QLatin1String("--param"))
            into = &command.requestParams;
        else
            return refuse(QStringLiteral("unknown option \"%1\"").arg(option));
        if (const QString error = addPair(value, *into); !error.isEmpty())
            return refuse(error);
    }
    return {command, {}};
}

QString demoUsage() {
    QStringList names;
    // Names come from the operation table, so the usage text follows it without being edited.
    for (const auto& op : demoOperations())
        names << QString::fromLatin1(op.name);
    return QStringLiteral(
               "usage: zorv-demo                 open a window with a button per operation\n"
               "       zorv-demo --auto          run every operation against a built-in fake "
               "gateway,\n"
               "                                 simulated readers and a fake update server\n"
               "       zorv-demo call OPERATION [--header KEY=VALUE]... [--param KEY=VALUE]...\n"
               "                                [--cooperate] [--tap NAME]... [--timeout SECONDS]\n"
               "OPERATION: %1\n"
               "KEY: the text of a request key, such as userId or orderID\n"
               "--cooperate: act as a willing merchant and cardholder on every screen that waits\n"
               "--tap NAME: tap the next visible enabled control of that object name;\n"
               "            NAME#N taps the N-th of them, such as a row of a list\n"
               "--timeout: give up after SECONDS (default 60), naming the waiting screen; exit 3\n")
        .arg(names.join(QStringLiteral(", ")));
}

} // namespace zorv::demo
