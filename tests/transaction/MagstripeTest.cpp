// A swiped card: the fast payment and its three outcomes, told to the
// reader in the legacy text form whatever form it speaks.
#include "TransactionFixture.h"

#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

// What the reader sends for a swipe. The approval test follows its values outwards: CardInfo
// becomes stripeData, KSN becomes ksn and DeviceSN becomes cardReaderId in the request, while
// TopDigitNumber is checked in the session's card.
const QJsonObject kSwipe{{"ConnectionKind", "MSRCardInfo"},
                         {"DeviceSN", "SN00765"},
                         {"CardInfo", "A11A8242A972E442"},
                         {"TopDigitNumber", "4111"},
                         {"KSN", "FFFF9876543210E00001"}};

// Builds a refusal with a matching message. An order and a masked card number come with code 905,
// the other codes carry both empty. An empty status gives a refusal that does not call itself a
// failure.
sim::ScriptedReply swipeRefusal(const QString& code, const QString& status = "failure") {
    return sim::ScriptedReply::json({{"status", status},
                                     {"resultCode", code},
                                     {"message", "refused " + code},
                                     {"orderID", code == "905" ? "ORD905" : ""},
                                     {"cardNumber", code == "905" ? "411111******1111" : ""}});
}

// Starts each test with the card-reading scene up and the transaction running. What the reader got
// during that start is cleared, so sentToReader() later lists just what the test itself caused.
class Magstripe : public TransactionTest {
protected:
    void SetUp() override {
        TransactionTest::SetUp();
        showCardRead();
        startTransaction();
        reader.clearReceived();
    }
    void swipe() { transaction->handleReaderData(message(kSwipe)); }
    // Waits until the gateway has seen at least count requests of this command and the transaction
    // has none left in flight. The count runs from the last clearRequests(), so a test that swipes
    // again must either raise it or clear the requests.
    bool answered(Command command, int count = 1) {
        return runUntil([&] {
            int n = 0;
            for (const auto& r : gateway.requests())
                n += r.command == command;
            return n >= count && !transaction->requestsInFlight();
        });
    }
};

} // namespace

TEST_F(Magstripe, ApprovalStoresTheResultAndGoesToTheSignature) {
    // An old reference is planted so that the check further down can show that the payment made a
    // new one.
    PmTransactionEntity::instance().orderReferenceId = "KXNQBLWE-OLD";
    swipe();
    // The suspension is already in force when handleReaderData returns, before the event loop has
    // run and any answer can have come.
    EXPECT_TRUE(Application::shared().isIgnoringInteractionEvents());
    ASSERT_TRUE(answered(Command::Payment));
    ASSERT_TRUE(settle());

    const QJsonObject body = lastRequest(Command::Payment)->json();
    const auto& s = PmTransactionEntity::instance();
    // The bodies are compared whole, so a missing or an extra key fails too. The reference comes
    // from the session, which ties the request to what was stored, and txnVersion is copied from
    // the request because its value is not under test here.
    const QJsonObject expected{{"orderReferenceID", s.orderReferenceId},
                               {"cardReaderId", "SN00765"},
                               {"amount", "1200"},
                               {"orderDescription", "Lunch set"},
                               {"jpo", "10"},
                               {"captureFlag", "1"},
                               {"stripeData", "A11A8242A972E442"},
                               {"ksn", "FFFF9876543210E00001"},
                               {"paymentMethodCode", "001"},
                               {"txnType", "payment"},
                               {"txnVersion", body.value("txnVersion")}};
    EXPECT_EQ(body, expected);
    EXPECT_NE(s.orderReferenceId, "KXNQBLWE-OLD");
    EXPECT_EQ(s.card.topDigitNumber, "4111");
    EXPECT_EQ(s.card.cardNumber, "411111******1111");
    EXPECT_EQ(s.card.acquirerCode, "0101");
    EXPECT_EQ(s.card.authorizedCode, "A12345");
    EXPECT_EQ(s.card.jpo, "10");
    EXPECT_EQ(s.card.transactionID, "TXN0001");
    EXPECT_TRUE(s.card.orderID && s.card.orderID->startsWith("ORD"));
    EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::Signature));
    EXPECT_FALSE(transaction->holdsInputSuspension());
    EXPECT_TRUE(transaction->hasEnded());

    // The reader's handlers are gone: a prompt no longer reaches the flow.
    readerSends({{"ConnectionKind", "InputPIN"}});
    ASSERT_TRUE(runUntil([this] { return reader.hostConnected(); }));
    // Gives a prompt that did get through the time to open its scene before the scenes are
    // counted.
    drainEvents();
    EXPECT_EQ(pinScenes, 0);
    EXPECT_TRUE(sentToReader().isEmpty()) << "an approval is not told to the reader";
}

// Code 103 moves the read mode to 2 from 0, 1 or 3 but leaves 4 alone, and the other codes keep
// the mode they found. In every case the payment stays open, no alert appears and the card-reading
// scene is on top again.
TEST_F(Magstripe, RetryCodesSendTheCardBackToTheReader) {
    struct Case {
        QString code;
        int modeBefore;
        int modeAfter;
    } cases[] = {
        {"104", 0, 0}, {"107", 4, 4}, {"103", 0, 2}, {"103", 1, 2},
        {"103", 3, 2}, {"103", 4, 4}, {"201", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString() + " mode " + std::to_string(c.modeBefore));
        // The mode is set before the subscriptions below are made, so the lists hold only what the
        // refusal itself announces.
        transaction->cardReadMode.set(c.modeBefore);
        // Opens the PIN scene first, so that the refusal has something to take away.
        transaction->handleReaderData(message({{"ConnectionKind", "InputPIN"}}));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::InputPIN));
        QStringList codes;
        QList<int> modes;
        auto s1 = transaction->qlrsErrorCode.subscribe(
            [&](const QString& v, const QString&) { codes << v; });
        auto s2 = transaction->cardReadMode.subscribe([&](int v, int) { modes << v; });
        reader.clearReceived();
        gateway.enqueue(swipeRefusal(c.code));
        swipe();
        ASSERT_TRUE(answered(Command::Payment, 1));
        ASSERT_TRUE(runUntil([this] { return !reader.received().isEmpty(); }));
        settle();
        EXPECT_EQ(sentToReader(), QStringList{"Error;" + c.code});
        EXPECT_EQ(codes, QStringList{c.code});
        EXPECT_EQ(transaction->cardReadMode.get(), c.modeAfter);
        // Code 103 in mode 4 is the telling case: the value stays 4, yet the subscriber hears of
        // it once. The other codes do not touch the mode, so nothing is heard.
        EXPECT_EQ(modes.size(), c.code == "103" ? 1 : 0) << "told also when unchanged";
        // Whatever the code, the refused card's PIN wait goes with it.
        EXPECT_EQ(activeScene(), cardRead.get());
        EXPECT_EQ(alert(), nullptr);
        EXPECT_FALSE(transaction->hasEnded());
        EXPECT_FALSE(transaction->holdsInputSuspension());
        // Without this the next case would find the old payment request and answered() could
        // return before its own went out.
        gateway.clearRequests();
    }
}

// Two equal codes in a row must both reach the subscriber and the reader. If the second were
// dropped as no change, the second refused card would pass unnoticed.
TEST_F(Magstripe, ARepeatedRefusalIsToldAgain) {
    QStringList codes;
    auto sub =
        transaction->qlrsErrorCode.subscribe([&](const QString& v, const QString&) { codes << v; });
    for (int i = 1; i <= 2; ++i) {
        gateway.enqueue(swipeRefusal("104"));
        swipe();
        // The requests are not cleared between the rounds, so round 2 has to wait for two of them.
        ASSERT_TRUE(answered(Command::Payment, i));
    }
    ASSERT_TRUE(runUntil([this] { return reader.received().size() == 2; }));
    EXPECT_EQ(codes, (QStringList{"104", "104"}));
    EXPECT_EQ(sentToReader(), (QStringList{"Error;104", "Error;104"}));
    EXPECT_FALSE(reader.received().first().json) << "legacy text to a JSON reader";
}

// 905 is not among the codes that send the card back. It raises an alert with the text for its
// code, and the session and the host's answer carry the gateway's own code after the tap.
TEST_F(Magstripe, ARefusalEndsWithTheGatewaysCodeAndOrder) {
    gateway.enqueue(swipeRefusal("905"));
    swipe();
    ASSERT_TRUE(answered(Command::Payment));
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), BrCommunicator::errorMessage(QString("905")));
    EXPECT_EQ(alert()->buttons().front()->text(), localizedString("kq_t_006"));
    // The scene is told true here because the gateway did reply. Where no usable answer came, as
    // in NoAnswerEndsWith1006, it is told false.
    EXPECT_EQ(cardRead->failedReplies, QList<bool>{true});
    ASSERT_TRUE(runUntil([this] { return !reader.received().isEmpty(); }));
    EXPECT_EQ(sentToReader(), QStringList{"Error;905"});
    grabToPng(window.get(), "transaction-swipeRefusal-905");
    ASSERT_TRUE(tapAlert());
    ASSERT_TRUE(waitForAnswer());
    const auto& s = PmTransactionEntity::instance();
    EXPECT_EQ(s.card.qlrsResultCode, "905");
    EXPECT_EQ(s.card.qlrsMessage, "refused 905");
    EXPECT_EQ(s.card.orderID, "ORD905");
    EXPECT_EQ(s.card.cardNumber, "411111******1111");
    EXPECT_EQ(answers.front().text(ZorvResponseParam::status()), "failure");
    EXPECT_EQ(answers.front().text(ZorvResponseParam::resultCode()), "905");
}

// The code's own text needs both a failure status and a code. The first case lacks the status and
// the second lacks the code, so both fall back to the connection text, while the reader still gets
// the code as it came, even an empty one.
TEST_F(Magstripe, RefusalsWithoutAFailureStatusOrCodeShowTheConnectionText) {
    struct Case {
        QString code, status;
        QString toReader;
    } cases[] = {{"905", "", "Error;905"}, {"", "failure", "Error;"}};
    for (const auto& c : cases) {
        reader.clearReceived();
        gateway.enqueue(swipeRefusal(c.code, c.status));
        swipe();
        ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
        EXPECT_EQ(alertText(), localizedString("connection_error"));
        ASSERT_TRUE(runUntil([this] { return !reader.received().isEmpty(); }));
        EXPECT_EQ(sentToReader(), QStringList{c.toReader});
        PpAlertViewController::dismissAlert();
        // The old alert has to be gone before the next round, which waits for an alert and would
        // otherwise be satisfied by this one.
        ASSERT_TRUE(runUntil([this] { return alert() == nullptr; }));
        // The refusal was that payment's ending: the next card is a new one's.
        PaymentLedger::begin();
        startTransaction();
    }
}

// A 500 reply counts as no answer although its body says failure. The reader hears
// NoServerResponse instead of an error code, and no result code is stored, only 1006.
TEST_F(Magstripe, NoAnswerEndsWith1006) {
    for (const sim::ScriptedReply& reply :
         {sim::ScriptedReply::json({{"status", "failure"}}, 500)}) {
        gateway.enqueue(reply);
        swipe();
        ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
        EXPECT_EQ(alertText(), localizedString("connection_error"));
        EXPECT_EQ(alert()->buttons().front()->text(), localizedString("Close"));
        EXPECT_EQ(cardRead->failedReplies, QList<bool>{false});
        ASSERT_TRUE(runUntil([this] { return !reader.received().isEmpty(); }));
        EXPECT_EQ(sentToReader(), QStringList{"NoServerResponse"});
        grabToPng(window.get(), "transaction-no-answer");
        ASSERT_TRUE(tapAlert());
        ASSERT_TRUE(waitForAnswer());
        EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, "1006");
        EXPECT_EQ(answers.front().text(ZorvResponseParam::errorCode()), "1006");
        EXPECT_FALSE(PmTransactionEntity::instance().card.qlrsResultCode.has_value());
    }
}

// The payment's answer outranks the loss of the reader. The alert about the reader appears while
// the request is out, but the approval still leads to the signature, and tapping the alert
// afterwards neither sets an error code nor leaves that scene.
TEST_F(Magstripe, TheReadersLossAfterAnApprovalIsNotReported) {
    swipe();
    // The reader goes while the payment is at the gateway.
    transaction->cardReaderDidDisconnect();
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), localizedString("CardReaderIsBusy"));
    EXPECT_TRUE(transaction->holdsInputSuspension()) << "the request still waits";
    ASSERT_TRUE(answered(Command::Payment));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::Signature));
    ASSERT_TRUE(tapAlert());
    EXPECT_FALSE(PmTransactionEntity::instance().transactionErrorCode.has_value());
    EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::Signature));
}

// The counterpart of the test above: with no request out there is no answer to wait for, so the
// tap ends the payment with 5003.
TEST_F(Magstripe, TheReadersLossWithNothingInFlightCanBeTapped) {
    transaction->cardReaderDidDisconnect();
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    grabToPng(window.get(), "transaction-reader-lost");
    ASSERT_TRUE(tapAlert());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answers.front().text(ZorvResponseParam::errorCode()), "5003");
}

TEST_F(Magstripe, LogsNameTheKindsButNeverTheCardData) {
    QStringList lines;
    const Log::Sink previous =
        Log::setSink([&lines](LogArea, const QString& line) { lines.append(line); });
    // A PIN block is added to the swipe so that both kinds of secret pass through in one message.
    // It is sent from the reader's side, not handed to the transaction as swipe() does, so lines
    // logged on the way in are caught as well.
    QJsonObject swipeWithPin = kSwipe;
    swipeWithPin.insert("PINBlock", "046F3FA1D073F845");
    readerSends(swipeWithPin);
    ASSERT_TRUE(answered(Command::Payment));
    Log::setSink(previous);
    // Shows that logging took place at all. With an empty list the checks for the secrets below
    // would pass without proving anything.
    EXPECT_TRUE(lines.filter("MSRCardInfo").size() >= 1) << "the kind is named";
    for (const char* secret : {"A11A8242A972E442", "046F3FA1D073F845"})
        EXPECT_TRUE(lines.filter(secret).isEmpty()) << secret;
}
