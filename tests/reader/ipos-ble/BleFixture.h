/*
 * Puts a facade in front of a simulated Bluetooth reader so a test can run operations end to end
 * and read what the listener heard. The facade is declared last, so it is destroyed before the
 * listener and the module. settle() lets the facade, the simulated reader and the event queue come
 * to rest, so lines compared afterwards include late ones.
 */
#pragma once

#include "../ipos/FacadeFixture.h"

#include "platform/ble/SimBle.h"
#include "sim/ipos/IPosBleModule.h"

using Module = zorv::sim::IPosBleModule;

inline void useSimulatedRadio() {
    BleCentral::setBackend(BleCentral::Backend::Simulated);
    SimBleAir::setPoweredOn(true);
}

// A facade whose reader sits behind a simulated Bluetooth module, with
// reader time-outs of 20 ms a second.
class BleFacadeTest : public ::testing::Test {
public:
    // The comma expression selects the simulated radio before the module, the first member, is
    // constructed.
    explicit BleFacadeTest(Module::Profile profile, Module::Options options = {})
        : module((useSimulatedRadio(), profile), options), facade(IPosTiming::scaled(20)) {
        facade.setDelegate(listener);
    }
    ~BleFacadeTest() override { SimBleAir::setPoweredOn(true); }

    bool waitFor(const QString& line) {
        return test::runUntil([&] { return listener->has(line); });
    }
    void settle() {
        ASSERT_TRUE(test::runUntil([&] { return facade.isIdle() && facade.discontState() != 1; }));
        sim.sync();
        test::drainEvents();
    }
    // The lines that answer an operation.
    QStringList answers() {
        QStringList out;
        for (const QString& l : listener->seen())
            if (l == "id" || l.startsWith("error") || l == "no reader")
                out << l;
        return out;
    }

    Module module;
    Sim sim{module};
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    MPOSService facade;
};
