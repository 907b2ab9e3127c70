/*
 * Runs the card-reading scene against a scripted reader and a fake gateway, up to the signature,
 * success or failure scene. A test shows the scene, starts a reading, makes the reader's reports
 * on the adapter and checks the screen, the calls to the reader, the gateway's requests and the
 * payment session. Table-driven tests call restart() before each row and set the session,
 * permission or replies after it. Clearing `reader->calls` leaves there just what the step under
 * test caused. Holding the resets keeps open the time between an ending and its alert.
 */
#include "IposCardReadFixture.h"

#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "model/PaymentProcess.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertController.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/PsSignatureCupShinhan.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "sim/gateway/CommandReplies.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

#include <deque>

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;
using S = iPosReaderState;

namespace {

// The alert on screen now (none: empty).
QString alertMessage() {
    // An alert without a message reads as empty too; where a test must know that no alert is up at
    // all, it asks isShowingAlert() instead.
    AlertController* a = PcAlertControllerManager::instance().alertView().get();
    return a ? a->message().value_or(QString()) : QString();
}

} // namespace

// Start needs a reader that is both present and idle. A busy reader still gets the opening reset
// but is shown the same guidance as an absent one, and an absent one is not reset at all. Practice
// changes the picture, not the conditions.
TEST_F(IposCardReadTest, StartIsOfferedOnlyWithAnIdleReaderAfterTheFirstReset) {
    struct Case {
        const char* name;
        bool present;
        bool idle;
        bool practice;
        const char* guidance;
        bool enabled;
        int resets;
        const char* picture;
    };
    const Case cases[] = {
        {"idle reader", true, true, false, "Text_008_7", true, 1, "iposreader_swipe-insert"},
        {"busy reader", true, false, false, "Text_008_6", false, 1, "iposreader_swipe-insert"},
        {"no reader", false, true, false, "Text_008_6", false, 0, "iposreader_swipe-insert"},
        {"practice", true, true, true, "Text_008_7", true, 1, "iposreader_swipe"},
    };
    for (const Case& c : cases) {
        restart();
        // Set before the scene is shown, because what it does on opening depends on them: a
        // present reader is reset once, an absent one is left alone.
        reader->present = c.present;
        reader->idle = c.idle;
        PmTransactionEntity::instance().placticeMode = c.practice;
        ASSERT_TRUE(showCardRead()) << c.name;
        // With no reader the expected count is 0 and this holds at once, so the events are drained
        // next to let late changes arrive before the screen is checked.
        EXPECT_TRUE(runUntil([&] { return reader->count("reset") == c.resets; })) << c.name;
        drainEvents();
        EXPECT_EQ(guidance(), localizedString(c.guidance)) << c.name;
        EXPECT_EQ(startEnabled(), c.enabled) << c.name;
        // Visibility is asked relative to the scene's view. Start stays in place in all four
        // cases; a reader that is not ready disables the button and does not hide it.
        EXPECT_TRUE(scene()->buttonStartReading->isVisibleTo(scene()->view())) << c.name;
        EXPECT_EQ(scene()->cardReadImageName(), c.picture) << c.name;
        EXPECT_FALSE(isNetworkOverlayShown()) << c.name;
        if (std::string(c.name) == "idle reader")
            grabToPng(window.get(), "ipos_cardread_ready_phone");
        if (std::string(c.name) == "no reader")
            grabToPng(window.get(), "ipos_cardread_no_reader_phone");
    }
}

// The payment method has to be in the session before the scene is shown. Here the button is hidden
// altogether, unlike the busy or absent reader's case, where it is shown disabled.
TEST_F(IposCardReadTest, UnionPayHidesStart) {
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
    ASSERT_TRUE(showCardRead());
    EXPECT_FALSE(scene()->buttonStartReading->isVisibleTo(scene()->view()));
}

TEST_F(IposCardReadTest, StartAsksTheReaderAndForgetsAnEarlierCardsEmvData) {
    // EMV data left in the session would make the signature scene send an advice for the chip card
    // instead of a capture, so Start has to empty it before the next card is read.
    PmTransactionEntity::instance().card.emvData = QStringLiteral("910A0102");
    ASSERT_TRUE(showCardRead());
    scene()->errorMessageLabel->setText(QStringLiteral("earlier hint"));
    // Tapped directly and not through start(), which would also make the reader's report: the
    // checks below are about the time before the reader asks for the card.
    tap(scene()->buttonStartReading);
    EXPECT_EQ(reader->calls.last(), "startTrade");
    // An ordinary trade takes chip and swipe alike; the reader is narrowed to a swipe in practice
    // mode, which the next test covers.
    EXPECT_EQ(reader->count("swipeOnly"), 0);
    EXPECT_TRUE(PmTransactionEntity::instance().card.emvData.isEmpty());
    EXPECT_TRUE(hint().isEmpty());
    EXPECT_FALSE(startEnabled());
    EXPECT_TRUE(runUntil([] { return isNetworkOverlayShown(); }));

    // The reader's word ends the wait that Start began: the guidance now asks for the card, and
    // the overlay has to go so that the person can read it.
    adapter->onRequestWaitingUser();
    EXPECT_EQ(guidance(), localizedString("Text_008_3"));
    EXPECT_TRUE(runUntil([] { return !isNetworkOverlayShown(); }));
    grabToPng(window.get(), "ipos_cardread_waiting_phone");
}

TEST_F(IposCardReadTest, PracticeReadsOnlyASwipeAndSendsNothing) {
    PmTransactionEntity::instance().placticeMode = true;
    ASSERT_TRUE(showCardRead());
    start();
    // The last two calls, in order: the reader is limited to a swipe before the trade starts.
    // Looking at the end of the list leaves out the opening reset.
    EXPECT_EQ(reader->calls.mid(reader->calls.size() - 2),
              QStringList({"swipeOnly", "startTrade"}));
    swipe(QStringLiteral("355600******1000"));
    ASSERT_TRUE(waitFor<PsSignature>());
    // The masked number still reaches the session, although no payment request is sent and so no
    // gateway reply could have supplied it.
    EXPECT_EQ(PmTransactionEntity::instance().card.cardNumber, QStringLiteral("355600******1000"));
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(IposCardReadTest, DisplayCodesOneAndFourShowTheOverlay) {
    ASSERT_TRUE(showCardRead());
    // Code 2 goes first as the one that must leave the overlay closed. The overlay is closed again
    // before each code; without that, code 4 would find the overlay raised by code 1 and prove
    // nothing.
    for (const qint64 code : {2, 1, 4}) {
        closeNetworkIndicator();
        ASSERT_TRUE(runUntil([] { return !isNetworkOverlayShown(); }));
        adapter->onRequestDisplay(code);
        // For code 2 nothing is expected to happen, so there is no condition to wait for; draining
        // gives a wrongly raised overlay the time to appear.
        drainEvents();
        EXPECT_EQ(isNetworkOverlayShown(), code != 2) << code;
    }
}

TEST_F(IposCardReadTest, RefusedMicrophoneEndsThePaymentWithoutTheFailureScene) {
    for (const auto status :
         {MicrophonePermission::Status::Restricted, MicrophonePermission::Status::Denied}) {
        restart();
        permission.setStatus(status);
        // Answers are held so that the test decides when the refusal arrives, after the scene is
        // on top.
        permission.setHoldAnswers(true);
        // Not settled: Start is not offered before the microphone's answer, and waiting for it
        // would run to the time limit for nothing.
        ASSERT_TRUE(showCardRead(false));
        permission.answerHeldRequests(false); // a denied status asks again: refused
        ASSERT_TRUE(answerAlert(localizedString("MicOffAlert"), QStringLiteral("OK")));
        // The payment reports its end as "Fail" straight after the alert. The failure scene is
        // skipped, and since the reader was never used there is no reset either.
        EXPECT_TRUE(runUntil([this] { return finishes.contains("Fail"); }));
        EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, QStringLiteral("3003"));
        EXPECT_FALSE(activeAs<PsPaymentFailure>());
        EXPECT_EQ(reader->count("reset"), 0);
    }
}

// The same loss is met in three phases: before the microphone's answer and on an idle scene it
// changes no more than the guidance, while during a reading it raises an alert and ends the
// payment with a device error.
TEST_F(IposCardReadTest, LosingTheReaderEndsOnlyAReadingInProgress) {
    permission.setStatus(MicrophonePermission::Status::NotDetermined);
    permission.setHoldAnswers(true);
    ASSERT_TRUE(showCardRead(false));
    // Before the microphone's answer, a new adapter's first "Disconnected"
    // (or any loss) is only guidance.
    adapter->onRequestMposDisconnected();
    // Drained before the check, so that an alert raised on a later turn would be seen here.
    drainEvents();
    EXPECT_TRUE(alertMessage().isEmpty());
    adapter->onRequestMposConnected();
    // The permission is what the scene was waiting for: after it comes the first reset, and then
    // Start.
    permission.answerHeldRequests(true);
    ASSERT_TRUE(runUntil([this] { return startEnabled(); }));

    // Idle: the guidance changes, and comes back with the reader.
    reader->present = false;
    // Presence has two sides in these tests: the flag is what the reader answers when asked, the
    // report is what reaches the scene by itself. A loss or a return needs both, the flag first,
    // so that the scene finds the new state when the report arrives.
    adapter->onRequestMposDisconnected();
    drainEvents();
    EXPECT_EQ(guidance(), localizedString("Text_008_6"));
    EXPECT_FALSE(startEnabled());
    EXPECT_TRUE(alertMessage().isEmpty());
    reader->present = true;
    adapter->onRequestMposConnected();
    // No wait is needed: the return of an idle reader enables Start within the report itself,
    // without another reset to wait for.
    EXPECT_TRUE(startEnabled());
    EXPECT_EQ(guidance(), localizedString("Text_008_7"));

    // During a reading on the active scene: the payment ends.
    start();
    reader->present = false;
    adapter->onRequestMposDisconnected();
    ASSERT_TRUE(answerAlert(localizedString("CardReaderError_TransactionFail"),
                            localizedString("kq_t_006")));
    ASSERT_TRUE(waitFor<PsPaymentFailure>());
    // The session gets a device error as the reader's result, and the same message that the alert
    // showed.
    EXPECT_EQ(PmTransactionEntity::instance().iPosTransactionResult,
              TransactionResult::DeviceError);
    EXPECT_EQ(PmTransactionEntity::instance().errorMessage,
              localizedString("CardReaderError_TransactionFail"));
}

// Once the swipe is in, the card data is on its way to the gateway, and its answer decides the
// payment. The loss must neither raise an alert nor leave a device error in the session, or an
// approved payment would be told as failed.
TEST_F(IposCardReadTest, LosingTheReaderAfterASwipeLeavesThePaymentToTheGateway) {
    ASSERT_TRUE(showCardRead());
    start();
    swipe();
    reader->present = false;
    adapter->onRequestMposDisconnected();
    ASSERT_TRUE(waitFor<PsSignature>());
    // The signature scene is already up; the drain catches an alert that would come late, over it.
    drainEvents();
    EXPECT_FALSE(PcAlertControllerManager::isShowingAlert());
    EXPECT_FALSE(PmTransactionEntity::instance().iPosTransactionResult);
}

TEST_F(IposCardReadTest, EveryReaderStateHasItsReaction) {
    // Nothing: the reading goes on, with no call to the reader, no alert and no Start. F: reset,
    // alert, failure scene. R: reset, alert, then Start again on the same scene. Special: apart
    // from the reader's identity, the reaction is left to SpecialReaderStates, and this test looks
    // just at what the session keeps.
    enum Kind { Nothing, F, R, Special };
    struct Case {
        S state;
        Kind kind;
        const char* key;
    };
    const Case cases[] = {
        {S::Mpos_ID_RESULT, Special, nullptr},
        {S::Swipe_READ, Nothing, nullptr},
        {S::Canceled, F, "TR_CANCEL"},
        {S::Terminated, F, "TR_TERMINATED"},
        {S::Select_APP_FAIL, F, "TR_SELECT_APP_FAIL"},
        {S::Card_BLOCKED_OR_NO_EMV_APP, F, "TR_CARD_BLOCKED_OR_NO_EMV_APPS"},
        {S::Declined, F, "TR_DECLINED"},
        {S::Swipe_NOT_TRACK2, Special, nullptr},
        {S::Not_ICC, Special, nullptr},
        {S::Cmd_TIMEOUT, R, "IPOS_CMD_TIMEOUT"},
        {S::Card_READER_BUSY, R, "IPOS_DEVICE_BUSY"},
        {S::Application_ERROR, F, "ApplicationError"},
        {S::On_REQUEST_ONLINE_PROCESS, Nothing, nullptr},
        {S::On_REQUEST_BATCH_DATA, Nothing, nullptr},
        {S::On_REQUEST_REVERSAL_DATA, Nothing, nullptr},
        {S::Swipe_FAIL, Special, nullptr},
        {S::On_RETURN_CUSTOM_CONFIG_RESULT, Nothing, nullptr},
        {S::Icc_EXCEPTION, Nothing, nullptr},
        {S::Null, Nothing, nullptr},
        {S::Begin_RECEIVE, Nothing, nullptr},
        {S::End_RECEIVE, Nothing, nullptr},
        {S::Decode_OK, Nothing, nullptr},
        {S::Decode_ERROR, Nothing, nullptr},
        {S::Receive_ERROR, Nothing, nullptr},
        {S::Buf_OVERFLOW, Nothing, nullptr},
        {S::Timer_OUT, R, "IPOS_TIMEOUT"},
        {S::Recorder_ERROR, Nothing, nullptr},
        {S::Error, Nothing, nullptr},
        {S::Success, Nothing, nullptr},
        {S::Start_EMV, Special, nullptr},
        {S::Swipe_FAIL_3TIMES, R, "TR_NONE"},
        {S::Capk_FAIL, F, "TR_CAPK_FAIL"},
        {S::Device_ERROR, F, "TR_DEVICE_ERROR"},
        {S::Card_NOT_SUPPORTED, F, "TR_CARD_NOT_SUPPORTED"},
        {S::Missing_MANDATORY_DATA, F, "TR_MISSING_MANDATORY_DATA"},
        {S::Invalid_ICC_DATA, F, "TR_INVALID_ICC_DATA"},
        {S::Fallback, F, "TR_FALLBACK"},
        {S::Cmd_NOT_AVAILABLE, F, "IPOS_CMD_NOT_AVAILABLE"},
        {S::Cashback_NOT_SUPPORTED, Nothing, nullptr},
        {S::Input_OUT_OF_RANGE, F, "IPOS_INPUT_OUT_OF_RANGE"},
        {S::Input_INVALID_FORMAT, F, "IPOS_INPUT_INVALID_FORMAT"},
        {S::Input_ZERO_VALUES, F, "IPOS_INPUT_ZERO_VALUES"},
        {S::Input_INVALID, F, "IPOS_INPUT_INVALID"},
        {S::Crc_ERROR, F, "IPOS_CRC_ERROR"},
        {S::Comm_ERROR, F, "IPOS_COMM_ERROR"},
        {S::Mac_ERROR, F, "IPOS_MAC_ERROR"},
        {S::Unknown, F, "IPOS_UNKNOWN"},
        {S::Wr_DATA_ERROR, F, "IPOS_WR_DATA_ERROR"},
        {S::Emv_APP_CFG_ERROR, F, "IPOS_EMV_APP_CFG_ERROR"},
        {S::Emv_CAPK_CFG_ERROR, F, "IPOS_EMV_CAPK_CFG_ERROR"},
        {S::Apdu_ERROR, F, "IPOS_EMV_APDU_ERROR"},
        {S::Icc_ONLINE_TIMEOUT, F, "IPOS_ICC_ONLINE_TIMEOUT"},
    };
    // Guards the table against a row dropped or doubled by accident. It does not count the enum,
    // so a new reader state needs a row added by hand and this number raised.
    ASSERT_EQ(std::size(cases), 52u);
    for (const Case& c : cases) {
        const std::string name = iPosReaderStateName(c.state);
        restart();
        ASSERT_TRUE(showCardRead()) << name;
        start();
        // The identity comes first, as in a real trade. The state Mpos_ID_RESULT is then judged
        // with an id already known; an empty identity would end the payment, as
        // SpecialReaderStates shows.
        adapter->onMposIdResult({{"posId", "RDR-0001"}});
        // Forgets the opening reset and the trade's start, so that the first call found below is
        // the reaction to the state.
        reader->calls.clear();
        PmTransactionEntity& session = PmTransactionEntity::instance();
        // Kept only by a failure, whose answer names it: every other word
        // ends with its reading and answers for no later ending.
        scene()->iPosChangeReaderState(c.state, TransactionResult::Declined,
                                       ErrorPrefix::Communication);
        // Every row is given the same Declined and Communication, so it is the state that decides
        // whether they are kept. Timer_OUT, for example, is handed Declined as well and must leave
        // the session without a result.
        EXPECT_EQ(session.iPosTransactionResult,
                  c.kind == F ? std::optional(TransactionResult::Declined) : std::nullopt)
            << name;
        EXPECT_EQ(session.iPosErrorState,
                  c.kind == F ? std::optional(ErrorPrefix::Communication) : std::nullopt)
            << name;
        switch (c.kind) {
        case Nothing:
        case Special:
            // The identity's row is checked like the Nothing rows. The other special states change
            // the screen or reset the reader, so these checks would not hold for them.
            if (c.state == S::Mpos_ID_RESULT || c.kind == Nothing) {
                drainEvents();
                EXPECT_TRUE(reader->calls.isEmpty()) << name;
                EXPECT_TRUE(alertMessage().isEmpty()) << name;
                EXPECT_FALSE(startEnabled()) << name << ": the reading goes on";
            }
            break;
        case F:
            ASSERT_TRUE(answerAlert(localizedString(c.key), localizedString("kq_t_006"))) << name;
            // The first call after the state has to be the reset; an ending that asked something
            // else of the reader before it would be caught here.
            EXPECT_EQ(reader->calls.first(), "reset") << name;
            EXPECT_TRUE(waitFor<PsPaymentFailure>()) << name;
            EXPECT_EQ(session.errorMessage, localizedString(c.key)) << name;
            break;
        case R:
            // Checked before the alert is answered: a retry gives Start back after the answer, not
            // as soon as the state arrives.
            EXPECT_FALSE(startEnabled()) << name;
            ASSERT_TRUE(answerAlert(localizedString(c.key), localizedString("kq_t_006"))) << name;
            EXPECT_EQ(reader->calls.first(), "reset") << name;
            EXPECT_TRUE(runUntil([this] { return startEnabled(); })) << name;
            EXPECT_EQ(guidance(), localizedString("Text_008_7")) << name;
            EXPECT_TRUE(activeAs<PsCardRead>()) << name;
            break;
        }
    }
}

TEST_F(IposCardReadTest, SpecialReaderStates) {
    // The reader's identity: an empty one ends the payment.
    ASSERT_TRUE(showCardRead());
    start();
    // No "posId" at all in the report. Without the reader's identity the payment cannot go on, so
    // it ends here instead of offering the card again.
    adapter->onMposIdResult({});
    ASSERT_TRUE(answerAlert(localizedString("GetCardReaderIdFail"), localizedString("kq_t_006")));
    EXPECT_TRUE(waitFor<PsPaymentFailure>());

    // A failed swipe: a hint, the reading goes on without a reset.
    restart();
    ASSERT_TRUE(showCardRead());
    start();
    reader->calls.clear();
    adapter->onDoTradeResult(3, {});
    EXPECT_EQ(hint(), localizedString("CardReadingFailed"));
    // Result 3 differs from results 5 and 6 below: the reader is still waiting for a card, so it
    // is not reset, and Start stays disabled because the same trade goes on.
    EXPECT_TRUE(reader->calls.isEmpty());
    EXPECT_FALSE(startEnabled());

    // The chip dialogue begins: the overlay.
    closeNetworkIndicator();
    // The overlay must be seen to be gone first, otherwise the check after the chip report could
    // be met by one that was already there.
    ASSERT_TRUE(runUntil([] { return !isNetworkOverlayShown(); }));
    adapter->onDoTradeResult(2, {});
    EXPECT_TRUE(runUntil([] { return isNetworkOverlayShown(); }));

    // No track 2, and no chip: a hint, a reset, then ready again.
    const struct {
        // The functions capture `this` and not the adapter, so each reaches the adapter the
        // fixture holds at the time of the call, after restart().
        std::function<void()> report;
        const char* hintKey;
    } retries[] = {
        {[this] { adapter->onDoTradeResult(6, {}); }, "error_txt_1"},
        {[this] { adapter->onDoTradeResult(5, {}); }, "TR_NOT_ICC"},
    };
    for (const auto& r : retries) {
        restart();
        ASSERT_TRUE(showCardRead());
        start();
        reader->calls.clear();
        r.report();
        // Hint and reset are both there as soon as the report returns, with no turn of the event
        // loop between. Start comes later because the reset ends on a later turn.
        EXPECT_EQ(hint(), localizedString(r.hintKey));
        EXPECT_EQ(reader->calls, QStringList{"reset"});
        EXPECT_TRUE(runUntil([this] { return startEnabled(); })) << r.hintKey;
        EXPECT_EQ(guidance(), localizedString("Text_008_7"));
        EXPECT_TRUE(runUntil([] { return !isNetworkOverlayShown(); }));
        if (std::string(r.hintKey) == "TR_NOT_ICC")
            grabToPng(window.get(), "ipos_cardread_retry_text_phone");
    }
}

// The reader goes away while the reset after an unreadable card is running. The reset's end must
// look at the reader again: it closes the overlay but shows the guidance for an absent reader
// instead of offering Start.
TEST_F(IposCardReadTest, AResetEndingWithoutTheReaderShowsTheReaderAbsentGuidance) {
    const struct {
        const char* name;
        std::function<void()> ending;
    } cases[] = {
        {"no track 2",
         [this] {
             adapter->onDoTradeResult(6, {});
         }},
        {"no chip",
         [this] {
             adapter->onDoTradeResult(5, {});
         }},
        {"installment UnionPay swipe",
         [this] {
             // Set inside the ending, before the swipe, because the plan decides what becomes of
             // this card: with installments it is turned away with a hint and a reset.
             PmTransactionEntity::instance().paymentPlan = PaymentPlan::Installment;
             swipe(QStringLiteral("900000******0001"));
         }},
    };
    for (const auto& c : cases) {
        restart();
        ASSERT_TRUE(showCardRead()) << c.name;
        start();
        // Holding starts after start(), so the opening reset has ended normally and the one held
        // is the ending's own.
        reader->holdResets = true;
        c.ending();
        ASSERT_EQ(reader->heldResets.size(), 1u) << c.name;
        showNetworkIndicator(); // as a reading leaves it
        // Just the flag changes here, without a report, so the scene can learn of the absence in
        // no other way than by asking when its reset ends.
        reader->present = false;
        reader->finishResets();
        EXPECT_TRUE(runUntil([] { return !isNetworkOverlayShown(); })) << c.name;
        EXPECT_EQ(guidance(), localizedString("Text_008_6")) << c.name;
        EXPECT_FALSE(startEnabled()) << c.name;
        adapter->onRequestMposDisconnected(); // the link's own word, later
        // The reading was already over when this report came, so the loss is guidance and not a
        // failed payment.
        EXPECT_TRUE(alertMessage().isEmpty()) << c.name;
        reader->present = true;
        adapter->onRequestMposConnected();
        EXPECT_TRUE(startEnabled()) << c.name << ": plugging the reader back enables Start";
    }
}

// Takes one swiped card through the gateway's possible answers. An approval leads to the
// signature; 103 and 201 leave the person on the scene with a hint and Start; the other refusals
// and a closed connection end the payment after a reset and an alert. Chip cards sort the codes
// differently, see ChipAuthorisationOutcomes.
TEST_F(IposCardReadTest, SwipedCardOutcomes) {
    enum Ending { Signature, Failure, Hint };
    struct Case {
        const char* name;
        std::optional<sim::ScriptedReply> reply; // none: the gateway's approval
        Ending ending;
        const char* text; // the alert's or the hint's text, by key
        const char* errorCode;
        bool stored;       // the refusal's code is kept in the session
        bool orderAndCard; // the refusal's order id and card number too
    };
    // Each refusal names an order and a card, so the rows show that it is the code that decides
    // whether they are taken over: with G12 the session gets ORD-77, with 104 it does not.
    const QJsonObject named{{"orderID", "ORD-77"}, {"cardNumber", "411111******2222"}};
    const Case cases[] = {
        {"approved", std::nullopt, Signature, nullptr, nullptr, false, false},
        {"no answer", sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close), Failure,
         "connection_error", "1006", false, false},
        {"103", refusal("103", "failure", named), Hint, "result_code_103", nullptr, false, false},
        {"201", refusal("201", "failure", named), Hint, "result_code_201", nullptr, false, false},
        {"104", refusal("104", "failure", named), Failure, nullptr, nullptr, true, false},
        {"107", refusal("107", "failure", named), Failure, nullptr, nullptr, true, false},
        {"G12", refusal("G12", "failure", named), Failure, nullptr, nullptr, true, true},
        {"pending", refusal("G12", "pending", named), Failure, "connection_error", nullptr, true,
         true},
    };
    for (const Case& c : cases) {
        restart();
        // Queued before the scene is shown, so that the reply is ready for the first request, the
        // payment. With nothing queued the fake gateway approves.
        if (c.reply)
            gateway.enqueue(*c.reply);
        ASSERT_TRUE(showCardRead()) << c.name;
        start();
        reader->calls.clear();
        swipe();
        PmTransactionEntity& session = PmTransactionEntity::instance();
        switch (c.ending) {
        case Signature: {
            ASSERT_TRUE(waitFor<PsSignature>()) << c.name;
            // The plain signature scene is wanted, not the one that UnionPay cards get in
            // UnionPayStripeCardsByPaymentPlan.
            EXPECT_FALSE(qobject_cast<PsSignatureCupShinhan*>(active())) << c.name;
            const QJsonObject sent = lastRequest(Command::Payment);
            // Follows the values of swipe() into the request: "posId" becomes `cardReaderId`,
            // "encTrack2" becomes `stripeData` and "trackksn" becomes `ksn`.
            EXPECT_EQ(sent.value("cardReaderId").toString(), "RDR-0001") << c.name;
            EXPECT_EQ(sent.value("stripeData").toString(), "ENC-TRACK-2") << c.name;
            EXPECT_EQ(sent.value("ksn").toString(), "KSN-SWIPE") << c.name;
            EXPECT_EQ(session.card.authorizedCode, QStringLiteral("A12345")) << c.name;
            EXPECT_EQ(session.card.acquirerCode, QStringLiteral("0101")) << c.name;
            EXPECT_EQ(session.card.cardNumber, QStringLiteral("411111******1111")) << c.name;
            EXPECT_EQ(session.card.transactionID, QStringLiteral("TXN0001")) << c.name;
            EXPECT_TRUE(session.card.orderID && !session.card.orderID->isEmpty()) << c.name;
            EXPECT_TRUE(reader->calls.isEmpty()) << c.name << ": no reset on the way to sign";
            break;
        }
        case Hint:
            EXPECT_TRUE(runUntil([&] { return hint() == localizedString(c.text); })) << c.name;
            EXPECT_TRUE(runUntil([this] { return startEnabled(); })) << c.name;
            EXPECT_TRUE(activeAs<PsCardRead>()) << c.name;
            // A refusal that offers the card again leaves no code behind; one kept here would
            // belong to a payment that is still open.
            EXPECT_FALSE(session.card.qlrsResultCode) << c.name;
            break;
        case Failure: {
            // Where a row has no text, its name doubles as the gateway's result code: "107" is
            // looked up as code 107. A new row without a text must therefore be named after its
            // code.
            const QString message =
                c.text ? localizedString(c.text) : BrCommunicator::errorMessage(c.name);
            ASSERT_TRUE(answerAlert(message, localizedString("kq_t_006"))) << c.name;
            EXPECT_EQ(reader->calls.first(), "reset") << c.name;
            ASSERT_TRUE(waitFor<PsPaymentFailure>()) << c.name;
            EXPECT_EQ(session.errorMessage, message) << c.name;
            if (c.errorCode) {
                EXPECT_EQ(session.transactionErrorCode, QString(c.errorCode)) << c.name;
            }
            // A refusal keeps the gateway's code in the session. When no answer came there is none
            // to keep, and the payment's own error code 1006 stands instead.
            EXPECT_EQ(session.card.qlrsResultCode.has_value(), c.stored) << c.name;
            // Compared as truth values, so that the rows with false also check that the refusal's
            // order and card were not taken over.
            EXPECT_EQ(session.card.orderID == QStringLiteral("ORD-77"), c.orderAndCard) << c.name;
            EXPECT_EQ(session.card.cardNumber == QStringLiteral("411111******2222"), c.orderAndCard)
                << c.name;
            break;
        }
        }
    }
}

// A card number starting 900000 takes another way than the 411111 card. Paid at once, it goes to
// its own signature scene, which gets the reader's data and has still to send the payment; by
// installments it is refused on the spot with a hint and a reset. In neither case has the gateway
// been asked yet.
TEST_F(IposCardReadTest, UnionPayStripeCardsByPaymentPlan) {
    PmTransactionEntity::instance().paymentPlan = PaymentPlan::Lump;
    ASSERT_TRUE(showCardRead());
    start();
    swipe(QStringLiteral("900000******0001"));
    ASSERT_TRUE(waitFor<PsSignatureCupShinhan>());
    auto* cup = activeAs<PsSignatureCupShinhan>();
    // These three fields are how the card's data gets to the next scene, since no request has
    // carried it so far. The PIN block stays empty here.
    EXPECT_EQ(cup->readerDeviceSN, "RDR-0001");
    EXPECT_EQ(cup->readerCardInfo, "ENC-TRACK-2");
    EXPECT_EQ(cup->readerKsn, "KSN-SWIPE");
    EXPECT_TRUE(cup->PINblock.isEmpty());
    EXPECT_TRUE(gateway.requests().empty());

    restart();
    PmTransactionEntity::instance().paymentPlan = PaymentPlan::Installment;
    ASSERT_TRUE(showCardRead());
    start();
    reader->calls.clear();
    swipe(QStringLiteral("900000******0001"));
    EXPECT_EQ(hint(), localizedString("Zorv_error_a2"));
    EXPECT_EQ(reader->calls, QStringList{"reset"});
    EXPECT_TRUE(runUntil([this] { return startEnabled(); }));
    EXPECT_TRUE(gateway.requests().empty());
}

namespace {
// The gateway's approval of the chip card, asking for the cardholder's
// signature (verification results ending in "00") or not.
sim::FakeGateway::Script approvalAsking(bool signature) {
    return [signature](const sim::RecordedRequest& r) {
        // Starts from the gateway's usual approval of this very request, so that the verification
        // results are the one thing that differs between the two cases.
        QJsonObject reply = sim::defaultReply(Command::EmvAuthorize, r.json());
        // As AdviceOutcomes shows, "410300" leads to an advice with `withCapture` "0" and then the
        // signature, "410302" to one with "1" and straight to success.
        reply.insert("cvmr", signature ? "410300" : "410302");
        return sim::ScriptedReply::json(reply);
    };
}
} // namespace

// Follows the chip's online request. An approval, or a refusal that brings EMV data as G55 does
// here, is handed to the card, which has the last word. Code 104 offers the card again although it
// ends a swiped payment, and 103 ends the payment although it offers a swiped card again; 201 is a
// retry for both.
TEST_F(IposCardReadTest, ChipAuthorisationOutcomes) {
    enum Ending { ToReader, Failure, Hint };
    struct Case {
        const char* name;
        std::optional<sim::ScriptedReply> reply; // none: the gateway's approval
        Ending ending;
        const char* emvData; // what the reader is handed
        const char* text;    // alert or hint, by key (none: the gateway's message)
        const char* errorCode;
        bool stored;
        bool order; // the refusal's order id is kept
    };
    const QJsonObject named{{"orderID", "ORD-77"}};
    const Case cases[] = {
        {"approved", std::nullopt, ToReader, nullptr, nullptr, nullptr, false, false},
        {"G55 with EMV data", refusal("G55", "failure", {{"emvData", "8A023035"}}), ToReader,
         "8A023035", nullptr, nullptr, false, false},
        {"104", refusal("104", "failure", named), Hint, nullptr, "result_code_104", nullptr, false,
         false},
        {"201", refusal("201", "failure", named), Hint, nullptr, "result_code_201", nullptr, false,
         false},
        {"103", refusal("103", "failure", named), Failure, nullptr, nullptr, nullptr, true, false},
        {"G12", refusal("G12", "failure", named), Failure, nullptr, nullptr, nullptr, true, true},
        {"no answer", sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close), Failure,
         nullptr, "connection_error", "1006", false, false},
    };
    for (const Case& c : cases) {
        restart();
        if (c.reply)
            gateway.enqueue(*c.reply);
        ASSERT_TRUE(showCardRead()) << c.name;
        start();
        reader->calls.clear();
        insertChip();
        PmTransactionEntity& session = PmTransactionEntity::instance();
        switch (c.ending) {
        case ToReader: {
            // None: the issuer's answer in the gateway's approval.
            const QString emvData =
                c.emvData
                    ? QString(c.emvData)
                    : sim::defaultReply(Command::EmvAuthorize, {}).value("emvData").toString();
            // With an empty answer the comparison below would accept a bare "online " and prove
            // nothing, so the default reply is checked first.
            ASSERT_FALSE(emvData.isEmpty());
            ASSERT_TRUE(runUntil([this] { return !reader->calls.isEmpty(); })) << c.name;
            // The whole list is compared: the reader is handed the issuer's answer once, and is
            // not reset, since the chip trade is still going on.
            EXPECT_EQ(reader->calls, QStringList{QStringLiteral("online ") + emvData}) << c.name;
            EXPECT_EQ(session.card.emvData, emvData) << c.name;
            // The card goes on; the overlay waits for its end.
            EXPECT_TRUE(isNetworkOverlayShown()) << c.name;
            break;
        }
        case Hint:
            EXPECT_TRUE(runUntil([&] { return hint() == localizedString(c.text); })) << c.name;
            EXPECT_TRUE(runUntil([this] { return startEnabled(); })) << c.name;
            // One reset and no "online" entry: a refusal without EMV data does not reach the card.
            EXPECT_EQ(reader->calls, QStringList{"reset"}) << c.name;
            EXPECT_FALSE(session.card.qlrsResultCode) << c.name;
            break;
        case Failure: {
            const QString message =
                c.text ? localizedString(c.text) : BrCommunicator::errorMessage(c.name);
            ASSERT_TRUE(answerAlert(message, localizedString("kq_t_006"))) << c.name;
            ASSERT_TRUE(waitFor<PsPaymentFailure>()) << c.name;
            EXPECT_EQ(reader->calls, QStringList{"reset"}) << c.name;
            if (c.errorCode) {
                EXPECT_EQ(session.transactionErrorCode, QString(c.errorCode)) << c.name;
            }
            // The lost answer is the failure without a kept code; it sets the error code 1006
            // instead, as it does for a swipe.
            EXPECT_EQ(session.card.qlrsResultCode.has_value(), c.stored) << c.name;
            EXPECT_EQ(session.card.orderID == QStringLiteral("ORD-77"), c.order) << c.name;
            break;
        }
        }
        // Checked for every row, whatever its ending, because the request was sent before the
        // gateway's answer could make a difference. `emvData` and `ksn` are the two values that
        // insertChip() packs into one string.
        const QJsonObject sent = lastRequest(Command::EmvAuthorize);
        EXPECT_EQ(sent.value("cardReaderId").toString(), "RDR-0001") << c.name;
        EXPECT_EQ(sent.value("emvData").toString(), "01FF") << c.name;
        EXPECT_EQ(sent.value("ksn").toString(), "0102030405060708090A") << c.name;
    }
}

// Goes one step further than the authorisation: the card has approved, and the advice tells the
// gateway. Without a signature the advice also captures, and its success ends the payment; with
// one, the capture is left to the signature scene.
TEST_F(IposCardReadTest, AdviceOutcomes) {
    enum Ending { Success, Signature, Failure, Hint };
    struct Case {
        const char* name;
        bool signature; // the approval asks for the cardholder's signature
        std::optional<sim::ScriptedReply> reply;
        Ending ending;
        const char* text; // by key; none: the gateway's message of the code
        bool order;
    };
    const QJsonObject named{{"orderID", "ORD-77"}};
    const Case cases[] = {
        {"approved", false, std::nullopt, Success, nullptr, false},
        {"approved, to sign", true, std::nullopt, Signature, nullptr, false},
        {"104", false, refusal("104"), Hint, "result_code_104", false},
        {"201", false, refusal("201"), Hint, "result_code_201", false},
        {"103", false, refusal("103", "failure", named), Failure, nullptr, false},
        {"G12", false, refusal("G12", "failure", named), Failure, nullptr, true},
        {"pending, no signature", false, refusal("G12", "pending", named), Failure,
         "connection_error_capture", true},
        {"pending, to sign", true, refusal("G12", "pending", named), Failure, "connection_error",
         true},
    };
    for (const Case& c : cases) {
        restart();
        gateway.setCommandScript(Command::EmvAuthorize, approvalAsking(c.signature));
        // The reply is scripted for the advice and not queued, because a queued one would be used
        // up by the authorisation, which is sent first. The script takes its own copy of the
        // reply.
        if (c.reply)
            gateway.setCommandScript(
                Command::EmvAdvice,
                [reply = *c.reply](const sim::RecordedRequest&) { return reply; });
        ASSERT_TRUE(showCardRead()) << c.name;
        start();
        insertChip();
        // The card can approve no earlier than it has been given the issuer's answer, so the test
        // waits for that call. last() has an entry to read because start() has already put
        // "startTrade" in the list.
        ASSERT_TRUE(runUntil([this] { return reader->calls.last().startsWith("online"); }))
            << c.name;
        approveOnCard();
        ASSERT_TRUE(runUntil([this] { return sent(Command::EmvAdvice) == 1; })) << c.name;
        // "1" asks the gateway to capture together with the advice, "0" leaves the capture for
        // after the signature.
        EXPECT_EQ(lastRequest(Command::EmvAdvice).value("withCapture").toString(),
                  c.signature ? "0" : "1")
            << c.name;
        PmTransactionEntity& session = PmTransactionEntity::instance();
        switch (c.ending) {
        case Success:
            ASSERT_TRUE(waitFor<PsPaymentSuccess>()) << c.name;
            EXPECT_EQ(session.paymentProcess, PaymentProcess::EmvAdvice) << c.name;
            EXPECT_EQ(session.card.authorizedCode, QStringLiteral("A12345")) << c.name;
            EXPECT_FALSE(isNetworkOverlayShown()) << c.name;
            break;
        case Signature: {
            ASSERT_TRUE(waitFor<PsSignature>()) << c.name;
            // Emptied after the advice, since EMV data still in the session is what makes the
            // signature scene send an advice. See SignatureSendsTheAdviceWhileEmvDataWaitsForIt
            // for the opposite case.
            EXPECT_TRUE(session.card.emvData.isEmpty())
                << c.name << ": the signature sends a capture";
            auto* signature = activeAs<PsSignature>();
            sign(signature->canvasView);
            tap(signature->buttonSubmit);
            EXPECT_TRUE(runUntil([this] { return sent(Command::Capture) == 1; })) << c.name;
            EXPECT_TRUE(waitFor<PsPaymentSuccess>()) << c.name;
            // Counted again after the signature: still the one advice from the card scene, next to
            // the one capture.
            EXPECT_EQ(sent(Command::EmvAdvice), 1) << c.name;
            break;
        }
        case Hint:
            EXPECT_TRUE(runUntil([&] { return hint() == localizedString(c.text); })) << c.name;
            EXPECT_TRUE(runUntil([this] { return startEnabled(); })) << c.name;
            break;
        case Failure: {
            // The two pending rows get different texts. With no signature the advice carried the
            // capture, so the message is the one for a capture left open; with a signature nothing
            // was to be captured yet, and the general connection message is used.
            const QString message =
                c.text ? localizedString(c.text) : BrCommunicator::errorMessage(c.name);
            ASSERT_TRUE(answerAlert(message, localizedString("kq_t_006"))) << c.name;
            ASSERT_TRUE(waitFor<PsPaymentFailure>()) << c.name;
            EXPECT_TRUE(session.card.qlrsResultCode.has_value()) << c.name;
            EXPECT_EQ(session.card.orderID == QStringLiteral("ORD-77"), c.order) << c.name;
            break;
        }
        }
    }
}

// When the advice gets no answer the payment may or may not have been captured, so the person is
// asked, and the gateway is then asked by inquiry. The inquiry settles the payment as paid or not
// paid, or leaves it open, and then the person chooses between asking again and giving up.
TEST_F(IposCardReadTest, AnUnansweredAdviceIsSettledByInquiry) {
    enum Ending { Success, GaveUp, NotPaid, AskAgain };
    struct Case {
        const char* name;
        std::vector<sim::ScriptedReply> inquiries; // in order; then the gateway's "captured"
        Ending ending;
    };
    const sim::ScriptedReply unanswered =
        sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close);
    // An empty order leaves "orderInfo" out of the reply altogether: the inquiry itself succeeds,
    // but there is no order to tell of, which counts as not paid.
    const auto inquiry = [](const QJsonObject& order) {
        QJsonObject body{{"status", "success"}, {"resultCode", "000"}};
        if (!order.isEmpty())
            body.insert("orderInfo", order);
        return sim::ScriptedReply::json(body);
    };
    // Three records with different outcomes: process code "01", like the unlisted "99" below,
    // leaves the question open and it is asked again, while "00" with the status "authorize" is a
    // final answer that nothing was captured.
    const QJsonObject running{
        {"orderID", "ORD-9"}, {"orderProcessCode", "01"}, {"orderStatus", "capture"}};
    const QJsonObject unknown{
        {"orderID", "ORD-9"}, {"orderProcessCode", "99"}, {"orderStatus", "capture"}};
    const QJsonObject notCaptured{
        {"orderID", "ORD-9"}, {"orderProcessCode", "00"}, {"orderStatus", "authorize"}};
    const Case cases[] = {
        {"captured", {}, Success},
        {"no answer, then given up", {unanswered}, GaveUp},
        {"no order", {inquiry({})}, NotPaid},
        {"processed, not captured", {inquiry(notCaptured)}, NotPaid},
        {"in process, then captured", {inquiry(running)}, AskAgain},
        {"a record that says nothing known, then captured", {inquiry(unknown)}, AskAgain},
    };
    for (const Case& c : cases) {
        restart();
        gateway.setCommandScript(Command::EmvAdvice, [](const sim::RecordedRequest&) {
            return sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close);
        });
        // The queue sits behind a shared pointer because the script is called once for each
        // inquiry and has to take replies off the same queue each time.
        auto pending = std::make_shared<std::deque<sim::ScriptedReply>>(c.inquiries.begin(),
                                                                        c.inquiries.end());
        gateway.setCommandScript(Command::Inquiry, [pending](const sim::RecordedRequest& r) {
            // Once the row's own replies are used up the default one follows. An empty list
            // therefore means captured at the first inquiry, and a list of one means captured at
            // the second.
            if (pending->empty())
                return sim::ScriptedReply::json(sim::defaultReply(Command::Inquiry, r.json()));
            sim::ScriptedReply next = pending->front();
            pending->pop_front();
            return next;
        });
        ASSERT_TRUE(showCardRead()) << c.name;
        start();
        insertChip();
        ASSERT_TRUE(runUntil([this] { return reader->calls.last().startsWith("online"); }))
            << c.name;
        approveOnCard();
        // The first alert comes from the lost advice itself; its answer is what sends the first
        // inquiry.
        ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_004")))
            << c.name;
        PmTransactionEntity& session = PmTransactionEntity::instance();
        switch (c.ending) {
        case Success:
            ASSERT_TRUE(waitFor<PsPaymentSuccess>()) << c.name;
            EXPECT_EQ(session.paymentProcess, PaymentProcess::Inquiry) << c.name;
            break;
        case GaveUp:
            // The same message a second time, now after an inquiry that settled nothing. This
            // button gives up, and the one used under AskAgain sends another inquiry.
            ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_003")))
                << c.name;
            ASSERT_TRUE(waitFor<PsPaymentFailure>()) << c.name;
            EXPECT_EQ(session.transactionErrorCode, QStringLiteral("9009")) << c.name;
            EXPECT_EQ(session.errorMessage, localizedString("connection_error_capture")) << c.name;
            // Giving up leaves the outcome unknown, and the flag for an incomplete transaction
            // stays unset. NotPaid sets it, because there the gateway's record has answered the
            // question.
            EXPECT_FALSE(session.isTransactionIncompleteError) << c.name;
            break;
        case NotPaid:
            // At once: nothing is left to ask about.
            ASSERT_TRUE(waitFor<PsPaymentFailure>()) << c.name;
            EXPECT_EQ(sent(Command::Inquiry), 1) << c.name;
            EXPECT_EQ(session.transactionErrorCode, QStringLiteral("9010")) << c.name;
            EXPECT_EQ(session.errorMessage, localizedString("ApplicationError")) << c.name;
            EXPECT_TRUE(session.isTransactionIncompleteError) << c.name;
            break;
        case AskAgain:
            ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_002")))
                << c.name;
            ASSERT_TRUE(waitFor<PsPaymentSuccess>()) << c.name;
            // One inquiry for the row's scripted reply and one for the default that follows it.
            EXPECT_EQ(sent(Command::Inquiry), 2) << c.name;
            break;
        }
    }
}

// Shows the signature scene directly, without a card scene before it. EMV data in the session
// marks a chip trade whose advice has not been sent yet, so submitting the signature sends that
// advice and no capture.
TEST_F(IposCardReadTest, SignatureSendsTheAdviceWhileEmvDataWaitsForIt) {
    // The reader's card data of a chip trade that asks for a signature.
    adapter->onMposIdResult({{"posId", "RDR-0001"}});
    adapter->onRequestOnlineProcess("C00A0102030405060708090AC20201FF");
    // This is what turns into `withCapture` "0" in the advice below.
    adapter->setNeedSignature(true);
    PmTransactionEntity::instance().card.emvData = QStringLiteral("910A1A2B3C4D5E6F70803030");
    PsSignature* signature = showSignature();
    ASSERT_TRUE(signature);
    sign(signature->canvasView);
    tap(signature->buttonSubmit);
    ASSERT_TRUE(waitFor<PsPaymentSuccess>());
    EXPECT_EQ(sent(Command::Capture), 0);
    ASSERT_EQ(sent(Command::EmvAdvice), 1);
    const QJsonObject advice = lastRequest(Command::EmvAdvice);
    EXPECT_EQ(advice.value("signExist").toString(), "1");
    EXPECT_EQ(advice.value("cardReaderId").toString(), "RDR-0001");
    // The card data comes from the adapter, which took it from the online request above. The
    // session's EMV data is a different value: it chooses the kind of request and is not what is
    // sent.
    EXPECT_EQ(advice.value("emvData").toString(), "01FF");
    EXPECT_EQ(advice.value("ksn").toString(), "0102030405060708090A");
    EXPECT_EQ(advice.value("withCapture").toString(), "0") << "the card asks for a signature";
    EXPECT_EQ(PmTransactionEntity::instance().paymentProcess, PaymentProcess::EmvAdvice);
}

// The chip trade leaves EMV data in the session and then ends in a retry. If the second Start did
// not clear it, signing for the swiped card would send an advice about the chip card instead of
// capturing the swipe.
TEST_F(IposCardReadTest, ASwipeAfterAChipRetriedOn104SignsWithACapture) {
    gateway.setCommandScript(Command::EmvAdvice,
                             [](const sim::RecordedRequest&) { return refusal("104"); });
    ASSERT_TRUE(showCardRead());
    start();
    insertChip();
    ASSERT_TRUE(runUntil([this] { return reader->calls.last().startsWith("online"); }));
    // Makes sure there is something to be cleared; without EMV data at this point the rest would
    // pass whatever Start does.
    ASSERT_FALSE(PmTransactionEntity::instance().card.emvData.isEmpty());
    approveOnCard();
    // The hint alone is not enough to go on: Start is enabled after the reset has ended, and the
    // next tap needs it.
    ASSERT_TRUE(runUntil(
        [this] { return hint() == localizedString("result_code_104") && startEnabled(); }));

    start();
    swipe();
    ASSERT_TRUE(waitFor<PsSignature>());
    auto* signature = activeAs<PsSignature>();
    sign(signature->canvasView);
    tap(signature->buttonSubmit);
    ASSERT_TRUE(waitFor<PsPaymentSuccess>());
    EXPECT_EQ(sent(Command::Capture), 1);
    EXPECT_EQ(sent(Command::EmvAdvice), 1) << "only the chip card's own advice";
}

// Leaving the scene has to wait for the reader. The resets are held to show both sides of that:
// until the reset ends the scene stays and no ending is reported, and then Back closes it or
// Cancel reports "Cancel".
TEST_F(IposCardReadTest, BackAndCancelResetTheReaderFirst) {
    ASSERT_TRUE(showCardRead());
    reader->calls.clear();
    reader->holdResets = true;
    tap(scene()->buttonBack);
    EXPECT_EQ(reader->calls, QStringList{"reset"});
    EXPECT_TRUE(activeAs<PsCardRead>()) << "the scene waits for the reader";
    reader->finishResets();
    // The fixture refers to the scene weakly, so a null here means that nothing else holds it any
    // more, not just that it has left the screen.
    EXPECT_TRUE(runUntil([this] { return !scene(); })) << "closed and released";

    restart();
    ASSERT_TRUE(showCardRead());
    reader->calls.clear();
    reader->holdResets = true;
    tap(scene()->buttonCancel);
    EXPECT_EQ(reader->calls, QStringList{"reset"});
    EXPECT_TRUE(finishes.isEmpty());
    reader->finishResets();
    EXPECT_TRUE(runUntil([this] { return finishes == QStringList{"Cancel"}; }));
}

// The swipe's payment is lost or refused and the reader is being reset
// before the alert that tells of it: the person's Cancel or Back changes
// nothing, and the ending is the answer.
TEST_F(IposCardReadTest, ADecidedEndingOutlivesCancelAndBackDuringItsReset) {
    const struct {
        const char* name;
        sim::ScriptedReply reply;
        QString message;
        // A lost answer sets the payment's error code, a refusal keeps the gateway's own code, and
        // the row tells which of the two to look for.
        const char* errorCode; // none: the refusal's code is kept
    } endings[] = {
        {"lost", sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close),
         localizedString("connection_error"), "1006"},
        {"refused", refusal("102"), BrCommunicator::errorMessage("102"), nullptr},
    };
    for (const auto& e : endings)
        for (const bool back : {false, true}) {
            const std::string name = std::string(e.name) + (back ? " back" : " cancel");
            restart();
            gateway.enqueue(e.reply);
            ASSERT_TRUE(showCardRead()) << name;
            start();
            reader->calls.clear();
            reader->holdResets = true;
            swipe();
            // Waits until the ending has asked for its reset. A tap before that would be an
            // ordinary cancel during the payment, not one that comes too late.
            ASSERT_TRUE(runUntil([this] { return reader->count("reset") == 1; })) << name;
            tap(back ? scene()->buttonBack : scene()->buttonCancel);
            drainEvents();
            // The tap would normally ask for a reset of its own, so a count of still 1 shows that
            // it was not taken.
            EXPECT_EQ(reader->count("reset"), 1) << name << ": the tap ended nothing";
            reader->holdResets = false;
            reader->finishResets();
            ASSERT_TRUE(answerAlert(e.message, localizedString("kq_t_006"))) << name;
            ASSERT_TRUE(waitFor<PsPaymentFailure>()) << name;
            // Neither "Cancel" nor any other ending has been reported: the payment is at its
            // failure scene, waiting for the person.
            EXPECT_TRUE(finishes.isEmpty()) << name << ": " << finishes.join(',').toStdString();
            const PmTransactionEntity& session = PmTransactionEntity::instance();
            if (e.errorCode) {
                EXPECT_EQ(session.transactionErrorCode, QString(e.errorCode)) << name;
            } else {
                EXPECT_EQ(session.card.qlrsResultCode, QStringLiteral("102")) << name;
            }
            EXPECT_EQ(sent(Command::Payment), 1) << name;
        }
}

// The reader ends the reading (its error, its time-out) and is reset; it
// drops out and comes back while that reset runs. The ending is decided:
// Start is not offered over it, only once the ending's alert has been
// answered and the ending offers the card again.
TEST_F(IposCardReadTest, ADecidedEndingOffersNoStartWhileItsResetRuns) {
    const struct {
        const char* name;
        ErrorPrefix error;
        const char* alertKey;
        bool retry;
    } endings[] = {
        {"error", ErrorPrefix::Unknown, "IPOS_UNKNOWN", false},
        {"time-out", ErrorPrefix::Timeout, "IPOS_TIMEOUT", true},
    };
    for (const auto& e : endings) {
        restart();
        ASSERT_TRUE(showCardRead()) << e.name;
        start();
        adapter->onMposIdResult({{"posId", "RDR-0001"}});
        reader->holdResets = true;
        adapter->onError(e.error);
        // From here to finishResets() the ending is decided but not yet told, and the reader's
        // loss and return are played inside that time.
        ASSERT_TRUE(runUntil([this] { return !reader->heldResets.empty(); })) << e.name;
        reader->present = false;
        adapter->onRequestMposDisconnected();
        reader->present = true;
        // On an idle scene this report enables Start, as LosingTheReaderEndsOnlyAReadingInProgress
        // shows. During the ending's reset it must not, or a new reading could begin under the
        // alert to come.
        adapter->onRequestMposConnected();
        drainEvents();
        EXPECT_FALSE(startEnabled()) << e.name << ": Start offered during the ending's reset";
        EXPECT_NE(guidance(), localizedString("Text_008_7")) << e.name;
        reader->holdResets = false;
        reader->finishResets();
        ASSERT_TRUE(runUntil([this] { return !alertMessage().isEmpty(); })) << e.name;
        // The reset is over by now, so the alert alone has to keep Start back until it is
        // answered.
        EXPECT_FALSE(startEnabled()) << e.name << ": Start offered under the ending's alert";
        ASSERT_TRUE(answerAlert(localizedString(e.alertKey), localizedString("kq_t_006")))
            << e.name << ": " << alertMessage().toStdString();
        if (e.retry) {
            EXPECT_TRUE(runUntil([this] { return startEnabled(); })) << e.name;
        } else {
            EXPECT_TRUE(waitFor<PsPaymentFailure>()) << e.name;
        }
        // Neither ending had card data to send, so the gateway must have heard nothing.
        EXPECT_TRUE(gateway.requests().empty()) << e.name;
    }
}

// Whatever the reader reports while Cancel's or Back's reset runs (the card
// it had read, its error, its time-out, a chip's application list) sends no
// money request and shows nothing: Cancel ends the payment cancelled, Back
// closes the scene.
TEST_F(IposCardReadTest, NothingTheReaderSaysDuringAStopMovesThePayment) {
    const struct {
        const char* name;
        std::function<void()> say;
    } words[] = {
        {"swipe",
         [this] {
             swipe();
         }},
        {"error",
         [this] {
             adapter->onError(ErrorPrefix::Unknown);
         }},
        {"time-out",
         [this] {
             adapter->onError(ErrorPrefix::Timeout);
         }},
        {"chip",
         [this] {
             // The whole chip dialogue up to the online request, in the order a reader makes it.
             // In a reading that is not being stopped it would show the application list and send
             // an authorisation.
             adapter->onDoTradeResult(2, {});
             adapter->onRequestSelectEmvApp({"VISA CREDIT", "VISA DEBIT"});
             adapter->onRequestOnlineProcess("C00A0102030405060708090AC20201FF");
         }},
    };
    for (const auto& w : words)
        for (const bool back : {false, true}) {
            const std::string name = std::string(w.name) + (back ? " back" : " cancel");
            restart();
            ASSERT_TRUE(showCardRead()) << name;
            start();
            // The identity is given before the stop, so that the reports to come would be complete
            // enough to act on if the scene still listened.
            adapter->onMposIdResult({{"posId", "RDR-0001"}});
            reader->calls.clear();
            reader->holdResets = true;
            // The tap starts the stop's reset, which is held; what the reader says next therefore
            // falls between the stop and its end.
            tap(back ? scene()->buttonBack : scene()->buttonCancel);
            w.say();
            drainEvents();
            reader->holdResets = false;
            reader->finishResets();
            if (back) {
                EXPECT_TRUE(runUntil([this] { return !scene(); })) << name << ": closed";
                EXPECT_TRUE(finishes.isEmpty()) << name;
            } else {
                EXPECT_TRUE(runUntil([this] { return !finishes.isEmpty(); })) << name;
                EXPECT_EQ(finishes, QStringList{"Cancel"}) << name;
            }
            // Drained once more after the ending, so that an alert or a request set off late by
            // the reader's words would show in the checks below.
            drainEvents();
            EXPECT_TRUE(alertMessage().isEmpty()) << name << ": " << alertMessage().toStdString();
            EXPECT_TRUE(gateway.requests().empty()) << name;
            // The one reset is the stop's own. An error or a time-out would otherwise bring a
            // reset with it, and a second one here would mean that the word was acted on.
            EXPECT_EQ(reader->count("reset"), 1) << name;
        }
}

// A scene still held once its screen is gone (an answer on its way keeps
// it, say) hears nothing of the reader: it leaves the screen, or its view
// goes with the library's window, in the middle of a reading, and another
// call may have configured the other reader since.
TEST_F(IposCardReadTest, ASceneHeldPastItsScreenHearsNoReader) {
    enum class Gone { LeftTheScreen, ViewDeleted };
    for (const Gone gone : {Gone::LeftTheScreen, Gone::ViewDeleted})
        for (const CardReaderType configured : {CardReaderType::iPos, CardReaderType::MP200}) {
            SCOPED_TRACE(std::string(gone == Gone::LeftTheScreen ? "left" : "view deleted") +
                         (configured == CardReaderType::iPos ? ", iPos" : ", MP200 configured"));
            restart();
            ASSERT_TRUE(showCardRead());
            start();
            // Stands for whatever keeps a scene alive after its screen: without this reference the
            // scene could be destroyed, and there would be none left to hear the reader by
            // mistake.
            const auto held = std::static_pointer_cast<PsCardRead>(scene()->shared_from_this());
            // Changed after the scene was shown. The scene has to let go of the reader it started
            // with, whichever one is configured by the time it leaves.
            PcHttpConfig::instance().setCardReaderType(configured);
            if (gone == Gone::LeftTheScreen)
                driver.reset();
            else
                delete rootSceneChanger()->view();
            drainEvents();
            // The adapter must have lost its delegate by the time the screen is gone, even though
            // the scene object is still there.
            EXPECT_FALSE(adapter->delegate()) << "the reader still reports to the scene";
            reader->calls.clear();
            // A loss and a return are the reports that would show most: in a reading the first
            // raises an alert and a reset. With no delegate neither must have an effect.
            reader->present = false;
            adapter->onRequestMposDisconnected();
            reader->present = true;
            adapter->onRequestMposConnected();
            drainEvents();
            EXPECT_EQ(reader->calls, QStringList());
            EXPECT_FALSE(PcAlertControllerManager::isShowingAlert());
            EXPECT_TRUE(finishes.isEmpty());
            // The configuration is shared by the whole process, so it is set back before the next
            // round.
            PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
        }
}

// The library's screens leave and come back (handed to another window, say):
// the scene hears its reader again.
TEST_F(IposCardReadTest, ASceneBackOnScreenHearsItsReaderAgain) {
    ASSERT_TRUE(showCardRead());
    BcSceneChangerController* root = rootSceneChanger();
    // Tells the root that it disappears and, further down, that it appears again. The scene stays
    // on the changer all the while, so coming back has to connect it to the reader anew.
    root->beginAppearanceTransition(false, false);
    root->endAppearanceTransition();
    EXPECT_FALSE(adapter->delegate());
    root->beginAppearanceTransition(true, false);
    root->endAppearanceTransition();
    ASSERT_TRUE(runUntil([this] { return startEnabled(); }));
    // The scene pointer is converted to the delegate's type first, because a base class can lie at
    // another address than the object it belongs to.
    EXPECT_EQ(adapter->delegate().get(), static_cast<iPosReaderDelegate*>(scene()));
    // A delegate that is set is not yet one that works, so a loss is reported to see the scene
    // answer it.
    reader->present = false;
    adapter->onRequestMposDisconnected();
    drainEvents();
    EXPECT_EQ(guidance(), localizedString("Text_008_6"));
    EXPECT_FALSE(startEnabled());
}

// After a card it could not read the scene waits on the reader's reset, and
// its view goes with the library's window meanwhile: the reset's end, which
// still reaches the scene, finds nothing to show on.
TEST_F(IposCardReadTest, AResetEndingAfterTheViewIsGoneFindsNothingToShowOn) {
    ASSERT_TRUE(showCardRead());
    start();
    reader->holdResets = true;
    adapter->onDoTradeResult(6, {}); // no track 2: a reset, then ready again
    ASSERT_EQ(reader->heldResets.size(), 1u);
    // The view is deleted while the reset's completion is still held. When finishResets() runs it,
    // the scene must not touch the labels and buttons that went with the view; getting to the end
    // of the test is part of the check.
    delete rootSceneChanger()->view();
    drainEvents();
    reader->finishResets();
    drainEvents();
    EXPECT_FALSE(PcAlertControllerManager::isShowingAlert());
    EXPECT_TRUE(finishes.isEmpty());
}

TEST_F(IposCardReadTest, NoLogLineOfTheReadingHoldsCardData) {
    // Everything but the gateway's own exchange log, which has its own
    // masking rules.
    QStringList lines;
    // Puts the previous sink back on every way out, also when an ASSERT returns early. It is
    // declared after `lines` and so destroyed before it, which matters because the sink writes to
    // that list by reference.
    struct Restore {
        Log::Sink previous;
        ~Restore() { Log::setSink(previous); }
    } restore{Log::setSink([&lines](LogArea area, const QString& line) {
        if (area != LogArea::Gateway)
            lines << line;
    })};
    // The issuer's answer is taken from the gateway's own default approval, so the check follows
    // that reply if it changes.
    const QString issuerAnswer =
        sim::defaultReply(Command::EmvAuthorize, {}).value("emvData").toString();
    const auto expectNoCardData = [&lines, issuerAnswer](const char* reading) {
        // An empty log would pass the search below without showing anything, so there has to be at
        // least one line.
        EXPECT_FALSE(lines.isEmpty()) << reading;
        // The list covers both readings: the swipe's track and key serial number, the first six
        // digits of the card, the chip's serial number and data, and the issuer's answer.
        // Searching for "411111" finds the card's number even if its middle is masked.
        for (const QString& secret :
             {QStringLiteral("ENC-TRACK-2"), QStringLiteral("KSN-SWIPE"), QStringLiteral("411111"),
              QStringLiteral("0102030405060708090A"), QStringLiteral("01FF"), issuerAnswer})
            for (const QString& line : lines)
                EXPECT_FALSE(line.contains(secret)) << reading << ": " << line.toStdString();
    };
    ASSERT_TRUE(showCardRead());
    start();
    swipe(QStringLiteral("411111******1111"));
    ASSERT_TRUE(waitFor<PsSignature>());
    expectNoCardData("swipe");

    // The first reading has been checked; the list starts empty again so that a finding, or a lack
    // of lines, is put down to the right card.
    lines.clear();
    closeNetworkIndicator();
    // Goes back from the signature to the card scene below it, so that the second card is read by
    // the same scene object.
    changer()->popScene();
    ASSERT_TRUE(waitFor<PsCardRead>());
    // The swipe's approval settled (as its capture would): a second card
    // may be read on the same scene.
    scene()->ledger().nothingTaken();
    scene()->updateIposGuide(true);
    // An approval that asks for a signature makes the chip trade end on the signature scene as
    // well, so both readings are checked at the same point.
    gateway.setCommandScript(Command::EmvAuthorize, approvalAsking(true));
    start();
    insertChip();
    ASSERT_TRUE(runUntil([this] { return reader->calls.last().startsWith("online"); }));
    approveOnCard();
    ASSERT_TRUE(waitFor<PsSignature>());
    expectNoCardData("chip");
}
