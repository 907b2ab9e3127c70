/*
 * Pays with a wallet code held before the camera and follows the payment through the simulated
 * gateway to the success or failure scene. openWallet() shows the scene, scriptPayment() fixes the
 * gateway's answer and pay() holds the code up; the script has to be set before the code, since
 * reading a code sends the request at once. Scene and tests share one PmTransactionEntity: it
 * supplies the amount charged and takes the values of the reply, so most results are checked
 * there. A payment without an answer is settled by inquiries that carry the same order reference.
 */
#include "QrFixture.h"

#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Application.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/payment/PsConditionSelect.h"
#include "sim/gateway/SettlementScripts.h"
#include "sim/gateway/WalletScripts.h"
#include "support/SceneGrab.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QJsonObject>

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;
using sim::OrderState;
using sim::WalletAnswer;

namespace {

class WalletPaymentTest : public QrSceneTest {
protected:
    // The session is a single object for the process, so values set before a scene opens are the
    // ones it finds.
    PmTransactionEntity& session() { return PmTransactionEntity::instance(); }

    // Opens the scene with the wallet still open to choice. The amount given here is charged only
    // when the session has none of its own: a case that sets 500 first sends 500, the others send
    // 1234567.
    PsReadQRPayment* openWallet() { return showWallet(PaymentMethod::multiCode(), 1234567); }

    // Holds a wallet code up and waits for the payment request.
    ::testing::AssertionResult pay(const QString& code, int requests = 1) {
        holdUp(code);
        // `requests` is the total sent so far, not the number added by this call, so a second
        // payment in the same round passes 2. The comparison is exact: a surplus request makes the
        // wait run out.
        if (!runUntil([&] { return sent(Command::MultiCodePayment) == requests; }))
            return ::testing::AssertionFailure() << "no payment request";
        return ::testing::AssertionSuccess();
    }
    // Waits for the transition to finish as well, because the scene is already active while it
    // still moves in.
    template <typename S> bool endsOn() {
        return runUntil([this] { return activeAs<S>() && !changer()->isAnimating(); }, 8000);
    }
    // Null while another scene is active, so it can also serve as the condition of a wait.
    PsConditionSelect* picker() { return activeAs<PsConditionSelect>(); }
    void scriptPayment(WalletAnswer answer) {
        gateway.setCommandScript(Command::MultiCodePayment, sim::walletPaymentScript(answer));
    }
};

TEST_F(WalletPaymentTest, OpenChoiceChargesThePaymentsAmountWithTheWalletLeftToTheGateway) {
    session().amount = 500; // the scene was given another amount
    PsReadQRPayment* scene = openWallet();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->amountTextField->text(), QStringLiteral("¥1,234,567"));
    EXPECT_EQ(scene->selectedPaymentMethod, PaymentMethod::unknown());
    // The first row leaves the wallet to the gateway; the two wallets on offer follow it.
    ASSERT_EQ(scene->paymentMethodItems.size(), 3u);
    EXPECT_TRUE(scene->paymentMethodItems[0]->checked);
    EXPECT_EQ(
        scene->buttonPaymentMethod->text(),
        StringTable::format(localizedString("Button_029_1"), {localizedString("Text_029_6_1")}));
    EXPECT_TRUE(scene->buttonPaymentMethod->isEnabled());
    EXPECT_EQ(scene->cardReadLabel->text(), localizedString("Text_029_1"));
    grabToPng(window.get(), "qr-wallet-scanning");

    scriptPayment(WalletAnswer::Paid);
    ASSERT_TRUE(pay("WALLET-1"));
    const QJsonObject body = bodies(Command::MultiCodePayment).front();
    // An open choice goes out under the code Z01, and the reply then names the wallet that paid.
    EXPECT_EQ(body.value("paymentMethodCode"), "Z01");
    EXPECT_EQ(body.value("amount"), "500");
    EXPECT_EQ(body.value("identityCode"), "WALLET-1");
    EXPECT_EQ(body.value("orderDescription"), "Coffee beans");
    EXPECT_EQ(body.value("withCapture"), "1");
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    grabToPng(window.get(), "qr-wallet-success");
    // The reply's values are the session's now.
    EXPECT_EQ(session().paymentMethod.code(), sim::kPaidWalletCode);
    EXPECT_EQ(session().paymentSource.code(), sim::kPaidWalletSource);
    // The discount is kept beside the amount and not taken off it: 500 stays 500 with a discount
    // of 100.
    EXPECT_EQ(session().amount, 500) << "the amount charged";
    EXPECT_EQ(session().discountAmount, "100");
    EXPECT_EQ(session().centerMerchantName, "Zorv Coffee");
    EXPECT_EQ(session().card.centerProcessId, "PRC-42");
    EXPECT_EQ(session().card.receiptStoredURL, "https://receipts.example/r/1");
    EXPECT_EQ(session().card.qlrsResultCode, "000");
    EXPECT_TRUE(session().card.cardType.isEmpty());
    // Showing the success scene does not yet report the payment as finished.
    EXPECT_TRUE(finishes.isEmpty());
}

TEST_F(WalletPaymentTest, AFixedWalletCannotBeChanged) {
    PsReadQRPayment* scene = showWallet(PaymentMethod::payPay(), 1000);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->amountTextField->text(), QStringLiteral("¥1,000"));
    // The button still shows the wallet's name but takes no tap, and with no rows there is nothing
    // a picker could offer.
    EXPECT_FALSE(scene->buttonPaymentMethod->isEnabled());
    EXPECT_TRUE(scene->buttonPaymentMethod->isVisible());
    EXPECT_TRUE(scene->buttonPaymentMethod->styleSheet().contains("background-image: none"));
    EXPECT_TRUE(scene->paymentMethodItems.empty());
    EXPECT_FALSE(test::tryTap(scene->buttonPaymentMethod));
    drainEvents();
    // The active scene is checked too, since a picker opened in spite of the disabled button would
    // have replaced it.
    EXPECT_EQ(active(), scene);
    scriptPayment(WalletAnswer::Paid);
    ASSERT_TRUE(pay("WALLET-2"));
    EXPECT_EQ(bodies(Command::MultiCodePayment).front().value("paymentMethodCode"),
              PaymentMethod::payPay().code());
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
}

TEST_F(WalletPaymentTest, ThePickerSavesGoesBackOrCancels) {
    PsReadQRPayment* scene = openWallet();
    ASSERT_TRUE(scene);
    // Back keeps the choice and scans again.
    tap(scene->buttonPaymentMethod);
    ASSERT_TRUE(runUntil([this] { return picker() && !changer()->isAnimating(); }));
    // The picker covers the scene, so no code may be read until the choice is settled.
    EXPECT_FALSE(scene->isCaptureRunning());
    grabToPng(window.get(), "qr-wallet-picker");
    // Returning must not write the picker's state back: the method stays unknown, and only then
    // does the camera start again.
    picker()->onReturn(nullptr);
    ASSERT_TRUE(runUntil([&] { return active() == scene && !changer()->isAnimating(); }));
    EXPECT_EQ(scene->selectedPaymentMethod, PaymentMethod::unknown());
    EXPECT_TRUE(runUntil([scene] { return scene->isCaptureRunning(); }));

    // Save with the second wallet checked: chosen, titled, remembered.
    tap(scene->buttonPaymentMethod);
    ASSERT_TRUE(runUntil([this] { return picker() && !changer()->isAnimating(); }));
    // Rows count from 0 and row 0 is the open choice, so row 2 is the second wallet.
    picker()->didSelectRow(picker()->tableView(), 2);
    picker()->onSaveButtonTap(nullptr);
    ASSERT_TRUE(runUntil([&] { return active() == scene && !changer()->isAnimating(); }));
    const PaymentMethod chosen = PaymentMethod::wechatPay();
    EXPECT_EQ(scene->selectedPaymentMethod, chosen);
    // The choice is kept in the session as well as in the scene; that is how the later scene below
    // finds it.
    EXPECT_EQ(session().multiCodePaymentMethod, chosen);
    EXPECT_EQ(scene->buttonPaymentMethod->text(),
              StringTable::format(localizedString("Button_029_1"), {chosen.name()}));
    EXPECT_TRUE(runUntil([scene] { return scene->isCaptureRunning(); }));

    // A later scene of the same payment starts from the saved wallet.
    PsReadQRPayment* again = openWallet();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->selectedPaymentMethod, chosen);
    EXPECT_TRUE(again->paymentMethodItems[2]->checked);
    EXPECT_FALSE(again->paymentMethodItems[0]->checked);

    // Cancel in the picker cancels the payment.
    tap(again->buttonPaymentMethod);
    ASSERT_TRUE(runUntil([this] { return picker() && !changer()->isAnimating(); }));
    picker()->onCancelButton(nullptr);
    EXPECT_EQ(finishes, QStringList{"Cancel"});
}

TEST_F(WalletPaymentTest, ASavedWalletNoLongerOfferedGivesWayToTheFirstEntry) {
    // This wallet is not among the rows on offer. Keeping it would leave no row checked and charge
    // a method the merchant can't see in the picker.
    session().multiCodePaymentMethod = PaymentMethod::linePay();
    PsReadQRPayment* scene = openWallet();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->selectedPaymentMethod, PaymentMethod::unknown());
    EXPECT_TRUE(scene->paymentMethodItems[0]->checked);
}

// Of the three answers only result code 113 lets the customer show another code. A02 and a reply
// with an unexpected status both end on the failure scene, and the latter brings no result code,
// so its message comes from the text table.
TEST_F(WalletPaymentTest, RefusalsAndOddReplies) {
    struct Case {
        WalletAnswer answer;
        const char* message; // a text key, or a result code's message
        bool byResultCode;
        bool scansAgain;
    } cases[] = {
        {WalletAnswer::Refused113, "113", true, true},
        {WalletAnswer::Refused, "A02", true, false},
        {WalletAnswer::OtherStatus, "connection_error", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PsReadQRPayment* scene = openWallet();
        ASSERT_TRUE(scene);
        scriptPayment(c.answer);
        ASSERT_TRUE(pay("WALLET-R"));
        const QString message = c.byResultCode ? BrCommunicator::errorMessage(QString(c.message))
                                               : localizedString(c.message);
        ASSERT_TRUE(runUntil([] { return alert() != nullptr; }));
        // A refusal that lets another code be paid is no answer's: its code
        // and order end with it.
        EXPECT_EQ(session().card.qlrsResultCode, c.byResultCode && !c.scansAgain
                                                     ? std::optional<QString>(c.message)
                                                     : std::nullopt);
        // The message follows a different rule from the code: it stays in the session after 113
        // too, and is missing only when no result code came.
        EXPECT_EQ(session().errorMessage,
                  c.byResultCode ? std::optional<QString>(message) : std::nullopt);
        ASSERT_TRUE(answerAlert(message, localizedString("kq_t_006")));
        if (c.scansAgain) {
            // The refused order must be gone before the next code is read, or its number would
            // stay with the new payment.
            EXPECT_FALSE(session().card.orderID);
            ASSERT_TRUE(runUntil([scene] { return scene->isCaptureRunning(); }));
            EXPECT_FALSE(scene->isCodeInHand());
            // The next code is a new request with a new order reference.
            scriptPayment(WalletAnswer::Paid);
            // The refused request counts too, so the second one makes 2.
            ASSERT_TRUE(pay("WALLET-R2", 2));
            const auto sentBodies = bodies(Command::MultiCodePayment);
            EXPECT_NE(sentBodies[0].value("orderReferenceID"),
                      sentBodies[1].value("orderReferenceID"));
            EXPECT_TRUE(endsOn<PsPaymentSuccess>());
        } else {
            EXPECT_TRUE(endsOn<PsPaymentFailure>());
        }
        // Each round waits for a total of 1 request again, so the restart has to clear the
        // recorded ones as well.
        restart();
    }
}

// The two empty values are treated differently: an empty amount leaves the session's 777 alone,
// while an empty method replaces the session's method with the unknown one.
TEST_F(WalletPaymentTest, EmptyAmountOrMethodInTheReply) {
    scriptPayment(WalletAnswer::PaidEmptyAmount);
    session().amount = 777;
    ASSERT_TRUE(openWallet());
    ASSERT_TRUE(pay("WALLET-E"));
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    EXPECT_EQ(session().amount, 777);

    restart();
    scriptPayment(WalletAnswer::PaidEmptyMethod);
    ASSERT_TRUE(openWallet());
    ASSERT_TRUE(pay("WALLET-E"));
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    EXPECT_EQ(session().paymentMethod, PaymentMethod::unknown());
}

// The payment gets no answer; the inquiry then answers call by call.
TEST_F(WalletPaymentTest, NoAnswerIsSettledByTheOrderInquiry) {
    enum class End { Success, Failure9010, Failure9009 };
    struct Case {
        const char* name;
        // The answers in order of the calls. The last one repeats, so the list must hold at least
        // one.
        std::vector<sim::FakeGateway::Script> inquiries;
        int retries; // retry dialogs answered with "kq_t_002" before the end
        // 9010 stands for an order that the inquiry found missing or not captured, 9009 for a
        // merchant who gave up before the state was known.
        End end;
    } cases[] = {
        {"no record", {sim::walletInquiryScript(OrderState::NoOrder)}, 0, End::Failure9010},
        {"captured", {sim::walletInquiryScript(OrderState::Captured)}, 0, End::Success},
        {"in process, then captured",
         {sim::walletInquiryScript(OrderState::InProcess),
          sim::walletInquiryScript(OrderState::Captured)},
         1,
         End::Success},
        {"another state, then given up",
         {sim::walletInquiryScript(OrderState::NoFlag)},
         0,
         End::Failure9009},
        {"inquiry refused, then processed not captured",
         {sim::answerScript(Command::Inquiry, sim::Answer::Refused),
          sim::walletInquiryScript(OrderState::ProcessedNotCaptured)},
         1,
         End::Failure9010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts the calls of this round. It is shared because the script is stored in the gateway
        // and called later, and `c` is captured by value for the same reason.
        auto calls = std::make_shared<size_t>(0);
        gateway.setCommandScript(Command::Inquiry, [c, calls](const sim::RecordedRequest& r) {
            // With two scripts, calls 0, 1 and 2 use entries 0, 1 and 1. An empty list would make
            // size() - 1 wrap round to a huge index.
            return c.inquiries[std::min((*calls)++, c.inquiries.size() - 1)](r);
        });
        scriptPayment(WalletAnswer::Unanswered);
        ASSERT_TRUE(openWallet());
        ASSERT_TRUE(pay("WALLET-N"));
        grabToPng(window.get(), "qr-wallet-waiting");
        // The first alert is about the payment itself, and its button starts the inquiry. Later
        // alerts have the same text but offer other buttons: "kq_t_002" asks again and "kq_t_003"
        // gives up.
        ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_004")));
        // The missing answer is not yet a failure. An error code is set only once the inquiry has
        // decided.
        EXPECT_FALSE(session().transactionErrorCode);
        // One press for each inquiry that settled nothing. "In process, then captured" needs one:
        // the first call gives InProcess, the retry gives Captured.
        for (int i = 0; i < c.retries; ++i)
            ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_002")));
        if (c.end == End::Failure9009) {
            ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_003")));
        }
        const auto reference = bodies(Command::MultiCodePayment).front().value("orderReferenceID");
        // A new reference would ask about an order the gateway has never seen, and a paid order
        // could then pass for a missing one.
        for (const QJsonObject& inquiry : bodies(Command::Inquiry))
            EXPECT_EQ(inquiry.value("orderReferenceID"), reference);
        if (c.end == End::Success) {
            ASSERT_TRUE(endsOn<PsPaymentSuccess>());
            // The payment's own reply never came, so these values can only be the inquiry's.
            EXPECT_EQ(session().card.transactionID, "TXN-INQ");
            EXPECT_EQ(session().amount, 1234567);
            EXPECT_EQ(session().centerTradeID, "TRD-5501");
        } else {
            ASSERT_TRUE(endsOn<PsPaymentFailure>());
            const bool gaveUp = c.end == End::Failure9009;
            EXPECT_EQ(session().transactionErrorCode, gaveUp ? "9009" : "9010");
            EXPECT_EQ(session().errorMessage,
                      localizedString(gaveUp ? "connection_error_capture" : "ApplicationError"));
            // Only the 9010 end marks the transaction as incomplete; giving up with 9009 leaves
            // the mark off.
            EXPECT_EQ(session().isTransactionIncompleteError, !gaveUp);
        }
        restart();
    }
}

TEST_F(WalletPaymentTest, TheForegroundDuringTheRequestSendsNoSecondOne) {
    scriptPayment(WalletAnswer::Unanswered);
    PsReadQRPayment* scene = openWallet();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(pay("WALLET-F"));
    // Touches are blocked while the request is out, so the merchant can't leave the scene before
    // its result is known.
    EXPECT_TRUE(Application::shared().isIgnoringInteractionEvents());
    // At any other time this notification starts a frozen scanner again.
    NotificationCenter::defaultCenter().post(Application::didBecomeActiveNotification);
    EXPECT_FALSE(scene->isCaptureRunning()) << "the scanner waits for the money";
    // The same code is offered again. A camera that had restarted would read it and charge the
    // customer twice.
    holdUp("WALLET-F");
    ASSERT_TRUE(runUntil([scene] { return !scene->isCaptureRunning(); }));
    drainEvents();
    EXPECT_EQ(sent(Command::MultiCodePayment), 1);
    ASSERT_TRUE(answerAlert(localizedString("Zorv_error_a3"), localizedString("kq_t_004")));
    gateway.setCommandScript(Command::Inquiry, sim::walletInquiryScript(OrderState::Captured));
    EXPECT_TRUE(endsOn<PsPaymentSuccess>());
}

TEST_F(WalletPaymentTest, PracticeModeSendsTheSameRequestAsARealPayment) {
    // The flag changes nothing in this scene: the request leaves with the scanned code and the
    // full amount, and the reply's values reach the session as usual.
    session().placticeMode = true;
    PsReadQRPayment* scene = openWallet();
    ASSERT_TRUE(scene);
    scriptPayment(WalletAnswer::Paid);
    ASSERT_TRUE(pay("WALLET-P"));
    const QJsonObject body = bodies(Command::MultiCodePayment).front();
    EXPECT_EQ(body.value("identityCode"), "WALLET-P");
    EXPECT_EQ(body.value("amount"), "1234567");
    EXPECT_EQ(body.value("paymentMethodCode"), "Z01");
    ASSERT_TRUE(endsOn<PsPaymentSuccess>());
    EXPECT_EQ(session().paymentMethod.code(), sim::kPaidWalletCode) << "the reply's values";
}

TEST_F(WalletPaymentTest, AnEmptyWalletListLeavesTheWalletToTheGateway) {
    // Removes the wallets on offer. With nothing to choose from the button is disabled, and the
    // method stays unknown, which again goes out as Z01.
    PmPaymentConfigEntity::instance().reset();
    PsReadQRPayment* scene = openWallet();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->selectedPaymentMethod, PaymentMethod::unknown());
    EXPECT_FALSE(scene->buttonPaymentMethod->isEnabled());
    scriptPayment(WalletAnswer::Paid);
    ASSERT_TRUE(pay("WALLET-Z"));
    EXPECT_EQ(bodies(Command::MultiCodePayment).front().value("paymentMethodCode"), "Z01");
    EXPECT_TRUE(endsOn<PsPaymentSuccess>());
}

class WalletPaymentPadTest : public WalletPaymentTest {
protected:
    // Set in the constructor because that runs before SetUp(), so the device is already a pad when
    // the fixture builds its window.
    WalletPaymentPadTest() { idiom = UserInterfaceIdiom::Pad; }
};

TEST_F(WalletPaymentPadTest, LaysOutWithAFrameOnThePad) {
    PsReadQRPayment* scene = openWallet();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->loadError(), "");
    // The type is spelled out because holdUp() also takes a text, and bare braces could mean
    // either.
    holdUp(QList<sim::PlacedCode>{}); // the empty scene, no code
    drainEvents();
    grabToPng(window.get(), "qr-wallet-pad");
}

} // namespace
