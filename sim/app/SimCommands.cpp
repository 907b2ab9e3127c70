#include "SimCommands.h"

#include "gateway/APIManager.h"
#include "platform/foundation/UserDefaults.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/mp200/Mp200Simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <algorithm>

namespace zorv::sim {

namespace {

// The account the demo host signs in with, so its window works unchanged.
const QString kUserId = QStringLiteral("demo-merchant");
const QString kUserPassword = QStringLiteral("DemoPass1");
const QString kCaFileName = QStringLiteral("zorv-sim-ca.pem");

SimStart failed(const QString& error) {
    return {nullptr, {}, error};
}

// The overlay folder as an absolute path, made when missing.
std::optional<QString> overlayFolder(const SimOptions& options) {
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
    QFile::remove(caPath);
    if (!QFile::copy(QStringLiteral(":/certs/trusted-ca.pem"), caPath))
        return false;
    UserDefaults& defaults = UserDefaults::standard();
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
    return !key.isNull() && !certificates.isEmpty() && gateway.listenTls(certificates.first(), key);
}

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
    const QString ready =
        QStringLiteral("gateway listening on %1 (overlay %2)").arg(gateway->baseUrl(), *folder);
    return {std::move(gateway), ready, {}};
}

SimStart startMp200(const SimOptions& options) {
    const auto folder = overlayFolder(options);
    if (!folder)
        return failed(QStringLiteral("cannot make the overlay folder"));
    auto reader = std::make_unique<Mp200Simulator>();
    if (!reader->listen(
            QStringLiteral("zorv-sim-mp200-%1").arg(QCoreApplication::applicationPid())))
        return failed(QStringLiteral("the reader cannot listen on a local socket"));
    if (!reader->writeEndpointFile(*folder))
        return failed(QStringLiteral("cannot write AccessoryEndpoints.plist to %1").arg(*folder));
    const QString ready =
        QStringLiteral("mp200 listening on %1 (overlay %2)").arg(reader->socketPath(), *folder);
    return {std::move(reader), ready, {}};
}

const SimOption kOverlay{"--overlay", "DIR", true};

} // namespace

const std::vector<SimCommand>& simCommands() {
    static const std::vector<SimCommand> commands{
        {"gateway",
         {{"--tls"}, kOverlay},
         "a fake payment gateway on 127.0.0.1 (account userId demo-merchant, userPassword\n"
         "DemoPass1); writes DIR/HttpConfig.plist. With --tls it also writes the test\n"
         "authority zorv-sim-ca.pem and a defaults.ini that trusts it to DIR.",
         startGateway},
        {"mp200",
         {kOverlay},
         "a simulated MP200 reader on a local socket; writes DIR/AccessoryEndpoints.plist.",
         startMp200},
    };
    return commands;
}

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
        const auto option = std::find_if(command.options.begin(), command.options.end(),
                                         [&](const SimOption& o) { return name == o.name; });
        if (option == command.options.end())
            return {std::nullopt, QStringLiteral("unknown option \"%1\"").arg(name)};
        if (!option->value) {
            options.insert(name, QString());
            continue;
        }
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
            return {std::nullopt, QStringLiteral("%1 needs a value").arg(name)};
        options.insert(name, arguments.at(++i));
    }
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
            usage += u' ' + (option.required ? text : u'[' + text + u']');
        }
        usage += u'\n';
        for (const QString& line : QString::fromLatin1(command.help).split(u'\n'))
            usage += QStringLiteral("      ") + line + u'\n';
    }
    usage += QStringLiteral(
        "\nThen point the demo at the folder, for example:\n"
        "  zorv-sim gateway --overlay /tmp/sim &\n"
        "  zorv-sim mp200 --overlay /tmp/sim &\n"
        "  ZORV_BUNDLE_OVERLAY=/tmp/sim zorv-demo call requestSearchTransactionHistory \\\n"
        "      --header userId=demo-merchant --header userPassword=DemoPass1 --header locale=en\n"
        "With --tls, also let the demo read the defaults that trust the test authority:\n"
        "  ZORV_BUNDLE_OVERLAY=/tmp/sim ZORV_USER_DEFAULTS_DIR=/tmp/sim zorv-demo call ...\n");
    return usage;
}

} // namespace zorv::sim
