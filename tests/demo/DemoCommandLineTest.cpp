#include "DemoCommandLine.h"
#include "sim/gateway/FakeGateway.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::demo;

TEST(DemoCommandLine, RefusesWhatItCannotRun) {
    const QStringList refused[] = {
        {"--bogus"},
        {"--auto", "now"},
        {"call"},
        {"call", "requestNothing"},
        {"call", "requestReport", "--param"},
        {"call", "requestReport", "--param", "reportTimeFrom"},
        {"call", "requestReport", "--param", "=1"},
        {"call", "requestReport", "--param", "noSuchKey=1"},
        {"call", "requestReport", "--param", "orderId=1"}, // the key's text is "orderID"
        {"call", "requestReport", "--query", "email=a"},
    };
    for (const auto& arguments : refused) {
        const DemoParseResult result = parseDemoCommandLine(arguments);
        EXPECT_FALSE(result.command) << arguments.join(' ').toStdString();
        EXPECT_FALSE(result.error.isEmpty());
    }
}

TEST(DemoCommandLine, ReadsKeysByTheirTextAndValuesWhole) {
    const DemoParseResult result =
        parseDemoCommandLine({"call", "requestSendReceipt", "--header", "userId=u", "--header",
                              "userPassword=", "--param", "orderID=O1", "--param", "email=a=b@c"});
    ASSERT_TRUE(result.command) << result.error.toStdString();
    const DemoCommand& c = *result.command;
    EXPECT_EQ(c.mode, DemoCommand::Mode::Call);
    EXPECT_EQ(c.operation, "requestSendReceipt");
    EXPECT_EQ(c.headerParams.value(ZorvRequestParam::userId()), "u");
    ASSERT_TRUE(c.headerParams.contains(ZorvRequestParam::userPassword()));
    EXPECT_TRUE(c.headerParams.value(ZorvRequestParam::userPassword()).isEmpty());
    EXPECT_EQ(c.requestParams.value(ZorvRequestParam::orderId()), "O1");
    EXPECT_EQ(c.requestParams.value(ZorvRequestParam::email()), "a=b@c");
    EXPECT_EQ(parseDemoCommandLine({}).command->mode, DemoCommand::Mode::Window);
    EXPECT_EQ(parseDemoCommandLine({"--auto"}).command->mode, DemoCommand::Mode::Auto);
}

namespace {
struct DemoRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};
DemoRun runDemo(const QStringList& arguments, const QString& overlay = QString()) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZORV_BUNDLE_OVERLAY"), overlay);
    // Settings and output files stay inside the test's own folder.
    const QString folder = test::makeTempFolder("demo-run");
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(ZORV_DEMO_PATH), arguments);
    // The fake gateway of a test lives in this process: keep its loop turning.
    EXPECT_TRUE(test::runUntil([&] { return process.state() == QProcess::NotRunning; }, 120000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}
} // namespace

TEST(DemoProgram, UsageErrorsExitNonZero) {
    const DemoRun run = runDemo({"call", "startPaymentNow"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("usage:"));
    EXPECT_TRUE(run.out.isEmpty());
}

TEST(DemoProgram, CallPrintsTheResponseEvenOfAFailure) {
    const DemoRun run = runDemo({"call", "requestSearchTransactionHistory", "--header", "locale=EN",
                                 "--header", "userId=u", "--header", "userPassword=p"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(json.value("status").toString(), "failure");
    EXPECT_EQ(json.value("errorCode").toString(), "3204");
}

TEST(DemoProgram, AutoRunAnswersEveryScreenlessOperationFromTheFakeGateway) {
    const DemoRun run = runDemo({"--auto"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each response follows its "== OPERATION" line.
    QMap<QString, QJsonObject> responses;
    QString current;
    QByteArray json;
    const auto flush = [&] {
        if (!current.isEmpty())
            responses.insert(current, QJsonDocument::fromJson(json).object());
        json.clear();
    };
    for (const QByteArray& line : run.out.split('\n')) {
        if (line.startsWith("== ")) {
            flush();
            current = QString::fromUtf8(line.mid(3));
        } else {
            json += line;
        }
    }
    flush();
    for (const char* name :
         {"requestSearchTransactionHistory", "requestReport", "requestSendReceipt",
          "requestChangePassword", "requestTCardAccount"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(responses.contains(name));
        EXPECT_EQ(responses.value(name).value("status").toString(), "success");
    }
    EXPECT_EQ(
        responses.value("requestSearchTransactionHistory").value("historyList").toArray().size(),
        1);
    EXPECT_FALSE(responses.value("requestTCardAccount").value("tcardNumber").toString().isEmpty());
}

TEST(DemoProgram, CallReachesTheGatewayNamedByAnOverlay) {
    sim::FakeGateway gateway;
    gateway.setAccount("overlay-user", "overlay-pass");
    ASSERT_TRUE(gateway.listenPlain());
    const QString overlay = test::makeTempFolder("demo-overlay");
    // Only the file is wanted here: the demo process reads it.
    ASSERT_TRUE(sim::FakeGateway::pointLibraryAt(gateway.baseUrl(), overlay));
    const DemoRun run = runDemo({"call", "requestSendReceipt", "--header", "userId=overlay-user",
                                 "--header", "userPassword=overlay-pass", "--param", "orderID=O7",
                                 "--param", "email=shop@example.com"},
                                overlay);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object().value("status").toString(), "success");
    ASSERT_EQ(gateway.requests().size(), 1u);
    EXPECT_TRUE(gateway.requests().front().digestValid);
    EXPECT_EQ(gateway.requests().front().json().value("orderID").toString(), "O7");
}

// Whatever ends the exchange, the call prints one answer and exits cleanly.
TEST(DemoProgram, CallPrintsOneAnswerWhateverEndsTheExchange) {
    using sim::ScriptedReply;
    const std::pair<const char*, ScriptedReply> cases[] = {
        {"closed after the request", ScriptedReply::endWith(ScriptedReply::Ending::Close)},
        {"reset after the request", ScriptedReply::endWith(ScriptedReply::Ending::Reset)},
        {"reply over the limit", ScriptedReply::streamed(17 * 1024 * 1024, true)},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        sim::FakeGateway gateway;
        gateway.setAccount("u", "p");
        ASSERT_TRUE(gateway.listenPlain());
        gateway.enqueue(reply);
        const QString overlay = test::makeTempFolder("demo-overlay");
        ASSERT_TRUE(sim::FakeGateway::pointLibraryAt(gateway.baseUrl(), overlay));
        const DemoRun run = runDemo({"call", "requestSearchTransactionHistory", "--header",
                                     "userId=u", "--header", "userPassword=p"},
                                    overlay);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonDocument answer = QJsonDocument::fromJson(run.out);
        EXPECT_EQ(answer.object().value("errorCode").toString(), "1006") << run.out.toStdString();
        EXPECT_EQ(gateway.requests().size(), 1u);
    }

    // An endpoint file that cannot be read: nothing to send to.
    const QString overlay = test::makeTempFolder("demo-unreadable");
    test::writeFile(overlay, "HttpConfig.plist", "<plist><dict><key>host");
    const DemoRun run = runDemo({"call", "requestSearchTransactionHistory", "--header", "userId=u",
                                 "--header", "userPassword=p"},
                                overlay);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object().value("errorCode").toString(), "1006");
}
