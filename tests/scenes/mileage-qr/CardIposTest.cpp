// The member card on the iPos: the scene's answers to the reader's events,
// driven as the adapter delivers them, with no reader in the jack.
#include "MileageFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/audio/MicrophonePermission.h"
#include "platform/ui/Application.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "reader/ipos/PcIposCardInfo.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/mileage-qr/PsReadMenbersNumberCard.h"
#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"

#include <QJsonObject>

using namespace zorv;
using namespace zorv::test;
using Kind = MemberNumberScene::Kind;
using S = iPosReaderState;

namespace {

// Drives the member card scene with the iPos configured, by calling the reader's callbacks
// straight on the scene, so a test decides what the reader says and when. SetUp() picks the reader
// type, grants the microphone and scripts a credited accrual before a scene opens; open() then
// starts a payment and presents the scene. What comes of it is read from the alert, the scene on
// top and the shared PmTransactionEntity. The configuration, the permission and that entity
// outlive a single scene, so tests that open several settle and reset between rounds.
class CardIpos : public MileageTest {
protected:
    void SetUp() override {
        MileageTest::SetUp();
        PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
        // With the microphone refused the scene ends the payment as soon as it opens, so every
        // other test needs it granted first.
        MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Authorized);
        // The default answer is a credit; a test that wants another sets its own script before it
        // opens the scene.
        gateway.setCommandScript(TransactionCommandType::MileAccural,
                                 sim::mileAccrualScript(sim::MileageAnswer::Credited));
    }
    void TearDown() override {
        MileageTest::TearDown();
        // The status is shared by the whole process, so a test that restricted it must not leave
        // it so for the next.
        MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Authorized);
    }
    // Each scene opened is a payment of its own.
    PsReadMenbersNumberCard* open() {
        // The payment starts before the scene is built; its method code is the one the accrual
        // carries later.
        startPayment("A01");
        auto scene = std::make_shared<PsReadMenbersNumberCard>();
        scene->airline = Airline::ANA;
        scene->amount = 4500;
        scene->goodsDescription = QStringLiteral("Sushi");
        presentInLibraryScreen(scene);
        // The caller gets a plain pointer, good only while something else holds the scene. After
        // operation.reset() it must not be used, unless the test took a shared pointer of its own.
        return scene.get();
    }
    // Static, so that the captureless lambdas in the tables below can call it. Only the second
    // track varies; the other fields are fixed so that a test can look for them in the request.
    static ipos::PcIposCardInfo card(const QString& track2) {
        ipos::PcIposCardInfo c;
        c.cardReaderId = QStringLiteral("IPOS-0042");
        c.encrypedData = QStringLiteral("E1E2E3E4");
        c.ksn = QStringLiteral("FFFF0011223344000001");
        c.encTrack2 = track2;
        c.maskedPAN = QStringLiteral("4021********7650");
        return c;
    }
};

} // namespace

TEST_F(CardIpos, WithoutAReaderStartStaysOff) {
    PsReadMenbersNumberCard* scene = open();
    EXPECT_TRUE(scene->buttonStartReading->isVisible());
    // The button is shown but held back: without a reader a swipe cannot be begun by tapping,
    // which is why other tests call onTapStart() directly.
    EXPECT_FALSE(scene->buttonStartReading->isEnabled());
    EXPECT_EQ(scene->cardReadLabel->text(), localizedString("Text_008_6"));
    EXPECT_EQ(scene->cardReadImageName(), "iposreader_swipe");
    EXPECT_FALSE(isNetworkOverlayShown());
    grab(window.get(), "mileage-card-ipos-phone");
}

TEST_F(CardIpos, RefusedMicrophoneEndsThePaymentWith3003) {
    // Set before open(), because the alert comes from opening the scene, with no tap on the start
    // button.
    MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Restricted);
    open();
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), localizedString("MicOffAlert"));
    ASSERT_TRUE(tapAlertButton("OK"));
    const auto& s = PmTransactionEntity::instance();
    EXPECT_EQ(s.transactionErrorCode, "3003");
    EXPECT_EQ(s.sdkPaymentFinishStatus.get(), "Fail");
}

TEST_F(CardIpos, SwipedCardIsSentByItsTrack) {
    struct Case {
        const char* track2;
        const char* dataType;
    };
    // Only the second track differs between the two rounds, so a change in the data type sent can
    // come from nothing else.
    for (const Case& c : {Case{"A9B8", "jis2"}, Case{"", "jis1Track1"}}) {
        SCOPED_TRACE(c.dataType);
        // Requests pile up in the gateway over the rounds; cleared here, the last accrual is
        // surely this round's.
        gateway.clearRequests();
        PsReadMenbersNumberCard* scene = open();
        scene->iPosSwipeRead(card(c.track2));
        // Checked before the event loop turns, so input must be held within the swipe call itself
        // and not by some later step.
        EXPECT_TRUE(Application::shared().isIgnoringInteractionEvents());
        ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
        // Outside practice the success scene follows a credited accrual, so once it is on top
        // there is a recorded request for the pointer to lead to.
        const QJsonObject body = lastAccrual()->json();
        EXPECT_EQ(body.value("dataType").toString(), c.dataType);
        EXPECT_EQ(body.value("paymentMethodCode").toString(), "A01");
        EXPECT_EQ(body.value("cardReaderId").toString(), "IPOS-0042");
        EXPECT_EQ(body.value("stripeData").toString(), "E1E2E3E4");
        EXPECT_EQ(body.value("ksn").toString(), "FFFF0011223344000001");
        // The swipe carries no member number in the clear, so the one shown has to come from the
        // gateway's answer.
        EXPECT_EQ(resultGoods()->mileageMembershipNo, sim::kMemberNumber);
        // The scene change must be over before operation is reset and the screen goes, or the next
        // round would open in the middle of it.
        ASSERT_TRUE(waitIdle());
        operation.reset();
    }
}

TEST_F(CardIpos, PracticeSendsNothing) {
    // Set before open(), so it also has to outlast the startPayment() call made there.
    PmTransactionEntity::instance().placticeMode = true;
    PsReadMenbersNumberCard* scene = open();
    scene->iPosSwipeRead(card("A9B8"));
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    // SetUp() has a credited answer ready, so a request sent by mistake would be answered and only
    // this count would tell.
    EXPECT_EQ(accrualsSent(), 0);
    // The masked number comes from the swipe itself and is kept even in practice; the member
    // number would come from an accrual's answer, and there is none.
    EXPECT_EQ(PmTransactionEntity::instance().card.cardNumber, "4021********7650");
    EXPECT_TRUE(resultGoods()->mileageMembershipNo.isEmpty());
}

TEST_F(CardIpos, ReaderStatesLeadToTheirAnswers) {
    struct Case {
        S state;
        const char* alertKey; // null: no alert
        bool failure;         // the alert leads to the failure scene
        const char* lineKey;  // the error line afterwards; null: empty
    };
    // The states fall into three groups: no alert and at most an error line, an alert that leaves
    // the scene where it is, and an alert that leads to the failure scene. Timer_OUT, for one,
    // shows IPOS_TIMEOUT and stays, while Canceled shows TR_CANCEL and fails.
    const Case cases[] = {
        {S::Swipe_FAIL, nullptr, false, "CardReadingFailed"},
        {S::Cashback_NOT_SUPPORTED, nullptr, false, nullptr},
        {S::Decode_ERROR, nullptr, false, nullptr},
        {S::Swipe_NOT_TRACK2, nullptr, false, "error_txt_1"},
        {S::Not_ICC, nullptr, false, "TR_NOT_ICC"},
        {S::Timer_OUT, "IPOS_TIMEOUT", false, nullptr},
        {S::Swipe_FAIL_3TIMES, "TR_NONE", false, nullptr},
        {S::Mpos_ID_RESULT, "GetCardReaderIdFail", true, nullptr},
        {S::Canceled, "TR_CANCEL", true, nullptr},
        {S::Apdu_ERROR, "IPOS_EMV_APDU_ERROR", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(iPosReaderStateName(c.state));
        PsReadMenbersNumberCard* scene = open();
        auto& s = PmTransactionEntity::instance();
        // Both are cleared after open() and just before the state is given, so what is found below
        // was written by this state and not by an earlier round.
        s.iPosTransactionResult.reset();
        s.iPosErrorState.reset();
        // Each state comes with the same result and prefix, so whether they are kept depends on
        // the state alone.
        scene->iPosChangeReaderState(c.state, TransactionResult::Declined,
                                     ErrorPrefix::Communication);
        // Only the failure the word itself is keeps it for the answer; the
        // identity check fails with its own code.
        const bool kept = c.failure && c.state != S::Mpos_ID_RESULT;
        EXPECT_EQ(s.iPosTransactionResult,
                  kept ? std::optional(TransactionResult::Declined) : std::nullopt);
        EXPECT_EQ(s.iPosErrorState,
                  kept ? std::optional(ErrorPrefix::Communication) : std::nullopt);
        // The error line is compared only for the states without an alert; for the others the
        // alert's text is the answer.
        if (!c.alertKey) {
            // That something does not appear cannot be waited for. Draining gives a queued alert
            // its chance to show before its absence is checked.
            drainEvents();
            EXPECT_EQ(alert(), nullptr);
            EXPECT_EQ(scene->errorMessageLabel->text(),
                      c.lineKey ? localizedString(c.lineKey) : QString());
        } else {
            ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
            EXPECT_EQ(alertText(), localizedString(c.alertKey));
            ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
            // Checked for both values: Timer_OUT must leave the card scene in place just as surely
            // as Canceled must leave it.
            EXPECT_EQ(onFailureScene(), c.failure);
            if (c.failure) {
                // The failure hands on the very text the alert showed, by way of the session.
                EXPECT_EQ(s.errorMessage, localizedString(c.alertKey));
            }
        }
        ASSERT_TRUE(waitIdle());
        operation.reset();
    }
}

TEST_F(CardIpos, ReaderPulledMidSwipeFailsAsTransactionResult7) {
    PsReadMenbersNumberCard* scene = open();
    scene->onReaderConnectionChanged(false);
    drainEvents();
    EXPECT_EQ(alert(), nullptr) << "a reader missing before any swipe fails nothing";
    // Called directly, since the button is disabled with no reader present. From here on a swipe
    // is awaited, and the same disconnection that was ignored above becomes a failure.
    scene->onTapStart();
    scene->onReaderConnectionChanged(false);
    // Read before the alert is awaited: the result is stored while the callback runs, not when the
    // alert is confirmed.
    EXPECT_EQ(PmTransactionEntity::instance().iPosTransactionResult,
              static_cast<TransactionResult>(7));
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), localizedString("CardReaderError_TransactionFail"));
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    EXPECT_TRUE(onFailureScene());
}

// A scene still held once its screen is gone (the accrual's answer on its
// way keeps it, say) hears nothing of the reader: it leaves the screen, or
// its view goes with the library's window, and another call may have
// configured the MP200 since.
TEST_F(CardIpos, ASceneHeldPastItsScreenHearsNoReader) {
    enum class Gone { LeftTheScreen, ViewDeleted };
    const PcCardReaderiPosController& adapter = PcCardReaderiPosController::instance();
    // Two ways of going times two configurations make four rounds. A scene that let go of the
    // reader only while the iPos is configured would fail the MP200 rounds.
    for (const Gone gone : {Gone::LeftTheScreen, Gone::ViewDeleted})
        for (const CardReaderType configured : {CardReaderType::iPos, CardReaderType::MP200}) {
            SCOPED_TRACE(std::string(gone == Gone::LeftTheScreen ? "left" : "view deleted") +
                         (configured == CardReaderType::iPos ? ", iPos" : ", MP200 configured"));
            // The second round leaves MP200 configured, and the third must open with the iPos
            // again.
            PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
            // This shared pointer plays the part of whatever still holds the scene, so the scene
            // object lives on after its screen.
            const auto held =
                std::static_pointer_cast<PsReadMenbersNumberCard>(open()->shared_from_this());
            // The address is taken as the delegate base: with several bases it may differ from the
            // scene's own address, and the adapter hands out the delegate's.
            const auto* asDelegate = static_cast<const iPosReaderDelegate*>(held.get());
            // Without this the later check that the delegate is no longer the scene would also
            // pass had it never been registered.
            ASSERT_EQ(adapter.delegate().get(), asDelegate);
            // With a swipe begun, losing the reader would raise an alert in a scene that still
            // listens; without it the silence below would prove nothing.
            held->onTapStart();
            // Changed while the swipe is on but before the scene goes, so the release cannot lean
            // on the configuration read at that moment.
            PcHttpConfig::instance().setCardReaderType(configured);
            if (gone == Gone::LeftTheScreen)
                operation.reset();
            else
                delete rootSceneChanger()->view();
            drainEvents();
            EXPECT_NE(adapter.delegate().get(), asDelegate)
                << "the reader still reports to the scene";
            // The reader comes and goes.
            PcScreenServices::instance().iPosReaderStatusString.set(QStringLiteral("connected"));
            PcScreenServices::instance().iPosReaderStatusString.set(QStringLiteral("gone"));
            drainEvents();
            EXPECT_EQ(alert(), nullptr);
            // The rounds that deleted the view still have operation standing; in the others it is
            // already reset.
            operation.reset();
        }
    // The last round leaves MP200 configured and TearDown() does not touch the reader type, so it
    // is put back here.
    PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
}

TEST_F(CardIpos, RetryInputCodeStartsANewSwipeOnTheCardScene) {
    gateway.setCommandScript(TransactionCommandType::MileAccural,
                             sim::mileAccrualScript(sim::MileageAnswer::Refused, "115"));
    PsReadMenbersNumberCard* scene = open();
    scene->iPosSwipeRead(card("A9B8"));
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    // The same scene object is on top, not a new one like it, so the member can swipe again within
    // the same payment.
    EXPECT_EQ(top(), scene);
    EXPECT_FALSE(scene->buttonStartReading->isEnabled()) << "the start steps ran again";
    EXPECT_FALSE(onFailureScene());
}

// Once the scene has heard the reader's failure, Cancel and Back do nothing:
// no stop of the person's starts (its waiting overlay and reset), and the
// failure's alert leads to the failure, never to a cancel.
TEST_F(CardIpos, CancelAndBackAfterTheReadersFailureLeaveItTheAnswer) {
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "Back" : "Cancel");
        PsReadMenbersNumberCard* scene = open();
        scene->onTapStart();
        // This state is a failure of the reader's own, and from here the payment's end belongs to
        // its alert.
        scene->iPosChangeReaderState(S::Unknown, std::nullopt, ErrorPrefix::Unknown);
        ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
        EXPECT_EQ(alertText(), localizedString("IPOS_UNKNOWN"));
        if (back)
            scene->onReturn();
        else
            scene->onCancel();
        // A stop begun by the tap could show its overlay a turn of the event loop later, so the
        // queue is emptied before looking.
        drainEvents();
        EXPECT_FALSE(isNetworkOverlayShown()) << "the tap started the person's stop";
        ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
        EXPECT_TRUE(onFailureScene());
        auto& finish = PmTransactionEntity::instance().sdkPaymentFinishStatus;
        EXPECT_NE(finish.get(), QLatin1String("Cancel"));
        EXPECT_EQ(accrualsSent(), 0);
        ASSERT_TRUE(waitIdle());
        operation.reset();
        // The finish status lives in the shared entity and would carry this round's ending into
        // the next; idle is its value before a payment ends.
        finish.set(QStringLiteral("idle"));
    }
}

// Cancel waits a moment before it resets the reader: a swipe, or an ending
// of the reader's own, that comes meanwhile (given here before that moment
// can pass) sends no accrual and shows nothing, and the answer is cancel.
TEST_F(CardIpos, NothingTheReaderSaysAfterCancelMovesThePayment) {
    // Each entry is one thing the reader can still say once Cancel was tapped, and each would move
    // the payment if it came before: a swipe to an accrual, the others to an alert.
    const struct {
        const char* name;
        std::function<void(PsReadMenbersNumberCard&)> say;
    } words[] = {
        {"swipe",
         [](PsReadMenbersNumberCard& s) {
             s.iPosSwipeRead(card("A9B8"));
         }},
        {"time-out",
         [](PsReadMenbersNumberCard& s) {
             s.iPosChangeReaderState(S::Timer_OUT, std::nullopt, ErrorPrefix::Timeout);
         }},
        {"error",
         [](PsReadMenbersNumberCard& s) {
             s.iPosChangeReaderState(S::Unknown, std::nullopt, ErrorPrefix::Unknown);
         }},
        {"unplugged",
         [](PsReadMenbersNumberCard& s) {
             s.onReaderConnectionChanged(false);
         }},
    };
    for (const auto& w : words) {
        SCOPED_TRACE(w.name);
        gateway.clearRequests();
        PsReadMenbersNumberCard* scene = open();
        scene->onTapStart();
        scene->onCancel();
        w.say(*scene);
        auto& finish = PmTransactionEntity::instance().sdkPaymentFinishStatus;
        // The answer is awaited first and the absences are checked after it, so they cover the
        // whole stretch from the tap to the end of the payment.
        ASSERT_TRUE(runUntil([&] { return finish.get() == QLatin1String("Cancel"); }))
            << finish.get().toStdString();
        drainEvents();
        EXPECT_EQ(alert(), nullptr) << alertText().toStdString();
        EXPECT_EQ(accrualsSent(), 0);
        EXPECT_FALSE(onFailureScene() || onSuccessScene());
        ASSERT_TRUE(waitIdle());
        operation.reset();
        finish.set(QStringLiteral("idle"));
    }
}
