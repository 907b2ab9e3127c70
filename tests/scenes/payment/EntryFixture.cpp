#include "EntryFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/accessory/MemoryLink.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcEADSessionController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "support/SceneGrab.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QUuid>

namespace zorv::test {

using Definition = PmPaymentConfigEntity::PmPaymentDefinition;
using Jpo = Definition::PmJpoDefinition;

// The controller is stopped and the owner's name cleared before the accessories are detached.
// Events from the detaching are drained before the session is closed and the fields are
// overwritten, so that handling them late does not disturb the cleared state.
void resetMp200Link() {
    auto& controller = PcCardReaderMP200Controller::instance();
    PcMP200BluetoothConnect& link = controller.mp200Connect();
    controller.stop();
    link.setNameOfInitiative(QString());
    for (const auto& accessory : AccessoryManager::shared().connectedAccessories())
        AccessoryManager::shared().detach(accessory);
    drainEvents();
    link.readerSessionController()->closeSession();
    link.setConnectedReaderSession(false);
    link.setMp200DeviceName(QString());
    link.blstatus().set(PcMP200BluetoothConnect::BT_OFFLINE);
    controller.resetMP200Data();
}

// The random part of the name gives each instance a link of its own. `name_` has to stay declared
// before `link_`, because members are initialized in that order and the link is looked up by this
// name.
SimulatedMp200::SimulatedMp200(const QString& version, sim::Mp200SimConfig::MessageForm form)
    : name_(QStringLiteral("entry-mp200-") + QUuid::createUuid().toString(QUuid::Id128)),
      link_(MemoryLink::named(name_)) {
    // Version and message form are set before the simulator joins the link, so it has them from
    // its first message on.
    reader_.config().appVersion = version;
    reader_.config().messageForm = form;
    reader_.attach(link_);
    auto& controller = PcCardReaderMP200Controller::instance();
    controller.mp200Connect().setNameOfInitiative(controller.className());
    controller.start(nullptr, nullptr, nullptr);
    AccessoryEndpoint endpoint;
    endpoint.kind = AccessoryEndpoint::Kind::Memory;
    endpoint.address = name_;
    endpoint.name = QStringLiteral("MP200");
    endpoint.protocolStrings = {QStringLiteral("com.zorv.mp200")};
    endpoint.serialNumber = QStringLiteral("SN00042");
    // Attached last, when the simulator is on the link and the controller has been started. The
    // endpoint's address is the link's name, which is how the two ends meet.
    accessory_ = AccessoryManager::shared().attach(endpoint);
}

// The destructor body runs before the members are destroyed, so the accessory is detached while
// the simulator and the link still exist.
SimulatedMp200::~SimulatedMp200() {
    resetMp200Link();
}

// Being online is not enough: the version the simulator was configured with must also have arrived
// in the controller's data. The result is false if that does not happen before runUntil gives up.
bool SimulatedMp200::ready() {
    const QString version = reader_.config().appVersion;
    return runUntil([&] {
        return PcCardReaderMP200Controller::isCardReaderOnline() &&
               PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() == version;
    });
}

// A null `image` gives false even for a label without a picture, so a missing resource cannot pass
// as a match. Both sides are converted because QImage's comparison also takes the pixel format
// into account.
bool showsImage(const QLabel* label, const QImage& image) {
    const QImage shown = label->pixmap().toImage();
    return !image.isNull() && shown.convertToFormat(QImage::Format_ARGB32) ==
                                  image.convertToFormat(QImage::Format_ARGB32);
}

namespace {

std::shared_ptr<StandInScene> standIn(std::vector<QString>& made, const QString& kind) {
    made.push_back(kind);
    return std::make_shared<StandInScene>(kind);
}

} // namespace

void EntryTest::SetUp() {
    // Kept for TearDown, since useInfoEntries may put another folder in its place during the test.
    oldOverlay_ = Bundle::current().overlayFolder();
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    Animator::setInstant(true);
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
    PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
    PcHttpConfig::instance().setCardThreeWay(false);
    PmTransactionEntity::instance().reset(false);
    PmPaymentConfigEntity::instance().reset();
    resetMp200Link();
    // The makers installed here capture `this`, so TearDown has to take them out before the
    // fixture is destroyed.
    PaymentSceneMakers::setCardReadMaker([this] { return standIn(made, "PsCardRead"); });
    PaymentSceneMakers::setReadQRPaymentMaker([this](const PaymentMethod& method, qint64 amount) {
        auto scene = standIn(made, "PsReadQRPayment");
        scene->method = method;
        scene->amount = amount;
        return scene;
    });
    PaymentSceneMakers::setMileAccrualEnterMaker([this](Airline airline) {
        auto scene = standIn(made, "PsMileAccrualEnter");
        scene->airline = airline;
        return scene;
    });
    PaymentSceneMakers::setMemberNumberSceneMaker(
        [this](Airline airline, qint64 amount, const QString& description) {
            auto scene = standIn(made, "memberNumberScene");
            scene->airline = airline;
            scene->amount = amount;
            scene->goodsDescription = description;
            return scene;
        });
    window = std::make_unique<Window>();
    Application::shared().setWindow(window.get());
}

// Waits for transitions, alerts, input suspensions and animations to end, and fails the test if
// one is left over. Then the window lets go of its root, the changer is released, and Application
// drops its raw pointers before the window they point to is destroyed.
void EntryTest::TearDown() {
    EXPECT_TRUE(waitIdle());
    if (PcAlertControllerManager::isShowingAlert())
        PpAlertViewController::dismissAlert();
    EXPECT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }, 3000));
    EXPECT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000))
        << "a suspension of input was left behind";
    EXPECT_TRUE(runUntil([] { return Animator::runningCount() == 0; }, 3000));
    window->setRootViewController(nullptr);
    changer.reset();
    Application::shared().setWindow(nullptr);
    Application::shared().setKeyWindow(nullptr);
    window.reset();
    drainEvents();
    PaymentSceneMakers::setCardReadMaker({});
    PaymentSceneMakers::setReadQRPaymentMaker({});
    PaymentSceneMakers::setMileAccrualEnterMaker({});
    PaymentSceneMakers::setMemberNumberSceneMaker({});
    resetMp200Link();
    PcHttpConfig::instance().setCardThreeWay(false);
    PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
    PmTransactionEntity::instance().reset(false);
    PmPaymentConfigEntity::instance().reset();
    Animator::setInstant(false);
    Device::current().setUserInterfaceIdiom(std::nullopt);
    Bundle::current().setOverlayFolder(oldOverlay_);
}

// The entries are pasted into the dictionary unescaped, so they must be valid XML, such as
// <key>A</key><string>b</string>. The file is closed before the bundle is pointed at its folder,
// so the whole text is on disk by then. If it cannot be opened, the old overlay stays.
void EntryTest::useInfoEntries(const QString& entries) {
    const QString folder = makeTempFolder(QStringLiteral("entry-bundle"));
    QFile file(folder + QStringLiteral("/Info.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                              "version=\"1.0\"><dict>%1</dict></plist>\n")
                   .arg(entries)
                   .toUtf8());
    file.close();
    Bundle::current().setOverlayFolder(folder);
}

// Drops the scenes shown so far; top() is null and depth() is 0 until the next show(). The idiom
// is set before the new window is created, so the window is built for that device.
void EntryTest::useDevice(bool pad) {
    EXPECT_TRUE(waitIdle());
    if (window)
        window->setRootViewController(nullptr);
    changer.reset();
    Device::current().setUserInterfaceIdiom(pad ? UserInterfaceIdiom::Pad
                                                : UserInterfaceIdiom::Phone);
    window = std::make_unique<Window>();
    Application::shared().setWindow(window.get());
}

// Builds the configuration aside and copies it into the singleton in one step. For {"001", {{"10",
// {}}, {"61", {3, 6}}}} it makes one definition with two plans, the first without counts. A method
// without plans still gets a definition, which differs from a method that is not listed.
void EntryTest::configure(const std::vector<MethodPlans>& methods) {
    PmPaymentConfigEntity config;
    std::vector<EntityPtr> definitions;
    for (const MethodPlans& method : methods) {
        auto definition = std::make_shared<Definition>();
        definition->paymentMethodCode = method.code;
        std::vector<EntityPtr> jpos;
        for (const auto& [code, counts] : method.plans) {
            auto jpo = std::make_shared<Jpo>();
            jpo->methodCode = code;
            jpo->installmentsTimes = counts;
            jpos.push_back(jpo);
        }
        definition->jpoDefinition->setEntities(jpos);
        definitions.push_back(definition);
    }
    config.paymentDefinition->setEntities(definitions);
    PmPaymentConfigEntity::instance().copyFrom(config);
}

void EntryTest::show(std::shared_ptr<BsSceneBase> first) {
    // Read before the std::move below, after which `first` is empty.
    EXPECT_EQ(first->loadError(), "") << first->nibName().toStdString();
    changer = BcSceneChangerController::create(std::move(first), 0.3);
    window->setRootViewController(changer);
    window->makeKeyAndVisible();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitIdle());
    drainEvents();
}

// Idle means that no transition runs and input is not suspended. Without a changer only the second
// condition counts. Returns false when `ms` milliseconds pass first.
bool EntryTest::waitIdle(int ms) {
    return runUntil(
        [this] {
            return (!changer || !changer->isAnimating()) &&
                   !Application::shared().isIgnoringInteractionEvents();
        },
        ms);
}

ViewController* EntryTest::top() const {
    return changer ? changer->activeSceneViewController() : nullptr;
}

int EntryTest::depth() const {
    int count = 0;
    if (changer)
        changer->forEachScene([&](BsSceneBase*) { ++count; });
    return count;
}

void EntryTest::tap(QWidget* w) {
    // The qualifier is needed: the member hides the free function, and a plain tap(w) would call
    // itself without end.
    test::tap(w);
}

// The first drain lets the tap's events start a scene change; otherwise waitIdle could find
// everything idle and return too early. The second one handles what the end of the change has
// posted.
void EntryTest::tapAndSettle(QWidget* button) {
    tap(button);
    drainEvents();
    EXPECT_TRUE(waitIdle());
    drainEvents();
}

void EntryTest::grab(QWidget* w, const QString& name) {
    drainEvents();
    grabToPng(w, name);
}

} // namespace zorv::test
