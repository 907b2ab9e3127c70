/*
 * Puts a simulated MP200 on a local socket, links it to the shared reader controller and drives
 * the card-reading scene over that link. A test first listens on the socket, then attaches an
 * accessory pointing at it and waits until the reader's data has arrived, and may push the scene
 * before or after that. The controller and the transaction entity are singletons, so what one test
 * leaves in them would reach the next unless the tear-down takes it out in order.
 */
#include "CardReadFixture.h"

#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/ui/Application.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcEADSessionController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PsResultBase.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "support/TestSupport.h"

#include <QUuid>

namespace zorv::test {

void CardReadTest::SetUp() {
    CardSceneTest::SetUp();
    // Tests change this configuration, for example the app version, between set-up and
    // plugInReader, because the link asks for the reader's facts when it connects.
    reader.config() = sim::Mp200SimConfig{};
    reader.config().messageForm = sim::Mp200SimConfig::MessageForm::Json;
    socketName = QStringLiteral("zorv-cardread-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(reader.listen(socketName));
    PmTransactionEntity::instance().card.orderID.reset();
}

// The controller is stopped and the transaction dropped before the reader is unplugged, so the
// disconnect does not meet a running reading. The reader data is reset last: with an old app name
// left in it, the second wait in plugInReader would pass before the new link had answered.
void CardReadTest::TearDown() {
    PpAlertViewController::dismissAlert();
    runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }, 2000);
    auto& controller = PcCardReaderMP200Controller::instance();
    controller.stop();
    PmTransactionEntity::instance().mp200TransactionObject.reset();
    unplugReader();
    controller.mp200Connect().readerSessionController()->closeSession();
    controller.mp200Connect().setConnectedReaderSession(false);
    controller.resetMP200Data();
    CardSceneTest::TearDown();
    reader.clearReceived();
}

void CardReadTest::plugInReader() {
    AccessoryEndpoint e;
    e.kind = AccessoryEndpoint::Kind::LocalSocket;
    e.address = socketName;
    e.name = QStringLiteral("MP200");
    e.protocolStrings = {reader.config().protocolString};
    e.serialNumber = QStringLiteral("SN00765");
    accessory = AccessoryManager::shared().attach(e);
    ASSERT_TRUE(runUntil([this] { return reader.hostConnected(); }));
    // The reader's facts come in answer to the link's request.
    ASSERT_TRUE(runUntil([] {
        return !PcCardReaderMP200Controller::instance().mp200Data().mp200AppMyName().isEmpty();
    }));
}

void CardReadTest::unplugReader() {
    // The member is emptied before detach runs, so a test may unplug the reader itself and
    // TearDown can call this again without detaching twice.
    if (accessory)
        AccessoryManager::shared().detach(std::exchange(accessory, nullptr));
    drainEvents();
}

PsCardRead* CardReadTest::showCardRead() {
    auto scene = PaymentSceneMakers::cardRead();
    if (!scene) {
        ADD_FAILURE() << "no maker for the card-reading scene\n" << logText().toStdString();
        return nullptr;
    }
    changer()->pushSceneWithStyle(scene, BcSceneChangerTransitionStyle::SlideRightToLeft);
    if (!runUntil([&] { return scene->isVisible() && !changer()->isAnimating(); })) {
        ADD_FAILURE() << "the card-reading scene does not come up\n" << logText().toStdString();
        return nullptr;
    }
    drainEvents();
    // The reader may already have laid a wait over it.
    return qobject_cast<PsCardRead*>(scene.get());
}

QJsonObject CardReadTest::lastToReader(const QString& kind) const {
    // Searches from the newest message back. If no message of this kind came, the object is empty
    // and its values read as empty strings.
    const auto& all = reader.received();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->kind == kind)
            return it->fields;
    return {};
}

::testing::AssertionResult CardReadTest::tapAlertsUntilResult(int maxAlerts) {
    // With maxAlerts at 4 there are five passes: four alerts may be tapped, and the fifth pass is
    // there to find the result scene.
    for (int i = 0; i <= maxAlerts; ++i) {
        auto ended = [this] {
            return qobject_cast<PsResultBase*>(active()) && !changer()->isAnimating();
        };
        if (!runUntil([&] { return ended() || alert() != nullptr; }, 8000))
            return ::testing::AssertionFailure() << "neither an alert nor an end";
        if (ended())
            return ::testing::AssertionSuccess();
        AlertController* shown = alert();
        if (!runUntil([&] { return shown->isViewLoaded() && shown->view()->isVisible(); }, 3000))
            return ::testing::AssertionFailure() << "the alert does not come up";
        if (shown->buttons().size() != 1)
            return ::testing::AssertionFailure() << "an alert with a choice";
        tap(shown->buttons().front());
        // Compares with the tapped alert instead of waiting for none, because the next alert may
        // follow it directly.
        if (!runUntil([&] { return alert() != shown; }, 3000))
            return ::testing::AssertionFailure() << "the tapped alert stays";
        waitIdle();
    }
    return ::testing::AssertionFailure() << "no end after " << maxAlerts << " alerts";
}

} // namespace zorv::test
