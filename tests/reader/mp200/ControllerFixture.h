/*
 * Gives controller tests a clean start and a simulated reader to plug in. The controller, the
 * accessory manager and the notification center are shared instances that outlive a test, so the
 * fixture resets them both before and after each one. A test calls start() to install handlers
 * that count connects and losses and collect messages, then attaches a MemoryReader, whose
 * simulator answers over its own link. Deliveries need the event loop, which the test has to run.
 */
#pragma once

#include "platform/accessory/AccessoryManager.h"
#include "platform/accessory/MemoryLink.h"
#include "platform/foundation/NotificationCenter.h"
#include "reader/mp200/ApplicationNotificationNames.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcEADSessionController.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/TestSupport.h"

#include <QUuid>
#include <gtest/gtest.h>

// Readable QString in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace zorv::test {

inline const QString kReaderProtocol = QStringLiteral("com.zorv.mp200");

// The reader controller owning the link, with no reader attached and no
// handlers, and what its handlers saw.
class ControllerFixture : public ::testing::Test {
protected:
    PcCardReaderMP200Controller& controller = PcCardReaderMP200Controller::instance();
    QList<PcBlueToothDataPtr> messages;
    int connects = 0;
    int disconnects = 0;

    // The owner tag is taken back first: under another name the controller ignores accessory
    // events.
    void SetUp() override {
        controller.mp200Connect().setNameOfInitiative(controller.className());
        reset();
    }
    void TearDown() override { reset(); }

    // Stops the controller before detaching, so that these detaches are not reported to handlers
    // that may refer to locals of a finished test. The counters are cleared last, with whatever
    // the steps above added.
    void reset() {
        controller.stop();
        // A test may have ended in the background, where arrivals are held back.
        NotificationCenter::defaultCenter().post(mp200::applicationDidBecomeActive);
        for (const auto& a : AccessoryManager::shared().connectedAccessories())
            AccessoryManager::shared().detach(a);
        drainEvents();
        // A test that took the owner tag away may leave a session behind.
        controller.mp200Connect().readerSessionController()->closeSession();
        controller.mp200Connect().setConnectedReaderSession(false);
        // Facts left from the last reader would keep the controller from asking the next one.
        controller.resetMP200Data();
        messages.clear();
        connects = disconnects = 0;
    }

    // True when a reader was already plugged in and is connected on return; false when the
    // handlers are still waiting for one.
    bool start() {
        return controller.start([this] { ++connects; }, [this] { ++disconnects; },
                                [this](const PcBlueToothDataPtr& m) { messages.append(m); });
    }

public:
    static QString uniqueName(const char* stem) {
        return QString::fromLatin1(stem) + QUuid::createUuid().toString(QUuid::Id128);
    }

    static AccessoryEndpoint endpoint(AccessoryEndpoint::Kind kind, const QString& address,
                                      const QString& serial = QStringLiteral("SN00042"),
                                      const QString& protocol = kReaderProtocol) {
        AccessoryEndpoint e;
        e.kind = kind;
        e.address = address;
        e.name = QStringLiteral("MP200");
        e.protocolStrings = {protocol};
        e.serialNumber = serial;
        return e;
    }

protected:
    QStringList kinds() const {
        QStringList k;
        for (const auto& m : messages)
            k.append(m->connectionKind.value_or(QStringLiteral("<none>")));
        return k;
    }
    bool online() const { return PcCardReaderMP200Controller::isCardReaderOnline(); }
};

// A simulated reader on its own in-memory link.
struct MemoryReader {
    // Declared before link, which is built from it; plugIn uses it again as the endpoint's
    // address.
    QString name = ControllerFixture::uniqueName("mp200-");
    std::shared_ptr<MemoryLink> link = MemoryLink::named(name);
    sim::Mp200Simulator sim;

    explicit MemoryReader(
        const QString& version = QStringLiteral("11"),
        sim::Mp200SimConfig::MessageForm form = sim::Mp200SimConfig::MessageForm::ByVersion) {
        // Configured before the link is attached, so the first answer already has this version and
        // form.
        sim.config().appVersion = version;
        sim.config().messageForm = form;
        sim.attach(link);
    }
    // A second call brings the same device back as a new accessory on the same link.
    AccessoryPtr plugIn(const QString& serial = QStringLiteral("SN00042"),
                        const QString& protocol = kReaderProtocol) {
        return AccessoryManager::shared().attach(
            ControllerFixture::endpoint(AccessoryEndpoint::Kind::Memory, name, serial, protocol));
    }
};

} // namespace zorv::test
