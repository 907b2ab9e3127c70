/*
 * Drives request headers through the ZorvHandler entry points and through ZorvHeaderCheck itself,
 * and checks which are refused, with which code, and what an accepted one writes to the shared
 * configuration. A refusal is recognised by its timing: callSync counts the answers that came
 * before the call returned, so 1 means refused on the spot and 0 means accepted. PcHttpConfig and
 * PcLanguageManager are shared by the whole process, so the fixture resets them before each of its
 * tests and points the library at a local fake gateway. The last two tests need no gateway; they
 * cover the builders of error answers and the choice of result code texts.
 */
#include "api/ZorvHeaderCheck.h"
#include "api/ZorvReaderAppUpdateBT.h"
#include "gateway/PcHttpConfig.h"
#include "model/ICommonEntity.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Device.h"
#include "sim/gateway/FakeGateway.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <gtest/gtest.h>

using namespace zorv;
using K = ZorvRequestParam;
using R = ZorvResponseParam;
using API = ZorvHandler::API;

namespace {

// The pairs hold references to the keys, not copies, so a key has to outlive the call. The K
// accessors satisfy this because they return references to existing objects rather than
// temporaries.
ZorvRequestDictionary dict(std::initializer_list<std::pair<const K&, QString>> entries) {
    ZorvRequestDictionary d;
    for (const auto& [key, value] : entries)
        d.insert(key, value);
    return d;
}

ZorvRequestDictionary validHeader() {
    return dict({{K::userId(), "merchant01"}, {K::userPassword(), "Secret1"}});
}

// A header with one entry changed (or removed when `value` is nullopt).
ZorvRequestDictionary validHeaderWith(const K& key, std::optional<QString> value) {
    // Starts from a full login, so a case changes one thing at a time. For userId and userPassword
    // the key is already present, and the cases rely on insert replacing the old value.
    ZorvRequestDictionary d = validHeader();
    if (value)
        d.insert(key, *value);
    else
        d.remove(key);
    return d;
}

// Calls `api` on a fresh facade and records what answered before the call returned.
struct Answer {
    // Stays 0 until the completion runs; the response means nothing before that.
    int calls = 0;
    ZorvResponseDictionary response;
};

Answer callSync(API api, const ZorvRequestDictionary& header,
                const ZorvRequestDictionary& request = {}) {
    // Shared with the completion, which holds its own reference. An answer that arrives late, even
    // after this function has stopped waiting and returned, still writes to a living object.
    auto answer = std::make_shared<Answer>();
    ZorvCompletion complete = [answer](const ZorvResponseDictionary& r) {
        ++answer->calls;
        answer->response = r;
    };
    ZorvHandler handler;
    // There is no default branch. An API value without a case would start nothing, leave the count
    // at 0 and so look like an accepted call to the tests; a new value needs its own case here.
    switch (api) {
    case API::TransactionHistory:
        handler.requestSearchTransactionHistory(header, request, complete);
        break;
    case API::SendReceipt:
        handler.requestSendReceipt(header, request, complete);
        break;
    case API::Refund:
        handler.requestRefund(header, request, complete);
        break;
    case API::Cancel:
        handler.requestCancel(header, request, complete);
        break;
    case API::ChangePassword:
        handler.requestChangePassword(header, request, complete);
        break;
    case API::Payment:
        handler.startPayment(header, request, complete);
        break;
    case API::Report:
        handler.requestReport(header, request, complete);
        break;
    case API::MP200BluetoothUpdate:
        handler.requestReaderAppUpdateBT(header, request, complete);
        break;
    case API::TCardAccount:
        handler.requestTCardAccount(header, request, complete);
        break;
    }
    // The copy has to be taken before the event loop runs below. An accepted call answers during
    // that wait and raises the shared count to 1, which would make it look the same as a refusal.
    Answer now = *answer;
    // Let an accepted call answer so nothing is left running for the next case.
    test::runUntil([answer] { return answer->calls > 0; });
    return now;
}

class HeaderChecks : public ::testing::Test {
protected:
    // A failed ASSERT here ends the set-up, and the test framework then skips the test body, so no
    // call goes out without the gateway in place.
    void SetUp() override {
        // Accepted calls go out to a gateway; keep them on this machine.
        ASSERT_TRUE(gateway.listenPlain());
        ASSERT_TRUE(gateway.pointLibraryHere(test::makeTempFolder("header-checks")));
        // These settings live in singletons and would carry over from the previous test. The
        // starting values also differ from those OptionsReachTheConfiguration expects after its
        // first call (iPos, three-way on, front camera, Chinese), so a setting that was never
        // written shows up there.
        PcHttpConfig& c = PcHttpConfig::instance();
        c.clearCredentials();
        c.setCardReaderType(CardReaderType::MP200);
        c.setCardThreeWay(false);
        c.setCameraFacing(CameraFacing::Back);
        c.setUserAgent({});
        PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
    }

    // The framework builds a new fixture object for each test, so the recorded requests belong to
    // the current test alone.
    sim::FakeGateway gateway;
};

// The digest header carries the login between the vendor identifier, the
// digest and the time stamp; its value stays within 8 KiB.
constexpr int kLongestUserId = 8 * 1024 - 36 - 64 - 17 - 3;

// One refused header and its expected code. The request dictionary is left empty for these rows,
// because the header has to be refused before the request values matter.
struct RefusalCase {
    const char* name;
    API api;
    ZorvRequestDictionary header;
    int code;
};

} // namespace

// Codes are compared as text, since the response carries them as strings, and the same number
// forms the key under which the expected English message is looked up.
TEST_F(HeaderChecks, RefusalsAnswerAtOnceWithTheirCodeInCheckOrder) {
    const QString longText(1 << 20, QChar('x'));
    // Rows with two faults fix the order of the checks: user id (3201) before password (3202) and
    // before locale (3204), then three-way (3205), camera (9008) and reader type (3203). A reader
    // type that is recognised but cannot be updated, "ipos", gets 3803 instead of 3203. The
    // longest user id is 8192 - 36 - 64 - 17 - 3 = 8072 characters, so the row of 8073 is refused
    // here while one of exactly 8072 is accepted in the next test.
    const RefusalCase cases[] = {
        {"no header", API::TransactionHistory, {}, 3201},
        {"empty user id and password", API::TransactionHistory,
         dict({{K::userId(), ""}, {K::userPassword(), ""}}), 3201},
        {"user id only", API::SendReceipt, dict({{K::userId(), "u"}}), 3202},
        {"both passwords empty", API::Report,
         dict({{K::userId(), "u"}, {K::userPassword(), ""}, {K::merchantPassword(), ""}}), 3202},
        {"locale in upper case", API::TransactionHistory, validHeaderWith(K::locale(), "EN"), 3204},
        {"full-width locale", API::ChangePassword, validHeaderWith(K::locale(), "ｅｎ"), 3204},
        {"cardThreeWay 2", API::TransactionHistory, validHeaderWith(K::cardThreeWay(), "2"), 3205},
        {"full-width cardThreeWay", API::Cancel, validHeaderWith(K::cardThreeWay(), "１"), 3205},
        {"cameraFacing true", API::TransactionHistory, validHeaderWith(K::cameraFacing(), "true"),
         9008},
        {"cameraFacing with a line break", API::Report, validHeaderWith(K::cameraFacing(), "1\r\n"),
         9008},
        {"payment without reader type", API::Payment, validHeader(), 3203},
        {"payment with unknown reader type", API::Payment,
         validHeaderWith(K::readerType(), "MP200"), 3203},
        {"refund with unknown reader type", API::Refund, validHeaderWith(K::readerType(), "abc"),
         3203},
        {"update without reader type", API::MP200BluetoothUpdate, validHeader(), 3203},
        {"update on iPos", API::MP200BluetoothUpdate, validHeaderWith(K::readerType(), "ipos"),
         3803},
        {"point card with empty user id but a password", API::TCardAccount,
         dict({{K::userId(), ""}, {K::userPassword(), "p"}}), 3201},
        // Earlier checks win over later ones.
        {"no user id and a bad locale", API::TransactionHistory,
         dict({{K::locale(), "xx"}, {K::cardThreeWay(), "9"}}), 3201},
        {"bad locale and bad three-way", API::TransactionHistory,
         dict({{K::userId(), "u"},
               {K::userPassword(), "p"},
               {K::locale(), "xx"},
               {K::cardThreeWay(), "9"}}),
         3204},
        {"bad three-way and bad camera", API::Payment,
         dict({{K::userId(), "u"},
               {K::userPassword(), "p"},
               {K::cardThreeWay(), "9"},
               {K::cameraFacing(), "9"}}),
         3205},
        {"bad camera before the reader type", API::Refund,
         dict({{K::userId(), "u"},
               {K::userPassword(), "p"},
               {K::cameraFacing(), "9"},
               {K::readerType(), "abc"}}),
         9008},
        {"very long locale", API::TransactionHistory, validHeaderWith(K::locale(), longText), 3204},
        // The login goes into a header line: refused before the password.
        {"control characters in the user id only", API::TransactionHistory,
         dict({{K::userId(), QString(QChar(0)) + "\r\n"}}), 3201},
        {"user id carrying a header line", API::TransactionHistory,
         validHeaderWith(K::userId(), "m01\r\nX-Injected: yes"), 3201},
        {"user id with a NUL", API::Report, validHeaderWith(K::userId(), QString("m0") + QChar(0)),
         3201},
        {"user id with a tab", API::SendReceipt, validHeaderWith(K::userId(), "m0\t1"), 3201},
        {"user id with a C1 control", API::ChangePassword,
         validHeaderWith(K::userId(), QString("m0") + QChar(0x85)), 3201},
        {"user id of 1 MiB", API::Payment, validHeaderWith(K::userId(), longText), 3201},
        {"user id one byte over the header limit", API::TransactionHistory,
         validHeaderWith(K::userId(), QString(kLongestUserId + 1, QChar('u'))), 3201},
        {"point card with a bad user id", API::TCardAccount,
         dict({{K::userId(), "u\n"}, {K::userPassword(), "p"}}), 3201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = callSync(c.api, c.header);
        // The fields below exist only if an answer came, so a row without one ends the test
        // instead of comparing an empty response.
        ASSERT_EQ(answer.calls, 1);
        const ZorvResponseDictionary& r = answer.response;
        EXPECT_EQ(r.text(R::status()), "failure");
        EXPECT_EQ(r.text(R::errorCode()), QString::number(c.code));
        EXPECT_EQ(r.text(R::errorMessage()),
                  localizedStringEn("Zorv_SDK_Error_" + QString::number(c.code)));
        // If the lookup handed back the key for a text that is not in the table, both sides of the
        // comparison above would be that key and it would pass. This line makes such a case fail.
        EXPECT_NE(r.text(R::errorMessage()), "Zorv_SDK_Error_" + QString::number(c.code));
        EXPECT_FALSE(r.contains(R::resultCode()));
        // Status, code and message are the whole answer; an additional entry fails the test even
        // if those three are right.
        EXPECT_EQ(r.size(), 3);
    }
    // Checked once after the loop, which is enough: a single refused row that still sent something
    // would leave a request behind.
    EXPECT_TRUE(gateway.requests().empty());
}

// The counterpart of the refusal table, with several values just on the accepted side of a rule.
TEST_F(HeaderChecks, AcceptedCallsAnswerLater) {
    // Request values complete enough that only the header decides.
    const ZorvRequestDictionary tcard = dict(
        {{K::cardReaderId(), "R"}, {K::dataType(), "1"}, {K::stripeData(), "S"}, {K::ksn(), "K"}});
    const ZorvRequestDictionary receipt = dict({{K::orderId(), "O1"}, {K::email(), "a@b.c"}});
    // An unknown reader type does not matter to a history search, and a refund may leave the
    // reader type out, though "abc" was refused for it above. "IPOS" and "CTmp200" show that
    // letter case is ignored. The point card call passes without a user id. Full-width letters are
    // allowed in a user id, unlike in the locale and switch values.
    const std::tuple<API, ZorvRequestDictionary, ZorvRequestDictionary> cases[] = {
        {API::TransactionHistory, validHeaderWith(K::readerType(), "abc"), {}},
        {API::Refund, validHeader(), dict({{K::orderId(), "O1"}})},
        {API::Payment, validHeaderWith(K::readerType(), "IPOS"), dict({{K::amount(), "1500"}})},
        // With no reader to wait for, the update gives up soon rather than
        // hold the reader for a minute.
        {API::MP200BluetoothUpdate, validHeaderWith(K::readerType(), "CTmp200"),
         dict({{K::btConnectTimeout(), "0"}})},
        {API::TCardAccount, dict({{K::merchantPassword(), "m"}}), tcard},
        {API::SendReceipt, validHeaderWith(K::userId(), QString(kLongestUserId, QChar('u'))),
         receipt},
        {API::SendReceipt, validHeaderWith(K::userId(), "ｍｅｒｃｈａｎｔ01"), receipt},
    };
    for (const auto& [api, header, request] : cases) {
        SCOPED_TRACE(static_cast<int>(api));
        // Zero answers at the moment of return is the sign of acceptance. What the operation
        // answers later is not examined, so it may well be an error from the gateway or the
        // reader.
        EXPECT_EQ(callSync(api, header, request).calls, 0);
    }
    // The update holds the reader until it gives up; the tests after this
    // one start payments of their own.
    EXPECT_TRUE(test::runUntil([] { return !ZorvReaderAppUpdateBT::underWay(); }, 30000));
}

// A header that passes the checks and the three login values expected in the configuration
// afterwards. An empty string means the value has to be empty, not that it is ignored.
struct CredentialCase {
    const char* name;
    API api;
    ZorvRequestDictionary header;
    const char* loginId;
    const char* password;
    const char* merchantPassword;
};

TEST_F(HeaderChecks, CredentialsFollowThePasswordRules) {
    // The merchant password counts only when there is no user password; when both are given it is
    // stored as empty. A point card call without a user id stores no login at all, so even the
    // merchant password "m" is dropped.
    const CredentialCase cases[] = {
        {"merchant password only", API::TransactionHistory,
         dict({{K::userId(), "u"}, {K::merchantPassword(), "m"}}), "u", "", "m"},
        {"user password wins", API::TransactionHistory,
         dict({{K::userId(), "u"}, {K::userPassword(), "p"}, {K::merchantPassword(), "m"}}), "u",
         "p", ""},
        {"point card without credentials", API::TCardAccount, dict({{K::merchantPassword(), "m"}}),
         "", "", ""},
        {"point card with credentials", API::TCardAccount,
         dict({{K::userId(), "u"}, {K::userPassword(), "p"}}), "u", "p", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker text makes an expected empty value meaningful: it can only be found if
        // apply() overwrote "before". The password is not marked, but the second row leaves "p" in
        // it, which the third row has to clear.
        PcHttpConfig::instance().setLoginId("before");
        PcHttpConfig::instance().setMerchantPassword("before");
        // Uses the checker directly, so no operation starts. Checking and storing are separate
        // steps: checkHeaderParams() has to succeed first, and apply() then writes the settings to
        // the shared configuration.
        ZorvHeaderCheck check(c.header, c.api);
        ASSERT_FALSE(check.checkHeaderParams().isError());
        check.settings().apply();
        EXPECT_EQ(PcHttpConfig::instance().loginId(), c.loginId);
        EXPECT_EQ(PcHttpConfig::instance().password(), c.password);
        EXPECT_EQ(PcHttpConfig::instance().merchantPassword(), c.merchantPassword);
    }
}

TEST_F(HeaderChecks, OptionsReachTheConfiguration) {
    ZorvRequestDictionary header = validHeader();
    header.insert(K::locale(), "zh");
    header.insert(K::cardThreeWay(), "1");
    header.insert(K::cameraFacing(), "1");
    header.insert(K::readerType(), "ipos");
    // The amount is there so that the payment is not turned down for its request values. The
    // configuration is read after the operation has had time to answer, so the settings have to
    // remain in place.
    EXPECT_EQ(callSync(API::Payment, header, dict({{K::amount(), "1500"}})).calls, 0);
    EXPECT_EQ(PcHttpConfig::instance().cardReaderType(), CardReaderType::iPos);
    EXPECT_TRUE(PcHttpConfig::instance().cardThreeWay());
    EXPECT_EQ(PcHttpConfig::instance().cameraFacing(), CameraFacing::Front);
    EXPECT_EQ(PcLanguageManager::instance().currentLanguage(), LanguageTypeInApp::CHINESE);

    // Empty switches are off, no locale is Japanese, a strange reader type
    // on a history search is MP200.
    header = validHeader();
    header.insert(K::cardThreeWay(), "");
    header.insert(K::cameraFacing(), "");
    header.insert(K::readerType(), "abc");
    // Runs on top of the first call's settings on purpose. Three-way has to go from on to off and
    // the camera from front to back, which proves that defaults are written and do not just leave
    // the old value standing.
    EXPECT_EQ(callSync(API::TransactionHistory, header).calls, 0);
    EXPECT_EQ(PcHttpConfig::instance().cardReaderType(), CardReaderType::MP200);
    EXPECT_FALSE(PcHttpConfig::instance().cardThreeWay());
    EXPECT_EQ(PcHttpConfig::instance().cameraFacing(), CameraFacing::Back);
    EXPECT_EQ(PcLanguageManager::instance().currentLanguage(), LanguageTypeInApp::JAPANESE);
}

TEST_F(HeaderChecks, RefusedCallChangesNothingARunningOperationUses) {
    ZorvRequestDictionary accepted = validHeader();
    accepted.insert(K::locale(), "en");
    accepted.insert(K::readerType(), "iPOS");
    // Sets the state that has to survive: merchant01 with its password, iPos and English. If this
    // call were refused, the comparisons below would have nothing to protect, hence the ASSERT.
    ASSERT_EQ(callSync(API::Refund, accepted, dict({{K::orderId(), "O1"}})).calls, 0);
    const QString userAgent = PcHttpConfig::instance().userAgent();

    // Each header fails at a different check: camera, reader type, absent password, user id. The
    // first two carry a good login and locale, so storing values while the checks are still
    // running would show as "other" or a changed language.
    const ZorvRequestDictionary refused[] = {
        dict({{K::userId(), "other"},
              {K::userPassword(), "x"},
              {K::locale(), "zh"},
              {K::cameraFacing(), "bad"}}),
        dict({{K::userId(), "other"},
              {K::userPassword(), "x"},
              {K::locale(), "ja"},
              {K::readerType(), "nope"}}),
        dict({{K::userId(), "other"}}),
        dict({{K::userId(), "other\r\nX-Injected: yes"},
              {K::userPassword(), "x"},
              {K::locale(), "zh"},
              {K::readerType(), "ctMP200"}}),
    };
    for (const auto& header : refused) {
        ASSERT_EQ(callSync(API::Refund, header).calls, 1);
        EXPECT_EQ(PcHttpConfig::instance().loginId(), "merchant01");
        EXPECT_EQ(PcHttpConfig::instance().password(), "Secret1");
        EXPECT_EQ(PcHttpConfig::instance().cardReaderType(), CardReaderType::iPos);
        EXPECT_EQ(PcHttpConfig::instance().userAgent(), userAgent);
        // The third header has no locale, which would mean Japanese if it were accepted, so
        // English here also shows that the default was not applied.
        EXPECT_EQ(PcLanguageManager::instance().currentLanguage(), LanguageTypeInApp::ENGLISH);
    }
}

TEST_F(HeaderChecks, LocaleTable) {
    // nullopt stands for a refused locale. The match is exact: letter case, a trailing space or a
    // region suffix all fail. Indonesian is spelled "in", and "id" is refused.
    const std::pair<const char*, std::optional<LanguageTypeInApp>> cases[] = {
        {"", LanguageTypeInApp::JAPANESE},
        {"ja", LanguageTypeInApp::JAPANESE},
        {"en", LanguageTypeInApp::ENGLISH},
        {"zh", LanguageTypeInApp::CHINESE},
        {"vi", LanguageTypeInApp::VIETNAM},
        {"in", LanguageTypeInApp::INDONESIA},
        {"id", std::nullopt},
        {"EN", std::nullopt},
        {"en ", std::nullopt},
        {"ja-JP", std::nullopt},
    };
    for (const auto& [text, language] : cases)
        EXPECT_EQ(ZorvHeaderCheck::parseLocale(text), language) << text;
}

TEST_F(HeaderChecks, UserAgentNamesTheHostOrTheLibrary) {
    // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
    // function that returns one. The agent is read from the settings without applying them, so the
    // shared configuration stays as it was.
    const auto agent = [](ZorvRequestDictionary header) {
        ZorvHeaderCheck check(std::move(header), API::TransactionHistory);
        EXPECT_FALSE(check.checkHeaderParams().isError());
        return check.settings().userAgent;
    };
    // The version is fixed only while the agent string is built and is released right after, so
    // that the device does not keep reporting 17.4 to later code.
    Device::current().setSystemVersion(QStringLiteral("17.4"));
    const QString library = agent(validHeader());
    Device::current().setSystemVersion(std::nullopt);
    EXPECT_TRUE(library.startsWith("Zorv2-SDK/1.0.0 (")) << library.toStdString();
    EXPECT_TRUE(library.contains("; " + Device::current().systemName() + " 17.4; "))
        << library.toStdString();
    EXPECT_TRUE(library.endsWith("; ja)")) << library.toStdString();
    // Two semicolons separate the three fields in the brackets, so a stray one inside a field
    // would be noticed. The last field is "ja" although the header gave no locale.
    EXPECT_EQ(library.count(';'), 2);

    // With an app name the agent starts with the host's own name and version. Values that are
    // present but empty stay empty: the version leaves "A/" and the locale leaves "; )", not "ja".
    ZorvRequestDictionary host = validHeader();
    host.insert(K::appName(), "A");
    host.insert(K::appVersion(), "");
    host.insert(K::locale(), "");
    const QString hostAgent = agent(host);
    EXPECT_TRUE(hostAgent.startsWith("A/ (")) << hostAgent.toStdString();
    EXPECT_TRUE(hostAgent.endsWith("; )")) << hostAgent.toStdString();

    // A user id with line breaks is refused, but here each control character becomes one space.
    // "Shop\r\nX" turns into "Shop" and two spaces, and "2\n" into "2 ", which with the space
    // before the bracket gives the two spaces expected below.
    host.insert(K::appName(), "Shop\r\nX-Injected: 1");
    host.insert(K::appVersion(), "2\n");
    const QString injected = agent(host);
    EXPECT_FALSE(injected.contains('\r'));
    EXPECT_FALSE(injected.contains('\n'));
    EXPECT_TRUE(injected.startsWith("Shop  X-Injected: 1/2  (")) << injected.toStdString();
}

TEST(ErrorResponses, BuildersFollowTheirTables) {
    // The parameter is passed by address because it is optional; the next call passes nullptr.
    // Here its name, "orderID", has to take the place of the %@ in the message text.
    const ZorvResponseDictionary required = ZorvHandler::makeErrorResponseParams(
        ParameterErrorType::Required, &ZorvRequestParam::orderId(), 3300);
    EXPECT_EQ(required.text(R::errorCode()), "3300");
    EXPECT_TRUE(required.text(R::errorMessage()).contains("orderID"));
    EXPECT_FALSE(required.text(R::errorMessage()).contains("%@"));

    // A code without a text of its own falls back to the current language's table.
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::JAPANESE);
    const ZorvResponseDictionary connection =
        ZorvHandler::makeErrorResponseParams(ParameterErrorType::Invalid, nullptr, 1006);
    EXPECT_EQ(connection.text(R::errorMessage()), localizedString("URL_S_Error_1006"));
    // Confirms that the Japanese and English texts differ; otherwise the line above could not tell
    // which table was used.
    EXPECT_NE(connection.text(R::errorMessage()), localizedStringEn("URL_S_Error_1006"));
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);

    std::vector<ZorvResponseDictionary> answers;
    const ZorvCompletion collect = [&](const ZorvResponseDictionary& r) {
        answers.push_back(r);
    };
    // Without an entity there is no gateway answer to report, so the response gets code 1006 and
    // no result code. With one, the entity's result code appears under both errorCode and
    // resultCode, and its message is passed on unchanged.
    ZorvHandler::completeWithEntityError(nullptr, collect);
    ICommonEntity entity;
    entity.status = "failure";
    entity.resultCode = "G12";
    entity.message = "declined";
    ZorvHandler::completeWithEntityError(&entity, collect);
    // Both completions have to have run before the calls returned; the check also protects the
    // indexing below.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].text(R::errorCode()), "1006");
    EXPECT_EQ(answers[0].text(R::errorMessage()), localizedStringEn("URL_S_Error_1006"));
    EXPECT_FALSE(answers[0].contains(R::resultCode()));
    EXPECT_EQ(answers[1].text(R::status()), "failure");
    EXPECT_EQ(answers[1].text(R::errorCode()), "G12");
    EXPECT_EQ(answers[1].text(R::resultCode()), "G12");
    EXPECT_EQ(answers[1].text(R::errorMessage()), "declined");
}

TEST(ErrorResponses, ResultCodeMessagesAreEnglishUnlessAsked) {
    const QString overlay = test::makeTempFolder("result-code-texts");
    // Each text is distinct, so a result shows which entry it came from. A03 has both an SDK text
    // and a plain one, and the SDK text has to win. The Japanese file leaves A03 out, and the row
    // that asks for it in the current language expects the English text.
    test::writeFile(overlay, "strings/languageOptionEn/zz_test.json", R"json({
        "connection_error": "No connection",
        "result_code_A03_sdk": "Try again (SDK)",
        "result_code_A03": "Try again",
        "result_code_905": "%@ cannot be used",
        "result_code_101": "Card declined",
        "result_code_undefined": "Error (%@)"})json");
    test::writeFile(overlay, "strings/languageOptionJa/zz_test.json", R"json({
        "connection_error": "接続できません",
        "result_code_101": "カードが拒否されました",
        "result_code_undefined": "エラー (%@)"})json");
    const QString before = Bundle::current().overlayFolder();
    // The folder has to be set before the reload, which is what brings the new texts into the
    // string table.
    Bundle::current().setOverlayFolder(overlay);
    StringTable::reload();
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::JAPANESE);
    // Has to come before the table below, whose last row builds its expected text from this
    // method's English name.
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::fromCode("020");

    // The flag asks for the current language, here Japanese; false gives English regardless. An
    // empty code is treated as a connection error. An unknown code fills the placeholder with
    // itself, "Error (%@)" becoming "Error (Z99)", whereas 905 fills it with the name of the
    // payment method.
    const std::tuple<const char*, bool, QString> cases[] = {
        {"", false, "No connection"},
        {"", true, "接続できません"},
        {"A03", true, "Try again (SDK)"},
        {"101", false, "Card declined"},
        {"101", true, "カードが拒否されました"},
        {"Z99", false, "Error (Z99)"},
        {"Z99", true, "エラー (Z99)"},
        {"905", false, PmTransactionEntity::instance().paymentMethod.nameEn() + " cannot be used"},
    };
    for (const auto& [code, current, text] : cases)
        EXPECT_EQ(ZorvHandler::resultCodeMessage(code, current), text) << code << current;

    // Puts the shared state back for later tests. The loop uses EXPECT, so a failed row still
    // reaches these lines. The second reload has to follow the folder change, or the test texts
    // would stay in the table.
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::unknown();
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
    Bundle::current().setOverlayFolder(before);
    StringTable::reload();
}
