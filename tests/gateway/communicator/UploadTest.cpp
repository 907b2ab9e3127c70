/*
 * Covers requests that carry a signature image beside their JSON. The first test compares the
 * multipart body byte for byte without a server; the others upload to the fake gateway and check
 * headers, progress, callbacks and log. Uploads differ from JSON requests in several ways held
 * fast here: the method stays POST, the reply's content type is not checked on success, and no log
 * block is written.
 */
#include "GatewayFixture.h"

#include "gateway/BrPayment.h"
#include "gateway/NetworkIndicator.h"

using namespace zorv;
using namespace zorv::test;

namespace {
// The length is given because these are raw bytes, not text. A lone 0x89 is not valid UTF-8, so a
// detour through a string would change it and break the comparisons.
const QByteArray kSignature("\x89PN", 3);
}

TEST(Multipart, BodyIsExactToTheByte) {
    BrCommunicator communicator;
    const auto [request, body] =
        communicator.makeMultipartBody("https://gw.example/qlrt/App/Capture",
                                       {{"txnType", "capture"}, {"txnVersion", "230"}}, kSignature);
    // The line break before the first boundary belongs to the body. The JSON is indented by four
    // spaces, and its closing brace is followed directly by the next boundary's line break,
    // without the line feed that Qt puts after indented JSON.
    const QByteArray expected = "\r\n--abcde12345\r\n"
                                "Content-Disposition: form-data; name=\"jsonData\"\r\n\r\n"
                                "{\n"
                                "    \"txnType\": \"capture\",\n"
                                "    \"txnVersion\": \"230\"\n"
                                "}"
                                "\r\n--abcde12345\r\n"
                                "Content-Disposition: form-data; name=\"signature\"; "
                                "filename=\"sign.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n" +
                                kSignature + "\r\n--abcde12345--\r\n";
    EXPECT_EQ(body, expected);
    EXPECT_TRUE(body.startsWith("\r\n--abcde12345"));
    EXPECT_TRUE(body.endsWith(kSignature + "\r\n--abcde12345--\r\n"));

    EXPECT_EQ(request.boundaryStr, "abcde12345");
    const auto urlRequest = request.asURLRequest();
    ASSERT_TRUE(urlRequest);
    EXPECT_EQ(urlRequest->rawHeader("Content-Type"), "multipart/form-data;boundary=abcde12345");

    // An address that makes no valid URL gives an empty result instead of a request.
    BrCommunicator::MyRequest broken("not a url", {}, "abcde12345");
    EXPECT_FALSE(broken.asURLRequest());
}

class Upload : public GatewayFixture {};

TEST_F(Upload, SendsTheSignatureWithTheJsonHeadersAndNoLog) {
    // The configured method does not apply to uploads.
    pointConfigAt(gateway, "<key>method</key><string>PUT</string>");
    QList<double> progress;
    int closed = 0;
    // The two overlay hooks stay empty. An upload uses the other two: one hands out the function
    // that takes the progress, the other is called once at the end.
    NetworkIndicator::install({{},
                               {},
                               [&] {
                                   return [&](double f) {
                                       progress << f;
                                   };
                               },
                               [&] {
                                   ++closed;
                               }});

    BrCommunicator json;
    send(json, TransactionCommandType::Capture, QJsonObject{});
    // This is a copy, since the upload below adds to the gateway's list and could move its
    // elements. It serves as the model for the headers both kinds of request share.
    const auto jsonRequest = gateway.requests().back();
    // Drops the block of the JSON request, so that whatever is found later comes from the upload.
    logLines.clear();

    // The reply's content type is not checked for uploads.
    sim::ScriptedReply reply;
    reply.contentType = "text/plain";
    reply.body = R"({"status":"success","resultCode":"000"})";
    gateway.enqueue(reply);
    BrPayment payment;
    const Outcome o = upload(payment, TransactionCommandType::Capture, kSignature,
                             QJsonObject{{"signExist", "1"}, {"amount", 1200}});
    EXPECT_EQ(o.kind, Outcome::Success);
    EXPECT_EQ(o.resultCode(), "000");
    EXPECT_EQ(closed, 1);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_TRUE(logLines.isEmpty()) << logText().toStdString();

    const auto& r = gateway.requests().back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/qlrt/App/Capture");
    EXPECT_EQ(r.headerValues("Content-Type"),
              QList<QByteArray>{"multipart/form-data;boundary=abcde12345"});
    for (const char* name :
         {"Cache-Control", "User-Agent", "X-KDReader-Type", "X-KDReader-Version"})
        EXPECT_EQ(r.header(name), jsonRequest.header(name)) << name;
    EXPECT_EQ(r.headerValues("content-hmac").size(), 1);
    // The amount was passed as the number 1200 and must go out as text, as in a JSON request.
    EXPECT_TRUE(r.body.contains("\"amount\": \"1200\""));
    EXPECT_TRUE(r.body.contains("\"txnType\": \"capture\""));
    EXPECT_TRUE(r.body.endsWith(kSignature + "\r\n--abcde12345--\r\n"));
    // The hooks refer to `progress` and `closed`, so they must not outlive this test.
    NetworkIndicator::install({});
}

TEST_F(Upload, FailuresReachTheErrorCallbackAndLeaveOneLine) {
    struct Case {
        sim::ScriptedReply reply;
        Outcome::Kind kind;
    };
    sim::ScriptedReply notJson;
    notJson.body = "<html/>";
    notJson.contentType = "text/html";
    // A refusal inside a 200 reply goes to the failure callback with its entity. The same status
    // under a 500, or a page that is not JSON, goes to the error callback.
    const Case cases[] = {
        {sim::ScriptedReply::json({{"status", "failure"}, {"resultCode", "107"}}),
         Outcome::Failure},
        {sim::ScriptedReply::json({{"status", "failure"}}, 500), Outcome::Error},
        {notJson, Outcome::Error},
    };
    for (const Case& c : cases) {
        gateway.enqueue(c.reply);
        logLines.clear();
        BrCommunicator communicator;
        const Outcome o =
            upload(communicator, TransactionCommandType::EmvAdvice, kSignature, QJsonObject{});
        EXPECT_EQ(o.kind, c.kind);
        // An error leaves exactly one line, the description handed to the callback. For a refusal
        // only the result code is checked.
        if (c.kind == Outcome::Error)
            EXPECT_EQ(logLines, QStringList{o.error.description});
        else
            EXPECT_EQ(o.resultCode(), "107");
    }
}
