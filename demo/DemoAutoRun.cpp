#include "DemoAutoRun.h"

#include "DemoHostScreen.h"
#include "DemoOperations.h"
#include "DemoRunner.h"
#include "DemoScreenDriver.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animator.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/mp200/Mp200Simulator.h"
#include "sim/tms/FakeTmsServer.h"
#include "update/PcMP200UpdateConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace zorv::demo {

namespace {

using K = ZorvRequestParam;

const QString kOutFolder = QStringLiteral("out/demo");
// No step of the demo takes longer than this unless something is wrong.
constexpr int kStepLimitMs = 60'000;

// One captured order, so the history search shows what a merchant sees.
sim::ScriptedReply historyWithOneOrder(const sim::RecordedRequest&) {
    const QJsonObject order{{"orderID", "O0000000001"},
                            {"orderReferenceID", "KXNQBLWE-0001"},
                            {"amount", "1200"},
                            {"paymentMethodCode", "001"},
                            {"orderStatus", "capture"},
                            {"paymentTime", "20261213101500"},
                            {"cardNumber", "411111******1111"}};
    return sim::ScriptedReply::json(
        {{"status", "success"}, {"resultCode", "000"}, {"orderInfos", QJsonArray{order}}});
}

// A whole payment of 1,500 yen: the card the simulated reader plays, the
// merchant's configuration, the method asked for, and what is done with
// the order afterwards.
struct DemoPayment {
    const char* profile;
    const char* config;
    const char* paymentMethodCode; // null: the configuration decides
    const char* afterSale;         // "requestRefund", "requestCancel" or null
};

const DemoPayment kPayments[] = {
    {"chip-ic-choice-pin", "cardLump", nullptr, "requestRefund"},
    {"contactless-captured", "cardLump", nullptr, "requestCancel"},
    {"magstripe-approved", "cardLump", nullptr, nullptr},
    {"unionpay-swipe-with-pin", "allServices", "002", nullptr},
};

void print(const QString& title, const std::optional<ZorvResponseDictionary>& response) {
    std::printf("== %s\n%s\n", qPrintable(title),
                response ? response->toJson().constData() : "no answer");
    std::fflush(stdout);
}

// Everything the demo stands up around the library: the fake gateway, the
// simulated MP200 on a local socket, the fake update server, the host's
// screen and the overlay folder that points the library at them.
class DemoBench {
public:
    bool start() {
        const ZorvRequestDictionary header = demoHeader();
        gateway.setAccount(header.value(K::userId()), header.value(K::userPassword()));
        gateway.setRefuseBadBodies(true);
        gateway.setCommandScript(TransactionCommandType::Search, historyWithOneOrder);
        if (!gateway.listenPlain())
            return fail("the fake gateway could not listen on 127.0.0.1");
        if (!overlay.isValid() || !gateway.pointLibraryHere(overlay.path()))
            return fail("could not write the gateway settings");
        if (!reader.listen(
                QStringLiteral("zorv-demo-mp200-%1").arg(QCoreApplication::applicationPid())))
            return fail("the simulated reader could not listen on a local socket");
        tms.files = sim::FakeTmsServer::sampleUpdate();
        if (!tms.listenPlain() || !tms.writeUpdateConfig(overlay.path()))
            return fail("the fake update server could not start");
        Bundle& bundle = Bundle::current();
        const QString before = bundle.overlayFolder();
        bundle.setOverlayFolder(overlay.path());
        PcMP200UpdateConfig::reloadFromBundle();
        bundle.setOverlayFolder(before);

        AccessoryEndpoint endpoint;
        endpoint.kind = AccessoryEndpoint::Kind::LocalSocket;
        endpoint.address = reader.socketPath();
        endpoint.name = QStringLiteral("MP200");
        endpoint.protocolStrings = {reader.config().protocolString};
        endpoint.serialNumber = reader.config().serialNumber;
        accessory = AccessoryManager::shared().attach(endpoint);
        return true;
    }

    ~DemoBench() {
        if (accessory)
            AccessoryManager::shared().detach(accessory);
    }

    static bool fail(const char* why) {
        std::fprintf(stderr, "zorv-demo: %s\n", why);
        return false;
    }

    sim::FakeGateway gateway;
    sim::Mp200Simulator reader;
    sim::FakeTmsServer tms;
    QTemporaryDir overlay;
    AccessoryPtr accessory;
    DemoHostScreen host;
};

bool isScreenless(const DemoOperation& operation) {
    for (const char* name :
         {"startPayment", "requestRefund", "requestCancel", "requestReaderAppUpdateBT"})
        if (qstrcmp(operation.name, name) == 0)
            return false;
    return true;
}

// Runs `operation` while a cooperating person acts on its screens, each
// screen written to out/demo/<name>-NN-<Screen>.png.
std::optional<ZorvResponseDictionary> runCooperating(DemoBench& bench, ZorvHandler& handler,
                                                     const char* operation,
                                                     const ZorvRequestDictionary& request,
                                                     const QString& name) {
    DemoScreenDriver driver(bench.host.window(), {true, {}, kOutFolder, name});
    return runAndWait(handler, *findDemoOperation(QString::fromLatin1(operation)), demoHeader(),
                      request, kStepLimitMs);
}

void runPayments(DemoBench& bench, ZorvHandler& handler) {
    for (const DemoPayment& payment : kPayments) {
        const QString name = QString::fromLatin1(payment.profile);
        QString error;
        const auto profile = sim::CardProfile::named(name, &error);
        if (!profile) {
            std::fprintf(stderr, "zorv-demo: %s\n", qPrintable(error));
            continue;
        }
        sim::CardProfilePlayer player(*profile, bench.reader, bench.gateway);
        bench.gateway.setCommandScript(TransactionCommandType::Config,
                                       sim::configScript(QString::fromLatin1(payment.config)));
        // A PIN the reader asks for is typed on its keypad at once.
        QTimer keypad;
        QObject::connect(&keypad, &QTimer::timeout, &player, [&player] {
            if (player.paused())
                player.release();
        });
        keypad.start(200);

        ZorvRequestDictionary request;
        request.insert(K::amount(), QStringLiteral("1500"));
        request.insert(K::completeView(), QStringLiteral("1"));
        if (payment.paymentMethodCode)
            request.insert(K::paymentMethodCode(), QString::fromLatin1(payment.paymentMethodCode));
        const auto response = runCooperating(bench, handler, "startPayment", request, name);
        print(QStringLiteral("startPayment ") + name, response);
        const QString orderID = response ? response->text(ZorvResponseParam::orderId()) : QString();
        if (!payment.afterSale || orderID.isEmpty())
            continue;
        ZorvRequestDictionary order;
        order.insert(K::orderId(), orderID);
        print(QString::fromLatin1(payment.afterSale),
              runAndWait(handler, *findDemoOperation(QString::fromLatin1(payment.afterSale)),
                         demoHeader(), order, kStepLimitMs));
    }
    bench.gateway.setCommandScript(TransactionCommandType::Config, {});
}

// The reader update from the fake server, once with its dialogs (their
// buttons pressed) and once silent.
void runReaderUpdates(DemoBench& bench, ZorvHandler& handler) {
    bench.reader.config().script = sim::Mp200SimScript::updateAnswers();
    for (const bool dialogs : {true, false}) {
        ZorvRequestDictionary request;
        request.insert(K::progressDialog(), dialogs ? QStringLiteral("1") : QStringLiteral("0"));
        const QString name = dialogs ? QStringLiteral("requestReaderAppUpdateBT")
                                     : QStringLiteral("requestReaderAppUpdateBT silent");
        print(name, runCooperating(bench, handler, "requestReaderAppUpdateBT", request,
                                   dialogs ? QStringLiteral("update-dialogs")
                                           : QStringLiteral("update-silent")));
    }
}

} // namespace

int runAutoDemo() {
    QDir out(kOutFolder);
    out.mkpath(QStringLiteral("."));
    for (const QString& old : out.entryList({QStringLiteral("*.png")}, QDir::Files))
        out.remove(old);
    // The library's exchange log goes to a file, so the terminal shows the
    // responses alone.
    auto log = std::make_shared<QFile>(out.filePath(QStringLiteral("zorv.log")));
    if (log->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        Log::setSink([log](LogArea, const QString& line) {
            log->write(line.toUtf8());
            log->write("\n");
        });
    // Screens settle at once; the pictures show where each one ends.
    Animator::setInstant(true);

    DemoBench bench;
    if (!bench.start())
        return 1;
    ZorvHandler handler;
    for (const DemoOperation& operation : demoOperations())
        if (isScreenless(operation))
            print(QString::fromLatin1(operation.name),
                  runAndWait(handler, operation, demoHeader(), sampleRequestOf(operation),
                             kStepLimitMs));
    runPayments(bench, handler);
    runReaderUpdates(bench, handler);
    std::printf("Screens are in %s/, the library's log in %s\n", qPrintable(kOutFolder),
                qPrintable(log->fileName()));
    return 0;
}

} // namespace zorv::demo
