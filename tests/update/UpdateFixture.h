/*
 * Drives whole reader updates in one process and gathers what came of them. Setup starts the fake
 * server, points the update configuration at it, puts a manual clock into the shared timing and
 * scripts the reader's answers; a test then plugs the reader in and starts an update. Outcomes
 * arrive through a subscription on the shared record, while the simulator and the server keep the
 * messages and requests that reached them. Delays on the update's clock pass only when a test
 * advances it, so waiting for a delayed step needs that advance first. The second fixture enters
 * through ZorvHandler and collects the host's answers instead.
 */
#pragma once

// The library against the simulated reader on an in-memory link and the fake
// terminal-management server, on the update's own clock.
#include "TmsFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "reader/mp200/ControllerFixture.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "support/Tap.h"
#include "update/PmSdkReaderAppUpdateBTEntity.h"
#include "update/ReaderAppUpdateFlow.h"
#include "update/UpdateTiming.h"
#include "zorv/ZorvHandler.h"

#include <QPointer>

#include <QJsonArray>
#include <QTimer>

namespace zorv::test {

// Repeatable contents: seed 1 gives 1, 32, 63 and so on, modulo 256. As 31 is odd, 256 bytes in a
// row hold each value once, zero and values above 127 included, which text handling would damage.
inline QByteArray bytes(int size, int seed) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xff);
    return b;
}

class UpdateFlow : public ControllerFixture {
protected:
    using Record = PmSdkReaderAppUpdateBTEntity;

    sim::FakeTmsServer server;
    MemoryReader reader;
    ManualClock clock;
    // Copied while the fixture is constructed, before SetUp() puts in a pointer to this fixture's
    // clock, so TearDown() can restore the original timing.
    UpdateTiming saved = UpdateTiming::shared();
    std::shared_ptr<ReaderAppUpdateFlow> flow;
    // Set: begin() plugs the reader in and waits for its facts, nothing else.
    bool flowStartsItself = true;
    QStringList statuses;
    Subscription watch;

    void SetUp() override {
        ControllerFixture::SetUp();
        ASSERT_TRUE(server.listenPlain());
        pointUpdateConfigAt(server.baseUrl());
        UpdateTiming::shared().clock = &clock;
        reader.sim.config().script = sim::Mp200SimScript::fromJson(
            QJsonObject{{"AppBTUpdateStart",
                         QJsonArray{QJsonObject{{"ConnectionKind", "AppBTUpdateInitComplete"}}}},
                        {"AppBTUpdateLaunchUpdater",
                         QJsonArray{QJsonObject{{"ConnectionKind", "AppBTUpdateEnd"}}}}});
        // The record is a singleton that outlives the test. Starting it before subscribing keeps
        // any status change this makes out of statuses.
        Record::instance().startBTUpdate();
        watch = Record::instance().sdkBTUpdateStatus.subscribe(
            [this](const QString& now, const QString&) { statuses << now; });
    }
    void TearDown() override {
        // The flow goes first, and its queued events run out while the clock and the server they
        // may use still stand.
        flow.reset();
        drainEvents();
        UpdateTiming::shared() = saved;
        ControllerFixture::TearDown();
    }

    // Three files: 5000, 4096 and 10 bytes.
    void offerThreeFiles() {
        // Sizes are chosen around the 2048-byte section: 5000 leaves a short rest, 4096 fills two
        // sections exactly, 10 fits into one.
        server.files = {{"APPLI", "0", "V1", bytes(5000, 1)},
                        {"DATA1", "1", "V2", bytes(4096, 2)},
                        {"MCI1", "2", "V3", bytes(10, 3)}};
    }
    void begin(bool plugIn = true) {
        if (plugIn) {
            reader.plugIn();
            ASSERT_TRUE(runUntil([] {
                return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() !=
                       "----";
            }));
        }
        if (flowStartsItself) {
            flow = ReaderAppUpdateFlow::make(nullptr);
            flow->begin();
        }
        clock.advanceMs(UpdateTiming::shared().connectCheckDelayMs);
    }
    // Pending delays compare the update's clock with their due time on a
    // timer of their own; two turns of a slower timer let each of them look.
    static void letDelaysSeeTheClock() {
        int turns = 0;
        QTimer probe;
        probe.setInterval(50);
        QObject::connect(&probe, &QTimer::timeout, [&turns] { ++turns; });
        probe.start();
        ASSERT_TRUE(runUntil([&turns] { return turns >= 2; }));
    }
    bool finished() const { return !statuses.isEmpty() && statuses.last() != "idle"; }
    void waitForEnd() {
        ASSERT_TRUE(runUntil([this] { return finished(); }));
        // A second outcome still in the queue lands in statuses now, so tests that compare the
        // whole list notice it.
        drainEvents();
    }
    QList<sim::Mp200SimMessage> sent(const QString& kind) const {
        QList<sim::Mp200SimMessage> out;
        for (const auto& m : reader.sim.received())
            if (m.kind == kind)
                out << m;
        return out;
    }
    QList<qint64> sectionSizes(const QString& fileName) const {
        QList<qint64> sizes;
        for (const auto& m : sent("SendFile"))
            if (m.field("FileName") == fileName)
                sizes << m.fields.value("SplitDataSize").toInteger();
        return sizes;
    }
};

// The update as a host calls it, its alerts and their buttons.
class UpdateCall : public UpdateFlow {
protected:
    std::vector<ZorvResponseDictionary> answers;
    ZorvHandler handler;

    void SetUp() override {
        flowStartsItself = false;
        UpdateFlow::SetUp();
        Animator::setInstant(true);
    }
    void callUpdate(bool dialogs) {
        ZorvRequestDictionary header;
        header.insert(ZorvRequestParam::userId(), "merchant01");
        header.insert(ZorvRequestParam::userPassword(), "Secret1");
        header.insert(ZorvRequestParam::readerType(), "ctMP200");
        header.insert(ZorvRequestParam::locale(), "en");
        handler.requestReaderAppUpdateBT(
            header, {{ZorvRequestParam::progressDialog(), dialogs ? "1" : "0"}},
            [this](const ZorvResponseDictionary& r) { answers.push_back(r); });
        // The update's first events run before the clock moves; a delay armed after the advance
        // would count from the later time and stay pending.
        drainEvents();
        clock.advanceMs(UpdateTiming::shared().connectCheckDelayMs);
    }
    static AlertController* alert() {
        return PcAlertControllerManager::instance().alertView().get();
    }
    static bool alertSays(const QString& text) {
        return alert() && alert()->message() && alert()->message()->contains(text);
    }
    void press() {
        ASSERT_TRUE(alert());
        ASSERT_EQ(alert()->buttons().size(), 1);
        // An alert takes input a moment after it comes up: a person's press
        // before then goes nowhere.
        QPointer<QWidget> button = alert()->buttons().front();
        // The wait also ends if the button is destroyed meanwhile; the QPointer then reads null
        // instead of dangling.
        runUntil([&] { return !button || reachable(button); }, 3000);
        test::tap(button);
    }
};

} // namespace zorv::test
