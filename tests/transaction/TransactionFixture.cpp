/*
 * Runs the MP200 payment flow against a simulated reader and a fake gateway, with simple scenes in
 * place of the card, signature and result screens. SetUp fills the shared session, installs scene
 * factories and opens a window; a test then shows the card scene, starts a transaction and feeds
 * it reader messages. A result scene sets the session's finish status, a subscription turns that
 * into a call on the operation, and its completion block stores the answer. Much of the state
 * lives in process-wide singletons, so TearDown has to clear it in a set order before the next
 * test.
 */
#include "TransactionFixture.h"

#include "support/LedgerPass.h"
#include "transaction/PcMP200TransactionCup.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "reader/mp200/MessageReader.h"
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"
#include "reader/mp200/PcBluetoothMP200CardReadType.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcEADSessionController.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/TestSupport.h"

#include "gateway/requests/PrCapture.h"
#include "support/Tap.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QJsonDocument>
#include <QPainter>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

namespace zorv::test {

namespace {
const QString kLogin = QStringLiteral("merchant-7");
const QString kPassword = QStringLiteral("s3cret-pass");
const QString kProtocol = QStringLiteral("com.zorv.mp200");

// Holds the finish-status subscription between SetUp, which adds it, and TearDown, which empties
// the list. The handler captures the fixture, so it must not stay subscribed after the test.
std::vector<Subscription>& subscriptions() {
    static std::vector<Subscription> s;
    return s;
}
} // namespace

// ---- Stand-ins ----

QWidget* StandInScene::loadView() {
    auto* root = new QWidget;
    root->setProperty("role", QStringLiteral("scene"));
    auto* layout = new QVBoxLayout(root);
    auto* label = new QLabel(caption_, root);
    label->setProperty("role", QStringLiteral("title"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return root;
}

// Counts the appearance for every role, but resumes the transaction just for the two waiting
// roles, and only if the session holds one. The PIN and application tests depend on this to go on
// after the scene change.
void StandInScene::viewDidAppear(bool animated) {
    PsPaymentSceneBase::viewDidAppear(animated);
    ++appearances;
    // The PIN and IC-application waiting scenes take the transaction over.
    if (role_ == TransactionSceneRole::InputPIN || role_ == TransactionSceneRole::SelectICApp)
        if (auto t = PmTransactionEntity::instance().mp200TransactionObject)
            t->resumeTransaction(false);
}

// Chooses the transaction class from the session's payment method, which must therefore be set
// beforehand. The caller passes the scene's own shared pointer as `self`, because the transaction
// takes its controller as one.
std::shared_ptr<PcMP200Transaction>
CardReadStandIn::startMp200(const std::shared_ptr<CardReadStandIn>& self) {
    auto& session = PmTransactionEntity::instance();
    // A UnionPay payment has a transaction of its own.
    std::shared_ptr<PcMP200Transaction> t;
    if (session.paymentMethod == PaymentMethod::unionPay())
        t = std::make_shared<PcMP200TransactionCup>();
    else
        t = std::make_shared<PcMP200Transaction>();
    // Stored before the start, because readerConnected finds the transaction through the session.
    session.mp200TransactionObject = t;
    t->sendChangeReadyWait();
    // The mode has to be set before the reader is reported connected, since readerConnected builds
    // its message from it.
    t->updateCardReadMode(session.paymentMethod);
    t->startTransaction(true, self);
    return t;
}

// Builds the start message from the session as it is at the moment of connection, so a later
// change of amount or method is not in it. An amount of 1200 goes out as the text "1200", and the
// time as fourteen digits.
void CardReadStandIn::readerConnected(bool isPractice) {
    ++connected;
    auto& session = PmTransactionEntity::instance();
    const auto& t = session.mp200TransactionObject;
    // Mode 4 means three-way reading here; a session without a transaction counts as not
    // three-way. In practice mode the last argument below is false even when the mode is 4.
    const bool threeWay = t && t->cardReadMode.get() == 4;
    PcCardReaderMP200Controller::instance().send(
        PcBluetoothJSONSendMP200Data::makeTransactionInitMessage(
            isPractice, QString::number(session.amount), session.paymentMethod.code(),
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")),
            PaymentPlans::jpoCode(session.paymentPlan), threeWay,
            fromPaymentMethod(session.paymentMethod, threeWay && !isPractice)));
}

// With `completes` off the scene just stays. Otherwise UnionPay goes directly to success, and
// other payments send a capture whose reply picks the success or the failure scene.
void SignatureStandIn::viewDidAppear(bool animated) {
    StandInScene::viewDidAppear(animated);
    if (!completes)
        return;
    if (unionPay_) {
        SelectNextScene::showPaymentSuccess(sceneChanger());
        return;
    }
    // Draws one stroke on white and encodes it in memory, so that the capture carries real PNG
    // data.
    QImage image(240, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(20, 60, 220, 20);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    PrCapture capture;
    capture.setOrderID(PmTransactionEntity::instance().card.orderID.value_or(QString()));
    // The reply comes later, when the changer may already be destroyed. The QPointer then turns
    // null, where a raw pointer would dangle.
    QPointer<BcSceneChangerController> changer(sceneChanger());
    test::withMoneyPass([&](const MoneyPass& pass) {
        capture.sendWithSignature(
            pass, png, [changer](auto) { SelectNextScene::showPaymentSuccess(changer.data()); },
            [changer](auto) { SelectNextScene::showPaymentFailure(changer.data()); });
    });
}

// Setting the status here calls the handler subscribed in SetUp, which compares it with fixed
// words. The text must match in case too: "success", but "Fail".
void ResultStandIn::viewDidAppear(bool animated) {
    PsResultBase::viewDidAppear(animated);
    PmTransactionEntity::instance().sdkPaymentFinishStatus.set(status_);
}

// ---- Fixture ----

void TransactionTest::SetUp() {
    // Idiom and instant animation are process-wide; TearDown puts both back.
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    Animator::setInstant(true);
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);

    ASSERT_TRUE(gateway.listenPlain());
    // The gateway and the library's configuration below get the same login and password.
    gateway.setAccount(kLogin, kPassword);
    ASSERT_TRUE(gateway.pointLibraryHere(makeTempFolder(QStringLiteral("transaction-gateway"))));
    PcHttpConfig& config = PcHttpConfig::instance();
    config.setLoginId(kLogin);
    config.setPassword(kPassword);
    config.setMerchantPassword(QString());
    config.setCardReaderType(CardReaderType::MP200);
    config.setCardThreeWay(false);

    auto& session = PmTransactionEntity::instance();
    // Comes before the payment fields are filled in, so that nothing from an earlier payment mixes
    // with them.
    session.reset(false);
    // Each test is one payment, with its own money.
    PaymentLedger::begin();
    session.paymentMethod = PaymentMethod::credit();
    session.amount = 1200;
    session.goodsDescription = QStringLiteral("Lunch set");

    // A fresh name per test keeps test processes running side by side from meeting on one socket.
    socketName = QStringLiteral("zorv-txn-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(reader.listen(socketName));

    TransactionScenes::setInputPINFactory([this] {
        ++pinScenes;
        return std::make_shared<StandInScene>(TransactionSceneRole::InputPIN,
                                              QStringLiteral("Enter the PIN on the reader"));
    });
    TransactionScenes::setSelectICAppFactory([this] {
        ++icScenes;
        return std::make_shared<StandInScene>(TransactionSceneRole::SelectICApp,
                                              QStringLiteral("Choose the application"));
    });
    // The flag is static, so a test that turned it on would otherwise change the next one.
    SignatureStandIn::completes = false;
    // A derived fixture can put its own factory in place after this SetUp has run.
    SelectNextScene::setSignatureFactory(
        [](bool unionPay, const SelectNextScene::SignatureValues&) {
            return std::make_shared<SignatureStandIn>(unionPay);
        });
    SelectNextScene::setPaymentSuccessFactory([] {
        return std::make_shared<ResultStandIn>(QStringLiteral("PsPaymentSuccess"),
                                               QStringLiteral("success"));
    });
    SelectNextScene::setPaymentFailureFactory([] {
        return std::make_shared<ResultStandIn>(QStringLiteral("PsPaymentFailure"),
                                               QStringLiteral("Fail"));
    });

    window = std::make_unique<Window>();
    Application::shared().setWindow(window.get());
    hostRoot = std::make_shared<ViewController>();
    window->setRootViewController(hostRoot);
    window->resize(390, 844);
    window->makeKeyAndVisible();
    QApplication::setActiveWindow(window.get());

    operation = std::make_unique<PcSdkSceneController>();
    operation->setCompletionBlock(
        [this](const ZorvResponseDictionary& r) { answers.push_back(r); });
    // The payment operation ends when a scene sets the finish status.
    subscriptions().push_back(
        session.sdkPaymentFinishStatus.subscribe([this](const QString& status, const QString&) {
            // A test can clear endOnFinishStatus to keep the operation open after a result scene
            // has appeared.
            if (!operation || !endOnFinishStatus)
                return;
            // The three words lead to the three ways of finishing; another status is ignored and
            // gives no answer.
            if (status == QLatin1String("success")) {
                ZorvResponseDictionary r;
                r.insert(ZorvResponseParam::status(), "success");
                operation->finish(r);
            } else if (status == QLatin1String("Fail")) {
                operation->finishWithTransactionError();
            } else if (status == QLatin1String("Cancel")) {
                operation->finishWithCancel();
            }
        }));
}

void TransactionTest::TearDown() {
    // No answer of this test may reach the next one.
    EXPECT_TRUE(runUntil([this] { return !transaction || !transaction->requestsInFlight(); }));
    PpAlertViewController::dismissAlert();
    // Waits up to two seconds for the alert to go, without failing the test if it stays.
    runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }, 2000);
    // Dropped before the operation is destroyed, because the handler uses it.
    subscriptions().clear();
    auto& controller = PcCardReaderMP200Controller::instance();
    controller.stop();
    PmTransactionEntity::instance().mp200TransactionObject.reset();
    transaction.reset();
    cardRead.reset();
    operation.reset();
    // Runs what the releases above have queued while the window and the root still exist.
    drainEvents();
    unplugReader();
    // The controller is shared by all tests, so its link state is cleared by hand.
    controller.mp200Connect().setNameOfInitiative(QString());
    controller.mp200Connect().readerSessionController()->closeSession();
    controller.mp200Connect().setConnectedReaderSession(false);
    // startTransaction waits until the reader's name is filled in. A name left from this test
    // would end that wait at once in the next.
    controller.resetMP200Data();
    // The PIN and application factories capture the fixture, so they must be gone before it is
    // destroyed.
    TransactionScenes::setInputPINFactory({});
    TransactionScenes::setSelectICAppFactory({});
    SelectNextScene::setSignatureFactory({});
    SelectNextScene::setPaymentSuccessFactory({});
    SelectNextScene::setPaymentFailureFactory({});
    EXPECT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000))
        << "a suspension of input was left behind";
    // The root is taken out of the window, and the window out of the application, before either is
    // released, so neither holder is left with a dead pointer.
    window->setRootViewController(nullptr);
    hostRoot.reset();
    Application::shared().setWindow(nullptr);
    Application::shared().setKeyWindow(nullptr);
    window.reset();
    drainEvents();
    PmTransactionEntity::instance().reset(false);
    Animator::setInstant(false);
    Device::current().setUserInterfaceIdiom(std::nullopt);
}

// Needs the simulator to be listening already, and returns once it has seen the connection. A
// failed ASSERT leaves just this helper; the caller runs on.
void TransactionTest::plugInReader() {
    AccessoryEndpoint e;
    e.kind = AccessoryEndpoint::Kind::LocalSocket;
    e.address = socketName;
    e.name = QStringLiteral("MP200");
    e.protocolStrings = {kProtocol};
    e.serialNumber = QStringLiteral("SN00765");
    accessory = AccessoryManager::shared().attach(e);
    ASSERT_TRUE(runUntil([this] { return reader.hostConnected(); }));
}

void TransactionTest::unplugReader() {
    // The member is emptied before detach runs, so a second call, such as the one in TearDown
    // after a test has unplugged the reader itself, does nothing.
    if (accessory)
        AccessoryManager::shared().detach(std::exchange(accessory, nullptr));
    drainEvents();
}

// Presents the scene first and attaches the reader after that, then waits for the scene change to
// end. The operation must exist, so SetUp has to have run.
void TransactionTest::showCardRead(bool plugIn) {
    cardRead = std::make_shared<CardReadStandIn>();
    operation->presentFullScreen(cardRead);
    if (plugIn)
        plugInReader();
    ASSERT_TRUE(settle());
    ASSERT_EQ(activeScene(), cardRead.get());
}

// Needs showCardRead first, as it uses the card scene. It returns a value, so it checks with
// EXPECT; gtest allows ASSERT just in functions returning void.
std::shared_ptr<PcMP200Transaction> TransactionTest::startTransaction() {
    transaction = cardRead->startMp200(cardRead);
    // The reader's facts come in answer to the link's request.
    EXPECT_TRUE(runUntil([] {
        return !PcCardReaderMP200Controller::instance().mp200Data().mp200AppMyName().isEmpty();
    }));
    settle();
    return transaction;
}

void TransactionTest::readerSends(const QJsonObject& object) {
    reader.sendMessage(object);
}

// Builds the message without the socket, so a test can hand it straight to the transaction and see
// the effect in a known order.
PcBlueToothDataPtr TransactionTest::message(const QJsonObject& object) {
    return readMessagePayload(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Empties the event queue first, so that a scene change still waiting there has begun before the
// changer is asked. No changer at all counts as idle.
bool TransactionTest::settle(int ms) {
    drainEvents();
    return runUntil(
        [] {
            BcSceneChangerController* c = currentSceneChanger();
            return !c || !c->isAnimating();
        },
        ms);
}

std::shared_ptr<AlertController> TransactionTest::alert() const {
    return PcAlertControllerManager::instance().alertView();
}

// Gives an empty string both when there is no alert and when the alert has no message.
QString TransactionTest::alertText() const {
    const auto a = alert();
    return a ? a->message().value_or(QString()) : QString();
}

// Waits for a visible alert with exactly one button, then for input to be free, taps, and waits
// until the alert has gone. Failures are reported here as well as returned, so the log tells which
// step stopped.
bool TransactionTest::tapAlert() {
    // A new alert, not the one tapped last (it may still be on its way out).
    std::shared_ptr<AlertController> shown;
    const bool up = runUntil(
        [&] {
            shown = alert();
            // lastTapped_ is a weak pointer: once the old alert is destroyed it locks to null, and
            // a new alert passes the comparison.
            return shown && shown != lastTapped_.lock() && shown->isViewLoaded() &&
                   shown->view()->isVisible() && shown->buttons().size() == 1;
        },
        3000);
    if (!up) {
        ADD_FAILURE() << "no alert to tap";
        return false;
    }
    // Input is suspended for a moment while an alert comes up.
    if (!runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000)) {
        ADD_FAILURE() << "input stays suspended under the alert";
        return false;
    }
    lastTapped_ = shown;
    test::tap(shown->buttons().front());
    // Another alert taking the place of this one also counts as gone.
    if (!runUntil([&] { return alert() != shown; }, 3000)) {
        ADD_FAILURE() << "the tapped alert stays";
        return false;
    }
    return settle();
}

// Unlike tapAlert it reports no failure itself, accepts several buttons and does not remember the
// alert as tapped. The caller has to check the result.
bool TransactionTest::tapAlertButton(const QString& title) {
    std::shared_ptr<AlertController> shown;
    Button* button = nullptr;
    const bool up = runUntil([&] {
        shown = alert();
        // Cleared on every poll, so that a button of an alert that has since gone is not tapped.
        // If two buttons share the title, the last one is taken.
        button = nullptr;
        if (!shown || !shown->isViewLoaded() || !shown->view()->isVisible())
            return false;
        for (Button* b : shown->buttons())
            if (b->text() == title)
                button = b;
        return button != nullptr && !Application::shared().isIgnoringInteractionEvents();
    });
    if (!up)
        return false;
    test::tap(button);
    return runUntil([&] { return alert() != shown; }) && settle();
}

ViewController* TransactionTest::activeScene() const {
    BcSceneChangerController* c = currentSceneChanger();
    return c ? c->activeSceneViewController() : nullptr;
}

bool TransactionTest::waitForAnswer(int ms) {
    return runUntil([this] { return !answers.empty(); }, ms);
}

// Turns both message forms into text, in the order received: JSON ones as compact JSON, others as
// the kind and its fields joined by semicolons, so kind A with fields 1 and 2 reads A;1;2.
QStringList TransactionTest::sentToReader() const {
    QStringList out;
    for (const auto& m : reader.received()) {
        if (m.json)
            out.append(QString::fromUtf8(QJsonDocument(m.fields).toJson(QJsonDocument::Compact)));
        else
            out.append((QStringList{m.kind} + m.legacyFields).join(QLatin1Char(';')));
    }
    return out;
}

// Searches from the newest request back, so a repeated command gives its latest one; null when
// there is none. The pointer refers to the gateway's own record, not to a copy.
const sim::RecordedRequest* TransactionTest::lastRequest(TransactionCommandType command) const {
    for (auto it = gateway.requests().rbegin(); it != gateway.requests().rend(); ++it)
        if (it->command == command)
            return &*it;
    return nullptr;
}

} // namespace zorv::test
