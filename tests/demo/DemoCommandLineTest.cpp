#include "DemoCommandLine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::demo;

TEST(DemoCommandLine, RefusesWhatItCannotRun) {
    const QStringList refused[] = {
        {"--bogus"},
        {"--auto"},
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
}

namespace {
struct DemoRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};
DemoRun runDemo(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(ZORV_DEMO_PATH), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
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
