/*
 * Drives PcSdkSceneController through a small fake host: scenes are presented over the fixture's
 * window, the operation is finished or destroyed, and the answers its completion block receives
 * are compared with expected dictionaries. A finish gives the host its screen back first and posts
 * the answer for a later turn of the event loop, so most tests call a finish, drain the events and
 * then count the answers. Session data, reader type, language, alerts and the MP200 link live in
 * singletons that the tests share, which is why the fixture resets them around each test.
 * Table-driven tests build a fresh operation per row, because one operation accepts a single
 * finish.
 */
#include "FrameworkFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/HostedWindow.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpCardReaderStatus.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QThread>

using namespace zorv;
using namespace zorv::test;
using R = ZorvResponseParam;

namespace {

// An operation with a recording completion; each answer notes whether it
// came on the main thread and what the window's root was by then.
class ScreenDriverTest : public FrameworkTest {
protected:
    // The base fixture comes first because it supplies the window and the changer used below. The
    // singletons then get known values before the operation is made, so nothing left by an earlier
    // test reaches it.
    void SetUp() override {
        FrameworkTest::SetUp();
        PmTransactionEntity::instance().reset(false);
        PmTransactionEntity::instance().orderReferenceId = QStringLiteral("KXNQBLWE-1");
        PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
        PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
        PcScreenServices::instance().resetForTesting();
        resetMp200Link();
        // Made after resetMp200Link(), since constructing an operation takes over the link's
        // ownership; a reset afterwards would undo that.
        op = std::make_unique<PcSdkSceneController>();
        // The block captures this and writes to the fixture's members, so the operation must be
        // gone before they are; TearDown() releases it first.
        op->setCompletionBlock([this](const ZorvResponseDictionary& r) {
            answers.push_back(r);
            onMainThread = QThread::currentThread() == qApp->thread();
            rootAtAnswer = window->rootViewController();
        });
    }
    void TearDown() override {
        // Goes before the rest of the teardown, because releasing an operation gives back the
        // window's root and the MP200 link, and both must still be there.
        op.reset();
        // Takes out the manual clock that the replacement test installs, so that a later test's
        // alert does not wait on a clock nobody advances.
        PpAlertViewController::setReplaceClock(nullptr);
        PcScreenServices::instance().resetForTesting();
        resetMp200Link();
        PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
        PmTransactionEntity::instance().reset(false);
        FrameworkTest::TearDown();
    }

    std::unique_ptr<PcSdkSceneController> op;
    std::vector<ZorvResponseDictionary> answers;
    bool onMainThread = false;
    // Kept for comparing addresses; the fixture does not own the controller.
    ViewController* rootAtAnswer = nullptr;
};

// Builds the complete dictionary a failure is expected to carry. Callers compare with ==, so a
// missing or an additional key fails the test just as a wrong value does. The order reference is
// the one SetUp() puts into the session.
ZorvResponseDictionary failure(const QString& code, const QString& message,
                               std::optional<QString> resultCode = {}) {
    ZorvResponseDictionary d;
    d.insert(R::status(), "failure");
    d.insert(R::errorCode(), code);
    d.insert(R::errorMessage(), message);
    d.insert(R::orderReferenceId(), "KXNQBLWE-1");
    // No value leaves the key out altogether, which is not the same as a key with an empty text:
    // the comparison tells the two apart.
    if (resultCode)
        d.insert(R::resultCode(), *resultCode);
    return d;
}

} // namespace

// Two changers are involved in full screen: the library's root, whose root scene is the
// application container, and the container's own contents changer, which receives the scene handed
// in.
TEST_F(ScreenDriverTest, FullScreenTakesTheWindowAndGivesItBackBeforeTheOneAnswer) {
    auto first = makeScene("first");
    op->presentFullScreen(first);
    auto* libraryRoot = qobject_cast<BcSceneChangerController*>(window->rootViewController());
    ASSERT_NE(libraryRoot, nullptr);
    EXPECT_NE(libraryRoot, changer.get());
    EXPECT_EQ(op->originalRootViewController(), changer.get());
    // This accessor stands for the embedded changer, so it stays null while the operation holds
    // the whole window.
    EXPECT_EQ(op->sceneChangerController(), nullptr);
    EXPECT_DOUBLE_EQ(libraryRoot->defaultDuration(), 0.3);
    auto* container = PsApplicationViewController::current();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(libraryRoot->rootScene(), container);
    ASSERT_EQ(currentSceneChanger(), container->contentsChangerController());
    EXPECT_EQ(currentSceneChanger()->activeSceneViewController(), first.get());

    // The finish does its work in two steps: the window's root goes back within the call, and the
    // answer is posted. The checks before drainEvents() pin the first step, those after it the
    // second.
    op->finishWithCancel();
    EXPECT_EQ(window->rootViewController(), changer.get()) << "host's screen back at once";
    EXPECT_EQ(op->originalRootViewController(), nullptr);
    EXPECT_TRUE(answers.empty()) << "the answer comes on a later turn";
    drainEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(onMainThread);
    // The root is recorded inside the completion block, so this proves the order: a host that
    // presents its next screen from the block finds its own root in place.
    EXPECT_EQ(rootAtAnswer, changer.get());
    // A cancel carries the status and nothing else, not even the order reference that SetUp()
    // stored in the session.
    ZorvResponseDictionary cancel;
    cancel.insert(R::status(), "cancel");
    EXPECT_EQ(answers[0], cancel);
}

TEST_F(ScreenDriverTest, EmbeddedLiesOverTheHostRootAndLeavesIt) {
    auto host = makeScene("host");
    window->setRootViewController(host);
    op->presentEmbedded(makeScene("update"), /*clearBackground=*/true);
    BcSceneChangerController* embedded = op->sceneChangerController();
    ASSERT_NE(embedded, nullptr);
    // Unlike full screen, embedding leaves the window's root alone; the changer becomes a child
    // controller of that root, and its view a child widget of the root's view.
    EXPECT_EQ(window->rootViewController(), host.get());
    EXPECT_EQ(embedded->parentViewController(), host.get());
    EXPECT_EQ(embedded->view()->parentWidget(), host->view());
    EXPECT_TRUE(embedded->view()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(rootSceneChanger(), embedded);
    EXPECT_NE(currentSceneChanger(), nullptr);

    // Called from another thread, the answer still arrives on the main one.
    std::thread([this] { mainAsync([this] { op->finishWithErrorCode("1006"); }); }).join();
    // The main thread was blocked in join() until here, so the queued finish cannot run before
    // this loop turns the events.
    ASSERT_TRUE(runUntil([this] { return !answers.empty(); }, 3000));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(op->sceneChangerController(), nullptr);
    EXPECT_TRUE(host->childViewControllers().empty());
    EXPECT_EQ(window->rootViewController(), host.get());
    EXPECT_EQ(rootSceneChanger(), nullptr);
    // One more drain after the first answer, so that a second one still in the queue would be
    // counted.
    drainEvents();
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(ScreenDriverTest, WithoutAWindowNothingShowsAndTheOperationStillAnswers) {
    Application::shared().setWindow(nullptr);
    op->presentFullScreen(makeScene("a"));
    // With no window there is no root to remember, and a null original root means that the finish
    // has nothing to give back.
    EXPECT_EQ(op->originalRootViewController(), nullptr);
    op->finishWithCancel();
    drainEvents();
    EXPECT_EQ(answers.size(), 1u);
    // The window must be back before TearDown(). The checks above are all EXPECTs, which do not
    // leave the test, so this line is reached even when one fails.
    Application::shared().setWindow(window.get());
}

// The take-overs are undone in reverse order. Here the embedded changer is laid first and the full
// screen on top, so the first call returns the window's root and the second removes the embedded
// changer from the host.
TEST_F(ScreenDriverTest, CloseScenesUndoesOneTakeOverPerCall) {
    auto host = makeScene("host");
    window->setRootViewController(host);
    op->presentEmbedded(makeScene("embedded"), false);
    op->presentFullScreen(makeScene("full"));
    op->closeScenes();
    EXPECT_EQ(window->rootViewController(), host.get());
    EXPECT_NE(op->sceneChangerController(), nullptr) << "the embedded changer stays";
    op->closeScenes();
    EXPECT_EQ(op->sceneChangerController(), nullptr);
    EXPECT_TRUE(host->childViewControllers().empty());
    op->closeScenes(); // nothing left: no effect
    EXPECT_EQ(window->rootViewController(), host.get());
}

TEST_F(ScreenDriverTest, FinishFamilyBuildsItsResponses) {
    struct Case {
        const char* name;
        std::function<void(PcSdkSceneController&)> call;
        ZorvResponseDictionary expected;
    };
    // Read while the language is still English, as the last row switches it. The check for a
    // non-empty text keeps the first row distinct from the code outside the table, which is
    // answered with an empty message.
    const QString text1006 = PcSdkSceneController::errorMessage("1006");
    ASSERT_FALSE(text1006.isEmpty());
    // An empty result code counts as none: the third row passes "" and expects no such key, the
    // fourth passes "A03" and expects it. A gateway code fills both fields, so "902" comes back as
    // error code and as result code.
    const std::vector<Case> cases{
        {"table code", [](auto& o) { o.finishWithErrorCode("1006"); }, failure("1006", text1006)},
        {"code outside the table", [](auto& o) { o.finishWithErrorCode("7777"); },
         failure("7777", "")},
        {"message, empty result code",
         [](auto& o) { o.finishWithFailureMessage("9001", QString(""), "m"); },
         failure("9001", "m")},
        {"message with result code",
         [](auto& o) { o.finishWithFailureMessage("9001", QString("A03"), "m"); },
         failure("9001", "m", QString("A03"))},
        // The library's English text, whatever the UI language.
        {"gateway failure",
         [](auto& o) {
             // Changed inside the call and in the last row, so no other row runs in Japanese;
             // TearDown() restores English.
             PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::JAPANESE);
             o.finishWithFailure("902");
         },
         failure("902", localizedStringEn("result_code_902"), QString("902"))},
    };
    for (const Case& c : cases) {
        // A new operation per row, since one that has answered would drop the next finish.
        PcSdkSceneController o;
        std::vector<ZorvResponseDictionary> got;
        o.setCompletionBlock([&](const ZorvResponseDictionary& r) { got.push_back(r); });
        c.call(o);
        drainEvents();
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0], c.expected) << c.name << ": " << got[0].toJson().toStdString();
    }
}

namespace {

// An operation that overrides the three overridable finishes the way the
// payment and the after-sale operations do: each notes its call and hands on
// to the base; its finish adds the order id, as the payment's does.
class OverridingOperation : public PcSdkSceneController {
public:
    // Names the overrides in the order they were entered. It shows that the base class reaches
    // them by virtual calls, rather than going past them to its own versions.
    std::vector<std::string> trail;
    using PcSdkSceneController::answerNow;

    // The response arrives as const, so the order id goes into a copy, and one that is already
    // there is kept. Since the failures end up here as well, they carry the id too.
    void finish(const Response& response) override {
        trail.push_back("finish");
        Response r = response;
        if (!r.contains(R::orderId()))
            r.insert(R::orderId(), "ORDER-9");
        // The qualified name calls the base directly; an unqualified call would recurse into this
        // override.
        PcSdkSceneController::finish(r);
    }
    void finishWithFailure(const QString& resultCode) override {
        trail.push_back("failure");
        PcSdkSceneController::finishWithFailure(resultCode);
    }
    void finishWithFailureMessage(const QString& errorCode,
                                  const std::optional<QString>& resultCode,
                                  const QString& message) override {
        trail.push_back("failureMessage");
        PcSdkSceneController::finishWithFailureMessage(errorCode, resultCode, message);
    }
};

} // namespace

TEST_F(ScreenDriverTest, EveryFinishReachesTheOverridesAndAnswersOnce) {
    using Trail = std::vector<std::string>;
    ZorvResponseDictionary success;
    success.insert(R::status(), "success");
    struct Case {
        const char* name;
        // Records the failure in the session before the operation is made. An empty function means
        // that the row needs no session data.
        std::function<void()> session;
        std::function<void(OverridingOperation&)> call;
        // The expected path. An error code runs through finishWithFailureMessage() and then
        // finish(), a gateway code through finishWithFailure() and then finish(), while an MP200
        // trigger code reaches finish() without either of them.
        Trail trail;
        QString status, errorCode;
    };
    auto& s = PmTransactionEntity::instance();
    const std::vector<Case> cases{
        {"cancel", {}, [](auto& o) { o.finishWithCancel(); }, {"finish"}, "cancel", ""},
        {"error code",
         {},
         [](auto& o) { o.finishWithErrorCode("1006"); },
         {"failureMessage", "finish"},
         "failure",
         "1006"},
        {"gateway failure",
         {},
         [](auto& o) { o.finishWithFailure("902"); },
         {"failure", "finish"},
         "failure",
         "902"},
        {"failure message",
         {},
         [](auto& o) { o.finishWithFailureMessage("9001", {}, "m"); },
         {"failureMessage", "finish"},
         "failure",
         "9001"},
        {"transaction error, stored code",
         [&] { s.transactionErrorCode = QString("1007"); },
         [](auto& o) { o.finishWithTransactionError(); },
         {"failureMessage", "finish"},
         "failure",
         "1007"},
        {"transaction error, gateway code",
         [&] { s.card.qlrsResultCode = QString("Q7"); },
         [](auto& o) { o.finishWithTransactionError(); },
         {"failure", "finish"},
         "failure",
         "Q7"},
        {"transaction error, MP200 trigger",
         [&] { s.mp200ErrorTriggerCode = QString("5201"); },
         [](auto& o) { o.finishWithTransactionError(); },
         {"finish"},
         "failure",
         "5201"},
        {"transaction error, nothing stored",
         {},
         [](auto& o) { o.finishWithTransactionError(); },
         {"failureMessage", "finish"},
         "failure",
         "1006"},
        {"reader error",
         [&] {
             // Overrides the MP200 type that the loop has just set, so that the iPos result is the
             // one read; result 2 is then answered as 5102. The loop sets the type back for the
             // next row.
             PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
             s.iPosTransactionResult = static_cast<TransactionResult>(2);
         },
         [](auto& o) { o.finishWithReaderError(); },
         {"failureMessage", "finish"},
         "failure",
         "5102"},
        // The success answer overrides nothing but takes the same guard.
        {"success", {}, [&](auto& o) { o.answerNow(success); }, {}, "success", ""},
    };
    for (const Case& c : cases) {
        // Reset first and fill afterwards: the other way round would wipe what the row records,
        // and without the reset a code from an earlier row could win over this one's.
        s.reset(false);
        PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
        if (c.session)
            c.session();
        OverridingOperation o;
        std::vector<ZorvResponseDictionary> got;
        o.setCompletionBlock([&](const ZorvResponseDictionary& r) { got.push_back(r); });
        c.call(o);
        EXPECT_EQ(o.trail, c.trail) << c.name;
        // Whatever comes second, success or failure, is dropped.
        o.trail.clear();
        // These calls come before the events are drained, while the answer of a first finish is
        // still waiting. The guard therefore has to close when the finish is called, not when the
        // answer is delivered.
        o.answerNow(success);
        o.finishWithCancel();
        o.finishWithErrorCode("9004");
        drainEvents();
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].text(R::status()), c.status) << c.name;
        EXPECT_EQ(got[0].text(R::errorCode()), c.errorCode) << c.name;
        // Rows that went through finish() carry the id added there. The success row uses
        // answerNow(), which goes past the override, so its order id is empty.
        EXPECT_EQ(got[0].text(R::orderId()), c.trail.empty() ? "" : "ORDER-9")
            << c.name << ": the answer is the override's";
    }
}

TEST_F(ScreenDriverTest, AnOperationAnswersOnceAndNeverAfterRelease) {
    op->presentFullScreen(makeScene("a"));
    op->finishWithErrorCode("9001");
    op->finishWithCancel(); // second finish: dropped
    drainEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text(R::errorCode()), "9001");
    EXPECT_EQ(window->rootViewController(), changer.get());

    // A parameter error is answered at once, and only once.
    PcSdkSceneController earlyOp;
    std::vector<ZorvResponseDictionary> early;
    earlyOp.setCompletionBlock([&](const ZorvResponseDictionary& r) { early.push_back(r); });
    // Answered within the call: the next check looks at the answers without draining events first,
    // unlike the other finishes.
    earlyOp.finishWithParameterError(ParameterErrorType::Required, &ZorvRequestParam::orderId(),
                                     3300);
    ASSERT_EQ(early.size(), 1u);
    ZorvResponseDictionary missingOrderId;
    missingOrderId.insert(R::status(), "failure");
    missingOrderId.insert(R::errorCode(), "3300");
    missingOrderId.insert(R::errorMessage(), "The required parameter orderID is not specified.");
    EXPECT_EQ(early[0], missingOrderId) << "no screen, no session fields";
    // The immediate answer uses up the operation's single answer as well, so this cancel has no
    // effect.
    earlyOp.finishWithCancel();
    drainEvents();
    EXPECT_EQ(early.size(), 1u);

    // Released before the deferred answer: nothing reaches the host, the
    // screen is back and the MP200 connection is back with its former owner.
    PcMP200BluetoothConnect& link = PcCardReaderMP200Controller::instance().mp200Connect();
    // Gives the link a recognisable owner before the next operation is made, so that the hand-back
    // can be told from a plain clearing of the name.
    link.setNameOfInitiative(QStringLiteral("zorv::HostReaderScreen"));
    // Declared outside the block because the completion captures it by reference and it is read
    // after the operation has gone.
    int late = 0;
    {
        PcSdkSceneController released;
        EXPECT_EQ(link.nameOfInitiative(), PcCardReaderMP200Controller::instance().className());
        released.setCompletionBlock([&](const ZorvResponseDictionary&) { ++late; });
        released.presentFullScreen(makeScene("b"));
        // Shows that the screen really was taken; without it, the check after the block would also
        // pass if nothing had been presented.
        EXPECT_NE(window->rootViewController(), changer.get());
    }
    // No finish was called, so the destructor alone has given back both the window's root and the
    // link.
    EXPECT_EQ(window->rootViewController(), changer.get());
    EXPECT_EQ(link.nameOfInitiative(), "zorv::HostReaderScreen");
    drainEvents();
    EXPECT_EQ(late, 0);
}

// The host takes its window back with an alert over the embedded screens, and
// the operation ends before the stand-in for the missing person has answered
// it: nobody is left to answer that alert, so the window the host hands over
// next must not show it, nor anything else of the operation. (Full screen,
// giving the host's root back takes the alert presented over the library's.)
TEST_F(ScreenDriverTest, AnAlertLeftWhenTheHostLeftIsNotShownInTheNextWindow) {
    QWidget till;
    QWidget nextTill;
    till.show();
    nextTill.show();
    // A QPointer becomes null when its object is deleted, so the steps below can ask whether the
    // window survived the host's taking it back.
    QPointer<HostedWindow> hosted = new HostedWindow(&till);
    Application::shared().setWindow(hosted);
    Application::shared().setKeyWindow(hosted);
    op->presentEmbedded(makeScene("update"), /*clearBackground=*/true);
    PpAlertViewController::showMessage(QStringLiteral("The reader is busy."));
    ASSERT_TRUE(PcAlertControllerManager::isShowingAlert());
    ASSERT_TRUE(hosted->isVisible());

    hosted->setHost(nullptr);
    // The answer comes while the alert is still coming up, before anybody,
    // or the stand-in, could answer it.
    op.reset();
    drainEvents();
    // The host hands over another window: the one it took back, if it is
    // still there, goes over it.
    if (hosted)
        hosted->setHost(&nextTill);
    // Waits for two things: the alert must be gone and touch input accepted again. An alert
    // removed halfway could otherwise leave the application ignoring input.
    EXPECT_TRUE(runUntil([] {
        return !PcAlertControllerManager::isShowingAlert() &&
               !Application::shared().isIgnoringInteractionEvents();
    })) << "the alert outlived its operation";
    drainEvents();
    if (hosted) {
        EXPECT_FALSE(hosted->isVisible()) << "the next window shows the old operation";
        EXPECT_FALSE(hosted->holdsLibraryContent());
    }

    // The application gets the fixture's window back before the hosted one is deleted, so it is
    // not left pointing to a destroyed window. If that one is already gone, deleting the null
    // pointer does nothing.
    Application::shared().setWindow(window.get());
    Application::shared().setKeyWindow(window.get());
    delete hosted.data();
    drainEvents();
}

// An operation that shows no screen, as a refund run beside a payment.
class ScreenlessOperation : public PcSdkSceneController {
public:
    // Screens::None sets it apart from the operation under test, which is made with the default
    // constructor. Its answering and going must leave the other's pending alert alone.
    ScreenlessOperation() : PcSdkSceneController(Screens::None) {}
};

// One alert replaces another, and the operation that asked for it ends within
// the replacement's delay: by its answer, or by going. Nothing of it comes up
// once the delay has passed, over whatever the host shows by then; for an
// operation that goes on, the replacement does, even when another operation
// made after it answers and goes meanwhile.
TEST_F(ScreenDriverTest, AReplacementAlertGoesWithTheOperationThatAskedForIt) {
    // Outlives the test: the dispatcher's timers hold it until they run.
    static ManualClock clock;
    // From here the replacement's delay runs on this clock, so the test decides when it passes and
    // can end the operation within it.
    PpAlertViewController::setReplaceClock(&clock);
    enum class End { GoesOn, Answers, Goes, AnotherAnswers };
    const struct {
        End end;
        const char* name;
    } ends[] = {{End::GoesOn, "goes on"},
                {End::Answers, "answers"},
                {End::Goes, "goes"},
                {End::AnotherAnswers, "another answers"}};
    for (const auto& [end, name] : ends) {
        SCOPED_TRACE(name);
        // The new operation is constructed before the assignment releases the former one. The
        // window is back with the host by the next line, where the new one takes it.
        op = std::make_unique<PcSdkSceneController>();
        op->presentFullScreen(makeScene("reading"));
        PpAlertViewController::showMessage(QStringLiteral("The reader stopped."));
        // Made before the replacement is asked for, as a refund the host
        // asks for while the first alert is up.
        auto other = end == End::AnotherAnswers ? std::make_unique<ScreenlessOperation>() : nullptr;
        // Asked for while the first alert is up, so it is not shown at once but waits for the
        // replacement delay.
        PpAlertViewController::showMessage(QStringLiteral("The member card was refused."));
        if (end == End::Answers)
            op->finishWithCancel();
        else if (end == End::Goes)
            op.reset();
        // Answers, delivers and goes while the replacement is pending. The clock has not moved, so
        // draining the events here cannot bring the replacement up early.
        if (other) {
            other->finishWithErrorCode(QStringLiteral("1006"));
            drainEvents();
            other.reset();
        }
        // A mark set behind the replacement runs after it.
        const qint64 delay = PpAlertViewController::replaceDelayMs + 1;
        // Shared with the timer's block, which may still hold it if the test leaves early.
        auto passed = std::make_shared<bool>(false);
        mainAfter(clock, delay, [passed] { *passed = true; });
        clock.advanceMs(delay);
        ASSERT_TRUE(runUntil([passed] { return *passed; }));
        drainEvents();
        // The text is compared as well, because the first alert still being up must not count as a
        // replacement.
        const bool replaced = [] {
            const auto shown = PcAlertControllerManager::instance().alertView();
            return shown && shown->message() == QStringLiteral("The member card was refused.");
        }();
        EXPECT_EQ(replaced, end == End::GoesOn || end == End::AnotherAnswers);
        // Each turn must begin without an alert; otherwise the next turn's first message would
        // itself become a replacement and wait for the clock.
        PpAlertViewController::dismissAlert();
        ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
    }
}

TEST_F(ScreenDriverTest, RegisteringConnectsAReaderAttachedBeforeTheOperation) {
    op.reset(); // the link has no owner: nobody reacts to the plug-in
    PluggedMp200 reader;
    drainEvents();
    // Confirms the starting point: the reader is plugged in, yet not online, because its plug-in
    // found no owner to react.
    ASSERT_FALSE(PcCardReaderMP200Controller::isCardReaderOnline());
    PcSdkSceneController payment;
    QLabel caption, lamp;
    PpCardReaderStatus status(&caption, &lamp);
    // The registration looks for a reader that is already attached instead of waiting for a
    // plug-in event. The checks follow without draining events, so the connection and the display
    // update happen within this call.
    payment.registerReaderCallbacks();
    EXPECT_TRUE(PcCardReaderMP200Controller::isCardReaderOnline());
    EXPECT_EQ(caption.text(), "Zorv042 " + localizedString("swiperInsertTipStr"));
    EXPECT_TRUE(PpCardReaderStatus::isHighlighted(&lamp));
}

namespace {
// What a fresh operation answers for the failure the session records.
std::vector<ZorvResponseDictionary> transactionErrorAnswers() {
    // The operation and the list live on this stack, so the events are drained before returning;
    // the deferred answer is written to the list while it still exists.
    PcSdkSceneController o;
    std::vector<ZorvResponseDictionary> got;
    o.setCompletionBlock([&](const ZorvResponseDictionary& r) { got.push_back(r); });
    o.finishWithTransactionError();
    drainEvents();
    return got;
}
} // namespace

// The sources are asked in a fixed order: the reader's result, the reader's error state, the
// stored transaction code, the gateway code of the card, and finally 1006. A source that is
// absent, empty or without a mapping passes the question on.
TEST_F(ScreenDriverTest, TransactionErrorTakesTheFirstSourceThatNamesAFailure) {
    // Makes the iPos result and state the reader fields that count, in place of the MP200 ones.
    PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
    auto result = [](int v) {
        return std::optional<TransactionResult>(static_cast<TransactionResult>(v));
    };
    auto state = [](int v) {
        return std::optional<ErrorPrefix>(static_cast<ErrorPrefix>(v));
    };
    struct Case {
        const char* name;
        std::optional<TransactionResult> result;
        std::optional<ErrorPrefix> state;
        std::optional<QString> transactionErrorCode, qlrs;
        QString errorCode;
        QString resultCode;
    };
    // Traced for the first row: result 0 is an approval and names no failure, so state 14 decides
    // and gives 5114. In the eighth, result 40 has no mapping and there is no state, so the stored
    // 9005 is answered. Reader and gateway codes are repeated as the result code; a stored code
    // and the final 1006 leave it out.
    const std::vector<Case> cases{
        {"approved result, write error state", result(0), state(14), {}, {}, "5114", "5114"},
        {"fallback result wins over the state", result(12), state(17), {}, {}, "5113", "5113"},
        {"CRC state 11", {}, state(11), {}, {}, "5107", "5107"},
        {"CRC state 12", {}, state(12), {}, {}, "5107", "5107"},
        {"reader error before the stored code", result(2), {}, QString("9001"), {}, "5102", "5102"},
        {"stored code", {}, {}, QString("9004"), {}, "9004", ""},
        {"empty stored code does not win", {}, {}, QString(""), QString("Q7"), "Q7", "Q7"},
        {"result outside the table does not win", result(40), {}, QString("9005"), {}, "9005", ""},
        {"nothing stored", {}, {}, {}, {}, "1006", ""},
        {"only an empty code", {}, {}, QString(""), QString(""), "1006", ""},
    };
    for (const Case& c : cases) {
        auto& s = PmTransactionEntity::instance();
        // All four fields are assigned in each round, empty ones included, so a row cannot inherit
        // a source from the one before it.
        s.iPosTransactionResult = c.result;
        s.iPosErrorState = c.state;
        s.transactionErrorCode = c.transactionErrorCode;
        s.card.qlrsResultCode = c.qlrs;
        const std::vector<ZorvResponseDictionary> got = transactionErrorAnswers();
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].text(R::status()), "failure") << c.name;
        EXPECT_EQ(got[0].text(R::errorCode()), c.errorCode) << c.name;
        EXPECT_EQ(got[0].text(R::resultCode()), c.resultCode) << c.name;
        // text() gives an empty string for a missing key too, so the presence of the key needs its
        // own check.
        EXPECT_EQ(got[0].contains(R::resultCode()), !c.resultCode.isEmpty()) << c.name;
        EXPECT_FALSE(got[0].text(R::errorCode()).isEmpty()) << c.name;
    }
}

// A code that several endings share is told with the text of the ending's
// cause: an ending with nothing recorded, or with a reader error that maps to
// no code, did not wait for a server that did not answer.
TEST_F(ScreenDriverTest, ACodeOfSeveralCausesIsToldWithTheTextOfItsCause) {
    struct Case {
        const char* name;
        std::function<void(PmTransactionEntity&)> record;
        const char* errorCode;
        QString text;
    };
    const std::vector<Case> cases{
        {"nothing recorded", [](auto&) {}, "1006", localizedString("Zorv_SDK_Error_NoReason")},
        {"an MP200 error without a code",
         [](auto& s) {
             // Neither the trigger nor the tag key leads to a code here, so the answer falls back
             // to 1006, but with a text that blames the reader.
             s.mp200ErrorTriggerCode = QStringLiteral("6A81");
             s.mp200ErrorTagKey = QStringLiteral("EMV_L2_APP_0x6A81");
         },
         "1006", localizedString("Zorv_SDK_Error_ReaderWithoutCode")},
        {"a stored code with the text of its cause",
         [](auto& s) {
             s.transactionErrorCode = QStringLiteral("9010");
             s.transactionErrorTextKey = QStringLiteral("Zorv_SDK_Error_OrderMayStand");
         },
         "9010", localizedString("Zorv_SDK_Error_OrderMayStand")},
        {"a cause without a text keeps the code's own",
         [](auto& s) {
             s.transactionErrorCode = QStringLiteral("9010");
             // A key with no text behind it must not reach the host as the message; the answer
             // falls back to the table's text for 9010.
             s.transactionErrorTextKey = QStringLiteral("Zorv_SDK_Error_NoSuchCause");
         },
         "9010", PcSdkSceneController::errorMessage("9010")},
    };
    for (const Case& c : cases) {
        auto& s = PmTransactionEntity::instance();
        // Clears the text key as well as the codes, so the cause recorded by one row does not
        // colour the message of the next.
        s.reset(false);
        c.record(s);
        const std::vector<ZorvResponseDictionary> got = transactionErrorAnswers();
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].text(R::errorCode()), c.errorCode) << c.name;
        EXPECT_EQ(got[0].text(R::errorMessage()).toStdString(), c.text.toStdString()) << c.name;
        // Guards the table itself: if an expected text were the same as the general one of 1006,
        // the comparison above would prove nothing.
        EXPECT_NE(c.text, PcSdkSceneController::errorMessage("1006")) << c.name;
    }
}

TEST_F(ScreenDriverTest, Mp200ReaderErrorsAnswerWithTheTriggerCode) {
    auto& s = PmTransactionEntity::instance();
    s.mp200ErrorTriggerCode = QStringLiteral("T42");
    // This tag key is recognised and decides the error code, 5203. The trigger code is not lost:
    // T42 travels as the result code.
    s.mp200ErrorTagKey = QStringLiteral("EMVCL_0x80000021");
    op->finishWithTransactionError();
    drainEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text(R::errorCode()), "5203");
    EXPECT_EQ(answers[0].text(R::resultCode()), "T42");

    // A trigger code that is itself a table code, without a recognised text.
    s.mp200ErrorTagKey = QStringLiteral("SomethingElse");
    // With the tag key unrecognised, the trigger is looked up as a code of its own. 5201 is in the
    // table, so it becomes the error code, brings its message and is repeated as the result code.
    s.mp200ErrorTriggerCode = QStringLiteral("5201");
    // The fixture's operation has already answered, so the second half needs another one.
    PcSdkSceneController o;
    std::vector<ZorvResponseDictionary> got;
    o.setCompletionBlock([&](const ZorvResponseDictionary& r) { got.push_back(r); });
    o.finishWithTransactionError();
    drainEvents();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], failure("5201", PcSdkSceneController::errorMessage("5201"), QString("5201")));
}
