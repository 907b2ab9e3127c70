/*
 * Pins down the text that printLog writes for one exchange and what must be kept out of it. The
 * plain tests hand made-up ExchangeRecords to printLog under a LogCapture and compare lines; the
 * fixture tests at the end run whole exchanges and read the lines the fixture caught. Between them
 * they cover framing, category filtering, absent or unreadable parts, masking and cutting of long
 * bodies. One test reads the fuzz target's dictionary and seeds instead and holds them against the
 * library's key lists. The log sink and Qt's filter rules are process-wide, so small scope objects
 * set and reset them.
 */
#include "GatewayFixture.h"

#include "gateway/LogRedaction.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <algorithm>
#include <functional>

using namespace zorv;
using namespace zorv::test;

namespace {

// Catches log lines for tests that have no fixture and puts the earlier sink back at the end of
// its scope. `lines` is declared before `previous_`, so it exists by the time the initializer of
// `previous_` installs the sink.
class LogCapture {
public:
    LogCapture() : previous_(Log::setSink([this](LogArea, const QString& l) { lines << l; })) {}
    ~LogCapture() { Log::setSink(previous_); }
    QStringList lines;

private:
    Log::Sink previous_;
};

// The headers are given out of order on purpose. The expected block lists them sorted with
// capitals ahead of small letters, which puts content-hmac last.
ExchangeRecord exampleRecord(const QByteArray& requestBody, const QByteArray& replyBody) {
    ExchangeRecord record;
    record.request =
        ExchangeRecord::Request{"https://gw.example/qlrt/App/Capture",
                                "POST",
                                {{"content-hmac", "VENDOR merchant 0123abcd 20260101000000000"},
                                 {"X-KDReader-Version", "----"},
                                 {"User-Agent", "Shop/2.0"},
                                 {"Content-Type", "application/json"},
                                 {"X-KDReader-Type", "ctMP200"},
                                 {"Cache-Control", "no-store"}},
                                requestBody};
    record.httpStatus = 200;
    record.replyHeaders = {{"Server", "gw"}, {"Content-Type", "application/json"}};
    record.body = replyBody;
    return record;
}

// The keys are not in alphabetical order, so the raw line, which keeps this order, can be told
// from the formatted lines, which run amount, orderID, txnType.
const QByteArray kRequestBody = R"({"txnType":"capture","amount":"1000","orderID":"A1"})";
const QByteArray kReplyBody = R"({"status":"success","resultCode":"000"})";

// The block written for exampleRecord(kRequestBody, kReplyBody).
const QStringList kExampleBlock = {
    "-------- BrCommunicator request --------",
    "url: https://gw.example/qlrt/App/Capture",
    "method: POST",
    "headers:",
    "- Cache-Control: no-store",
    "- Content-Type: application/json",
    "- User-Agent: Shop/2.0",
    "- X-KDReader-Type: ctMP200",
    "- X-KDReader-Version: ----",
    "- content-hmac: <redacted>",
    R"(params(raw): {"txnType":"capture","amount":"1000","orderID":"A1"})",
    "params(formatted):",
    "- amount: 1000",
    "- orderID: A1",
    "- txnType: capture",
    "-------- BrCommunicator response --------",
    "http status: 200",
    "headers:",
    "- Content-Type: application/json",
    "- Server: gw",
    R"(body(raw): {"status":"success","resultCode":"000"})",
    "body(formatted): (as raw)",
    "-------- BrCommunicator end --------",
};

// Qt's logging filter rules for the length of a test.
class FilterRules {
public:
    explicit FilterRules(const QString& rules) { QLoggingCategory::setFilterRules(rules); }
    // An empty rule text drops the rules set here. It does not bring back rules set earlier
    // through the same call, so two of these objects must not be nested.
    ~FilterRules() { QLoggingCategory::setFilterRules(QString()); }
};

} // namespace

TEST(RequestLog, BlockFramingAndOrder) {
    LogCapture log;
    BrCommunicator::printLog(exampleRecord(kRequestBody, kReplyBody));
    EXPECT_EQ(log.lines.join('\n').toStdString(), kExampleBlock.join('\n').toStdString());
}

// The gateway's category alone decides whether the block is written; when
// it is, not a character of it changes.
TEST(RequestLog, TheGatewayCategoryDecidesWhetherTheBlockIsWritten) {
    // The info rule alone silences the block, while the last case turns off another category and
    // all debug output and still expects it. Each rule text is applied to a fresh capture.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"zorv.gateway=false", false},
        {"zorv.gateway.info=false", false},
        {"zorv.*=false", false},
        {"zorv.mp200=false\n*.debug=false", true},
    };
    for (const auto& [rules, written] : cases) {
        SCOPED_TRACE(rules);
        FilterRules filter(QString::fromLatin1(rules));
        LogCapture log;
        BrCommunicator::printLog(exampleRecord(kRequestBody, kReplyBody));
        EXPECT_EQ(log.lines, written ? kExampleBlock : QStringList());
    }
}

TEST(RequestLog, MissingPartsLeaveTheirLinesEmpty) {
    LogCapture log;
    ExchangeRecord record;
    // Only the error is filled in. The status then prints as nothing rather than as a number, and
    // the error gets its own two lines just ahead of the closing frame.
    record.error = GatewayError{GatewayError::Code::NetworkFailure, 0, "Connection refused"};
    BrCommunicator::printLog(record);
    const QStringList expected = {
        "-------- BrCommunicator request --------",
        "url: ",
        "method: ",
        "headers:",
        "params(raw): ",
        "params(formatted):",
        "-------- BrCommunicator response --------",
        "http status: ",
        "headers:",
        "body(raw): ",
        "body(formatted): ",
        "error:",
        "Connection refused",
        "-------- BrCommunicator end --------",
    };
    EXPECT_EQ(log.lines.join('\n').toStdString(), expected.join('\n').toStdString());

    // A body that is not JSON, and bytes that are not UTF-8.
    log.lines.clear();
    // Form text is kept on the raw line but yields no formatted entries, so the response frame
    // follows the formatted heading at once. The two reply bytes cannot be decoded, and both body
    // lines stay empty.
    BrCommunicator::printLog(exampleRecord("a=1&b=2", QByteArray("\xff\xfe", 2)));
    EXPECT_TRUE(log.lines.contains("params(raw): a=1&b=2"));
    EXPECT_EQ(log.lines.at(log.lines.indexOf("params(formatted):") + 1),
              "-------- BrCommunicator response --------");
    EXPECT_TRUE(log.lines.contains("body(raw): "));
    EXPECT_TRUE(log.lines.contains("body(formatted): "));
}

TEST(RequestLog, SecretsNeverReachTheLog) {
    // The values are distinct, so a leak can be traced to its key. The last entry is no secret: it
    // carries a line feed and a copy of the closing frame, to be counted below.
    const QJsonObject request{
        {"oldPasswd", "old-Secret-1"},
        {"newPasswd", "new-Secret-2"},
        {"userPassword", "user-Secret-3"},
        {"pinBlock", "PINBLOCK0123456789"},
        {"stripeData", "STRIPE-DATA-9999"},
        {"emvData", "9F2608AABBCCDDEEFF0011"},
        {"encTrack2", "TRACKTWO-7777"},
        {"identityCode", "IDENTITY-5555"},
        {"ksn", "FFFF9876543210E00001"},
        {"cardInfo", QJsonObject{{"holder", "HOLDER-NAME"}}},
        {"cardNumber", "4111111111111111"},
        {"orderDescription", "line one\n-------- BrCommunicator end --------"},
    };
    // Here the card number sits in an object inside an array and one key is spelled with a
    // capital, so masking has to reach nested values and cannot depend on the exact case of that
    // key.
    const QJsonObject reply{
        {"status", "success"},
        {"orderInfos", QJsonArray{QJsonObject{{"cardNumber", "5500000000000004"},
                                              {"CardInfo", "CHIP-CARD-INFO"}}}},
        {"tcardNumber", "6011000990139424"},
    };
    LogCapture log;
    BrCommunicator::printLog(exampleRecord(QJsonDocument(request).toJson(QJsonDocument::Compact),
                                           QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    const QString text = log.lines.join('\n');
    // Several entries are only the front part of a value, so a partly masked secret fails as well.
    // 0123abcd is the digest in the content-hmac header of exampleRecord.
    for (const char* secret :
         {"old-Secret-1", "new-Secret-2", "user-Secret-3", "PINBLOCK", "STRIPE-DATA", "9F2608",
          "TRACKTWO", "IDENTITY-5555", "HOLDER-NAME", "4111111111111111", "5500000000000004",
          "6011000990139424", "CHIP-CARD-INFO", "0123abcd", "FFFF9876543210E00001"})
        EXPECT_FALSE(text.contains(secret)) << secret;
    EXPECT_TRUE(log.lines.contains("- oldPasswd: <redacted>"));
    EXPECT_TRUE(log.lines.contains("- newPasswd: <redacted>"));
    // A card number keeps its first six and last four digits: the 16 digits of 4111111111111111
    // leave six to be starred, giving 411111******1111.
    EXPECT_TRUE(log.lines.contains("- cardNumber: 411111******1111"));
    EXPECT_TRUE(text.contains("601100******9424"));
    EXPECT_TRUE(text.contains("550000******0004"));
    // A line feed inside a value cannot forge a framing line.
    EXPECT_EQ(log.lines.count("-------- BrCommunicator end --------"), 1);
}

// The fuzz target of the redaction checks the library's own list of secret
// keys; its dictionary and seeds must name every one, or the fuzzer would
// have to stumble on a key to check its masking.
TEST(RequestLog, TheRedactionFuzzTargetNamesEveryMaskedKey) {
    const QDir folder(QStringLiteral(ZORV_SOURCE_DIR "/fuzz/log-redaction"));
    QFile dictionary(folder.filePath("log_redaction.dict"));
    ASSERT_TRUE(dictionary.open(QIODevice::ReadOnly));
    // The dictionary and the seed keys are both put in lower case, because the library's lists are
    // looked up in them as they stand.
    const QString words = QString::fromLatin1(dictionary.readAll()).toLower();
    QStringList seedKeys;
    // Gathers the keys at every depth. toObject and toArray give an empty container for a value of
    // another type, so a plain value ends the recursion without a check of its own.
    const std::function<void(const QJsonValue&)> collect = [&](const QJsonValue& v) {
        const QJsonObject object = v.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            seedKeys << it.key().toLower();
            collect(it.value());
        }
        for (const QJsonValue& entry : v.toArray())
            collect(entry);
    };
    for (const QFileInfo& seed : QDir(folder.filePath("corpus")).entryInfoList(QDir::Files)) {
        QFile file(seed.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        // A seed that is not valid JSON ends up here as an empty array and adds no keys; it does
        // not fail the test.
        collect(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    }
    // A part may occur anywhere in a word, so it is enough that some seed key contains it.
    for (const char* part : LogRedaction::secretKeyParts) {
        EXPECT_TRUE(words.contains(QLatin1String(part))) << part;
        EXPECT_TRUE(std::any_of(seedKeys.begin(), seedKeys.end(), [&](const QString& k) {
            return k.contains(QLatin1String(part));
        })) << part;
    }
    for (const char* key : LogRedaction::secretKeys) {
        // Whole keys need an exact match. The dictionary writes a quote as the escape \x22, so the
        // key must stand between two of these, and a longer key that merely contains it does not
        // count.
        EXPECT_TRUE(words.contains(QStringLiteral("\\x22%1\\x22").arg(QLatin1String(key)))) << key;
        EXPECT_TRUE(seedKeys.contains(QLatin1String(key))) << key;
    }
}

// A long body is written once, cut, with its length; what is cut away was
// masked first, and a cut never splits a character.
TEST(RequestLog, LongBodiesAreWrittenOnceAndCut) {
    // At 200 * 1024 characters the padding takes the body far past the cut. The card number sorts
    // ahead of it in the JSON and so stays in the part that is written, where its masking can be
    // seen.
    const QString pad(200 * 1024, QLatin1Char('x'));
    const QByteArray json =
        QJsonDocument(QJsonObject{{"cardNumber", "4111111111111111"}, {"pad", pad}})
            .toJson(QJsonDocument::Compact);
    // One character outside the basic plane: two UTF-16 units, or four bytes in UTF-8.
    const QByteArray emoji = QString(QChar(0xD83D)).append(QChar(0xDE00)).toUtf8();
    // With 65535 letters in front, position 65536 falls inside the emoji whether one counts bytes
    // or UTF-16 units, so a plain cut there would split it.
    const QByteArray text = QByteArray(64 * 1024 - 1, 'y') + emoji + QByteArray(100, 'z');
    for (const QByteArray& body : {json, text}) {
        LogCapture log;
        BrCommunicator::printLog(exampleRecord(body, body));
        for (const char* label : {"params(raw): ", "body(raw): "}) {
            SCOPED_TRACE(label);
            const auto line = std::find_if(log.lines.begin(), log.lines.end(),
                                           [&](const QString& l) { return l.startsWith(label); });
            ASSERT_NE(line, log.lines.end());
            // The limit leaves 1024 characters beyond 64 * 1024 for the label and the closing
            // note.
            EXPECT_LT(line->size(), 65 * 1024);
            EXPECT_TRUE(line->endsWith(QStringLiteral("(cut; %1 bytes in all)").arg(body.size())));
            EXPECT_FALSE(line->contains("4111111111111111"));
            // Half of a split emoji would show up as this lone surrogate. The whole one must be
            // absent too, so the cut has to fall before it.
            EXPECT_FALSE(line->contains(QChar(0xD83D)));
        }
        EXPECT_TRUE(log.lines.contains("body(formatted): (as raw)"));
    }
}

class RequestLogExchange : public GatewayFixture {};

TEST_F(RequestLogExchange, PasswordChangeLeavesNoSecretInTheLog) {
    // With a merchant password set, the digest travels in content-mhmac, the header read below.
    useMerchantPassword(true);
    BrCommunicator communicator;
    send(communicator, TransactionCommandType::Change,
         QJsonObject{{"oldPasswd", "Old-Pass-123"}, {"newPasswd", "New-Pass-456"}});
    const auto& r = gateway.requests().back();
    // The header's fields are parted by spaces and the digest is the third. It is taken from the
    // request actually received, since it cannot be known beforehand.
    const QString digest = QString::fromUtf8(*r.header("content-mhmac")).split(' ').at(2);
    const QString text = logText();
    ASSERT_TRUE(text.contains("-------- BrCommunicator end --------"));
    for (const QString& secret :
         {QString("Old-Pass-123"), QString("New-Pass-456"), kPassword, kMerchantPassword, digest})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    EXPECT_TRUE(logLines.contains("- content-mhmac: <redacted>"));
    EXPECT_TRUE(logLines.contains("- X-KDReader-Version: ----"));
    EXPECT_TRUE(logLines.contains("http status: 200"));
}

// With the gateway's category off an exchange answers as before and writes
// nothing: neither its block nor the line of a failure.
TEST_F(RequestLogExchange, WithTheGatewayCategoryOffNothingIsWritten) {
    BrCommunicator communicator;
    {
        FilterRules filter(QStringLiteral("zorv.gateway=false"));
        EXPECT_EQ(send(communicator, TransactionCommandType::Capture,
                       QJsonObject{{"cardNumber", "4111111111111111"}})
                      .kind,
                  Outcome::Success);
        // A 500 reply is reported as an error, which would otherwise log a line of its own. This
        // covers the failure path with the category off.
        gateway.enqueue(sim::ScriptedReply::json(QJsonObject{{"status", "error"}}, 500));
        EXPECT_EQ(send(communicator, TransactionCommandType::Capture, QJsonObject{}).kind,
                  Outcome::Error);
        EXPECT_EQ(logLines, QStringList());
    }
    // The filter ended with the block above, so this exchange is logged again. A count of one
    // shows both that logging came back and that the two earlier exchanges left nothing behind.
    send(communicator, TransactionCommandType::Capture, QJsonObject{});
    EXPECT_EQ(logLines.count("-------- BrCommunicator end --------"), 1);
}
