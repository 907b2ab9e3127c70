/*
 * Drives the signature scene by strokes, taps and alert answers against a scripted gateway, from
 * its appearance to the success or failure scene. A test installs its gateway scripts first, then
 * shows the scene, submits or cancels, and answers the alerts in the order they come. The outcome
 * is read from three shared places: the session singleton, the requests the gateway recorded, and
 * the list of finishes reported to the host. Tests that loop over cases must bring these back to a
 * known state before each round. The chip path is tested through a replaceable advice sender
 * instead of the gateway.
 */
#include "CardFixture.h"

#include "entities/PmEmvAdviceEntity.h"
#include "gateway/BrCommunicator.h"
#include "gateway/TransactionCommandType.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/Application.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/PsNetworkProgressBar.h"
#include "sim/gateway/SettlementScripts.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;
using sim::Answer;
using sim::OrderState;

namespace {

// Adds to the card fixture the two steps nearly every test here shares: submitting a signature,
// and leaving through the result scene.
class SignatureTest : public CardSceneTest {
protected:
    // Looked up at each use, so no test keeps a reference across restart().
    PmTransactionEntity& session() { return PmTransactionEntity::instance(); }

    // Signs and submits on the scene shown now.
    void signAndSubmit(PsSignature* scene) {
        // The agreement needs no tap, since the scene appears with its box ticked.
        sign(scene->canvasView);
        tap(scene->buttonSubmit);
    }

    // Waits for the result scene of type T, then taps its button.
    template <typename T>::testing::AssertionResult endsOn(QPointer<Button> T::*button) {
        // Waiting for the transition to end as well keeps the tap from reaching a scene that is
        // still moving in.
        if (!runUntil([this] { return activeAs<T>() && !changer()->isAnimating(); }, 8000))
            return ::testing::AssertionFailure()
                   << "no " << T::staticMetaObject.className()
                   << "; active: " << (active() ? active()->metaObject()->className() : "none");
        // The host must hear of the ending from the button, not from the result scene's
        // appearance. A finish already listed here means the flow reported too early.
        if (!finishes.isEmpty())
            return ::testing::AssertionFailure() << "finished before the button";
        // The caller names the button as a member pointer, so one helper serves both result
        // scenes.
        T* scene = activeAs<T>();
        tap((scene->*button).data());
        return ::testing::AssertionSuccess();
    }
};

// How the scripted gateway answers an inquiry call by call (the last entry
// stands for every later call).
sim::FakeGateway::Script inquiries(std::vector<sim::FakeGateway::Script> answers) {
    // Held by a shared pointer because a script is copied as a function object: every copy must
    // advance the same count.
    auto calls = std::make_shared<size_t>(0);
    return [answers, calls](const sim::RecordedRequest& r) {
        // With two answers the index runs 0, 1, 1, 1 and so on. The list must hold at least one
        // entry, as there is otherwise no last one to repeat.
        const size_t i = std::min((*calls)++, answers.size() - 1);
        return answers[i](r);
    };
}

// The agreement is checked before the signature, so an unticked box gives the same message with or
// without a stroke. A stroke counts only once the finger has lifted.
TEST_F(SignatureTest, SubmitWantsTheAgreementFirstThenAFinishedStroke) {
    struct Case {
        const char* name;
        bool ticked;
        enum { None, Unfinished, Finished } stroke;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unticked and empty", false, Case::None, "PleaseAgreeToPay"},
        {"unticked with a signature", false, Case::Finished, "PleaseAgreeToPay"},
        {"ticked and empty", true, Case::None, "Please_sign"},
        {"ticked with a stroke still being drawn", true, Case::Unfinished, "Please_sign"},
    };
    PsSignature* scene = showSignature();
    ASSERT_TRUE(scene);
    EXPECT_TRUE(PcOrientationManager::isLandscape());
    EXPECT_TRUE(scene->checkBoxStatus()) << "ticked at every appearance";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's alert is gone first, so the answer below is to this one.
        ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
        // All cases run on one scene, so the strokes of the case before must go first.
        scene->onClear();
        // The button toggles, so it is tapped only when the state differs. Over the four cases
        // that is at the first, to untick, and at the third, to tick again.
        if (scene->checkBoxStatus() != c.ticked)
            tap(scene->buttonCheckMark);
        ASSERT_EQ(scene->checkBoxStatus(), c.ticked);
        // A touch that begins and never ends leaves the stroke unfinished.
        if (c.stroke == Case::Finished)
            sign(scene->canvasView);
        else if (c.stroke == Case::Unfinished)
            scene->canvasView->touchesBegan({QPointF(30, 30)});
        // Taken before the tap, so that a refusal which dropped the half-drawn stroke would show.
        const auto strokes = scene->canvasView->strokepaths();
        tap(scene->buttonSubmit);
        EXPECT_TRUE(answerAlert(localizedString(c.message), localizedString("kq_t_006")));
        EXPECT_EQ(scene->canvasView->strokepaths(), strokes) << "the canvas is left as it was";
        EXPECT_FALSE(scene->isSubmitted());
    }
    // Checked once after the loop, for all four refusals together: nothing was sent and the same
    // scene is still up.
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_EQ(activeAs<PsSignature>(), scene);
}

// Practice mode fills the session with fixed values in place of a gateway reply. A card number
// already read is kept, and the placeholder is used only where there is none.
TEST_F(SignatureTest, PracticeModeStoresItsValuesAndSucceedsWithoutARequest) {
    for (const bool hadCardNumber : {false, true}) {
        SCOPED_TRACE(hadCardNumber ? "a card number present" : "no card number");
        session().placticeMode = true;
        // The first round leaves the placeholder number in the session, so the second must not
        // start with it.
        session().card.cardNumber.reset();
        if (hadCardNumber)
            session().card.cardNumber = QStringLiteral("411111******1111");
        // There is no restart() between the rounds, so the first round's "success" would otherwise
        // still be listed.
        finishes.clear();
        PsSignature* scene = showSignature();
        ASSERT_TRUE(scene);
        signAndSubmit(scene);
        ASSERT_TRUE(endsOn<PsPaymentSuccess>(&PsPaymentSuccess::buttonSkip));
        EXPECT_EQ(finishes, QStringList{"success"});
        EXPECT_EQ(session().card.authorizedCode, QStringLiteral("00"));
        EXPECT_EQ(session().card.receiptStoredURL, QStringLiteral("dummy URL for Plactice mode"));
        EXPECT_EQ(session().card.jpo, QStringLiteral("10"));
        EXPECT_EQ(session().card.orderID, QStringLiteral("plactic"));
        EXPECT_EQ(session().card.cardNumber, hadCardNumber ? QStringLiteral("411111******1111")
                                                           : QStringLiteral("000000********00"));
        EXPECT_FALSE(PcOrientationManager::isLandscape());
        // The label stays empty although the session holds an order ID by now.
        EXPECT_TRUE(activeAs<PsPaymentSuccess>()->labelTransactionId->text().isEmpty());
    }
    EXPECT_TRUE(gateway.requests().empty());
}

// A capture that gets an answer ends at once, in success or after one alert. One that gets none
// leaves it open whether money was taken, so the person is led to an inquiry, and its answer
// decides the ending.
TEST_F(SignatureTest, EndingsOfTheCaptureAndItsInquiries) {
    using Script = sim::FakeGateway::Script;
    // A readable reply that is neither an acceptance nor a refusal. It ends as a connection error,
    // and its empty result code is still stored.
    const Script other = [](const sim::RecordedRequest&) {
        return sim::ScriptedReply::json({{"status", "pending"}, {"resultCode", ""}});
    };
    struct Case {
        const char* name;
        Script capture;
        Script inquiry;
        // Answered in this order. The button matters as much as the message, since it picks the
        // next step.
        std::vector<std::pair<QString, QString>> alerts; // message, button
        bool success;
        // Here std::nullopt is itself the expectation: the session must hold no error code, and
        // likewise no message below.
        std::optional<QString> errorCode;
        std::optional<QString> errorMessage;
        // In this table it goes with code 9010, where the inquiry was answered and showed no
        // capture. Giving up with 9009 leaves it false.
        bool incomplete;
        // Unlike the two error fields, std::nullopt means here that the code is not checked.
        std::optional<QString> qlrsResultCode;
        int inquiriesSent;
        // Whether the order ID comes from the inquiry's record. It can be true for a failure too:
        // an order processed but not captured still leaves its ID in the session.
        bool orderFromInquiry;
    };
    const QString a3 = localizedString("Zorv_error_a3");
    // The three share one message and differ in the button: the first sends the inquiry, the
    // second asks again, the third ends the payment as failed. In the asked-again case the capture
    // goes unanswered, the first inquiry brings no flag, the retry brings the captured order, and
    // two inquiries are counted.
    const std::pair<QString, QString> inquire{a3, localizedString("kq_t_004")};
    const std::pair<QString, QString> retry{a3, localizedString("kq_t_002")};
    const std::pair<QString, QString> giveUp{a3, localizedString("kq_t_003")};
    const Script noAnswer = sim::answerScript(Command::Capture, Answer::Unanswered);
    const std::vector<Case> cases = {
        {"accepted",
         sim::answerScript(Command::Capture, Answer::Accepted),
         {},
         {},
         true,
         std::nullopt,
         std::nullopt,
         false,
         QStringLiteral("000"),
         0,
         false},
        {"refused",
         sim::answerScript(Command::Capture, Answer::Refused),
         {},
         {{BrCommunicator::errorMessage(QStringLiteral("A02")), localizedString("kq_t_006")}},
         false,
         std::nullopt,
         BrCommunicator::errorMessage(QStringLiteral("A02")),
         false,
         QStringLiteral("A02"),
         0,
         false},
        {"another status",
         other,
         {},
         {{localizedString("connection_error"), localizedString("kq_t_006")}},
         false,
         std::nullopt,
         localizedString("connection_error"),
         false,
         QString(),
         0,
         false},
        {"no answer, then no order",
         noAnswer,
         sim::inquiryScript(OrderState::NoOrder),
         {inquire},
         false,
         QStringLiteral("9010"),
         localizedString("ApplicationError"),
         true,
         std::nullopt,
         1,
         false},
        {"no answer, then processed but not captured",
         noAnswer,
         sim::inquiryScript(OrderState::ProcessedNotCaptured),
         {inquire},
         false,
         QStringLiteral("9010"),
         localizedString("ApplicationError"),
         true,
         std::nullopt,
         1,
         true},
        {"no answer, then captured",
         noAnswer,
         sim::inquiryScript(OrderState::Captured),
         {inquire},
         true,
         std::nullopt,
         std::nullopt,
         false,
         std::nullopt,
         1,
         true},
        {"no answer, in process, given up",
         noAnswer,
         sim::inquiryScript(OrderState::InProcess),
         {inquire, giveUp},
         false,
         QStringLiteral("9009"),
         localizedString("connection_error_capture"),
         false,
         std::nullopt,
         1,
         false},
        {"no answer, a record with no flag, asked again, captured",
         noAnswer,
         inquiries(
             {sim::inquiryScript(OrderState::NoFlag), sim::inquiryScript(OrderState::Captured)}),
         {inquire, retry},
         true,
         std::nullopt,
         std::nullopt,
         false,
         std::nullopt,
         2,
         true},
        {"no answer, the inquiry unanswered too, given up",
         noAnswer,
         sim::answerScript(Command::Inquiry, Answer::Unanswered),
         {inquire, giveUp},
         false,
         QStringLiteral("9009"),
         localizedString("connection_error_capture"),
         false,
         std::nullopt,
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the scripts and the scene, so that the counts and session values checked
        // below belong to this case alone.
        restart();
        gateway.setCommandScript(Command::Capture, c.capture);
        // Empty for the first three cases, whose captures are answered and which must send no
        // inquiry.
        gateway.setCommandScript(Command::Inquiry, c.inquiry);

        PsSignature* scene = showSignature();
        ASSERT_TRUE(scene);
        signAndSubmit(scene);
        for (const auto& [message, button] : c.alerts)
            ASSERT_TRUE(answerAlert(message, button));
        if (c.success)
            ASSERT_TRUE(endsOn<PsPaymentSuccess>(&PsPaymentSuccess::buttonSkip));
        else
            ASSERT_TRUE(endsOn<PsPaymentFailure>(&PsPaymentFailure::buttonPaymentOnceAgain));
        EXPECT_EQ(finishes, QStringList{c.success ? "success" : "Fail"});
        EXPECT_FALSE(PcOrientationManager::isLandscape());
        // The capture is sent once whatever follows: after silence the flow asks about the order
        // and does not ask for the money again.
        EXPECT_EQ(sent(Command::Capture), 1);
        EXPECT_EQ(sent(Command::Inquiry), c.inquiriesSent);
        EXPECT_EQ(session().transactionErrorCode, c.errorCode);
        EXPECT_EQ(session().errorMessage, c.errorMessage);
        EXPECT_EQ(session().isTransactionIncompleteError, c.incomplete);
        if (c.qlrsResultCode) {
            EXPECT_EQ(session().card.qlrsResultCode, c.qlrsResultCode);
        }
        // The two checks together leave no third outcome: the ID is either the inquiry's,
        // beginning with "ORD", or still the "A1" the session had.
        EXPECT_EQ(session().card.orderID->startsWith(QStringLiteral("ORD")), c.orderFromInquiry);
        EXPECT_EQ(session().card.orderID == QStringLiteral("A1"), !c.orderFromInquiry);
        if (c.success) {
            // A success reached through an inquiry is recorded as such, even though a capture was
            // what began it.
            EXPECT_EQ(session().paymentProcess,
                      c.inquiriesSent ? PaymentProcess::Inquiry : PaymentProcess::Capture);
        }
    }
}

// Without an order ID no capture can be sent, yet the flow ends up at the same alert as an
// unanswered one. The inquiry then has to find the order by its reference.
TEST_F(SignatureTest, WithoutAnOrderToCaptureTheOrderReferenceIsAskedAbout) {
    session().card.orderID.reset();
    gateway.setCommandScript(Command::Inquiry, sim::inquiryScript(OrderState::Captured));
    PsSignature* scene = showSignature();
    ASSERT_TRUE(scene);
    signAndSubmit(scene);
    ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_004")));
    ASSERT_TRUE(endsOn<PsPaymentSuccess>(&PsPaymentSuccess::buttonSkip));
    EXPECT_EQ(sent(Command::Capture), 0);
    ASSERT_EQ(sent(Command::Inquiry), 1);
    // The inquiry is the last request made, so it is at the back.
    EXPECT_EQ(gateway.requests().back().json().value("orderReferenceID").toString(),
              QStringLiteral("KXNQBLWE-1"));
}

// Cancelling leads to the failure scene with code 9010 whatever the gateway says. Only a confirmed
// termination clears the doubt about the order; a refusal or silence marks the transaction
// incomplete.
TEST_F(SignatureTest, CancelEndsTheOrderAndSaysWhetherItMayStand) {
    struct Case {
        const char* name;
        Answer answer;
        QString message;
        bool incomplete;
    };
    const std::vector<Case> cases = {
        {"terminated", Answer::Accepted, localizedString("TransactionCanceled"), false},
        {"refused", Answer::Refused, BrCommunicator::errorMessage(QStringLiteral("A02")), true},
        {"unanswered", Answer::Unanswered, localizedString("connection_error"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        gateway.setCommandScript(Command::Terminate,
                                 sim::answerScript(Command::Terminate, c.answer));
        PsSignature* scene = showSignature();
        ASSERT_TRUE(scene);
        tap(scene->buttonCancel);
        // A second tap while the first is under way lands on its overlay.
        EXPECT_FALSE(test::tryTap(scene->buttonCancel));
        ASSERT_TRUE(endsOn<PsPaymentFailure>(&PsPaymentFailure::buttonPaymentOnceAgain));
        EXPECT_EQ(finishes, QStringList{"Fail"});
        ASSERT_EQ(sent(Command::Terminate), 1);
        // The termination is the first request of the case, and the count asserted above
        // guarantees there is one.
        EXPECT_EQ(gateway.requests().front().json().value("orderReferenceID").toString(),
                  QStringLiteral("KXNQBLWE-1"));
        EXPECT_EQ(session().transactionErrorCode, QStringLiteral("9010"));
        EXPECT_EQ(session().errorMessage, c.message);
        EXPECT_EQ(session().isTransactionIncompleteError, c.incomplete);
        // The failure scene's text follows the incomplete flag: Text_014_1 for the terminated
        // order, Text_014_3 for the other two.
        EXPECT_EQ(activeAs<PsPaymentFailure>()->labelFailureMessage1->text(),
                  localizedString(c.incomplete ? "Text_014_3" : "Text_014_1"));
    }
}

// A live cancel stores 9010 and a message. In practice there is no order to end, so both stay
// unset.
TEST_F(SignatureTest, PracticeCancelFailsWithoutTouchingTheErrorFields) {
    session().placticeMode = true;
    PsSignature* scene = showSignature();
    ASSERT_TRUE(scene);
    tap(scene->buttonCancel);
    ASSERT_TRUE(endsOn<PsPaymentFailure>(&PsPaymentFailure::buttonPaymentOnceAgain));
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_FALSE(session().transactionErrorCode);
    EXPECT_FALSE(session().errorMessage);
}

TEST_F(SignatureTest, ReturnAndCancelAreIgnoredUnderAnAlert) {
    PsSignature* scene = showSignature();
    ASSERT_TRUE(scene);
    tap(scene->buttonCheckMark); // untick
    tap(scene->buttonSubmit);
    ASSERT_TRUE(runUntil([] { return alert() != nullptr; }));
    // Called directly, because a tap would have to get past the alert. The events are drained
    // afterwards so that a scene change queued by either call would show.
    scene->onCancel();
    scene->onReturn();
    drainEvents();
    EXPECT_EQ(activeAs<PsSignature>(), scene);
    ASSERT_TRUE(answerAlert(localizedString("PleaseAgreeToPay"), localizedString("kq_t_006")));
    EXPECT_TRUE(gateway.requests().empty());

    // Without an alert, return goes back to the scene below in portrait.
    ASSERT_TRUE(runUntil([] { return !alert(); }));
    scene->onReturn();
    // Any other scene will do, as long as it is active and the transition is over.
    ASSERT_TRUE(runUntil(
        [this] { return active() && !activeAs<PsSignature>() && !changer()->isAnimating(); }));
    EXPECT_FALSE(PcOrientationManager::isLandscape());
    // Going back is not an ending, so the host is told nothing.
    EXPECT_TRUE(finishes.isEmpty());
}

// The hint shows only over a blank canvas. Closing the upload overlay must not bring it back while
// the signature is still there.
TEST_F(SignatureTest, HintFollowsTheCanvasAndTheClosingUploadOverlayLeavesItHidden) {
    gateway.setCommandScript(Command::Capture,
                             sim::answerScript(Command::Capture, Answer::Refused));
    PsSignature* scene = showSignature();
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->labelSignatureHint->isVisible());
    sign(scene->canvasView);
    EXPECT_FALSE(scene->labelSignatureHint->isVisible()) << "the first stroke hides the hint";
    tap(scene->buttonClear);
    EXPECT_TRUE(scene->labelSignatureHint->isVisible());
    EXPECT_TRUE(scene->canvasView->isBlank());
    sign(scene->canvasView);
    tap(scene->buttonSubmit);
    ASSERT_TRUE(runUntil([] { return alert() != nullptr; }));
    // The alert can be up before the overlay has finished closing, so the hint is looked at only
    // once things are idle.
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(activeAs<PsSignature>(), scene);
    EXPECT_FALSE(scene->labelSignatureHint->isVisible());
    ASSERT_TRUE(answerAlert(BrCommunicator::errorMessage(QStringLiteral("A02")),
                            localizedString("kq_t_006")));
    ASSERT_TRUE(endsOn<PsPaymentFailure>(&PsPaymentFailure::buttonPaymentOnceAgain));
}

TEST_F(SignatureTest, ASecondSubmitDuringTheUploadSendsNothing) {
    gateway.setCommandScript(Command::Capture,
                             sim::answerScript(Command::Capture, Answer::Unanswered));
    PsSignature* scene = showSignature();
    ASSERT_TRUE(scene);
    signAndSubmit(scene);
    // The second submit has to fall inside the upload, so the test waits until the request is
    // known to be out.
    ASSERT_TRUE(runUntil([this] { return sent(Command::Capture) == 1; }));
    // Both handlers are called directly, as the upload's overlay would keep taps from them. A
    // cancel let through here would send the termination that is checked for below.
    scene->onSubmit();
    scene->onCancel();
    ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_004")));
    ASSERT_TRUE(endsOn<PsPaymentSuccess>(&PsPaymentSuccess::buttonSkip));
    EXPECT_EQ(sent(Command::Capture), 1);
    EXPECT_EQ(sent(Command::Terminate), 0);
    EXPECT_EQ(finishes, QStringList{"success"});
}

// A request may outlive its scene. Its answer must then neither write to the session nor report a
// finish, because the payment it belonged to is gone.
TEST_F(SignatureTest, ALateAnswerAfterTheSceneClosedChangesNothing) {
    gateway.setCommandScript(Command::Capture,
                             sim::answerScript(Command::Capture, Answer::Unanswered));
    gateway.setCommandScript(Command::Inquiry, sim::inquiryScript(OrderState::NoOrder));
    // A guarded pointer turns null when the scene is destroyed, which is how its closing is
    // confirmed below.
    QPointer<PsSignature> scene = showSignature();
    ASSERT_TRUE(scene);
    signAndSubmit(scene);
    ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_004")));
    ASSERT_TRUE(runUntil([this] { return sent(Command::Inquiry) == 1; }));
    // The host's screen comes back while the inquiry is under way.
    driver.reset();
    EXPECT_TRUE(scene.isNull());
    const QString inquiryPath = TransactionCommandTypes::urlPath(Command::Inquiry);
    // The path appearing in the log is the sign that the inquiry has run its course. Without this
    // wait the checks would pass simply because no answer had come yet.
    ASSERT_TRUE(runUntil([&] { return logText().contains(inquiryPath); }, 8000));
    drainEvents();
    // With the scene still open, this NoOrder answer would have stored 9010 and set the incomplete
    // flag.
    EXPECT_FALSE(session().transactionErrorCode);
    EXPECT_FALSE(session().errorMessage);
    EXPECT_FALSE(session().isTransactionIncompleteError);
    EXPECT_TRUE(finishes.isEmpty());
}

// EMV data in the session puts the scene on the chip path. The signature then goes out with the
// advice, and the advice's reply fills the session as a capture's would.
TEST_F(SignatureTest, TheChipPathWaitingForItsAdviceSendsTheAdviceInsteadOfACapture) {
    session().card.emvData = QStringLiteral("9F2608AB");
    QByteArray uploaded;
    // The sender belongs to the class, not to one scene, and this one writes to a local by
    // reference. It is therefore removed again once the scene has ended. It answers at once,
    // within the call.
    PsSignature::setIposAdviceSender([&](const MoneyPass&, const QByteArray& png,
                                         std::function<void(EntityPtr)> success,
                                         std::function<void(EntityPtr)>) {
        uploaded = png;
        auto reply = std::make_shared<PmEmvAdviceEntity>();
        reply->status = QStringLiteral("success");
        reply->authCode = QStringLiteral("654321");
        success(reply);
    });
    PsSignature* scene = showSignature();
    ASSERT_TRUE(scene);
    signAndSubmit(scene);
    ASSERT_TRUE(endsOn<PsPaymentSuccess>(&PsPaymentSuccess::buttonSkip));
    PsSignature::setIposAdviceSender({});
    // These are the first bytes of the PNG signature, so the sender was handed an encoded image
    // and not raw pixels or strokes.
    EXPECT_TRUE(uploaded.startsWith("\x89PNG"));
    EXPECT_EQ(sent(Command::Capture), 0);
    EXPECT_EQ(session().paymentProcess, PaymentProcess::EmvAdvice);
    EXPECT_EQ(session().card.authorizedCode, QStringLiteral("654321"));
}

// The chip path's advice asks for money as the capture does: the payment's
// ledger decides whether it goes out, whatever sender is installed.
TEST_F(SignatureTest, TheChipPathSendsNoAdviceThePaymentsLedgerRefuses) {
    struct Case {
        const char* name;
        // Brings the ledger into a state in which it must refuse an advice.
        std::function<void(PaymentLedger&)> reach;
    };
    const Case cases[] = {
        {"an advice out already",
         [](PaymentLedger& l) {
             l.send(PaymentLedger::Ask::Advice, "first advice", {});
         }},
        {"the ending decided",
         [](PaymentLedger& l) {
             l.decided();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts a new ledger for each case, so that the first case's advice is not what refuses
        // the second.
        PaymentLedger::begin();
        session().card.emvData = QStringLiteral("9F2608AB");
        int advices = 0;
        // Only counts its calls and never answers, since no call is expected.
        PsSignature::setIposAdviceSender([&](const MoneyPass&, const QByteArray&,
                                             std::function<void(EntityPtr)>,
                                             std::function<void(EntityPtr)>) { ++advices; });
        PsSignature* scene = showSignature();
        ASSERT_TRUE(scene);
        // Done after the scene is up and before the submit, which is when the ledger is asked.
        c.reach(scene->ledger());
        signAndSubmit(scene);
        // Gives an advice sent with a delay the chance to be counted before the sender is removed.
        drainEvents();
        PsSignature::setIposAdviceSender({});
        EXPECT_EQ(advices, 0);
        EXPECT_EQ(sent(Command::Capture), 0);
        // A refused submit must not leave the scene marked as submitted.
        EXPECT_FALSE(scene->isSubmitted());
    }
}

} // namespace
