// Starting a transaction, the dispatcher's conditions and its handlers.
#include "TransactionFixture.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// The smallest message a reader can send: a kind and nothing else. The name is not checked here,
// so tests can also pass one that no handler knows.
QJsonObject kind(const char* k) {
    return {{"ConnectionKind", k}};
}

// The amount stays text on its way in, which lets tests send signs, blanks and overlong digits as
// they are.
QJsonObject aosa(const QString& value) {
    return {{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", value}};
}

// handle() passes a message straight to the transaction, so its effect, or its being held back,
// can be checked on the next line. Tests that use readerSends() instead have to wait with
// runUntil().
class Dispatch : public TransactionTest {
protected:
    // Dereferences the fixture's pointer, so a test must have started a transaction before it
    // calls this or handle().
    PcMP200Transaction& t() { return *transaction; }
    void handle(const QJsonObject& object) { transaction->handleReaderData(message(object)); }
};

} // namespace

TEST_F(Dispatch, StartingOnAKnownReaderAsksTheSceneToStartBeforeItReturns) {
    showCardRead();
    startTransaction();
    // Both counters are read with no turn of the event loop after the start, so the scene must
    // have been told within the call itself. What reaches the reader is waited for instead.
    EXPECT_EQ(cardRead->connected, 1);
    EXPECT_EQ(cardRead->infoReceived, 1);
    ASSERT_TRUE(runUntil([this] { return reader.receivedKinds().contains("TransactionInit"); }));
    // Counted after TransactionInit has arrived: by then exactly one ChangeReadyWait has reached
    // the reader.
    EXPECT_EQ(reader.receivedKinds().filter("ChangeReadyWait").size(), 1);
}

TEST_F(Dispatch, ReaderFactsArrivingLaterBringTheInfoNotice) {
    showCardRead();
    // With an empty app name the reader counts as one whose facts are not known yet. The start
    // still raises connected, but infoReceived stays at 0 until the MP200Data message below brings
    // the name and version.
    PcCardReaderMP200Controller::instance().mp200Data().setMp200AppMyName(QString());
    transaction = cardRead->startMp200(cardRead);
    EXPECT_EQ(cardRead->connected, 1);
    EXPECT_EQ(cardRead->infoReceived, 0);
    readerSends({{"ConnectionKind", "MP200Data"},
                 {"CardReaderAppName", "MP200Sim"},
                 {"CardReaderAppVersion", "11"}});
    EXPECT_TRUE(runUntil([this] { return cardRead->infoReceived == 1; }));
}

// The displayed AOSA is the probe. Each message carries a different amount, so a value still at
// 500 shows that 600, 700 and 800 were all dropped.
TEST_F(Dispatch, MessagesReachHandlersOnlyWhereTheFlowTakesThem) {
    showCardRead();
    startTransaction();
    auto& session = PmTransactionEntity::instance();

    // Another transaction in the session: this one still handles.
    session.mp200TransactionObject = std::make_shared<PcMP200Transaction>();
    // What counts is that the session holds some transaction, not that it holds this one.
    handle(aosa("500"));
    EXPECT_EQ(session.card.displayAOSA, "500");

    // Empties the session's pointer only. The fixture's own pointer keeps the transaction alive,
    // so it can still be handed a message.
    session.mp200TransactionObject.reset();
    handle(aosa("600"));
    EXPECT_EQ(session.card.displayAOSA, "500") << "no transaction in the session";
    // Put back so that the messages below are dropped for what they are and not because the
    // session is empty.
    session.mp200TransactionObject = transaction;

    // Kinds without a handler, and texts that are no kind.
    handle(kind("InputPINData"));
    handle(kind("ChangeReadyWait"));
    handle(kind("Nonsense"));
    // This one has no ConnectionKind at all, so its amount must not be taken even though the AOSA
    // field is well formed.
    handle(QJsonObject{{"AOSA", "700"}});
    settle();
    EXPECT_EQ(pinScenes, 0);
    EXPECT_EQ(session.card.displayAOSA, "500");

    // A scene of no role above the card-reading scene.
    currentSceneChanger()->pushSceneWithStyle(std::make_shared<PsPaymentSceneBase>(),
                                              BcSceneChangerTransitionStyle::SlideRightToLeft);
    // Lets the push finish first. During the change the message would be held, and here it is to
    // be judged at once with the scene already on top.
    settle();
    handle(aosa("800"));
    EXPECT_EQ(session.card.displayAOSA, "500");
}

TEST_F(Dispatch, MessagesDuringASceneChangeWaitAndComeInOrder) {
    cardRead = std::make_shared<CardReadStandIn>();
    operation->presentFullScreen(cardRead);
    plugInReader();
    settle();
    startTransaction();
    auto& session = PmTransactionEntity::instance();

    handle(kind("InputPIN")); // starts the change to the PIN scene
    // Guards the test's premise: without a running change the two messages would be handled at
    // once and nothing would be held.
    ASSERT_TRUE(currentSceneChanger()->isAnimating());
    handle(aosa("100"));
    // The last message handled sets the display, so the final "200" also proves the order: handled
    // the other way round, "100" would be left. The leading zeros go when the text is read as a
    // number.
    handle(aosa("000200"));
    EXPECT_EQ(t().heldMessageCount(), 2u);
    EXPECT_EQ(session.card.displayAOSA, "");
    ASSERT_TRUE(runUntil([&] { return t().heldMessageCount() == 0; }));
    EXPECT_EQ(session.card.displayAOSA, "200") << "both handled, in order";
    EXPECT_EQ(pinScenes, 1);
    EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::InputPIN));
}

// Two different messages wait behind the PIN scene's change, one that would open a scene and one
// that would set an amount, so a leftover of either kind would show up after the loss.
TEST_F(Dispatch, MessagesStillWaitingWhenTheReaderIsLostAreDropped) {
    cardRead = std::make_shared<CardReadStandIn>();
    operation->presentFullScreen(cardRead);
    plugInReader();
    settle();
    startTransaction();

    handle(kind("InputPIN")); // starts the change to the PIN scene
    ASSERT_TRUE(currentSceneChanger()->isAnimating());
    handle(kind("SelectICAppStart"));
    handle(aosa("100"));
    ASSERT_EQ(t().heldMessageCount(), 2u);
    unplugReader();
    // Checked with no event loop turn in between: losing the reader empties the queue at once and
    // does not leave it to the end of the scene change.
    EXPECT_EQ(t().heldMessageCount(), 0u);
    // A message that comes after the loss must have no effect either, which the empty amount below
    // confirms for both "100" and "200".
    handle(aosa("200"));
    settle();
    EXPECT_EQ(PmTransactionEntity::instance().card.displayAOSA, "");
    EXPECT_FALSE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::SelectICApp));
    EXPECT_NE(alert(), nullptr) << "the loss alert stays on top";
}

// Words held behind a scene change are judged on the scene the change left
// on top, as a word heard then would be: over a scene of no role they are
// dropped; back over the card's money, the new reading the reader opens is
// its loss of the card.
TEST_F(Dispatch, WordsHeldBehindASceneChangeAreJudgedWhereTheChangeEnds) {
    showCardRead();
    startTransaction();
    auto& session = PmTransactionEntity::instance();
    currentSceneChanger()->pushSceneWithStyle(std::make_shared<PsPaymentSceneBase>(),
                                              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(currentSceneChanger()->isAnimating());
    // Sent while the scene of no role is still sliding in, so both words are held rather than
    // refused. They are dropped when the queue is worked off, with that scene on top.
    handle(aosa("300"));
    handle(kind("InputPIN"));
    ASSERT_EQ(t().heldMessageCount(), 2u);
    ASSERT_TRUE(runUntil([&] { return t().heldMessageCount() == 0; }));
    settle();
    EXPECT_EQ(session.card.displayAOSA, "");
    EXPECT_EQ(pinScenes, 0);
}

TEST_F(Dispatch, ANewReadingHeldBehindASceneChangeOverTheMoneyIsTheReadersLoss) {
    showCardRead();
    startTransaction();
    ASSERT_TRUE(runUntil([this] { return reader.receivedKinds().contains("TransactionInit"); }));
    // Puts the money out. The callback does nothing, and the test never settles the order, so the
    // money is still out when the held word is judged.
    ASSERT_TRUE(PaymentLedger::current()->send(PaymentLedger::Ask::NewOrder, "test order",
                                               [](const MoneyPass&) {}));
    // The endpoint is copied first because the next line gives the accessory away. std::exchange
    // clears the member before detach runs, and attaching the same endpoint brings the same reader
    // back.
    const AccessoryEndpoint endpoint = accessory->endpoint();
    AccessoryManager::shared().detach(std::exchange(accessory, nullptr), 1);
    accessory = AccessoryManager::shared().attach(endpoint);
    settle();
    // The return of the reader with money out raises no alert by itself, so the alert awaited
    // below can only come from the held word.
    ASSERT_EQ(alert(), nullptr);
    currentSceneChanger()->pushSceneWithStyle(std::make_shared<CardReadStandIn>(),
                                              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(currentSceneChanger()->isAnimating());
    // Over a card-reading scene this word would normally open the PIN scene. With the money out it
    // means that the reader has begun a new reading and so has lost the card it was paying with.
    handle(kind("InputPIN"));
    ASSERT_EQ(t().heldMessageCount(), 1u);
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }))
        << "the reader's new reading over the money was not taken for its loss";
    EXPECT_EQ(alertText(), localizedString("CardReaderIsBusy"));
}

// The transaction starts while the card scene is still being presented, and a second card-reading
// scene is then pushed over it. The prompt has to outlast that change and open one PIN scene.
TEST_F(Dispatch, ACardPromptWhileTheCardSceneSlidesInIsNotLost) {
    cardRead = std::make_shared<CardReadStandIn>();
    plugInReader();
    operation->presentFullScreen(cardRead);
    transaction = cardRead->startMp200(cardRead);
    currentSceneChanger()->pushSceneWithStyle(std::make_shared<CardReadStandIn>(),
                                              BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(currentSceneChanger()->isAnimating());
    handle(kind("InputPIN"));
    // Both conditions are needed: pinScenes can reach 1 while the PIN scene is still sliding in.
    ASSERT_TRUE(
        runUntil([this] { return pinScenes == 1 && !currentSceneChanger()->isAnimating(); }));
}

TEST_F(Dispatch, NothingIsHandledOnAResultScene) {
    showCardRead();
    startTransaction();
    endOnFinishStatus = false; // keep the scenes up
    transaction->finishWithFailure(std::nullopt, std::nullopt, QString("x"));
    ASSERT_TRUE(runUntil([this] { return TransactionScenes::isResultScene(activeScene()); }));
    // On the card-reading scene the first word would raise an alert and the second would open the
    // PIN scene. The two checks below show that neither happens on a result scene.
    handle(kind("TransactionCancel"));
    handle(kind("InputPIN"));
    settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(pinScenes, 0);
}

// The cases share one session and run in order, so a refused text is expected to leave the amount
// of the last accepted one. After "-0042" gives "-42", the blank, tab and overlong cases all
// expect "-42" again.
TEST_F(Dispatch, DisplayedAosaTakesOnlyDecimalNumbers) {
    showCardRead();
    startTransaction();
    auto& session = PmTransactionEntity::instance();
    struct Case {
        QString aosa, expected;
    } cases[] = {
        {"000300", "300"}, {"", "300"},     {"12A", "300"},   {"-0042", "-42"},
        {" 300", "-42"},   {"400 ", "-42"}, {"4\t00", "-42"}, {"99999999999999999999", "-42"},
        {"+0015", "15"}};
    for (const auto& c : cases) {
        // Set back before each message, so finding contactless afterwards proves that this message
        // set it. That holds for refused amounts too: the payment method changes even when the
        // amount does not.
        session.paymentMethod = PaymentMethod::credit();
        handle(aosa(c.aosa));
        EXPECT_EQ(session.card.displayAOSA, c.expected) << c.aosa.toStdString();
        EXPECT_EQ(session.paymentMethod, PaymentMethod::contactless());
    }
}

TEST_F(Dispatch, LeadingDigitsGoToTheSessionFromCardMessagesOnly) {
    showCardRead();
    startTransaction();
    auto& session = PmTransactionEntity::instance();
    // Built by hand: the reader sends the digits with the stripe data only.
    auto carrying = [](const char* kind, const char* digits) {
        // Each message carries digits, whatever its kind, so the outcome depends on the kind
        // alone: InputPIN sets 453211, SelectICAppStart leaves it, and Error replaces it.
        auto m = std::make_shared<PcBlueToothData>();
        m->connectionKind = QString(kind);
        m->topDigitNumber = QString(digits);
        return m;
    };
    transaction->handleReaderData(carrying("InputPIN", "453211"));
    settle();
    EXPECT_EQ(session.card.topDigitNumber, "453211");
    transaction->handleReaderData(carrying("SelectICAppStart", "111111"));
    settle();
    EXPECT_EQ(session.card.topDigitNumber, "453211");
    // The field is present but empty, which differs from a message without it: the stored 453211
    // is overwritten with nothing.
    transaction->handleReaderData(carrying("Error", ""));
    EXPECT_EQ(session.card.topDigitNumber, "") << "an empty text counts as carried";
}

// The leading 9 of "9123" sends the card to the signature scene. The transaction has ended by
// then, and no request has gone to the gateway.
TEST_F(Dispatch, ACardStartingWithNineGoesToTheUnionPaySignature) {
    showCardRead();
    startTransaction();
    handle({{"ConnectionKind", "MSRCardInfo"},
            {"TopDigitNumber", "9123"},
            {"DeviceSN", "SN1"},
            {"CardInfo", "ENC"},
            {"KSN", "K"}});
    settle();
    EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::CupSignature));
    EXPECT_TRUE(gateway.requests().empty()) << "no fast payment";
    EXPECT_TRUE(t().hasEnded());
}

TEST_F(Dispatch, OneWaitingSceneForTheApplicationChoiceAndItGoesAtItsEnd) {
    showCardRead();
    startTransaction();
    handle(kind("SelectICAppStart"));
    settle();
    // Sent again with the waiting scene already on top. A second scene would need a second end
    // message to go away, so icScenes must stay at 1.
    handle(kind("SelectICAppStart"));
    settle();
    EXPECT_EQ(icScenes, 1);
    EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::SelectICApp));
    handle(kind("SelectICAppEnd"));
    settle();
    EXPECT_EQ(activeScene(), cardRead.get());
    // The card-reading scene is on top again by now, so this end message has nothing to close and
    // must not pop that scene.
    handle(kind("SelectICAppEnd"));
    settle();
    EXPECT_EQ(activeScene(), cardRead.get()) << "closing twice pops nothing more";
}

// A prompt of the reader (the PIN wait, the application choice) lies over the
// card-reading scene, which still owns the reading: its hint line hears the
// reader's word, and a reader that drops and comes back is sent the reading's
// start again.
class PromptOverTheCardScene : public Dispatch,
                               public ::testing::WithParamInterface<const char*> {};

// Runs once for each prompt kind. The prompt is sent twice, a hint is sent under it, and then the
// link drops and returns, all with the card-reading scene beneath.
TEST_P(PromptOverTheCardScene, TheCardSceneStillHearsItsReading) {
    const char* prompt = GetParam();
    showCardRead();
    startTransaction();
    const auto startsSent = [this] {
        return reader.receivedKinds().filter("TransactionInit").size();
    };
    ASSERT_TRUE(runUntil([&] { return startsSent() == 1; }));
    handle(kind(prompt));
    settle();
    handle(kind(prompt));
    settle();
    // The sum serves both parameters: the prompt under test raises one of the counters to 1 and
    // the other stays at 0.
    EXPECT_EQ(pinScenes + icScenes, 1) << "no second prompt over the first";
    ASSERT_NE(activeScene(), cardRead.get());
    const QString retry = localizedString("EMVCL_0x80000005");
    handle(kind("RetryEMVContactless"));
    EXPECT_EQ(cardRead->errorTexts, QStringList{retry});

    // Events already queued are worked off first, so that a start on its way to the reader would
    // be counted.
    drainEvents();
    EXPECT_EQ(startsSent(), 1) << "the prompt cut the card's dialogue with a new start";
    const AccessoryEndpoint endpoint = accessory->endpoint();
    AccessoryManager::shared().detach(std::exchange(accessory, nullptr), 1);
    accessory = AccessoryManager::shared().attach(endpoint);
    // One start came from the beginning and one from the return. The connected count of 2 shows
    // that the scene was told of the return even though a prompt lay over it.
    EXPECT_TRUE(runUntil([&] { return startsSent() == 2; }))
        << "the reader came back and was never asked for the card";
    EXPECT_EQ(cardRead->connected, 2);
    EXPECT_FALSE(t().hasEnded());
}

INSTANTIATE_TEST_SUITE_P(Prompts, PromptOverTheCardScene,
                         ::testing::Values("InputPIN", "SelectICAppStart"));

// The link blinks while the reader's PIN wait is on its way in, the change
// stepped by hand: the PIN word waiting behind the application choice's push,
// the PIN wait's push running, or that push just ended. Whenever a finger can
// first reach the screen again, no prompt of the card before stands on top:
// the card-reading scene is, and the reading was started again once. The
// control: no blink, and the PIN wait stays for its card.
namespace {

// The first three values are moments of the PIN wait's way in, from earliest to latest. NoBlink is
// the control, in which the link stays up.
enum class BlinkAt { WordHeldBehindAChange, PushRunning, PushEnded, NoBlink };

// Gives both the test name suffix and the printed parameter, so the texts must differ and stay
// free of characters that GoogleTest refuses in names.
const char* nameOf(BlinkAt at) {
    switch (at) {
    case BlinkAt::WordHeldBehindAChange:
        return "WordHeldBehindAChange";
    case BlinkAt::PushRunning:
        return "PushRunning";
    case BlinkAt::PushEnded:
        return "PushEnded";
    case BlinkAt::NoBlink:
        return "NoBlink";
    }
    // Reached only by a value outside the four enumerators. A new enumerator needs its own case,
    // or its tests would be named "?".
    return "?";
}

// GoogleTest finds this through the parameter's type, so it has to stay in the same namespace as
// BlinkAt. Without it a failure would show the value without its name.
void PrintTo(BlinkAt at, std::ostream* os) {
    *os << nameOf(at);
}

class PinWaitAtEveryPace : public Dispatch, public ::testing::WithParamInterface<BlinkAt> {
protected:
    // A failed ASSERT leaves the test body before it releases the completions. They are released
    // here, ahead of the fixture's own teardown, so that no held scene change outlives the test.
    void TearDown() override {
        Animator::releaseHeldCompletions();
        Dispatch::TearDown();
    }
    // Drops the link and brings it back without a turn of the event loop, so no scene change moves
    // on between the two.
    void blink() {
        const AccessoryEndpoint endpoint = accessory->endpoint();
        AccessoryManager::shared().detach(std::exchange(accessory, nullptr), 1);
        accessory = AccessoryManager::shared().attach(endpoint);
    }
    // A prompt of the reader is on top and takes taps.
    static bool promptTakesTaps() {
        // A scene without a role gives an empty optional, which equals neither prompt role. The
        // active scene is read afresh on each call, since the changer may have moved on.
        const std::optional<TransactionSceneRole> role =
            TransactionScenes::roleOf(currentSceneChanger()->activeSceneViewController());
        return (role == TransactionSceneRole::InputPIN ||
                role == TransactionSceneRole::SelectICApp) &&
               !Application::shared().isIgnoringInteractionEvents();
    }
};

} // namespace

TEST_P(PinWaitAtEveryPace, TheCardSceneIsOnTopOnceTheReaderIsBack) {
    const BlinkAt at = GetParam();
    showCardRead();
    startTransaction();
    const auto startsSent = [this] {
        return reader.receivedKinds().filter("TransactionInit").size();
    };
    ASSERT_TRUE(runUntil([&] { return startsSent() == 1; }));
    // Kept so that the same changer's stack can be counted at the end.
    BcSceneChangerController* changer = currentSceneChanger();

    // From here a scene change counts as running until the completions are released, which lets
    // the test place the blink exactly and not depend on timing.
    Animator::holdCompletions();
    // The choice's push starts first and the PIN word is held behind it. In the other cases the
    // PIN word itself starts the push, so pinScenes is 1 at once.
    if (at == BlinkAt::WordHeldBehindAChange) {
        handle(kind("SelectICAppStart"));
        handle(kind("InputPIN"));
        ASSERT_EQ(t().heldMessageCount(), 1u) << "the PIN word waits for the choice's push";
    } else {
        handle(kind("InputPIN"));
        ASSERT_EQ(pinScenes, 1);
    }
    ASSERT_TRUE(changer->isAnimating());
    // These two cases blink during the change. PushEnded blinks after the release below, and
    // NoBlink skips both places.
    if (at != BlinkAt::PushEnded && at != BlinkAt::NoBlink)
        blink();
    // Ends the held change and lets its follow-up run, including the work that waited for it. The
    // tap check comes before settle() so that a prompt that is on top only briefly is caught too.
    Animator::releaseHeldCompletions();
    if (at == BlinkAt::PushEnded) {
        // Confirms that the push has really ended with the PIN scene on top, as otherwise this
        // would repeat the PushRunning case.
        ASSERT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::InputPIN));
        blink();
    }
    // The first moment a finger could tap.
    EXPECT_EQ(promptTakesTaps(), at == BlinkAt::NoBlink)
        << "a prompt of the card before takes taps over the reading started again";

    ASSERT_TRUE(settle());
    EXPECT_FALSE(t().waitsForASceneChange());
    if (at == BlinkAt::NoBlink) {
        EXPECT_TRUE(TransactionScenes::hasRole(activeScene(), TransactionSceneRole::InputPIN));
        drainEvents();
        EXPECT_EQ(startsSent(), 1);
        return;
    }
    EXPECT_EQ(activeScene(), cardRead.get());
    // One child means that the card-reading scene is alone. A prompt left underneath would not
    // show in the check of the active scene.
    EXPECT_EQ(changer->childViewControllers().size(), 1u) << "a prompt is left in the stack";
    // The held PIN word was dropped with the blink before it opened a scene, which gives 0. In the
    // other two cases the scene had been opened before the blink, and the counter keeps that 1
    // although the scene is gone.
    EXPECT_EQ(pinScenes, at == BlinkAt::WordHeldBehindAChange ? 0 : 1);
    EXPECT_TRUE(runUntil([&] { return startsSent() == 2; }));
    // Waiting for the second start would not notice a third one just behind it, so the queue is
    // drained and the starts are counted again.
    drainEvents();
    EXPECT_EQ(startsSent(), 2) << "one start for the reading begun again";
    EXPECT_FALSE(t().hasEnded());
}

INSTANTIATE_TEST_SUITE_P(Steps, PinWaitAtEveryPace,
                         ::testing::Values(BlinkAt::WordHeldBehindAChange, BlinkAt::PushRunning,
                                           BlinkAt::PushEnded, BlinkAt::NoBlink),
                         [](const ::testing::TestParamInfo<BlinkAt>& info) {
                             // Names each instance after its step. GoogleTest requires these names
                             // to be unique and made of letters, digits or underscores.
                             return std::string(nameOf(info.param));
                         });

// The reader comes back, or tells its facts, while the card's money is out
// or stands: no start of any kind reaches it, nor the scenes that send one;
// with the money settled and nothing standing, a return starts the reading
// again.
TEST_F(Dispatch, NoStartGoesToTheReaderWhileTheCardsMoneyIsOut) {
    showCardRead();
    startTransaction();
    const auto startsSent = [this] {
        return reader.receivedKinds().filter("TransactionInit").size();
    };
    ASSERT_TRUE(runUntil([&] { return startsSent() == 1; }));
    const std::shared_ptr<PaymentLedger> ledger = PaymentLedger::current();
    // The reader's return without any wait, so that each use below decides for itself whether to
    // settle or to run until something arrives.
    const auto comesBack = [this] {
        const AccessoryEndpoint endpoint = accessory->endpoint();
        AccessoryManager::shared().detach(std::exchange(accessory, nullptr), 1);
        accessory = AccessoryManager::shared().attach(endpoint);
    };
    using Money = PaymentLedger::Money;
    ASSERT_TRUE(ledger->send(PaymentLedger::Ask::NewOrder, "test order", [](const MoneyPass&) {}));
    // The order of the two states matters: the order sent above leaves the money Out, and
    // approved() then takes it on to Held.
    for (const Money money : {Money::Out, Money::Held}) {
        if (money == Money::Held)
            ledger->approved();
        ASSERT_EQ(ledger->money(), money);
        comesBack();
        // The reader's facts are a second occasion for a start besides the return, so each round
        // tries both.
        readerSends({{"ConnectionKind", "MP200Data"},
                     {"CardReaderAppName", "MP200Sim"},
                     {"CardReaderAppVersion", "11"}});
        settle();
        // All three counts are still those of the first start: two returns and two MP200Data
        // messages have added nothing.
        EXPECT_EQ(cardRead->connected, 1) << PaymentLedger::nameOf(money);
        EXPECT_EQ(cardRead->infoReceived, 1) << PaymentLedger::nameOf(money);
        EXPECT_EQ(startsSent(), 1) << PaymentLedger::nameOf(money);
    }
    // Settles the ledger with no money standing. The return that follows is the same as in the
    // loop, so the second start is due to the ledger's state alone.
    ledger->nothingTaken();
    comesBack();
    EXPECT_TRUE(runUntil([&] { return startsSent() == 2; }))
        << "the reader came back with nothing out and was never asked for the card";
    EXPECT_EQ(cardRead->connected, 2);
}

TEST_F(Dispatch, RegisteringAgainKeepsAHalfReceivedMessage) {
    showCardRead();
    startTransaction();
    const QByteArray frame =
        sim::Mp200Simulator::frame(R"({"ConnectionKind":"ContactlessAOSA","AOSA":"4200"})");
    // The JSON text alone is longer than 20 bytes, so this piece ends inside the message and
    // nothing can be handled yet.
    reader.sendRaw(frame.left(20));
    ASSERT_TRUE(runUntil([this] { return reader.hostConnected(); }));
    // Lets the first piece be read in before the transaction registers again. Otherwise both
    // pieces might arrive after it and the test would prove nothing.
    drainEvents();
    // Registers the transaction with the reader again between the two pieces. If that cleared the
    // bytes already received, the rest alone would be no message and 4200 would never be shown.
    transaction->resumeTransaction(false);
    reader.sendRaw(frame.mid(20));
    EXPECT_TRUE(
        runUntil([] { return PmTransactionEntity::instance().card.displayAOSA == "4200"; }));
}

// One transaction goes through all five cases. Of these codes UnionPayRefund alone has its own
// text; an empty, an unlisted and an absent code get the same one as the hard key.
TEST_F(Dispatch, ReaderCancelTextsFollowTheCancelCode) {
    struct Case {
        std::optional<QString> code;
        const char* key;
    } cases[] = {{QString("MP200HardKey"), "Dialog_C_1"},
                 {QString("UnionPayRefund"), "Dialog_013_35_2"},
                 {QString(""), "Dialog_C_1"},
                 {QString("Zorv2App"), "Dialog_C_1"},
                 {std::nullopt, "Dialog_C_1"}};
    showCardRead();
    startTransaction();
    for (const auto& c : cases) {
        // A case without a value sends no CancelCode field at all, while the empty string sends
        // the field with nothing in it.
        QJsonObject m = kind("TransactionCancel");
        if (c.code)
            m.insert("CancelCode", *c.code);
        handle(m);
        ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
        EXPECT_EQ(alertText(), localizedString(c.key)) << c.code.value_or("<none>").toStdString();
        // Takes the alert away without its button, so the payment goes on and the next case starts
        // with no alert up.
        PpAlertViewController::dismissAlert();
        ASSERT_TRUE(runUntil([this] { return alert() == nullptr; }));
    }
    EXPECT_FALSE(t().hasEnded()) << "only the button ends the payment";
}

TEST_F(Dispatch, TheReaderCancelEndsThePaymentWith9001) {
    showCardRead();
    startTransaction();
    readerSends({{"ConnectionKind", "TransactionCancel"}, {"CancelCode", "MP200HardKey"}});
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    grabToPng(window.get(), "transaction-reader-cancel");
    // Tapping the button is what ends the payment, unlike the plain dismissal in the test above.
    // The code must then stand both in the session and in the answer to the caller.
    ASSERT_TRUE(tapAlert());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, "9001");
    EXPECT_EQ(answers.front().text(ZorvResponseParam::errorCode()), "9001");
    EXPECT_EQ(PmTransactionEntity::instance().errorMessage, localizedString("Dialog_C_1"));
}
