// Chip and tapped cards: the authorisation handed back to the card, the
// advice that completes it, and the inquiry that settles a lost answer.
#include "TransactionFixture.h"

#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmEmvclAuthorizeEntity.h"
#include "entities/PmInquiry.h"
#include "entities/PmInquiryOrderInfo.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "support/Tap.h"
#include "support/TestSupport.h"
#include "transaction/CardResultCopy.h"
#include "transaction/OrderInquiryLoop.h"

#include <QTest>

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

// ---- The copy of an approved result ----

struct CopyCase {
    const char* name;
    PaymentResultKind kind;
    QString property;
    QString value;
    // What the session holds afterwards, read back as text.
    std::function<QString(const PmTransactionEntity&)> read;
    QString expected;
};

TEST(PaymentResultCopy, KeepsOrEmptiesEachFieldByItsRule) {
    const auto orderId = [](const PmTransactionEntity& s) {
        return s.card.orderID.value_or("<none>");
    };
    const auto result = [](const PmTransactionEntity& s) {
        return s.card.qlrsResultCode.value_or("<none>");
    };
    const auto card = [](const PmTransactionEntity& s) {
        return s.card.cardNumber.value_or("<none>");
    };
    const auto centre = [](const PmTransactionEntity& s) {
        return s.card.centerProcessId.value_or("<none>");
    };
    const auto cupTime = [](const PmTransactionEntity& s) {
        return s.card.cupRequestTime.value_or("<none>");
    };
    const auto amount = [](const PmTransactionEntity& s) {
        return QString::number(s.amount);
    };
    const CopyCase cases[] = {
        {"empty order id keeps the old one", PaymentResultKind::EmvAdvice, "orderID", "", orderId,
         "OLD-ORDER"},
        {"order id taken", PaymentResultKind::EmvAdvice, "orderID", "NEW", orderId, "NEW"},
        {"empty result code empties it", PaymentResultKind::EmvAdvice, "resultCode", "", result,
         ""},
        {"empty card number empties it", PaymentResultKind::Contactless, "cardNumber", "", card,
         ""},
        {"chip takes the centre's id", PaymentResultKind::EmvAdvice, "centerProcessID", "C9",
         centre, "C9"},
        {"tap leaves the centre's id", PaymentResultKind::Contactless, "centerProcessID", "C9",
         centre, "OLD-CENTRE"},
        {"tap leaves the request time", PaymentResultKind::Contactless, "cupRequestTime",
         "20261214", cupTime, "OLD-TIME"},
        {"whole amount taken", PaymentResultKind::EmvAdvice, "amount", "1500", amount, "1500"},
        {"fraction keeps the amount", PaymentResultKind::EmvAdvice, "amount", "1500.5", amount,
         "1200"},
        {"garbage keeps the amount", PaymentResultKind::Contactless, "amount", "12x", amount,
         "1200"},
    };
    for (const CopyCase& c : cases) {
        auto s = PmTransactionEntity::makeForTesting();
        s->card.orderID = "OLD-ORDER";
        s->card.qlrsResultCode = "OLD-CODE";
        s->card.cardNumber = "OLD-CARD";
        s->card.centerProcessId = "OLD-CENTRE";
        s->card.cupRequestTime = "OLD-TIME";
        s->amount = 1200;
        PmEmvAdviceEntity advice;
        PmEmvclAuthorizeEntity tap;
        BmEntity& reply = c.kind == PaymentResultKind::EmvAdvice ? static_cast<BmEntity&>(advice)
                                                                 : static_cast<BmEntity&>(tap);
        ASSERT_TRUE(reply.setFieldValue(c.property, c.value)) << c.name;
        copyPaymentResult(reply, c.kind, *s);
        EXPECT_EQ(c.read(*s), c.expected) << c.name;
    }
}

// ---- What an inquiry's reply decides ----

TEST(OrderInquiryLoop, DecidesFromTheOrdersState) {
    using D = OrderInquiryLoop::Decision;
    struct Case {
        bool hasOrder;
        const char* processCode;
        const char* status;
        D expected;
    };
    const Case cases[] = {
        {false, "", "", D::NotCaptured},
        {true, "00", "CAPTURE", D::Captured},
        {true, "00", "cancel", D::NotCaptured},
        {true, "01", "", D::AskAgain},
        {true, "00", "init", D::AskAgain},
        // Neither paid nor unpaid nor under way: only asking again settles it.
        {true, "02", "cancel", D::AskAgain},
        {true, "", "", D::AskAgain},
    };
    for (const Case& c : cases) {
        PmInquiry reply;
        if (c.hasOrder) {
            reply.orderInfo = std::make_shared<PmInquiryOrderInfo>();
            reply.orderInfo->orderProcessCode = c.processCode;
            reply.orderInfo->orderStatus = c.status;
        }
        EXPECT_EQ(OrderInquiryLoop::decide(reply), c.expected) << c.processCode << "/" << c.status;
    }
}

// ---- The chip dialogue over the local socket ----

const QJsonObject kChip{{"ConnectionKind", "EMVCardInfo"}, {"DeviceSN", "SN00765"},
                        {"CardInfo", "5F2A020392"},        {"TopDigitNumber", "4545"},
                        {"KSN", "FFFF9876543210E00002"},   {"AOSA", "000000012000"},
                        {"PINBlock", "8A41C0FFEE2B9D17"}};

QJsonObject adviceRequest(const QString& signFlag) {
    return {{"ConnectionKind", "EMVAdviceRequest"},
            {"DeviceSN", "SN00765"},
            {"CardInfo", "9F2608F1E2D3"},
            {"KSN", "FFFF9876543210E00002"},
            {"AOSA", ""},
            {"SignFlag", signFlag}};
}

sim::ScriptedReply chipRefusal(const QString& code, const QString& emvData = {}) {
    return sim::ScriptedReply::json({{"status", "failure"},
                                     {"resultCode", code},
                                     {"message", "refused " + code},
                                     {"orderID", "ORD" + code},
                                     {"emvData", emvData}});
}

sim::ScriptedReply inquiryReply(const QString& processCode, const QString& status) {
    return sim::ScriptedReply::json({{"status", "success"},
                                     {"resultCode", "000"},
                                     {"orderInfo", QJsonObject{{"orderID", "ORDQ"},
                                                               {"orderProcessCode", processCode},
                                                               {"orderStatus", status}}}});
}

class Chip : public TransactionTest {
protected:
    void SetUp() override {
        TransactionTest::SetUp();
        showCardRead();
        startTransaction();
        reader.clearReceived();
    }
    int count(Command command) const {
        int n = 0;
        for (const auto& r : gateway.requests())
            n += r.command == command;
        return n;
    }
    bool answered(Command command, int n = 1) {
        return runUntil([&] { return count(command) >= n && !transaction->requestsInFlight(); });
    }
    // The first request of a card the reader read has been answered.
    bool cardAnswered() {
        return runUntil(
            [&] { return !gateway.requests().empty() && !transaction->requestsInFlight(); });
    }
    // Whatever alert ended the last payment goes, and a new payment reads a
    // card afresh.
    void payAnew() {
        if (alert())
            PpAlertViewController::dismissAlert();
        ASSERT_TRUE(runUntil([&] { return alert() == nullptr; }));
        gateway.clearRequests();
        PmTransactionEntity::instance().paymentMethod = PaymentMethod::credit();
        PaymentLedger::begin();
        startTransaction();
    }
    // Taps the button titled `title` of the alert on screen.
    bool tapButton(const QString& title) {
        std::shared_ptr<AlertController> shown;
        Button* button = nullptr;
        const bool up = runUntil([&] {
            shown = alert();
            button = nullptr;
            if (!shown || !shown->isViewLoaded() || !shown->view()->isVisible())
                return false;
            for (Button* b : shown->buttons())
                if (b->text() == title)
                    button = b;
            // The alert's view may show before its buttons are laid out.
            return button != nullptr && test::reachable(button);
        });
        if (!up)
            return false;
        test::tap(button);
        return runUntil([&] { return alert() != shown; }) && settle();
    }
    // The approval is withdrawn with its order, no advice goes out, and the
    // payment answers once with `value` under `key`, input freed.
    void expectApprovalWithdrawn(const ZorvResponseParam& key, const char* value) {
        ASSERT_TRUE(waitForAnswer());
        drainEvents();
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers.front().text(key), value);
        EXPECT_EQ(count(Command::Terminate), 1);
        EXPECT_EQ(count(Command::EmvAdvice), 0);
        EXPECT_TRUE(runUntil([&] {
            return !transaction->holdsInputSuspension() &&
                   !Application::shared().isIgnoringInteractionEvents();
        }));
    }
};

} // namespace

TEST_F(Chip, ApprovedCardIsAuthorisedHandedBackAndAdvised) {
    transaction->handleReaderData(message(kChip));
    EXPECT_TRUE(Application::shared().isIgnoringInteractionEvents());
    ASSERT_TRUE(answered(Command::EmvAuthorize));
    ASSERT_TRUE(settle());

    const auto& s = PmTransactionEntity::instance();
    const QJsonObject body = lastRequest(Command::EmvAuthorize)->json();
    EXPECT_EQ(body.value("emvData").toString(), "5F2A020392");
    EXPECT_EQ(body.value("ksn").toString(), "FFFF9876543210E00002");
    EXPECT_EQ(body.value("aosa").toString(), "000000012000");
    EXPECT_EQ(body.value("pinBlock").toString(), "8A41C0FFEE2B9D17");
    EXPECT_EQ(body.value("cardReaderId").toString(), "SN00765");
    EXPECT_EQ(body.value("orderReferenceID").toString(), s.orderReferenceId);
    EXPECT_TRUE(lastRequest(Command::EmvAuthorize)->bodyProblems.isEmpty());

    // The gateway's data goes to the card; the wait lasts until the advice.
    const QString emvData = "8A023030910A1A2B3C4D5E6F70803030";
    ASSERT_TRUE(runUntil([&] { return !sentToReader().isEmpty(); }));
    const QString toReader = sentToReader().front();
    EXPECT_TRUE(toReader.contains("EMVAuthorize")) << toReader.toStdString();
    EXPECT_TRUE(toReader.contains(emvData));
    EXPECT_TRUE(toReader.contains(QString::number(emvData.size())));
    EXPECT_TRUE(transaction->holdsInputSuspension());
    EXPECT_FALSE(transaction->hasEnded());
    const QString reference = s.orderReferenceId;
    const QString order = s.card.orderID.value_or("");
    EXPECT_FALSE(order.isEmpty());

    transaction->handleReaderData(message(adviceRequest("0")));
    ASSERT_TRUE(answered(Command::EmvAdvice));
    const auto* advice = lastRequest(Command::EmvAdvice);
    EXPECT_EQ(advice->json().value("orderReferenceID").toString(), reference);
    EXPECT_EQ(advice->json().value("orderID").toString(), order);
    EXPECT_EQ(advice->json().value("withCapture").toString(), "1");
    EXPECT_EQ(advice->json().value("signExist").toString(), "0");
    EXPECT_EQ(advice->json().value("emvData").toString(), "9F2608F1E2D3");

    ASSERT_TRUE(runUntil([&] { return !transaction->holdsInputSuspension(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(s.paymentProcess, PaymentProcess::EmvAdvice);
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answers.front().text(ZorvResponseParam::status()), "success");
}

TEST_F(Chip, AdviceForASignatureEndsOnTheSignatureNotOnSuccess) {
    SignatureStandIn::completes = false;
    transaction->handleReaderData(message(kChip));
    ASSERT_TRUE(answered(Command::EmvAuthorize));
    transaction->handleReaderData(message(adviceRequest("1")));
    ASSERT_TRUE(answered(Command::EmvAdvice));
    ASSERT_TRUE(runUntil([&] { return !transaction->holdsInputSuspension(); }));
    ASSERT_TRUE(settle());
    drainEvents();
    EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::Signature));
    EXPECT_TRUE(answers.empty()) << "no success before the signature";
}

// However the signature comes to open (here over a chip's approval still
// under its wait), the cardholder can sign on it: the wait has gone and input
// is taken; and the PIN wait that asked for the card lies no more beneath
// it, so its Return brings back the card-reading scene.
TEST_F(Chip, TheSignatureOpensOverNoWaitAndNoPromptOfItsCard) {
    transaction->handleReaderData(message({{"ConnectionKind", "InputPIN"}}));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::InputPIN));
    transaction->handleReaderData(message(kChip));
    ASSERT_TRUE(answered(Command::EmvAuthorize));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(transaction->holdsInputSuspension());

    transaction->finishWithSuccess(QStringLiteral("ORD1"), std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt);
    ASSERT_TRUE(settle());
    drainEvents();
    EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::Signature));
    EXPECT_FALSE(transaction->holdsInputSuspension());
    EXPECT_FALSE(isNetworkOverlayShown());
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
    const auto& scenes = currentSceneChanger()->childViewControllers();
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_TRUE(TransactionScenes::hasRole(scenes[scenes.size() - 2].get(),
                                           TransactionSceneRole::CardReading));
}

TEST_F(Chip, RefusalsAreClassifiedInAndOutOfAUnionPayChipReading) {
    struct Case {
        const char* code;
        const char* emvData;
        bool unionPayChip;
        bool errorToReader;
        bool emvAuthorizeToReader;
        bool alert;
        int readMode; // -1: unchanged
    };
    const Case cases[] = {
        {"", "", false, true, false, true, -1},
        {"103", "", false, true, false, true, -1}, // a message only
        {"104", "", false, true, false, false, 1},
        {"201", "", false, true, false, false, -1},
        {"905", "8A023035", false, false, true, false, -1},
        {"905", "", false, true, false, true, -1},
        {"104", "", true, true, false, true, -1},
        {"905", "8A023035", true, true, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.emvData + (c.unionPayChip ? " UnionPay" : ""));
        auto& s = PmTransactionEntity::instance();
        transaction->cardReadMode.set(0);
        reader.clearReceived();
        gateway.clearRequests();
        gateway.enqueue(chipRefusal(c.code, c.emvData));
        transaction->handleReaderData(message(kChip));
        // While the authorisation is out, the card as a UnionPay reading
        // records the chip it takes, or as any other.
        s.paymentMethod = c.unionPayChip ? PaymentMethod::unionPay() : PaymentMethod::credit();
        PmTransactionEntity::instance().card.kind = CardReadedType::IC;
        ASSERT_TRUE(answered(Command::EmvAuthorize));
        ASSERT_TRUE(settle());
        drainEvents();
        const QStringList sent = sentToReader();
        const bool error =
            !sent.isEmpty() && sent.front().contains("Error") && sent.front().contains(c.code);
        EXPECT_EQ(error, c.errorToReader) << sent.join(" | ").toStdString();
        const bool handedBack = !sent.isEmpty() && sent.front().contains("EMVAuthorize");
        EXPECT_EQ(handedBack, c.emvAuthorizeToReader);
        EXPECT_EQ(transaction->qlrsErrorCode.get(), c.code);
        EXPECT_EQ(alert() != nullptr, c.alert);
        if (c.readMode >= 0) {
            EXPECT_EQ(transaction->cardReadMode.get(), c.readMode);
        }
        if (c.emvAuthorizeToReader) {
            EXPECT_EQ(s.card.qlrsResultCode, c.code);
        }
        EXPECT_FALSE(transaction->hasEnded());
        if (alert())
            PpAlertViewController::dismissAlert();
        ASSERT_TRUE(runUntil([&] { return alert() == nullptr; }));
        // A refusal on screen is its transaction's ending, tapped or not: the
        // next card is a new payment's.
        s.paymentMethod = PaymentMethod::credit();
        PaymentLedger::begin();
        startTransaction();
    }
}

const QJsonObject kStripe{{"ConnectionKind", "MSRCardInfo"},
                          {"DeviceSN", "SN00765"},
                          {"CardInfo", "8C1D0E2F"},
                          {"TopDigitNumber", "411111"},
                          {"KSN", "FFFF9876543210E00003"}};

QJsonObject tapWord(const QString& cardInfo) {
    return {{"ConnectionKind", "EMVContactless"},
            {"DeviceSN", "SN00765"},
            {"CardInfo", cardInfo},
            {"KSN", "FFFF9876543210E00004"},
            {"SignFlag", "0"}};
}

// A refusal that has the reader read a card again, whatever its code and
// whichever way the card was read, closes the prompts the reader showed for
// that card: the card-reading scene is on top for the next card, with no
// PIN wait or application choice of the refused card left in the stack.
TEST_F(Chip, ARefusalThatAsksForTheCardAgainClosesTheCardsPrompts) {
    enum class At { Authorisation, Advice };
    struct Case {
        const char* what;
        QJsonObject card;
        At at;
        std::vector<const char*> codes;
    };
    const Case cases[] = {
        {"chip authorisation", kChip, At::Authorisation, {"103", "104", "201"}},
        {"chip advice", kChip, At::Advice, {"103", "104", "107", "201"}},
        {"swipe", kStripe, At::Authorisation, {"103", "104", "107", "201"}},
        {"tap", tapWord("9F2608AA"), At::Authorisation, {"103", "104", "107", "201"}},
    };
    for (const Case& c : cases)
        for (const char* code : c.codes)
            for (const char* prompt : {"InputPIN", "SelectICAppStart"}) {
                SCOPED_TRACE(std::string(c.what) + " refused " + code + " under " + prompt);
                transaction->handleReaderData(message({{"ConnectionKind", prompt}}));
                ASSERT_TRUE(settle());
                ASSERT_NE(activeScene(), cardRead.get());
                if (c.at == At::Advice) {
                    transaction->handleReaderData(message(c.card));
                    ASSERT_TRUE(answered(Command::EmvAuthorize));
                    ASSERT_TRUE(settle());
                    ASSERT_NE(activeScene(), cardRead.get()) << "the prompt lasts while authorised";
                    gateway.enqueue(chipRefusal(code));
                    transaction->handleReaderData(message(adviceRequest("0")));
                    ASSERT_TRUE(answered(Command::EmvAdvice));
                } else {
                    gateway.enqueue(chipRefusal(code));
                    transaction->handleReaderData(message(c.card));
                    ASSERT_TRUE(cardAnswered());
                }
                ASSERT_TRUE(settle());
                drainEvents();
                EXPECT_EQ(activeScene(), cardRead.get());
                for (const auto& scene : currentSceneChanger()->childViewControllers()) {
                    EXPECT_FALSE(
                        TransactionScenes::hasRole(scene.get(), TransactionSceneRole::InputPIN));
                    EXPECT_FALSE(
                        TransactionScenes::hasRole(scene.get(), TransactionSceneRole::SelectICApp));
                }
                EXPECT_FALSE(transaction->hasEnded());
                payAnew();
            }
}

// A tap shows the AOSA the reader told right before it, never one told for
// a card before it in the reading (a tap refused for a read-again, say).
TEST_F(Chip, ATapKeepsOnlyTheAosaToldRightBeforeIt) {
    using Words = QList<QJsonObject>;
    const auto aosa = [](const char* value) {
        return QJsonObject{{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", value}};
    };
    const QJsonObject pin{{"ConnectionKind", "InputPIN"}};
    struct Case {
        const char* what;
        Words before; // each card among them is refused 103
        Words last;   // right before the tap
        const char* shown;
    };
    const Case cases[] = {
        {"the word, then the tap", {}, {aosa("012000")}, "12000"},
        {"the word for a refused tap", {aosa("012000"), tapWord("9F2608AA")}, {}, ""},
        {"the word for a refused swipe", {aosa("012000"), kStripe}, {}, ""},
        {"a refused tap, then a word of its own",
         {aosa("012000"), tapWord("9F2608AA")},
         {aosa("300")},
         "300"},
        {"a word that is no number after one that is", {}, {aosa("012000"), aosa("12A")}, "12000"},
        {"an empty word after a number", {}, {aosa("012000"), aosa("")}, "12000"},
        {"a word that is no number alone", {}, {aosa("12A")}, ""},
        // Last: its PIN wait stays over the refused tap's ending.
        {"the word, the PIN wait, then the tap", {}, {aosa("012000"), pin}, "12000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QJsonObject& word : c.before) {
            const bool card = word.value("ConnectionKind") != QLatin1String("ContactlessAOSA");
            if (card)
                gateway.enqueue(chipRefusal("103"));
            transaction->handleReaderData(message(word));
            if (card) {
                ASSERT_TRUE(cardAnswered());
            }
            ASSERT_TRUE(settle());
        }
        for (const QJsonObject& word : c.last)
            transaction->handleReaderData(message(word));
        ASSERT_TRUE(settle());
        gateway.enqueue(chipRefusal("102"));
        transaction->handleReaderData(message(tapWord("9F2608BB")));
        EXPECT_EQ(PmTransactionEntity::instance().card.kind, CardReadedType::Contactless);
        EXPECT_EQ(PmTransactionEntity::instance().card.displayAOSA, c.shown);
        ASSERT_TRUE(runUntil([&] { return !transaction->requestsInFlight(); }));
        ASSERT_TRUE(settle());
        payAnew();
    }
}

TEST_F(Chip, LostAdviceAnswerAsksUntilTheOrderIsKnown) {
    transaction->handleReaderData(message(kChip));
    ASSERT_TRUE(answered(Command::EmvAuthorize));
    gateway.enqueue(sim::ScriptedReply::json({{"status", "failure"}}, 500));
    for (int i = 0; i < 5; ++i)
        gateway.enqueue(inquiryReply("01", ""));
    gateway.enqueue(inquiryReply("02", "cancel")); // in doubt: asked again too
    transaction->handleReaderData(message(adviceRequest("0")));
    ASSERT_TRUE(answered(Command::EmvAdvice));

    ASSERT_TRUE(tapButton(localizedString("kq_t_004")));
    ASSERT_TRUE(answered(Command::Inquiry, 1));
    for (int retry = 0; retry < 5; ++retry) {
        ASSERT_TRUE(tapButton(localizedString("kq_t_002"))) << retry;
        ASSERT_TRUE(answered(Command::Inquiry, retry + 2));
    }
    EXPECT_EQ(count(Command::Inquiry), 6) << "one inquiry per tap";
    for (const auto& r : gateway.requests())
        if (r.command == Command::Inquiry) {
            EXPECT_EQ(r.json().value("orderReferenceID").toString(),
                      PmTransactionEntity::instance().orderReferenceId);
        }
    EXPECT_TRUE(answers.empty());

    // The user gives up.
    ASSERT_TRUE(tapButton(localizedString("kq_t_003")));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(answers.front().text(ZorvResponseParam::errorCode()), "9009");
    EXPECT_FALSE(transaction->holdsInputSuspension());
}

// The reader is lost while the authorisation is out, or once its approval
// waits for the advice: the reader will never ask for the advice, so the
// approval is withdrawn, and the loss ends the payment once, without a tap,
// input freed.
TEST_F(Chip, ReaderLostWhileTheAuthorisationIsOutWithdrawsItAndEndsOnce) {
    transaction->handleReaderData(message(kChip));
    unplugReader();
    ASSERT_TRUE(answered(Command::EmvAuthorize));
    expectApprovalWithdrawn(ZorvResponseParam::errorCode(), "5003");
}

TEST_F(Chip, ReaderLostWhileWaitingForTheAdviceWithdrawsTheApprovalAndEndsOnce) {
    transaction->handleReaderData(message(kChip));
    ASSERT_TRUE(answered(Command::EmvAuthorize));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(transaction->holdsInputSuspension());
    unplugReader();
    expectApprovalWithdrawn(ZorvResponseParam::errorCode(), "5003");
}

// The reader lost while the authorisation is out, and plugged back in before
// its answer (the card scene registered again, as a prompt coming on screen
// has it): the reader back is the payment's again, and what it says is
// heard; but the card's dialogue went with its loss, so the approval is
// withdrawn all the same, and the loss answers once.
TEST_F(Chip, ReaderBackOverTheAuthorisationItsLossTookIsHeardAndTheApprovalWithdrawn) {
    bool back = false;
    gateway.setFault([&](const sim::RecordedRequest& r) -> std::optional<sim::ScriptedReply> {
        if (r.command != Command::EmvAuthorize || std::exchange(back, true))
            return std::nullopt;
        unplugReader();
        transaction->resumeTransaction(false);
        plugInReader();
        EXPECT_TRUE(runUntil([] {
            return !PcCardReaderMP200Controller::instance().mp200Data().mp200AppMyName().isEmpty();
        }));
        transaction->handleReaderData(message({{"ConnectionKind", "RetryEMVContactless"}}));
        return std::nullopt;
    });
    transaction->handleReaderData(message(kChip));
    ASSERT_TRUE(answered(Command::EmvAuthorize));
    ASSERT_TRUE(back);
    EXPECT_EQ(cardRead->errorTexts, QStringList{localizedString("EMVCL_0x80000005")})
        << "the reader back was not heard";
    expectApprovalWithdrawn(ZorvResponseParam::errorCode(), "5003");
    EXPECT_FALSE(sentToReader().join(' ').contains("EMVAuthorize"))
        << "the approval went to a reader that lost the card";
}

// The host takes its window back while the approved authorisation waits for
// its advice: nothing would ever complete or release it now, so it is
// withdrawn; the reader is called off, and the advice it asks for after does
// not go out.
TEST_F(Chip, HostGivingUpBeforeTheAdviceWithdrawsTheApprovalAndCancels) {
    transaction->handleReaderData(message(kChip));
    ASSERT_TRUE(answered(Command::EmvAuthorize));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(transaction->holdsInputSuspension());
    reader.clearReceived();
    EXPECT_TRUE(transaction->hostGaveUp());
    ASSERT_TRUE(runUntil([&] { return sentToReader().join(' ').contains("TransactionCancel"); }))
        << sentToReader().join(" | ").toStdString();
    transaction->handleReaderData(message(adviceRequest("0")));
    expectApprovalWithdrawn(ZorvResponseParam::status(), "cancel");
}

// The reader gave up first, its alert on screen: its ending is the payment's,
// and runs when the host leaves, with nobody to tap the alert.
TEST_F(Chip, HostGivingUpAfterTheReadersErrorEndsWithTheReadersEndingUntapped) {
    transaction->handleReaderData(message(
        {{"ConnectionKind", "Error"}, {"ErrorCode", "EMVError"}, {"ErrorTriggerCode", "6A81"}}));
    ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(transaction->hostGaveUp());
    ASSERT_TRUE(waitForAnswer());
    drainEvents();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().text(ZorvResponseParam::status()), "failure");
    EXPECT_EQ(count(Command::Terminate), 0);
    // Ended, the transaction leaves the rest to the scenes.
    EXPECT_FALSE(transaction->hostGaveUp());
}
