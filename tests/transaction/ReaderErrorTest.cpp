// What each class of reader error shows and how it ends the payment.
#include "TransactionFixture.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// Keeps the texts passed to showErrorMessage, in order, so a test can compare them as one list.
// The other callbacks do nothing, so a call to them leaves no mark on the result.
struct Recorder : ITransactionController {
    QStringList lines;
    void showErrorMessage(const QString& text) override { lines << text; }
    void requestFailed(const ICommonEntity*) override {}
    void readerConnected(bool) override {}
    void readerInfoReceived(bool) override {}
};

class ReaderErrors : public TransactionTest {};

} // namespace

// Runs every row on a transaction of its own, placed in the shared session. The alert must come up
// first with nothing written. The tap then writes the codes and the message and ends the
// transaction.
TEST_F(ReaderErrors, EachClassShowsItsTextAndEndsWithItsCodes) {
    // Two rows share EMVCLError: trigger 80000021 has a text of its own, while 12ab falls back to
    // the general EMVCL_Error text, and both show the trigger in brackets. The EMVError row puts
    // the trigger into the text at %@ instead, and upper-cases it just for the key: 6a81 gives
    // EMV_L2_APP_0x6A81.
    struct Case {
        const char* error;
        QString trigger;
        bool contactless;
        QString alert;   // empty: no alert
        // The trigger exactly as the reader sent it, or a fixed code where the reader sent none.
        QString sdkCode; // after the tap
        QString tagKey;  // after the tap
    } cases[] = {
        {"EMVCLError", "80000021", false, localizedString("EMVCL_0x80000021") + "(80000021)",
         "80000021", "EMVCL_0x80000021"},
        {"EMVCLError", "12ab", false, localizedString("EMVCL_Error") + "(12ab)", "12ab",
         "EMVCL_Error"},
        {"EMVError", "6a81", false, localizedString("EMV_L2_APP_0x6A81").replace("%@", "6a81"),
         "6a81", "EMV_L2_APP_0x6A81"},
        {"KMSError", "0001", false, localizedString("KMS_Error") + "(0001)", "0001", "KMS_Error"},
        {"MSRError", "1201", false, localizedString("MSR_Error") + "(1201)", "1201", "MSR_Error"},
        {"EMVResultDecline", "", false, localizedString("CardReaderError_EMVResultDecline"), "9004",
         ""},
        {"PINBlock", "", false, localizedString("CardReaderError_PINBlock"), "9006", ""},
        {"OfflineDecline", "", true, localizedString("EMVCL_0x0003"), "5004", ""},
        {"OfflineDecline", "", false, localizedString("TR_DECLINED"), "9005", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.error) + " " + c.trigger.toStdString());
        auto& s = PmTransactionEntity::instance();
        // Must be set before the error is handled, because OfflineDecline depends on it:
        // contactless ends with 5004, credit with 9005.
        s.paymentMethod = c.contactless ? PaymentMethod::contactless() : PaymentMethod::credit();
        // The session outlives the loop, so the codes written by the previous row's tap would
        // still be here and the check before the tap would fail.
        s.mp200ErrorTriggerCode.reset();
        s.mp200ErrorTagKey.reset();
        auto t = std::make_shared<PcMP200Transaction>();
        s.mp200TransactionObject = t;
        t->handleCardReaderError(c.error, c.trigger);
        EXPECT_EQ(t->cardReaderErrorCode.get(), c.error);
        // The previous row's tapAlert returned after its alert had gone, so an alert found here
        // belongs to this row.
        ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_FALSE(s.mp200ErrorTriggerCode.has_value()) << "only the tap writes";
        ASSERT_TRUE(tapAlert());
        // Comparing the optional with a plain string also fails when nothing was written.
        EXPECT_EQ(s.mp200ErrorTriggerCode, c.sdkCode);
        EXPECT_EQ(s.mp200ErrorTagKey, c.tagKey);
        EXPECT_EQ(s.errorMessage, c.alert);
        EXPECT_TRUE(t->hasEnded());
    }
}

// The counterpart of the table above: no alert comes up and the transaction stays open. MSRError
// shows that the trigger can decide, since 1201 raises an alert there and 1202 just sends a line
// here.
TEST_F(ReaderErrors, SomeClassesOnlyTellTheCardScene) {
    struct Case {
        const char* error;
        QString trigger;
        // A list holding one empty string means that an empty text was sent; an empty list means
        // that nothing was sent.
        QStringList lines;
    } cases[] = {
        {"MSRError", "1202", {localizedString("MSR_1202")}},
        {"PaymentMethodUnsupportedCard", "", {""}},
        {"JPOUnsupportedCard", "", {localizedString("Zorv_error_a2")}},
        {"InsertNotICC", "", {}},
        {"MSRTrackError", "", {}},
        {"InsertNotCreditCard", "", {}},
        {"AppUpdateError", "", {}},
        {"UnionPayRefundUnsupportedCard", "", {}},
        {"NotAnErrorClass", "77", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto recorder = std::make_shared<Recorder>();
        auto t = std::make_shared<PcMP200Transaction>();
        t->transactionController = recorder;
        PmTransactionEntity::instance().mp200TransactionObject = t;
        t->handleCardReaderError(c.error, c.trigger);
        // There is no event to wait for when nothing should happen, so the queue is emptied first
        // and a late alert would still be noticed.
        drainEvents();
        // The class is stored as given, even when it is unknown or empty.
        EXPECT_EQ(t->cardReaderErrorCode.get(), c.error);
        EXPECT_EQ(recorder->lines, c.lines);
        EXPECT_EQ(alert(), nullptr);
        EXPECT_FALSE(t->hasEnded());
    }
}

// Lets a failure end the payment while a reader alert is still up, then taps that alert. The
// earlier outcome must stand.
TEST_F(ReaderErrors, AnAlertTappedAfterThePaymentEndedChangesNothing) {
    showCardRead();
    startTransaction();
    // The failure scene sets the finish status as it appears. With this off the operation is not
    // finished by that, and the result scene can be waited for.
    endOnFinishStatus = false;
    transaction->handleCardReaderError("EMVError", "01");
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    transaction->finishWithFailure(std::nullopt, std::nullopt, QString("earlier"));
    ASSERT_TRUE(runUntil([this] { return TransactionScenes::isResultScene(activeScene()); }));
    ASSERT_TRUE(tapAlert());
    // In an open payment the tap would have written 01 here and replaced the message.
    EXPECT_FALSE(PmTransactionEntity::instance().mp200ErrorTriggerCode.has_value());
    EXPECT_EQ(PmTransactionEntity::instance().errorMessage, "earlier");
}

// Takes the whole way from the reader's message over the socket to the answer given to the host,
// where the tests above call the handler directly.
TEST_F(ReaderErrors, ACardRemovedTooEarlyAnswersTheHostWith5203) {
    showCardRead();
    startTransaction();
    readerSends({{"ConnectionKind", "Error"},
                 {"ErrorCode", "EMVCLError"},
                 {"ErrorTriggerCode", "80000021"}});
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    // Taken before the tap, which removes the alert.
    grabToPng(window.get(), "transaction-reader-error");
    ASSERT_TRUE(tapAlert());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answers.front().text(ZorvResponseParam::errorCode()), "5203");
    EXPECT_EQ(answers.front().text(ZorvResponseParam::resultCode()), "80000021");
}

// Needs no fixture, as the function is static. Just the trigger is upper-cased, not the prefix or
// the 0x, and nothing is padded: a0f becomes 0xA0F. An empty trigger still leaves 0x.
TEST(ErrorCodeText, PrefixThenTheTriggerInUpperCase) {
    EXPECT_EQ(PcMP200Transaction::makeErrorCodeText("EMVCL_", "80000021"), "EMVCL_0x80000021");
    EXPECT_EQ(PcMP200Transaction::makeErrorCodeText("KMS_", "a0f"), "KMS_0xA0F");
    EXPECT_EQ(PcMP200Transaction::makeErrorCodeText("", ""), "0x");
}
