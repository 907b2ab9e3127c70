/*
 * Starts the simulated servers that a demo client can be pointed at, and describes them on the
 * command line. simCommands() is the table behind it: findSimCommand() picks a row by name,
 * parseSimOptions() checks the words against that row's options, simUsage() prints the rows, and a
 * row's last field is its start function. A start function makes the overlay folder, starts
 * listening and then writes into the folder the settings that lead a client to it. It answers with
 * the running object and a ready line, or with an error and no object. Ownership of what runs
 * passes to the caller.
 */
#include "SimCommands.h"

#include "gateway/APIManager.h"
#include "platform/foundation/UserDefaults.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/mp200/Mp200Simulator.h"
#include "sim/tms/FakeTmsServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>
#include <algorithm>

namespace zorv::sim {

namespace {

// The account the demo host signs in with, so its window works unchanged.
const QString kUserId = QStringLiteral("demo-merchant");
const QString kUserPassword = QStringLiteral("DemoPass1");
const QString kCaFileName = QStringLiteral("zorv-sim-ca.pem");

// A null object marks a failed start, and the ready line stays empty.
SimStart failed(const QString& error) {
    return {nullptr, {}, error};
}

// The overlay folder as an absolute path, made when missing.
std::optional<QString> overlayFolder(const SimOptions& options) {
    // An absolute path keeps the ready line and the written settings independent of the working
    // directory. mkpath() also succeeds for a folder that exists, so several simulators can share
    // one.
    const QString folder = QFileInfo(options.value(QStringLiteral("--overlay"))).absoluteFilePath();
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

// Writes the test authority beside the overlay and a user-defaults store
// there that trusts it; a client run with ZORV_USER_DEFAULTS_DIR=folder
// accepts the gateway's certificate.
bool trustTestAuthority(const QString& folder) {
    const QString caPath = QDir(folder).filePath(kCaFileName);
    // QFile::copy() refuses to overwrite, so without this a second run in the same folder would
    // fail. A first run has nothing to remove, and that result is ignored.
    QFile::remove(caPath);
    if (!QFile::copy(QStringLiteral(":/certs/trusted-ca.pem"), caPath))
        return false;
    UserDefaults& defaults = UserDefaults::standard();
    // The folder is set first so that the calls after it work on the store beside the overlay.
    // caPath is absolute, since folder comes from overlayFolder(), so the setting holds wherever
    // the client is started.
    defaults.setStorageFolder(folder);
    defaults.setObject(QString::fromLatin1(APIManager::trustedRootsSettingKey), caPath);
    defaults.synchronize();
    return true;
}

bool listenTls(FakeGateway& gateway) {
    QFile keyFile(QStringLiteral(":/certs/trusted-server.key"));
    if (!keyFile.open(QIODevice::ReadOnly))
        return false;
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    const auto certificates =
        QSslCertificate::fromPath(QStringLiteral(":/certs/trusted-server.pem"), QSsl::Pem);
    // The order of the tests matters: first() must not be called on an empty list, and && stops
    // before it. A key that cannot be parsed is null, and then nothing listens.
    return !key.isNull() && !certificates.isEmpty() && gateway.listenTls(certificates.first(), key);
}

// The gateway listens before the overlay is written, so the address put there is already being
// served. On an early return the unique_ptr destroys the gateway, while files written up to then
// stay in the folder.
SimStart startGateway(const SimOptions& options) {
    const auto folder = overlayFolder(options);
    if (!folder)
        return failed(QStringLiteral("cannot make the overlay folder"));
    auto gateway = std::make_unique<FakeGateway>();
    gateway->setAccount(kUserId, kUserPassword);
    gateway->setRefuseBadBodies(true);
    const bool tls = options.contains(QStringLiteral("--tls"));
    if (!(tls ? listenTls(*gateway) : gateway->listenPlain()))
        return failed(QStringLiteral("the gateway cannot listen on 127.0.0.1"));
    if (tls && !trustTestAuthority(*folder))
        return failed(QStringLiteral("cannot write the test authority to %1").arg(*folder));
    if (!FakeGateway::pointLibraryAt(gateway->baseUrl(), *folder))
        return failed(QStringLiteral("cannot write HttpConfig.plist to %1").arg(*folder));
    // Built before the return because std::move() leaves gateway null.
    const QString ready =
        QStringLiteral("gateway listening on %1 (overlay %2)").arg(gateway->baseUrl(), *folder);
    return {std::move(gateway), ready, {}};
}

// Checks the option values before anything listens, so a mistyped name stops the command with no
// endpoint file written. The configuration name is checked with or without --profile, but only the
// gateway started for a profile uses it.
SimStart startMp200(const SimOptions& options) {
    const auto folder = overlayFolder(options);
    if (!folder)
        return failed(QStringLiteral("cannot make the overlay folder"));
    std::optional<CardProfile> profile;
    if (options.contains(QStringLiteral("--profile"))) {
        QString error;
        profile = CardProfile::named(options.value(QStringLiteral("--profile")), &error);
        if (!profile)
            return failed(error + QStringLiteral(" (profiles: ") +
                          CardProfile::names().join(QStringLiteral(", ")) + u')');
    }
    const QString configName =
        options.value(QStringLiteral("--config"), QStringLiteral("cardLump"));
    if (!configReplyNames().contains(configName))
        return failed(QStringLiteral("no configuration \"%1\" (configurations: %2)")
                          .arg(configName, configReplyNames().join(QStringLiteral(", "))));

    // Everything started lives under one owner and stops with it.
    auto running = std::make_unique<QObject>();
    // The raw pointers from here on are not deleted by hand: running is their parent, directly or
    // through player, so destroying it, on an early return or later by the caller, deletes them
    // too.
    auto* reader = new Mp200Simulator({}, running.get());
    // The process id in the name keeps two readers running at once from asking for the same
    // socket.
    if (!reader->listen(
            QStringLiteral("zorv-sim-mp200-%1").arg(QCoreApplication::applicationPid())))
        return failed(QStringLiteral("the reader cannot listen on a local socket"));
    if (!reader->writeEndpointFile(*folder))
        return failed(QStringLiteral("cannot write AccessoryEndpoints.plist to %1").arg(*folder));
    QString ready =
        QStringLiteral("mp200 listening on %1 (overlay %2)").arg(reader->socketPath(), *folder);
    // Without a profile the reader runs alone and HttpConfig.plist is left as it is, so a gateway
    // started separately on the same folder stays in use.
    if (profile) {
        auto* gateway = new FakeGateway(running.get());
        gateway->setAccount(kUserId, kUserPassword);
        gateway->setRefuseBadBodies(true);
        gateway->setCommandScript(TransactionCommandType::Config, configScript(configName));
        if (!gateway->listenPlain())
            return failed(QStringLiteral("the gateway cannot listen on 127.0.0.1"));
        if (!FakeGateway::pointLibraryAt(gateway->baseUrl(), *folder))
            return failed(QStringLiteral("cannot write HttpConfig.plist to %1").arg(*folder));
        auto* player = new CardProfilePlayer(*profile, *reader, *gateway, running.get());
        // A PIN the reader asks for is typed on its keypad at once.
        auto* keypad = new QTimer(player);
        // Polls the player, so a pause is released at the next tick, within about 200 ms. player
        // is both the connection's context object and the timer's parent, so neither the timer nor
        // the lambda outlives it.
        QObject::connect(keypad, &QTimer::timeout, player, [player] {
            if (player->paused())
                player->release();
        });
        keypad->start(200);
        ready += QStringLiteral(", card %1; gateway listening on %2")
                     .arg(profile->name, gateway->baseUrl());
    }
    // The card's steps leave the update messages to the reader's own answers.
    reader->config().script = Mp200SimScript::updateAnswers();
    return {std::move(running), ready, {}};
}

// Keeps the order of startGateway(): content, listening, settings file, ready line. The files are
// in place before listening, so the first client already finds the sample update.
SimStart startTms(const SimOptions& options) {
    const auto folder = overlayFolder(options);
    if (!folder)
        return failed(QStringLiteral("cannot make the overlay folder"));
    auto server = std::make_unique<FakeTmsServer>();
    server->files = FakeTmsServer::sampleUpdate();
    if (!server->listenPlain())
        return failed(QStringLiteral("the update server cannot listen on 127.0.0.1"));
    if (!server->writeUpdateConfig(*folder))
        return failed(QStringLiteral("cannot write MP200UpdateConfig.plist to %1").arg(*folder));
    const QString ready =
        QStringLiteral("tms listening on %1 (overlay %2)").arg(server->baseUrl(), *folder);
    return {std::move(server), ready, {}};
}

// Marked as required, so parseSimOptions() refuses a command line without it, and overlayFolder()
// can read the option without checking that it is there.
const SimOption kOverlay{"--overlay", "DIR", true};

} // namespace

const std::vector<SimCommand>& simCommands() {
    // Built at the first call and kept until the program ends, so the pointers findSimCommand()
    // hands out stay valid. An option with no value name, such as --tls, is a flag.
    static const std::vector<SimCommand> commands{
        {"gateway",
         {{"--tls"}, kOverlay},
         "a fake payment gateway on 127.0.0.1 (account userId demo-merchant, userPassword\n"
         "DemoPass1); writes DIR/HttpConfig.plist. With --tls it also writes the test\n"
         "authority zorv-sim-ca.pem and a defaults.ini that trusts it to DIR.",
         startGateway},
        {"mp200",
         {kOverlay, {"--profile", "NAME"}, {"--config", "NAME"}},
         "a simulated MP200 reader on a local socket; writes DIR/AccessoryEndpoints.plist.\n"
         "It takes reader application updates. With --profile it plays that card (a file\n"
         "of sim/mp200/profiles without .json) and runs the fake gateway as well, which\n"
         "answers the card's commands and the merchant's configuration (--config: cardLump,\n"
         "the default, allServices, empty or multiCode); writes DIR/HttpConfig.plist too.",
         startMp200},
        {"tms",
         {kOverlay},
         "a fake terminal-management server on 127.0.0.1 offering a two-file reader\n"
         "application update; writes DIR/MP200UpdateConfig.plist.",
         startTms},
    };
    return commands;
}

// The match is exact and case-sensitive, and null means there is no such row. modem is not in the
// table, so it gets null here too; runModemTool() serves it with its own argument checks.
const SimCommand* findSimCommand(const QString& name) {
    for (const SimCommand& command : simCommands())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

SimParse parseSimOptions(const SimCommand& command, const QStringList& arguments) {
    SimOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments.at(i);
        // Looks only at this command's options, so --tls after mp200 is unknown, and so is a stray
        // word without dashes.
        const auto option = std::find_if(command.options.begin(), command.options.end(),
                                         [&](const SimOption& o) { return name == o.name; });
        if (option == command.options.end())
            return {std::nullopt, QStringLiteral("unknown option \"%1\"").arg(name)};
        if (!option->value) {
            // A flag is stored with an empty text, so contains() is what tells that it was given.
            options.insert(name, QString());
            continue;
        }
        // An empty word is refused like a missing one, so an option that takes a value is never
        // stored without one.
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
            return {std::nullopt, QStringLiteral("%1 needs a value").arg(name)};
        // The increment steps over the value, so the loop does not read it as an option. For --tls
        // --overlay /tmp/sim, the flag is stored at i = 0, the folder is read from index 2 as i
        // goes from 1 to 2, and the loop then ends.
        options.insert(name, arguments.at(++i));
    }
    // Runs after the words are read, so options may come in any order.
    for (const SimOption& option : command.options)
        if (option.required && !options.contains(QString::fromLatin1(option.name)))
            return {std::nullopt, QStringLiteral("%1 is required").arg(option.name)};
    return {options, {}};
}

QString simUsage() {
    QString usage = QStringLiteral(
        "usage: zorv-sim COMMAND [OPTION]...\n"
        "Starts a simulator, prints one line saying where it listens, and runs until it is\n"
        "interrupted (SIGINT or SIGTERM).\n\n");
    for (const SimCommand& command : simCommands()) {
        usage += QStringLiteral("  zorv-sim %1").arg(command.name);
        for (const SimOption& option : command.options) {
            QString text = QString::fromLatin1(option.name);
            if (option.value)
                text += u' ' + QString::fromLatin1(option.value);
            // Brackets mark what may be left out: the first row prints as zorv-sim gateway [--tls]
            // --overlay DIR.
            usage += u' ' + (option.required ? text : u'[' + text + u']');
        }
        usage += u'\n';
        // Split so that each line gets the indent; a help text ending in a newline would add a
        // line of blanks.
        for (const QString& line : QString::fromLatin1(command.help).split(u'\n'))
            usage += QStringLiteral("      ") + line + u'\n';
    }
    // Written out by hand because modem has no row in simCommands(), so a change to the arguments
    // of runModemTool() must be repeated here.
    usage += QStringLiteral(
        "  zorv-sim modem decode FILE.wav [-v]\n"
        "      prints the reader frames the phone's decoder finds in a 44.1 kHz 16-bit\n"
        "      mono recording, one hex line each however many bursts it spans (-v: the\n"
        "      flag byte/number of its cells first, and the management cells).\n"
        "  zorv-sim modem encode HEX FILE.wav\n"
        "      writes the phone's waveform for one message as the link sends it.\n"
        "\nThen point the demo at the folder, for example:\n"
        "  zorv-sim gateway --overlay /tmp/sim &\n"
        "  zorv-sim mp200 --overlay /tmp/sim &\n"
        "  ZORV_BUNDLE_OVERLAY=/tmp/sim zorv-demo call requestSearchTransactionHistory \\\n"
        "      --header userId=demo-merchant --header userPassword=DemoPass1 --header locale=en\n"
        "A whole payment, and a reader update:\n"
        "  zorv-sim mp200 --profile magstripe-approved --overlay /tmp/pay &\n"
        "  ZORV_BUNDLE_OVERLAY=/tmp/pay zorv-demo call startPayment --cooperate \\\n"
        "      --header userId=demo-merchant --header userPassword=DemoPass1 \\\n"
        "      --header readerType=ctMP200 --param amount=1500\n"
        "  zorv-sim tms --overlay /tmp/pay &\n"
        "  ZORV_BUNDLE_OVERLAY=/tmp/pay zorv-demo call requestReaderAppUpdateBT --cooperate \\\n"
        "      --header userId=demo-merchant --header userPassword=DemoPass1 \\\n"
        "      --header readerType=ctMP200\n"
        "With --tls, also let the demo read the defaults that trust the test authority:\n"
        "  ZORV_BUNDLE_OVERLAY=/tmp/sim ZORV_USER_DEFAULTS_DIR=/tmp/sim zorv-demo call ...\n");
    return usage;
}

} // namespace zorv::sim
