// The public call: its two settings, then the whole update answered once.
#include "UpdateFixture.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/AnswerKeyShown.h"
#include "support/SceneGrab.h"
#include "update/PmSdkReaderAppUpdateBTEntity.h"
#include "zorv/ZorvHandler.h"

#include <functional>

using namespace zorv;
using namespace zorv::test;

namespace {
using K = ZorvRequestParam;
using R = ZorvResponseParam;

// The same login and reader type for each call, so cases differ only in the request settings they
// pass.
ZorvRequestDictionary header() {
    ZorvRequestDictionary d;
    d.insert(K::userId(), "merchant01");
    d.insert(K::userPassword(), "Secret1");
    d.insert(K::readerType(), "ctMP200");
    return d;
}

// The public call lays a scene over the root view controller of the application's window, so this
// fixture provides a window, and collects the answers in order of arrival.
class UpdateOperation : public UpdateFlow {
protected:
    std::unique_ptr<Window> window;
    std::vector<ZorvResponseDictionary> answers;
    ZorvHandler handler;

    void SetUp() override {
        // The update is started by the handler; a flow made by the fixture would be a second one.
        flowStartsItself = false;
        UpdateFlow::SetUp();
        window = std::make_unique<Window>();
        Application::shared().setWindow(window.get());
        window->setRootViewController(std::make_shared<ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Closing scenes still need the window. After that the application's plain pointer to it
        // is cleared before the window is destroyed, so it never dangles.
        drainEvents();
        window->setRootViewController(nullptr);
        Application::shared().setWindow(nullptr);
        window.reset();
        UpdateFlow::TearDown();
    }
    void call(const ZorvRequestDictionary& request) {
        handler.requestReaderAppUpdateBT(
            header(), request, [this](const ZorvResponseDictionary& r) { answers.push_back(r); });
    }
    void waitForAnswer() {
        ASSERT_TRUE(runUntil([this] { return !answers.empty(); }));
        // An answer given twice would be queued behind the first; draining brings it in before the
        // count.
        drainEvents();
        EXPECT_EQ(answers.size(), 1u);
    }
};
} // namespace

TEST_F(UpdateOperation, SettingsAreCheckedBeforeAnythingIsShown) {
    const struct {
        // Only 0, 1 and an absent key are accepted; the empty text is refused, not read as absent.
        const char* progressDialog; // null: absent
        // Numbers from 0 to 999 pass, both ends included, while 1000 and -1 are refused. A blank
        // between digits and full-width digits are refused too, whereas abc and the empty text let
        // the update start.
        const char* timeout;        // null: absent
        const char* errorCode;      // null: the update starts
    } cases[] = {
        {"2", nullptr, "3306"},    {"", nullptr, "3306"},    {"1", "abc", nullptr},
        {nullptr, "999", nullptr}, {nullptr, "0", nullptr},  {nullptr, "1000", "3307"},
        {nullptr, "-1", "3307"},   {nullptr, "1 0", "3307"}, {nullptr, "１２", "3307"},
        {"0", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.progressDialog ? c.progressDialog : "-") + " " +
                     (c.timeout ? c.timeout : "-"));
        ZorvRequestDictionary request;
        if (c.progressDialog)
            request.insert(K::progressDialog(), QString::fromUtf8(c.progressDialog));
        if (c.timeout)
            request.insert(K::btConnectTimeout(), QString::fromUtf8(c.timeout));
        answers.clear();
        call(request);
        if (c.errorCode) {
            // A refused setting is answered within the call itself, so no event may be needed for
            // it.
            ASSERT_EQ(answers.size(), 1u) << "answered before the call returned";
            EXPECT_EQ(answers[0].text(R::errorCode()), c.errorCode);
        } else {
            drainEvents();
            // No reader is plugged in, so an accepted update is still waiting for one and has
            // nothing to answer.
            EXPECT_TRUE(answers.empty());
            // A second call leaves the update under way alone.
            call({});
            // The second call is turned away with 3802 at index 0; the first update stays alive
            // and answers at index 1 when it is cancelled below.
            ASSERT_TRUE(runUntil([this] { return answers.size() == 1; }));
            EXPECT_EQ(answers[0].text(R::errorCode()), "3802");
            // Ends the waiting update, which would otherwise still be running when the next case
            // calls.
            PmSdkReaderAppUpdateBTEntity::setStatusCancel();
            ASSERT_TRUE(runUntil([this] { return answers.size() == 2; }));
            EXPECT_EQ(answers[1].text(R::status()), "cancel");
        }
    }
}

TEST_F(UpdateOperation, SilentUpdateAnswersSuccessOnce) {
    offerThreeFiles();
    reader.plugIn();
    ASSERT_TRUE(runUntil([] {
        return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() != "----";
    }));
    call({});
    // The update has to arm its connection check before the clock is moved past it.
    drainEvents();
    clock.advanceMs(UpdateTiming::shared().connectCheckDelayMs);
    waitForAnswer();
    EXPECT_EQ(answers[0].text(R::status()), "success");
    EXPECT_EQ(shownKey(answers[0], R::resultCode()), "\"\"") << answers[0].toJson().toStdString();
    // The last file offered stands for the whole transfer here; the flow tests compare each one.
    EXPECT_EQ(reader.sim.files().value("MCI1"), server.files[2].contents);
}

// Each ending of the update, as the update's record tells it, and the keys
// its answer carries ("-" no key, "null", "\"\"" the empty text): a success
// carries the empty result code; a failure the reader described carries
// each of the three entries, null for one the description lacks; a failure
// with the library's code alone carries no result code.
TEST_F(UpdateOperation, EachEndingAnswersWithTheKeysOfItsKind) {
    using Record = PmSdkReaderAppUpdateBTEntity;
    const struct {
        const char* name;
        // Writes the ending straight into the record, so the shape of the answer is tested without
        // a reader or a server taking part.
        std::function<void()> end;
        const char* status;
        const char* errorCode;
        // Null leaves the message unchecked, for the case where the library supplies its own text.
        const char* errorMessage;
        const char* resultCode;
    } cases[] = {
        {"finished", [] { Record::setStatusSuccess(); }, "success", "-", "-", "\"\""},
        {"the reader's error without a result code",
         [] {
             // Filled by hand because setStatusFailWith() takes a result code as an argument, and
             // this case needs the key to be missing altogether.
             Record::instance().readerErrorData = {{"errorCode", "5001"},
                                                   {"errorMessage", "Reader said no."}};
             // Set last: the change of status ends the update, and the description must be in
             // place by then.
             Record::instance().sdkBTUpdateStatus = QStringLiteral("Fail");
         },
         "failure", "5001", "Reader said no.", "null"},
        {"the reader's error with an empty result code",
         [] { Record::setStatusFailWith("5001", "Reader said no.", QString()); }, "failure", "5001",
         "Reader said no.", "\"\""},
        {"the reader's error with its trigger code",
         [] { Record::setStatusFailWith("5001", "Reader said no.", "E12"); }, "failure", "5001",
         "Reader said no.", "E12"},
        {"the library's code alone", [] { Record::setStatusFail("3802"); }, "failure", "3802",
         nullptr, "-"},
        {"called off", [] { Record::setStatusCancel(); }, "cancel", "-", "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        // No reader: the update waits for one until its record ends it.
        call({});
        drainEvents();
        ASSERT_TRUE(answers.empty());
        c.end();
        waitForAnswer();
        const ZorvResponseDictionary& answer = answers[0];
        const std::string json = answer.toJson().toStdString();
        // The record's Fail is given to the host as failure; success and cancel keep their names.
        EXPECT_EQ(shownKey(answer, R::status()), c.status) << json;
        EXPECT_EQ(shownKey(answer, R::errorCode()), c.errorCode) << json;
        if (c.errorMessage) {
            EXPECT_EQ(shownKey(answer, R::errorMessage()), c.errorMessage) << json;
        }
        EXPECT_EQ(shownKey(answer, R::resultCode()), c.resultCode) << json;
    }
}

TEST_F(UpdateOperation, FailuresAnswerWithTheRecordedError) {
    // Too old: the code alone; refused by the server: the whole description.
    reader.sim.config().appVersion = "8";
    reader.plugIn();
    // Waits for the version itself, not just for the connection: a reader whose version is still
    // unknown also ends with 3804, and the test would then pass for the wrong reason.
    ASSERT_TRUE(runUntil([] {
        return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() == "8";
    }));
    call({});
    drainEvents();
    clock.advanceMs(UpdateTiming::shared().connectCheckDelayMs);
    waitForAnswer();
    EXPECT_EQ(answers[0].text(R::status()), "failure");
    EXPECT_EQ(answers[0].text(R::errorCode()), "3804");
}

TEST_F(UpdateOperation, ReaderWithoutAVersionEndsTheUpdateAndClosesItsScene) {
    // The reader answers with the very text that stands for an unknown version, so its version
    // never counts as known.
    reader.sim.config().appVersion = "----";
    reader.plugIn();
    // Waiting for a version would never end here, so being online and having received the data
    // request is taken as the sign that the reader has been asked.
    ASSERT_TRUE(runUntil([&] {
        return PcCardReaderMP200Controller::isCardReaderOnline() &&
               reader.sim.receivedKinds().contains("MP200DataRequest");
    }));
    drainEvents();
    // Once silent and once with dialogs, as the scene must close in both.
    for (const char* dialogs : {"0", "1"}) {
        SCOPED_TRACE(dialogs);
        answers.clear();
        reader.sim.clearReceived();
        call({{K::progressDialog(), QString::fromLatin1(dialogs)}});
        ViewController* host = window->rootViewController();
        // Checked before events are drained: the scene is added within the call.
        EXPECT_FALSE(host->childViewControllers().empty()) << "the update lies over the host";
        drainEvents();
        clock.advanceMs(UpdateTiming::shared().connectCheckDelayMs);
        waitForAnswer();
        EXPECT_EQ(answers[0].text(R::errorCode()), "3804");
        EXPECT_TRUE(host->childViewControllers().empty());
        EXPECT_TRUE(sent("AppBTUpdateStart").isEmpty());
    }
}

// An update is no payment: whatever the last payment left in the session,
// its failure names no order.
TEST_F(UpdateOperation, AFailureNamesNoPaymentsOrder) {
    const struct {
        const char* name;
        const char* appVersion;
        bool serverUp;
        const char* errorCode;
    } cases[] = {
        {"no update server", "11", false, "1006"},
        {"reader too old", "8", true, "3804"},
    };
    reader.plugIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Planted again for each case, so an answer that read the payment session would carry this
        // order.
        PmTransactionEntity::instance().orderReferenceId = QStringLiteral("KXNQBLWE-PAID");
        reader.sim.config().appVersion = QString::fromLatin1(c.appVersion);
        // The reader stays online across the cases and does not report a changed configuration by
        // itself, so the controller's copy of the version is set along with the simulator's.
        PcCardReaderMP200Controller::instance().mp200Data().setMp200AppVersion(c.appVersion);
        // No value lets the server answer normally; otherwise each request has its connection
        // closed. The flag is copied into the hook, which stays installed after this iteration.
        server.fault = [up = c.serverUp](const sim::TmsRequest&) -> std::optional<sim::TmsReply> {
            if (up)
                return std::nullopt;
            return sim::TmsReply{sim::TmsReply::Ending::Close, 200, "", {}};
        };
        answers.clear();
        call({});
        drainEvents();
        clock.advanceMs(UpdateTiming::shared().connectCheckDelayMs);
        waitForAnswer();
        EXPECT_EQ(answers[0].text(R::errorCode()), c.errorCode);
        // The key itself must be missing; an empty order would still fail.
        EXPECT_FALSE(answers[0].contains(R::orderReferenceId()))
            << answers[0].toJson().toStdString();
    }
}
