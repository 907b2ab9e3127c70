/*
 * Drives the payment scenes and the reader status part, and reads back what their labels, alerts
 * and callbacks hold. The inputs are mostly process-wide singletons: the chosen reader type, the
 * language, the MP200 link's state and the transaction session. A test writes those first and then
 * builds or pushes a scene, because the texts are taken from them when the scene loads. Pushes,
 * alerts and rotations end asynchronously, so waitIdle or runUntil stands between an action and
 * the look at its outcome.
 */
#include "FrameworkFixture.h"

#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CaptionLabel.h"
#include "platform/ui/Device.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/PsResultBase.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

using namespace zorv;
using namespace zorv::test;

namespace {

// Puts the shared singletons at a fixed start before each test: English, the MP200 reader, reset
// screen services and link, and a reset session. They outlive a test, so a leftover JAPANESE or
// iPos would change the texts and branches that the next one sees.
class PaymentScenesTest : public FrameworkTest {
protected:
    void SetUp() override {
        // The base set-up runs first and the base tear-down last, so the resets here happen inside
        // the life of whatever the base prepares.
        FrameworkTest::SetUp();
        PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
        PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
        PcScreenServices::instance().resetForTesting();
        resetMp200Link();
        PmTransactionEntity::instance().reset(false);
    }
    void TearDown() override {
        // The factories are static, and the signature test installs a lambda that holds its locals
        // by reference. Left in place, it would write to dead variables when a later test showed a
        // signature. Tear-down runs even when an ASSERT ends the test body early, so clearing them
        // here covers that path too.
        SelectNextScene::setPaymentSuccessFactory({});
        SelectNextScene::setPaymentFailureFactory({});
        SelectNextScene::setSignatureFactory({});
        PcScreenServices::instance().resetForTesting();
        resetMp200Link();
        PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
        PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
        PmTransactionEntity::instance().reset(false);
        FrameworkTest::TearDown();
    }
    // The link belongs to the controller singleton, so a test that writes its blstatus reaches the
    // same object that the reader status part observes, and no reader has to be plugged in.
    static PcMP200BluetoothConnect& mp200Link() {
        return PcCardReaderMP200Controller::instance().mp200Connect();
    }
};

// Keeps the reports in order and with repeats, so a test can tell being told false twice from
// being told once.
struct RecordingDelegate : PpCardReaderStatusChangedDelegate {
    std::vector<bool> heard;
    void cardReaderStatusChanged(bool connected) override { heard.push_back(connected); }
};

} // namespace

// The link is set online before the part is built, so the labels must be right from the state
// found at creation, while the delegate hears nothing of it. From then on a write to blstatus has
// to move the caption, the lamp and the delegate together.
TEST_F(PaymentScenesTest, ReaderStatusFollowsTheMp200Link) {
    mp200Link().setMp200DeviceName(QStringLiteral("Zorv042"));
    mp200Link().blstatus().set(PcMP200BluetoothConnect::BT_ONLINE);
    // The part is given raw pointers. Holding the labels in unique_ptr lets the test destroy them
    // while the part still lives, which the last step needs.
    auto caption = std::make_unique<CaptionLabel>();
    auto lamp = std::make_unique<QLabel>();
    auto delegate = std::make_shared<RecordingDelegate>();
    PpCardReaderStatus status(caption.get(), lamp.get(), delegate);
    EXPECT_EQ(caption->text(), "Zorv042 " + localizedString("swiperInsertTipStr"));
    EXPECT_TRUE(PpCardReaderStatus::isHighlighted(lamp.get()));
    EXPECT_TRUE(delegate->heard.empty()) << "not told of the state found at creation";
    // The name reads apart from the instruction: a line of its own, and the
    // instruction wraps at words rather than being cut in a narrow bar.
    EXPECT_EQ(caption->lead(), "Zorv042");
    // A plain wrapping label with the same text is the yardstick. At a width of 600 the caption
    // must be the taller one, because the device name takes a line for itself. The comparison of
    // 120 with 600 then shows that the instruction gains lines as the bar narrows.
    QLabel plain(caption->text());
    plain.setWordWrap(true);
    EXPECT_GT(caption->heightForWidth(600), plain.heightForWidth(600));
    EXPECT_GT(caption->heightForWidth(120), caption->heightForWidth(600));

    mp200Link().blstatus().set(PcMP200BluetoothConnect::BT_OFFLINE);
    EXPECT_EQ(caption->text(), localizedString("PleaseInsertReader"));
    EXPECT_TRUE(caption->lead().isEmpty());
    EXPECT_FALSE(PpCardReaderStatus::isHighlighted(lamp.get()));
    EXPECT_EQ(delegate->heard, std::vector<bool>{false});
    // The value is already BT_OFFLINE, so this write changes nothing, yet it must be reported:
    // heard grows from one false to two. A report made only on a change would leave it at one.
    mp200Link().blstatus().set(PcMP200BluetoothConnect::BT_OFFLINE);
    EXPECT_EQ(delegate->heard, (std::vector<bool>{false, false})) << "told of every write";

    PcScreenServices::instance().iPosReaderStatusString.set("x"); // not the observed reader
    EXPECT_EQ(delegate->heard.size(), 2u);

    caption.reset();
    lamp.reset();
    // Both labels are destroyed by now, so the part must notice that and leave them alone, while
    // the delegate still gets its third entry.
    mp200Link().blstatus().set(PcMP200BluetoothConnect::BT_ONLINE);
    EXPECT_EQ(delegate->heard, (std::vector<bool>{false, false, true}))
        << "labels gone, delegate still told";
}

// With iPos chosen the part listens to iPosReaderStatusString and not to the MP200 link. The inner
// block ends the part's life while the service and the delegate live on, so a count that stays at
// 1 after "gone" shows that the subscription ended with the part.
TEST_F(PaymentScenesTest, ReaderStatusOfTheIPosReaderAndItsEndOfObservation) {
    PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
    auto& services = PcScreenServices::instance();
    // Installed before the part is built, since the caption is checked straight after
    // construction. The lambda captures nothing, so it may outlive the test body.
    services.isPosExist = [] {
        return true;
    };
    QLabel caption, lamp;
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        PpCardReaderStatus status(&caption, &lamp, delegate);
        // The iPos takes no taps.
        EXPECT_EQ(caption.text(), localizedString("Text_008_3"));
        services.iPosReaderStatusString.set("ready");
        EXPECT_EQ(delegate->heard.size(), 1u);
        // This is the write that drives the part when the MP200 is chosen. Here the count must
        // stay at 1, so only the chosen reader's source counts.
        mp200Link().blstatus().set(PcMP200BluetoothConnect::BT_ONLINE);
        EXPECT_EQ(delegate->heard.size(), 1u);
    }
    services.iPosReaderStatusString.set("gone");
    EXPECT_EQ(delegate->heard.size(), 1u) << "a destroyed part observes nothing";
}

// The result code picks the text only when the status is "failure". With "success" or no status
// the same code 902 must give the plain connection_error text. In each case the alert has no title
// and a single button.
TEST_F(PaymentScenesTest, ConnectionErrorAlertCarriesTheGatewayTextOnlyForAFailure) {
    // In Japanese the gateway's text differs from the library's English one.
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::JAPANESE);
    const QString connectionError = localizedString("connection_error");
    struct Case {
        const char* name;
        std::optional<QString> status;
        QString resultCode;
        QString message;
    };
    // The two failure rows cover two sources of text: 902 expects the text in the current
    // language, Japanese here, and A03 expects an English one under a key of its own ending in
    // _sdk.
    const std::vector<Case> cases{
        {"failure", QString("failure"), "902", localizedString("result_code_902")},
        {"failure A03", QString("failure"), "A03", localizedStringEn("result_code_A03_sdk")},
        {"success", QString("success"), "902", connectionError},
        {"no status", std::nullopt, "902", connectionError},
    };
    // Guards the table: if both languages had the same text for 902, the first row would pass
    // whichever of the two was used.
    ASSERT_NE(localizedString("result_code_902"), localizedStringEn("result_code_902"));
    auto scene = std::make_shared<PsPaymentSceneBase>(QStringLiteral("FwSampleScene"));
    // Asks the manager anew on each call. The alert of one row is dismissed before the next is
    // shown, so a pointer kept across rows could refer to an alert that is gone.
    auto shown = [] {
        return PcAlertControllerManager::instance().alertView();
    };
    for (const Case& c : cases) {
        scene->showConnectionError(c.status, c.resultCode, nullptr);
        ASSERT_NE(shown(), nullptr) << c.name;
        EXPECT_EQ(shown()->title(), std::nullopt) << c.name;
        EXPECT_EQ(shown()->message(), c.message) << c.name;
        ASSERT_EQ(shown()->buttons().size(), 1) << c.name;
        EXPECT_EQ(shown()->buttons().front()->text(), localizedString("kq_t_006")) << c.name;
        // Dismissal takes time to finish. Without the wait the next row could still find this
        // row's alert and read its message.
        PpAlertViewController::dismissAlert();
        ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
    }

    int handled = 0;
    // The rows passed nullptr as the handler; this call passes a real one. Text and button must
    // stay the same, and the handler must run once the button is tapped.
    scene->showConnectionError(QString("failure"), "902", [&] { ++handled; });
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->message(), localizedString("result_code_902"));
    ASSERT_EQ(shown()->buttons().size(), 1);
    EXPECT_EQ(shown()->buttons().front()->text(), localizedString("kq_t_006"));
    // A tap is dropped while the application ignores interaction events, so the test waits for
    // input to resume before it taps. The handler may run later than the tap, hence the second
    // wait.
    ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
    tap(shown()->buttons().front());
    EXPECT_TRUE(runUntil([&] { return handled == 1; }));
}

// The flow registers a disconnect callback that counts an unplugged reader. Pushing a result scene
// must take that callback away, so that pulling the reader out after the payment has ended does
// not act on the flow: the count stays at 0.
TEST_F(PaymentScenesTest, AResultSceneTakesTheReaderEventsAwayFromTheFlow) {
    PcSdkSceneController op; // owns the link, so the controller reacts to the reader
    PluggedMp200 reader;
    ASSERT_TRUE(runUntil([] { return PcCardReaderMP200Controller::isCardReaderOnline(); }));
    int disconnects = 0;
    PcCardReaderMP200Controller::instance().start(
        nullptr, [&] { ++disconnects; }, nullptr);
    auto scene = std::make_shared<PsResultBase>(QStringLiteral("PsPaymentFailure"));
    changer->pushSceneWithStyle(scene, BcSceneChangerTransitionStyle::None);
    ASSERT_TRUE(waitIdle());
    reader.unplug();
    // Waits until the controller itself has noticed the loss. A count of 0 read before that would
    // prove nothing.
    ASSERT_TRUE(runUntil([] { return !PcCardReaderMP200Controller::isCardReaderOnline(); }));
    EXPECT_EQ(disconnects, 0);
}

// Back depends on the place in the stack: a scene pushed above the root gets it enabled, one that
// was never pushed does not. The other halves check that the reader part is made once and that a
// cancel is reported through the session.
TEST_F(PaymentScenesTest, PaymentSceneButtonsReaderPartAndCancel) {
    auto pushed = std::make_shared<PsPaymentSceneBase>(QStringLiteral("FwSampleScene"));
    QPushButton cancel, home, back, rootBack;
    changer->pushSceneWithStyle(pushed, BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    // A QPushButton starts enabled, so the disabled Home is the work of this call, while Cancel
    // and Back show that they were not switched off.
    pushed->setupNavigationButtons(&cancel, &home, &back);
    EXPECT_TRUE(cancel.isEnabled());
    EXPECT_FALSE(home.isEnabled());
    EXPECT_TRUE(back.isEnabled());
    auto alone = std::make_shared<PsPaymentSceneBase>(QStringLiteral("FwSampleScene"));
    // Buttons that a scene does not have may be passed as nullptr; the remaining one is still set
    // up.
    alone->setupNavigationButtons(nullptr, nullptr, &rootBack);
    EXPECT_FALSE(rootBack.isEnabled()) << "a scene without a changer counts as root";

    QLabel caption, lamp;
    pushed->setupReaderStatusIndicator(&caption, &lamp);
    PpCardReaderStatus* part = pushed->readerStatusIndicator();
    ASSERT_NE(part, nullptr);
    // The second call passes no labels. It must keep the part already made with its labels, so the
    // pointer stays the same.
    pushed->setupReaderStatusIndicator(nullptr, nullptr);
    EXPECT_EQ(pushed->readerStatusIndicator(), part) << "made once";

    QStringList seen;
    // Subscribed only just before the cancel, so seen holds what cancelPayment writes and nothing
    // from the set-up above. One entry also shows that the status is written once.
    Subscription sub = PmTransactionEntity::instance().sdkPaymentFinishStatus.subscribe(
        [&](const QString& v, const QString&) { seen << v; });
    pushed->cancelPayment();
    EXPECT_EQ(seen, QStringList({"Cancel"}));
}

// While input is disabled the container lays a single cover over everything, and the taps land on
// it. The test taps one fixed point before and after the cover is removed, so the difference in
// taps comes from the cover alone.
TEST_F(PaymentScenesTest, TheContainerCoverSwallowsTapsUntilRemoved) {
    EXPECT_EQ(currentSceneChanger(), nullptr) << "no container installed yet";
    PcSdkSceneController op;
    auto scene = makeScene("entry");
    int taps = 0;
    scene->continueAction = [&] {
        ++taps;
    };
    op.presentFullScreen(scene);
    ASSERT_TRUE(waitIdle());
    window->resize(window->size()); // lay the views out
    drainEvents();
    auto* container = PsApplicationViewController::current();
    ASSERT_NE(container, nullptr);
    container->setInputEnabled(false);
    QWidget* cover = container->touchCoverView();
    ASSERT_NE(cover, nullptr);
    // Disabling twice must not stack a second cover, since the one enable further down would then
    // leave the first in place.
    container->setInputEnabled(false);
    EXPECT_EQ(container->touchCoverView(), cover) << "one cover only";
    // A tap goes to the topmost widget under the finger: the cover.
    const QPoint at =
        scene->continueButton->mapTo(window.get(), scene->continueButton->rect().center());
    EXPECT_EQ(window->childAt(at), cover);
    // The tap goes to whatever lies at the point, as a finger's would. Sent straight to
    // continueButton, it would bypass the cover and the count would say nothing about it.
    tap(window->childAt(at));
    EXPECT_EQ(taps, 0);
    // One enable undoes two disables: the state is a switch and not a count. The next enable finds
    // no cover to remove and must do no harm.
    container->setInputEnabled(true);
    EXPECT_EQ(container->touchCoverView(), nullptr);
    container->setInputEnabled(true);
    EXPECT_NE(window->childAt(at), cover);
    tap(window->childAt(at));
    EXPECT_EQ(taps, 1);
    // Ends the flow and lets queued work run while scene and taps still exist, since
    // continueAction holds taps by reference.
    op.finishWithCancel();
    drainEvents();
}

// From an ordinary scene an abort resets the session with either reader; from a result scene it
// only completes. In both cases the completion runs once, so a caller that waits for it can always
// go on.
TEST_F(PaymentScenesTest, AbortTransactionResetsAndCompletesOnce) {
    auto& session = PmTransactionEntity::instance();
    PsApplicationViewController container;
    auto entry = makeScene("entry");
    for (CardReaderType type : {CardReaderType::MP200, CardReaderType::iPos}) {
        PcHttpConfig::instance().setCardReaderType(type);
        // Set anew in each round, because the round before has reset it. Without this the second
        // round would find 0 whether or not the abort did anything.
        session.amount = 500;
        int done = 0;
        container.abortTransaction(entry.get(), [&] { ++done; });
        EXPECT_EQ(done, 1);
        EXPECT_EQ(session.amount, 0) << "session reset";
    }

    // On a result scene the MP200 transaction is over: nothing is cancelled
    // or reset.
    PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
    auto result = std::make_shared<PsResultBase>(QStringLiteral("PsPaymentFailure"));
    session.amount = 500;
    int done = 0;
    // Same call and same amount as in the loop, but with a result scene: the completion still
    // comes, and the 500 stays for that scene to show.
    container.abortTransaction(result.get(), [&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(session.amount, 500);
}

// The session is filled before the push, because the labels are written when the scene loads. The
// amount 12345 becomes ¥12,345, and the fourteen digits 20240102030405 are cut into 2024/01/02
// 03:04:05.
TEST_F(PaymentScenesTest, ResultLabelsOfACardPayment) {
    auto& s = PmTransactionEntity::instance();
    s.amount = 12345;
    s.card.orderID = QStringLiteral("A1");
    s.card.paymentTime = QStringLiteral("20240102030405");
    auto scene = std::make_shared<PsResultBase>(QStringLiteral("PsPaymentSuccess"));
    changer->pushSceneWithStyle(scene, BcSceneChangerTransitionStyle::None);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(scene->loadError().isEmpty()) << scene->loadError().toStdString();
    EXPECT_EQ(scene->labelAmount->text(), QString::fromUtf8("¥12,345"));
    EXPECT_EQ(scene->labelTransactionId->text(), localizedString("TransactionID") + " A1");
    EXPECT_EQ(scene->labelOrderInfo->text(),
              localizedString("TransactionDate") + " 2024/01/02 03:04:05");
    EXPECT_EQ(scene->labelAOSA->text(), "");
    // An empty line must also give up its room: no AOSA text goes with a constraint constant of 0,
    // while the transaction line, which has text, keeps a constant other than 0.
    EXPECT_EQ(scene->constraintAOSA.constant(), 0);
    EXPECT_NE(scene->contaraintTransactionId.constant(), 0);
    EXPECT_EQ(scene->labelTotalAmount->text(), localizedString("Price"));
    // Only the saved picture needs this title; no expectation reads it.
    scene->titlebarTitle->setText("Payment complete");
    grabToPng(window.get(), "PsPaymentSuccess");

    // setupContents reads the session again on a scene that is already loaded. With placticeMode
    // on, the transaction line loses its text and its height although orderID is still A1, and the
    // AOSA line now shows 5000 as 5,000.
    s.placticeMode = true;
    s.card.displayAOSA = QStringLiteral("5000");
    scene->setupContents();
    EXPECT_EQ(scene->labelTransactionId->text(), "");
    EXPECT_EQ(scene->contaraintTransactionId.constant(), 0);
    EXPECT_EQ(scene->labelAOSA->text(), localizedString("Text_AOSA") + " 5,000");
}

TEST_F(PaymentScenesTest, AResultLineSpacesItsLabelAsItsLanguageWrites) {
    // A blank after a colon of Latin type; none after a full-width colon,
    // which is a whole character wide.
    const struct {
        LanguageTypeInApp language;
        const char* date;
        const char* id;
    } rows[] = {
        {LanguageTypeInApp::ENGLISH, "Date: 2024/01/02 03:04:05", "Transaction ID: A1"},
        {LanguageTypeInApp::JAPANESE, "取引日時: 2024/01/02 03:04:05", "取引ID: A1"},
        {LanguageTypeInApp::CHINESE, "日期：2024/01/02 03:04:05", "交易号：A1"},
        {LanguageTypeInApp::VIETNAM, "Ngày: 2024/01/02 03:04:05", "Mã giao dịch: A1"},
    };
    auto& s = PmTransactionEntity::instance();
    s.card.orderID = QStringLiteral("A1");
    s.card.paymentTime = QStringLiteral("20240102030405");
    for (const auto& row : rows) {
        // The language is switched before the scene is made, since its labels take their text as
        // it loads. Each row pushes a new scene on top of the earlier ones, so no scene is asked
        // to change its language afterwards.
        PcLanguageManager::instance().setCurrentLanguage(row.language);
        auto scene = std::make_shared<PsResultBase>(QStringLiteral("PsPaymentSuccess"));
        changer->pushSceneWithStyle(scene, BcSceneChangerTransitionStyle::None);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(scene->labelOrderInfo->text(), QString::fromUtf8(row.date));
        EXPECT_EQ(scene->labelTransactionId->text(), QString::fromUtf8(row.id));
    }
}

// Data comes to the result from two sides. The card's numbers and usage type go from the session
// to the scene, and the amount, 800, and the description go from the member's goods into the
// session and on to the labels. The order number and payment time that the member carries must not
// get through.
TEST_F(PaymentScenesTest, AMileageResultShowsTheCardsFactsAndStoresTheScenesGoods) {
    auto& s = PmTransactionEntity::instance();
    s.paymentMethod = PaymentMethod::anaMileage();
    ASSERT_TRUE(s.paymentMethod.isMileage());
    s.card.amcNumber = QStringLiteral("AMC1");
    s.card.mileageMembershipNo = QStringLiteral("MEM2");
    s.card.usageType = QStringLiteral("u");
    MileInputGoodsInfo member;
    member.airline = Airline::ANA;
    member.amount = 800;
    member.goodsDescription = QStringLiteral("Gift");
    // A result the member scene held of its own is never shown.
    member.paymentTime = QStringLiteral("20010203040506");
    member.orderID = QStringLiteral("M9");
    // The copy drops the result fields: the member holds M9, the goods hold an empty orderID. The
    // session therefore cannot pick it up in the next step.
    auto goods = SelectNextScene::makeGoodsInfo(member);
    EXPECT_EQ(goods->orderID, "");
    SelectNextScene::showPaymentSuccess(changer.get(), goods.get());
    ASSERT_TRUE(waitIdle());
    auto* scene = qobject_cast<PsResultBase*>(changer->activeSceneViewController());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->usageType, "u");
    EXPECT_EQ(scene->labelAmount->text(), QString::fromUtf8("¥800"));
    EXPECT_EQ(scene->labelTotalAmount->text(), localizedString("Text_051_1"));
    // The card has no payment time here, so the value cannot be known ahead and only its shape is
    // checked. The label is escaped because a translated text may hold characters with a meaning
    // in a pattern.
    const QRegularExpression now("^" +
                                 QRegularExpression::escape(localizedString("TransactionDate")) +
                                 R"( \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}$)");
    EXPECT_TRUE(now.match(scene->labelOrderInfo->text()).hasMatch())
        << scene->labelOrderInfo->text().toStdString();
    EXPECT_EQ(s.amount, 800);
    EXPECT_EQ(s.goodsDescription, "Gift");
    // What the answer names is kept by the flow that decided, never
    // written from the scene's goods.
    EXPECT_FALSE(s.card.orderID);
    EXPECT_FALSE(s.card.paymentTime);
    EXPECT_EQ(scene->amcNumber, "AMC1");
    EXPECT_EQ(scene->mileageMembershipNo, "MEM2");
}

// The goods and the session together fill the failure scene, and a push asked for at a bad moment
// must arrive later instead of being lost.
TEST_F(PaymentScenesTest, NextSceneCopiesGoodsAndRetriesARefusedPush) {
    auto& s = PmTransactionEntity::instance();
    s.card.orderID = QStringLiteral("O1");
    s.card.usageType = QStringLiteral("usage");
    s.card.lastUseDate = QStringLiteral("last");
    MileInputGoodsInfo member;
    member.amount = 100;
    auto goods = SelectNextScene::makeGoodsInfo(member);
    // The two unset fields come out differently: airline stays without a value, while the
    // description becomes an empty text that can be shown as it is.
    EXPECT_FALSE(goods->airline.has_value());
    EXPECT_EQ(goods->goodsDescription, "");
    SelectNextScene::showPaymentFailure(nullptr, goods.get()); // no changer: nothing

    // A change is running: the failure scene's push would be refused.
    changer->pushSceneWithStyle(makeScene("card read"),
                                BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(changer->isAnimating());
    // The changer refuses a push while it is animating, so the request has to be repeated after
    // the running change ends. A single attempt would leave the card read scene on screen and the
    // person without a result.
    SelectNextScene::showPaymentFailure(changer.get(), goods.get());
    ASSERT_TRUE(runUntil(
        [&] { return qobject_cast<PsResultBase*>(changer->activeSceneViewController()); }, 3000));
    auto* failure = qobject_cast<PsResultBase*>(changer->activeSceneViewController());
    EXPECT_EQ(failure->nibName(), "PsPaymentFailure");
    // O1 comes from the session's card and 100 from the goods. The session's usage type is set as
    // well, so the empty one below shows that it was left out on purpose.
    EXPECT_EQ(failure->orderID, "O1");
    EXPECT_EQ(failure->amount, 100);
    EXPECT_EQ(failure->usageType, "") << "the failure scene takes no usage type";
    grabToPng(window.get(), "PsPaymentFailure");
}

// A push that waits for the running change goes out only if its scene is
// still wanted then: one that stood for something that ended meanwhile
// never shows, and nothing of it completes.
TEST_F(PaymentScenesTest, AWaitingPushNoLongerWantedNeverGoesOut) {
    changer->pushSceneWithStyle(makeScene("card read"),
                                BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(changer->isAnimating());
    auto list = makeScene("list");
    bool wanted = true;
    bool askedWhenIdle = false;
    bool completed = false;
    // The first lambda is the completion, the second answers whether the scene is still wanted.
    // The answer must be read when the push is about to go out: it is true at this call and false
    // right after it.
    SelectNextScene::pushWhenIdle(
        changer.get(), list, [&] { completed = true; },
        [&] {
            // Latches once the question comes with no change running. Questions asked during the
            // animation do not count, since only the answer given when idle decides.
            askedWhenIdle = askedWhenIdle || !changer->isAnimating();
            return wanted;
        });
    wanted = false;
    ASSERT_TRUE(runUntil([&] { return askedWhenIdle; }, 3000));
    // The answer has been given at this point. Queued work runs first, so a push let through by
    // mistake would show in the checks that follow.
    drainEvents();
    EXPECT_NE(changer->activeSceneViewController(), list.get());
    EXPECT_FALSE(changer->isAnimating());
    EXPECT_FALSE(completed);
}

TEST_F(PaymentScenesTest, SignatureIsPushedAndTurnedToLandscape) {
    std::optional<SelectNextScene::SignatureValues> given;
    bool unionPayGiven = false;
    // Takes the place of the real signature scene and records what it is handed. It returns a
    // plain test scene, so the push and the turn can be watched without the signature's own
    // layout.
    SelectNextScene::setSignatureFactory([&](bool unionPay,
                                             const SelectNextScene::SignatureValues& v) {
        unionPayGiven = unionPay;
        given = v;
        return std::static_pointer_cast<BsSceneBase>(std::make_shared<FwScene>("signature", &log));
    });
    SelectNextScene::SignatureValues values;
    values.readerKsn = QStringLiteral("KSN");
    SelectNextScene::showSignature(changer.get(), true, values);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(unionPayGiven);
    // given is empty until the factory runs, which tells a factory never called from one called
    // with empty values.
    ASSERT_TRUE(given);
    EXPECT_EQ(given->readerKsn, QString("KSN"));
    EXPECT_FALSE(given->PINblock.has_value());
    // The turn to landscape is a change of its own and may end after the push does, so it gets its
    // own wait.
    ASSERT_TRUE(runUntil(
        [] {
            return InterfaceOrientation::isLandscape(Application::shared().statusBarOrientation());
        },
        3000));
    // The same values go in, KSN included, but with unionPay false the factory must receive none.
    // Had the factory not been called again, given would still hold KSN and the check would fail.
    SelectNextScene::showSignature(changer.get(), false, values);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(given->readerKsn.has_value()) << "the ordinary signature gets no values";
}
