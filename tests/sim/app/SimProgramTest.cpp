/*
 * Runs the simulator and demo programs as real child processes and checks that clients find the
 * simulators through a shared overlay folder. A test starts its simulators on one folder, waits
 * for their ready lines, and then lets the demo or the in-process library work against that
 * folder. Waiting first matters, since starting a process returns before it listens. Tests that
 * expect a running simulator end by checking that it stops normally, while the refusal tests check
 * exit codes and error text instead.
 */
#include "platform/accessory/AccessoryManager.h"
#include "platform/foundation/Bundle.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// An upper limit in milliseconds for a child to start or to stop. The waits end as soon as their
// condition holds, so a quick child costs little.
constexpr int kStartMs = 30000;

// Drops the two ZORV variables from the inherited environment, so the settings of whoever runs the
// tests cannot steer a child. callWithTheDemo() puts back the ones it needs.
QProcessEnvironment cleanEnvironment(const QString& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ZORV_BUNDLE_OVERLAY"));
    environment.remove(QStringLiteral("ZORV_USER_DEFAULTS_DIR"));
    // Settings stay inside the test's own folder.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    return environment;
}

// One zorv-sim child, stopped as a person stops it: with SIGTERM.
class SimProcess {
public:
    // Returns without waiting for the child. The temporary folder is also the working directory,
    // so a relative overlay such as "x" resolves inside it.
    explicit SimProcess(const QStringList& arguments) {
        const QString folder = test::makeTempFolder("sim-run");
        process_.setProcessEnvironment(cleanEnvironment(folder));
        process_.setWorkingDirectory(folder);
        process_.start(QStringLiteral(ZORV_SIM_PATH), arguments);
    }
    // Reached with a live child when a test leaves early or terminate() timed out. Waiting after
    // the kill keeps the QProcess from being destroyed while its child still runs.
    ~SimProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // The line it prints once it listens; empty when it ended first.
    QString readyLine() {
        // The second condition ends the wait early for a child that exits at once; without it each
        // refused command line would take the full 30 seconds. A timeout also gives an empty line.
        test::runUntil(
            [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
            kStartMs);
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // True when SIGTERM ended it normally with status 0.
    bool terminate() {
        process_.terminate();
        test::runUntil([&] { return process_.state() == QProcess::NotRunning; }, kStartMs);
        // The state is checked first because a QProcess whose child has not ended can also report
        // NormalExit and 0. A child killed outright by the signal counts as a crash, so it has to
        // handle SIGTERM itself.
        return process_.state() == QProcess::NotRunning &&
               process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// Runs `zorv-demo call OPERATION` as the demo account against the
// simulators the overlay names; its one answer.
QJsonObject callWithTheDemo(const QString& overlay, const QStringList& call,
                            bool trustTheTestAuthority = false) {
    QProcess demo;
    QProcessEnvironment environment = cleanEnvironment(test::makeTempFolder("demo-run"));
    environment.insert(QStringLiteral("ZORV_BUNDLE_OVERLAY"), overlay);
    // Trust is given by letting the demo read its user defaults from the overlay folder too.
    // Otherwise the variable stays unset.
    if (trustTheTestAuthority)
        environment.insert(QStringLiteral("ZORV_USER_DEFAULTS_DIR"), overlay);
    demo.setProcessEnvironment(environment);
    // The operation and its own options come first and the account headers last, so callers pass
    // only what differs between operations.
    demo.start(QStringLiteral(ZORV_DEMO_PATH),
               QStringList{"call"} + call +
                   QStringList{"--header", "userId=demo-merchant", "--header",
                               "userPassword=DemoPass1", "--header", "locale=en"});
    // ASSERT cannot be used in a function that returns a value, so a timeout is recorded and the
    // code goes on. Output that is no JSON object becomes an empty object, whose status then fails
    // the caller's comparison.
    EXPECT_TRUE(test::runUntil([&] { return demo.state() == QProcess::NotRunning; }, 120000));
    // An operation answered with "failure" still has to exit with 0: the untrusted TLS case passes
    // through here.
    EXPECT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(demo.readAllStandardOutput()).object();
}

QJsonObject searchHistoryWithTheDemo(const QString& overlay, bool trustTheTestAuthority) {
    return callWithTheDemo(overlay, {"requestSearchTransactionHistory"}, trustTheTestAuthority);
}

} // namespace

TEST(SimProgram, TheDemoReachesTheGatewayThroughTheFolderItWrote) {
    struct Case {
        const char* name;
        bool tls;
        bool trust;
        const char* status;
        const char* scheme;
    };
    const Case cases[] = {
        {"plain", false, false, "success", "http://127.0.0.1:"},
        {"TLS, the client trusts the test authority", true, true, "success", "https://127.0.0.1:"},
        // The certificate is checked, not waved through.
        {"TLS, the client does not trust it", true, false, "failure", "https://127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no endpoint written by an earlier gateway can be picked
        // up.
        const QString overlay = test::makeTempFolder("sim-overlay");
        QStringList arguments{"gateway", "--overlay", overlay};
        if (c.tls)
            arguments << "--tls";
        SimProcess gateway(arguments);
        SimProcess reader({"mp200", "--overlay", overlay});
        // Both ready lines are read before the demo starts, since it needs the two endpoints.
        const QString gatewayLine = gateway.readyLine();
        EXPECT_TRUE(gatewayLine.contains(c.scheme)) << gatewayLine.toStdString();
        EXPECT_TRUE(reader.readyLine().startsWith("mp200 listening on"));

        const QJsonObject answer = searchHistoryWithTheDemo(overlay, c.trust);
        EXPECT_EQ(answer.value("status").toString(), c.status);
        // Wrapped so that the texts are compared; two plain char pointers would compare addresses.
        if (QLatin1String(c.status) == QLatin1String("failure")) {
            EXPECT_EQ(answer.value("errorCode").toString(), "1006");
        }

        EXPECT_TRUE(gateway.terminate());
        EXPECT_TRUE(reader.terminate());
    }
}

TEST(SimProgram, TheLibraryFindsTheReaderByTheEndpointFileItWrote) {
    const QString overlay = test::makeTempFolder("sim-reader");
    SimProcess reader({"mp200", "--overlay", overlay});
    const QString line = reader.readyLine();
    ASSERT_TRUE(line.startsWith("mp200 listening on")) << line.toStdString();

    Bundle& bundle = Bundle::current();
    // The bundle is shared by the whole process, so the overlay is switched just for the attach
    // call and then put back for later tests. No ASSERT stands between the two switches, as an
    // early return would leave the overlay in place.
    const QString before = bundle.overlayFolder();
    bundle.setOverlayFolder(overlay);
    AccessoryManager::shared().attachConfiguredEndpoints();
    bundle.setOverlayFolder(before);

    PcCardReaderMP200Controller& controller = PcCardReaderMP200Controller::instance();
    controller.mp200Connect().setNameOfInitiative(controller.className());
    controller.start([] {}, [] {}, [](const PcBlueToothDataPtr&) {});
    // The callbacks given to start() are empty, so polling the controller's data is how the test
    // learns that the reader answered.
    EXPECT_TRUE(
        test::runUntil([&] { return controller.mp200Data().mp200AppVersion() == "11"; }, kStartMs))
        << "the reader's facts never arrived";
    // The controller is a singleton that outlives this test, so it is stopped before its reader
    // goes away.
    controller.stop();
    EXPECT_TRUE(reader.terminate());
}

TEST(SimProgram, ACardProfileAndTheUpdateServerServeWholeOperationsByHand) {
    const QString overlay = test::makeTempFolder("sim-profile");
    SimProcess reader({"mp200", "--profile", "chip-approved", "--overlay", overlay});
    SimProcess tms({"tms", "--overlay", overlay});
    const QString line = reader.readyLine();
    // With a card profile the mp200 process serves a gateway as well and names it in the same
    // ready line, so no separate gateway is started here.
    ASSERT_TRUE(line.contains("card chip-approved; gateway listening on http://127.0.0.1:"))
        << line.toStdString();
    ASSERT_TRUE(tms.readyLine().startsWith("tms listening on http://127.0.0.1:"));

    const QJsonObject payment = callWithTheDemo(
        overlay, {"startPayment", "--header", "readerType=ctMP200", "--param", "amount=1500"});
    EXPECT_EQ(payment.value("status").toString(), "success");
    EXPECT_FALSE(payment.value("orderID").toString().isEmpty());
    const QJsonObject update = callWithTheDemo(
        overlay, {"requestReaderAppUpdateBT", "--cooperate", "--header", "readerType=ctMP200"});
    EXPECT_EQ(update.value("status").toString(), "success");

    EXPECT_TRUE(reader.terminate());
    EXPECT_TRUE(tms.terminate());
}

TEST(SimProgram, AnUnknownCardOrConfigurationStartsNothingAndListsTheKnownOnes) {
    // The expected name is absent from the arguments of its own case, so finding it in the error
    // text shows that it came from the list of known ones.
    const std::pair<QStringList, const char*> cases[] = {
        {{"mp200", "--profile", "no-such-card", "--overlay", "x"}, "chip-approved"},
        {{"mp200", "--profile", "chip-approved", "--config", "nothing", "--overlay", "x"},
         "allServices"},
    };
    for (const auto& [arguments, listed] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        SimProcess sim(arguments);
        EXPECT_TRUE(sim.readyLine().isEmpty());
        // A well-formed command line with an unknown name ends with 1, while a usage error below
        // ends with 2.
        EXPECT_EQ(sim.process().exitCode(), 1);
        EXPECT_TRUE(sim.process().readAllStandardError().contains(listed));
    }
}

TEST(SimProgram, UsageErrorsStartNothing) {
    // In order: no arguments, an unknown simulator, a gateway without a folder, --overlay without
    // its value, and --tls given to mp200, although the gateway accepts it.
    const QStringList refused[] = {
        {}, {"modem"}, {"gateway"}, {"gateway", "--overlay"}, {"mp200", "--tls", "--overlay", "x"},
    };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        SimProcess sim(arguments);
        EXPECT_TRUE(sim.readyLine().isEmpty());
        // The exit code is valid here because readyLine() returned on the child's end. Error text
        // has its own channel, so reading the line did not consume it.
        EXPECT_EQ(sim.process().exitCode(), 2);
        EXPECT_TRUE(sim.process().readAllStandardError().contains("usage:"));
    }
}
