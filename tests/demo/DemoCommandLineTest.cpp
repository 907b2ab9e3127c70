/*
 * Tests the demo host both through its argument parser, called directly, and as a finished program
 * started as a child process, judged by its exit code, output, messages and picture files.
 * runDemo() starts the program in a folder of its own and keeps this process's event loop turning
 * until it exits, because the fake gateway and the simulated reader answer from here. An overlay
 * folder handed over in the environment tells the child where to find them. PaymentCall prepares
 * that pair for card payments: play() loads a card, pay() runs one payment and sent() counts what
 * reached the gateway.
 */
#include "DemoCommandLine.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::demo;

// A refusal is an unset command together with a message. Keys must match a known text exactly,
// options must be known and have their value, and a timeout must be a number above zero.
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
        {"call", "startPayment", "--tap"},
        {"call", "startPayment", "--tap", ""},
        {"call", "startPayment", "--timeout", "0"},
        {"call", "startPayment", "--timeout", "-5"},
        {"call", "startPayment", "--timeout", "ten"},
        {"call", "startPayment", "--timeout"},
        {"call", "startPayment", "--cooperate", "yes"},
    };
    for (const auto& arguments : refused) {
        const DemoParseResult result = parseDemoCommandLine(arguments);
        EXPECT_FALSE(result.command) << arguments.join(' ').toStdString();
        EXPECT_FALSE(result.error.isEmpty());
    }
}

// An entry is split at its first "=" only: "email=a=b@c" gives the key email and the value
// "a=b@c". "userPassword=" is a key with an empty value, not an error.
TEST(DemoCommandLine, ReadsKeysByTheirTextAndValuesWhole) {
    const DemoParseResult result =
        parseDemoCommandLine({"call", "requestSendReceipt", "--header", "userId=u", "--header",
                              "userPassword=", "--param", "orderID=O1", "--param", "email=a=b@c"});
    ASSERT_TRUE(result.command) << result.error.toStdString();
    const DemoCommand& c = *result.command;
    EXPECT_EQ(c.mode, DemoCommand::Mode::Call);
    EXPECT_EQ(c.operation, "requestSendReceipt");
    EXPECT_EQ(c.headerParams.value(ZorvRequestParam::userId()), "u");
    // Asked before the value is read, because an empty value alone would not show that the key was
    // kept.
    ASSERT_TRUE(c.headerParams.contains(ZorvRequestParam::userPassword()));
    EXPECT_TRUE(c.headerParams.value(ZorvRequestParam::userPassword()).isEmpty());
    EXPECT_EQ(c.requestParams.value(ZorvRequestParam::orderId()), "O1");
    EXPECT_EQ(c.requestParams.value(ZorvRequestParam::email()), "a=b@c");
    // From here on, the defaults when no development option is given.
    EXPECT_FALSE(c.cooperate);
    EXPECT_TRUE(c.taps.isEmpty());
    EXPECT_EQ(c.timeoutSeconds, 60);
    // No arguments at all is a valid command and opens the window.
    EXPECT_EQ(parseDemoCommandLine({}).command->mode, DemoCommand::Mode::Window);
    EXPECT_EQ(parseDemoCommandLine({"--auto"}).command->mode, DemoCommand::Mode::Auto);
}

TEST(DemoCommandLine, ReadsTheHostsDevelopmentOptionsAnywhereAfterTheOperation) {
    const DemoParseResult result = parseDemoCommandLine(
        {"call", "startPayment", "--tap", "buttonSubmit", "--param", "amount=1500", "--cooperate",
         "--timeout", "5", "--tap", "alertButton0"});
    ASSERT_TRUE(result.command) << result.error.toStdString();
    EXPECT_TRUE(result.command->cooperate);
    // A repeated --tap adds to the list, and the order on the command line is kept, since the taps
    // are carried out one after the other.
    EXPECT_EQ(result.command->taps, QStringList({"buttonSubmit", "alertButton0"}));
    EXPECT_EQ(result.command->timeoutSeconds, 5);
    EXPECT_EQ(result.command->requestParams.value(ZorvRequestParam::amount()), "1500");
}

namespace {
// What one finished run left behind. For a single call, out holds nothing but the answer's JSON
// and err takes the usage text and the progress messages, so a test can parse out as it is.
struct DemoRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
    QString folder; // the working folder it ran in
};
// How long a run that is to be left waiting on a scene is given: time enough
// for the program to start and reach the scene on a busy two-core machine,
// where three seconds did not always reach it.
const char* const kWaitingSeconds = "20";

// Runs the demo program to its end. If the two minutes pass first, the test is marked as failed
// but goes on with what was read so far, and the QProcess destructor kills the program.
DemoRun runDemo(const QStringList& arguments, const QString& overlay = QString()) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set even when no overlay is wanted, so that a value in the environment of the test run does
    // not reach the child.
    environment.insert(QStringLiteral("ZORV_BUNDLE_OVERLAY"), overlay);
    // Settings and output files stay inside the test's own folder.
    const QString folder = test::makeTempFolder("demo-run");
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(ZORV_DEMO_PATH), arguments);
    // The fake gateway of a test lives in this process: keep its loop turning.
    EXPECT_TRUE(test::runUntil([&] { return process.state() == QProcess::NotRunning; }, 120000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError(),
            folder};
}
} // namespace

// The usage text goes to the error stream; standard output stays empty, so a caller that parses it
// never takes usage text for an answer.
TEST(DemoProgram, UsageErrorsExitNonZero) {
    const DemoRun run = runDemo({"call", "startPaymentNow"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("usage:"));
    EXPECT_TRUE(run.out.isEmpty());
}

TEST(DemoProgram, CallPrintsTheResponseEvenOfAFailure) {
    const DemoRun run = runDemo({"call", "requestSearchTransactionHistory", "--header", "locale=EN",
                                 "--header", "userId=u", "--header", "userPassword=p"});
    // Exit code 0 says that an answer was printed, not that the operation succeeded. A call that
    // never gets its answer ends with 3, as the payment tests below show.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(json.value("status").toString(), "failure");
    EXPECT_EQ(json.value("errorCode").toString(), "3204");
}

// Takes the printed output apart into one answer per heading, checks the answers and the pictures
// each operation left, then runs the program a second time and compares the picture names of both
// runs.
TEST(DemoProgram, AutoRunTakesRealPaymentsAndAnswersEveryOperation) {
    const DemoRun run = runDemo({"--auto"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each response follows its "== OPERATION" line.
    QMap<QString, QJsonObject> responses;
    // The heading whose answer is being collected. It is empty until the first heading, so
    // whatever was printed before that is dropped by flush().
    QString current;
    QByteArray json;
    // Files the collected text under the current heading and empties the buffer. A heading that
    // came twice would keep only its later answer.
    const auto flush = [&] {
        if (!current.isEmpty())
            responses.insert(current, QJsonDocument::fromJson(json).object());
        json.clear();
    };
    // "== requestReport" starts a new answer: the one before it is stored, and mid(3) leaves
    // "requestReport" as the key. Other lines are joined without their line ends, which JSON does
    // not need.
    for (const QByteArray& line : run.out.split('\n')) {
        if (line.startsWith("== ")) {
            flush();
            current = QString::fromUtf8(line.mid(3));
        } else if (!line.startsWith("Screens are in")) {
            json += line;
        }
    }
    // No heading follows the last answer, so it has to be stored here.
    flush();
    for (const char* name :
         {"requestSearchTransactionHistory", "requestReport", "requestSendReceipt",
          "requestChangePassword", "requestTCardAccount", "requestRefund", "requestCancel",
          "requestReaderAppUpdateBT", "requestReaderAppUpdateBT silent"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(responses.contains(name));
        EXPECT_EQ(responses.value(name).value("status").toString(), "success");
    }
    EXPECT_EQ(
        responses.value("requestSearchTransactionHistory").value("historyList").toArray().size(),
        1);
    EXPECT_FALSE(responses.value("requestTCardAccount").value("tcardNumber").toString().isEmpty());

    // Each payment is a whole one, its settled screens on file under what
    // they show; the refund and the cancel go to the orders the payments made.
    const QDir screens(run.folder + "/out/demo");
    // Lists the pictures of one operation in the order they were taken: the names have the form
    // name, number, subject, as in "amount-entry-01-amount-entry.png", and are sorted. The pattern
    // also takes in longer names that start the same way: "update-dialogs" finds those of
    // "update-dialogs-en" too.
    const auto pictures = [&](const QString& name) {
        return screens.entryList({name + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    };
    // Filled in the order of the loop below. The checks further down use the first entry, from
    // chip-ic-choice-pin, for the refund and the second, from contactless, for the cancel, so the
    // order of the names matters.
    QStringList orders;
    for (const char* name :
         {"chip-ic-choice-pin", "contactless", "magstripe-approved", "unionpay-swipe-with-pin",
          "chip-instalments", "amount-entry", "pad-amount-entry-pin"}) {
        SCOPED_TRACE(name);
        const QJsonObject payment = responses.value(QStringLiteral("startPayment ") + name);
        EXPECT_EQ(payment.value("status").toString(), "success");
        EXPECT_EQ(payment.value("amount").toString(), "1500");
        orders << payment.value("orderID").toString();
        const QStringList shown = pictures(name);
        EXPECT_FALSE(shown.filter("-card-reading.png").isEmpty()) << shown.join(' ').toStdString();
        // Exactly one, so a result that was pictured twice fails too.
        EXPECT_EQ(shown.filter("-success.png").size(), 1);
        // A wait is no screen of its own.
        EXPECT_TRUE(shown.filter("Ps").isEmpty()) << shown.join(' ').toStdString();
    }
    // value(0) gives an empty text when there are no pictures, so a missing screen fails the check
    // without an index out of range.
    for (const char* name : {"amount-entry", "pad-amount-entry-pin"})
        EXPECT_TRUE(pictures(name).value(0).endsWith("-01-amount-entry.png")) << name;
    EXPECT_EQ(pictures("pad-amount-entry-pin").filter("-pin-entry.png").size(), 1);
    // A declined card on either reader: the alert, then the failure.
    for (const char* name : {"chip-declined", "pad-declined", "ipos-offline-decline"}) {
        SCOPED_TRACE(name);
        // Headings and picture names differ for this reader: "ipos-offline-decline" is the picture
        // prefix, while the heading reads "startPayment ipos offline-decline".
        const QString call =
            QStringLiteral("startPayment ") + QString::fromLatin1(name).replace("ipos-", "ipos ");
        EXPECT_EQ(responses.value(call).value("status").toString(), "failure");
        const QStringList shown = pictures(name);
        // Must stop here if it fails, because the next line reads the last entry but one.
        ASSERT_GE(shown.size(), 2) << shown.join(' ').toStdString();
        EXPECT_TRUE(shown[shown.size() - 2].endsWith("-alert.png"));
        EXPECT_TRUE(shown.last().endsWith("-failure.png"));
    }
    // The iPos reader behind the audio jack: Start pressed, the chip paid.
    EXPECT_EQ(responses.value("startPayment ipos chip-online").value("status").toString(),
              "success");
    EXPECT_FALSE(pictures("ipos-chip-online").filter("-card-reading.png").isEmpty());
    EXPECT_TRUE(run.err.contains("PsCardRead: pressed \"Start\""));
    // The merchant chose the card service, instalments and the first count.
    EXPECT_EQ(responses.value("startPayment chip-instalments").value("jpo").toString(), "61C03");
    EXPECT_FALSE(pictures("chip-instalments").filter("-instalment-count.png").isEmpty());
    // An answer without an orderID added an empty text to the list, so this catches it for any of
    // the payments above.
    EXPECT_FALSE(orders.contains(QString()));
    EXPECT_EQ(responses.value("requestRefund").value("orderID").toString(), orders.value(0));
    EXPECT_EQ(responses.value("requestCancel").value("orderID").toString(), orders.value(1));
    EXPECT_FALSE(pictures("magstripe-approved").filter("-signature.png").isEmpty());
    EXPECT_FALSE(pictures("update-dialogs").filter("-reader-update.png").isEmpty());
    // The same payment in each language shows the same screens.
    const auto subjects = [&](const QString& name) {
        QStringList out;
        for (const QString& file : pictures(name))
            out << file.mid(name.size());
        return out;
    };
    // Without this, two empty lists would count as equal and the loop would prove nothing.
    ASSERT_FALSE(subjects("lang-en").isEmpty());
    for (const char* locale : {"ja", "zh", "vi", "in"}) {
        SCOPED_TRACE(locale);
        const QString name = QStringLiteral("lang-") + locale;
        EXPECT_EQ(responses.value("startPayment " + name).value("status").toString(), "success");
        EXPECT_EQ(subjects(name), subjects("lang-en"));
    }
    // So does the update with its dialogs: the scene, the progress and the
    // result.
    EXPECT_EQ(subjects("update-dialogs-en"),
              QStringList({"-01-reader-update.png", "-02-alert.png", "-03-alert.png"}));
    for (const char* locale : {"ja", "zh", "vi", "in"}) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(responses.value(QStringLiteral("requestReaderAppUpdateBT ") + locale)
                      .value("status")
                      .toString(),
                  "success");
        EXPECT_EQ(subjects(QStringLiteral("update-dialogs-") + locale),
                  subjects("update-dialogs-en"));
    }
    // Mileage: the host's amount confirmed, then the member typed (United),
    // read from the member card by the MP200, or scanned by the camera.
    const struct {
        // Used twice: after "startPayment " as the heading of the answer, and as the prefix of the
        // pictures.
        const char* name;
        const char* method;
        // The end of the picture name that shows which way the member number was taken in.
        const char* memberScreen;
        // What the answer must carry as mileageMembershipNo. The card and the camera case expect
        // the same number, so both ways of reading have to agree.
        const char* member;
    } accruals[] = {
        {"mileage-united-typed", "A02", "-member-number-typed.png", "AB12CD34"},
        {"mileage-ana-card", "A01", "-member-card.png", "4021987650"},
        {"mileage-ana-camera", "A01", "-member-code-camera.png", "4021987650"},
    };
    for (const auto& a : accruals) {
        SCOPED_TRACE(a.name);
        const QJsonObject accrual = responses.value(QStringLiteral("startPayment ") + a.name);
        EXPECT_EQ(accrual.value("status").toString(), "success");
        EXPECT_EQ(accrual.value("amount").toString(), "2000");
        EXPECT_EQ(accrual.value("paymentMethodCode").toString(), a.method);
        EXPECT_EQ(accrual.value("mileageMembershipNo").toString(), a.member);
        EXPECT_FALSE(accrual.value("orderID").toString().isEmpty());
        const QStringList shown = pictures(a.name);
        EXPECT_FALSE(shown.filter("-accrual-amount.png").isEmpty());
        EXPECT_FALSE(shown.filter(a.memberScreen).isEmpty()) << shown.join(' ').toStdString();
        EXPECT_EQ(shown.filter("-success.png").size(), 1);
    }
    EXPECT_TRUE(
        run.err.contains("PsReadMenbersNumberManual: typed \"AB12CD34\" into inputMemberNumber"));
    // Every cooperative act is told.
    EXPECT_TRUE(run.err.contains("PsSignature: drew a signature")) << run.err.toStdString();

    // The wallet: the merchant picked the offered one in the list and saved,
    // and the code paid with it.
    EXPECT_EQ(responses.value("startPayment wallet").value("status").toString(), "success");
    for (const char* act :
         {"PsReadQRPayment: tapped buttonPaymentMethod", "PsPaymentMethodSelect: tapped cell#2",
          "PsPaymentMethodSelect: tapped saveButton"})
        EXPECT_TRUE(run.err.contains(act)) << act;
    const QStringList wallet = pictures("wallet");
    // Searched by pattern because the number in the name depends on how many screens came before.
    const qsizetype list = wallet.indexOf(QRegularExpression(R"(wallet-\d+-wallet-choice\.png)"));
    // Above 0 and not just found: indexOf() gives -1 for no match, and the next line needs a
    // picture before this one. That picture must be the camera scene from which the list was
    // opened.
    ASSERT_GT(list, 0) << wallet.join(' ').toStdString();
    EXPECT_TRUE(wallet[list - 1].endsWith("-wallet-code-camera.png"));
    EXPECT_EQ(wallet.filter("-success.png").size(), 1);

    // A second run pictures the same screens under the same names.
    const DemoRun again = runDemo({"--auto"});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    const QStringList first = screens.entryList({"*.png"}, QDir::Files, QDir::Name);
    const QStringList second =
        QDir(again.folder + "/out/demo").entryList({"*.png"}, QDir::Files, QDir::Name);
    // Returns the names themselves, joined by spaces, so that a failure prints which pictures are
    // missing. An empty text means none. It is called in both directions because either run could
    // have one too many.
    const auto missingFrom = [](const QStringList& names, const QStringList& other) {
        QStringList missing;
        for (const QString& name : names)
            if (!other.contains(name))
                missing << name;
        return missing.join(u' ').toStdString();
    };
    EXPECT_EQ(missingFrom(first, second), "") << "pictured only by the first run";
    EXPECT_EQ(missingFrom(second, first), "") << "pictured only by the second run";
    // Still the folder of the first run, so the second run adds nothing to the count below.
    QFile log(screens.filePath("zorv.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QList<QByteArray> sent;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (line.contains(R"("txnType":"multicodePayment")"))
            sent << line;
    // The whole automatic run may send this kind of payment once only. The ASSERT also guards the
    // index in the next line.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(R"("paymentMethodCode":"030")")) << sent[0].toStdString();
}

TEST(DemoProgram, CallReachesTheGatewayNamedByAnOverlay) {
    sim::FakeGateway gateway;
    // The same name and password are passed with --header below; only with them can the digest of
    // the request come out valid.
    gateway.setAccount("overlay-user", "overlay-pass");
    ASSERT_TRUE(gateway.listenPlain());
    const QString overlay = test::makeTempFolder("demo-overlay");
    // Only the file is wanted here: the demo process reads it.
    ASSERT_TRUE(sim::FakeGateway::pointLibraryAt(gateway.baseUrl(), overlay));
    // The gateway answers while runDemo() waits, since both use this process's event loop.
    const DemoRun run = runDemo({"call", "requestSendReceipt", "--header", "userId=overlay-user",
                                 "--header", "userPassword=overlay-pass", "--param", "orderID=O7",
                                 "--param", "email=shop@example.com"},
                                overlay);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object().value("status").toString(), "success");
    // An ASSERT, because front() below needs a request to look at.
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
        // A new gateway for each case, so the count of requests starts at zero and no reply is
        // left over from the case before.
        sim::FakeGateway gateway;
        gateway.setAccount("u", "p");
        ASSERT_TRUE(gateway.listenPlain());
        // Queued before the program starts, so that the first request it sends meets this ending.
        gateway.enqueue(reply);
        const QString overlay = test::makeTempFolder("demo-overlay");
        ASSERT_TRUE(sim::FakeGateway::pointLibraryAt(gateway.baseUrl(), overlay));
        const DemoRun run = runDemo({"call", "requestSearchTransactionHistory", "--header",
                                     "userId=u", "--header", "userPassword=p"},
                                    overlay);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonDocument answer = QJsonDocument::fromJson(run.out);
        EXPECT_EQ(answer.object().value("errorCode").toString(), "1006") << run.out.toStdString();
        // The program does not send the request again after a broken exchange.
        EXPECT_EQ(gateway.requests().size(), 1u);
    }

    // An endpoint file that cannot be read: nothing to send to.
    const QString overlay = test::makeTempFolder("demo-unreadable");
    // The text breaks off inside the host key. No gateway listens for this case, so the answer has
    // to come from the program alone.
    test::writeFile(overlay, "HttpConfig.plist", "<plist><dict><key>host");
    const DemoRun run = runDemo({"call", "requestSearchTransactionHistory", "--header", "userId=u",
                                 "--header", "userPassword=p"},
                                overlay);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object().value("errorCode").toString(), "1006");
}

namespace {

// The gateway and a simulated MP200 playing a card, in this process; one
// overlay folder names both to the demo process.
class PaymentCall : public ::testing::Test {
protected:
    // Both endpoint files go into the same overlay, which pay() then hands to the child. The
    // gateway has to listen before its base URL is written, and the reader before its endpoint
    // file is.
    void SetUp() override {
        gateway.setAccount("u", "p");
        ASSERT_TRUE(gateway.listenPlain());
        gateway.setCommandScript(TransactionCommandType::Config, sim::configScript("cardLump"));
        overlay = test::makeTempFolder("demo-payment");
        ASSERT_TRUE(sim::FakeGateway::pointLibraryAt(gateway.baseUrl(), overlay));
        // The process ID in the name keeps test programs that run at the same time from meeting on
        // one reader.
        ASSERT_TRUE(reader.listen(
            QStringLiteral("zorv-demo-test-%1").arg(QCoreApplication::applicationPid())));
        ASSERT_TRUE(reader.writeEndpointFile(overlay));
    }
    // Loads the named card and replaces the player of an earlier call. A name that is not known
    // fails the test with the profile's error, but the ASSERT leaves only this function, not the
    // test that called it.
    void play(const char* profile) {
        QString error;
        const auto card = sim::CardProfile::named(profile, &error);
        ASSERT_TRUE(card) << error.toStdString();
        player = std::make_unique<sim::CardProfilePlayer>(*card, reader, gateway);
    }
    // One payment of 1500 on the MP200, with the given options placed after the fixed arguments.
    // Without options nobody acts on the screens, so only a card that needs no hand can finish.
    DemoRun pay(const QStringList& options = {}) {
        return runDemo(QStringList{"call", "startPayment", "--header", "userId=u", "--header",
                                   "userPassword=p", "--header", "readerType=ctMP200", "--param",
                                   "amount=1500"} +
                           options,
                       overlay);
    }
    // Counts the requests recorded since the last clearRequests(), over all runs made in between.
    int sent(TransactionCommandType command) const {
        return int(std::count_if(gateway.requests().begin(), gateway.requests().end(),
                                 [&](const auto& r) { return r.command == command; }));
    }

    sim::FakeGateway gateway;
    sim::Mp200Simulator reader;
    // Declared after the gateway and the reader because it was given both: members are destroyed
    // in reverse order, so the player goes first.
    std::unique_ptr<sim::CardProfilePlayer> player;
    QString overlay;
};

} // namespace

// Without --cooperate or --tap the payment has to finish by itself, with one request for each
// step: configuration, authorization, advice.
TEST_F(PaymentCall, AChipCardWithoutSignaturePaysWithoutATap) {
    play("chip-approved");
    const DemoRun run = pay();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(answer.value("status").toString(), "success") << run.out.toStdString();
    EXPECT_EQ(answer.value("amount").toString(), "1500");
    EXPECT_FALSE(answer.value("orderID").toString().isEmpty());
    EXPECT_EQ(sent(TransactionCommandType::Config), 1);
    EXPECT_EQ(sent(TransactionCommandType::EmvAuthorize), 1);
    EXPECT_EQ(sent(TransactionCommandType::EmvAdvice), 1);
    // Shows that the simulated reader took part, and not only the gateway.
    EXPECT_TRUE(reader.receivedKinds().contains("TransactionInit"));
}

// The same card three times: left alone, signed by the cooperating host, and signed by named taps.
// The first run must stop at the signature and the other two must pay.
TEST_F(PaymentCall, ASwipedCardIsSignedOnlyWhenTheHostCooperates) {
    play("magstripe-approved");
    const DemoRun waiting = pay({"--timeout", kWaitingSeconds});
    // 3 is the exit code for a call still waiting when its time is up; nothing is printed as an
    // answer then.
    EXPECT_EQ(waiting.exitCode, 3);
    EXPECT_TRUE(waiting.out.isEmpty()) << waiting.out.toStdString();
    // The message names the waiting scene and what could be tapped there.
    EXPECT_TRUE(waiting.err.contains("waiting on PsSignature")) << waiting.err.toStdString();
    EXPECT_TRUE(waiting.err.contains("buttonSubmit"));
    // The payment must not be captured before the signature is given.
    EXPECT_EQ(sent(TransactionCommandType::Capture), 0);

    // Without this the requests of the waiting run would be counted together with those of the
    // next one.
    gateway.clearRequests();
    // Loaded again so that the new run begins with a fresh player, not with one already part of
    // the way through its card.
    play("magstripe-approved");
    const DemoRun signing = pay({"--cooperate"});
    ASSERT_EQ(signing.exitCode, 0) << signing.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(signing.out).object().value("status").toString(), "success")
        << signing.out.toStdString();
    EXPECT_TRUE(signing.err.contains("PsSignature: drew a signature"));
    EXPECT_TRUE(signing.err.contains("PsSignature: pressed \""));
    // An ASSERT, because with no capture on record the loop below would check nothing and still
    // pass.
    ASSERT_EQ(sent(TransactionCommandType::Capture), 1);
    for (const auto& r : gateway.requests())
        if (r.command == TransactionCommandType::Capture) {
            EXPECT_TRUE(r.isMultipart()) << "the signature travels with the capture";
        }

    // Named taps do the same: the canvas, then Submit.
    gateway.clearRequests();
    play("magstripe-approved");
    // The order counts: the canvas has to be signed before the submit button is tapped.
    const DemoRun tapped = pay({"--tap", "canvasView", "--tap", "buttonSubmit"});
    ASSERT_EQ(tapped.exitCode, 0) << tapped.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(tapped.out).object().value("status").toString(), "success");
    EXPECT_TRUE(tapped.err.contains("tapped buttonSubmit"));
    EXPECT_EQ(sent(TransactionCommandType::Capture), 1);
}

// No card is loaded with play(), because its player drives the MP200 simulator and this payment
// asks for the other reader.
TEST_F(PaymentCall, AnIposPaymentWaitsForStartAndPaysOnceItIsPressed) {
    gateway.setCommandScript(TransactionCommandType::Config, sim::configScript("cardLump"));
    // Written out in full because pay() always names the MP200 as the reader.
    const QStringList ipos{"call",     "startPayment",   "--header", "userId=u",
                           "--header", "userPassword=p", "--header", "readerType=iPOS",
                           "--param",  "amount=1500"};
    const DemoRun waiting = runDemo(ipos + QStringList{"--timeout", kWaitingSeconds}, overlay);
    EXPECT_EQ(waiting.exitCode, 3);
    EXPECT_TRUE(waiting.err.contains("waiting on PsCardRead")) << waiting.err.toStdString();
    EXPECT_TRUE(waiting.err.contains("buttonStartReading"));
    // Until Start is pressed no card is read, so there is nothing to authorize.
    EXPECT_EQ(sent(TransactionCommandType::EmvAuthorize), 0);

    const DemoRun started = runDemo(ipos + QStringList{"--cooperate"}, overlay);
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(started.out).object().value("status").toString(), "success")
        << started.out.toStdString();
    // The gateway was not cleared between the two runs, so these counts span both: one
    // authorization and one advice in all, each from the run in which Start was pressed.
    EXPECT_EQ(sent(TransactionCommandType::EmvAuthorize), 1);
    EXPECT_EQ(sent(TransactionCommandType::EmvAdvice), 1);
}
