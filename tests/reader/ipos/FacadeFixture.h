#pragma once

#include "reader/ipos/MPOSService.h"

#include "platform/audio/AudioRoute.h"
#include "platform/foundation/Dispatch.h"
#include "reader/ipos-device/VPosMemory.h"
#include "sim/ipos/IPosMemoryLink.h"
#include "sim/ipos/IPosReaderSim.h"
#include "support/SkippingClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace zorv;
using namespace zorv::ipos;
using Sim = zorv::sim::IPosReaderSim;

inline QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Records every callback as a line, and where it ran.
class RecordingListener : public MPOSServiceListener {
public:
    void onMposIdResult(const TextDictionary& d) override { add("id", d); }
    void onMposInfoResult(const TextDictionary& d) override { add("info", d); }
    void onRequestMposConnected() override { add("connected"); }
    void onRequestMposDisconnected() override { add("disconnected"); }
    void onRequestNoMposDetected() override { add("no reader"); }
    void onError(ErrorPrefix e) override { add(QStringLiteral("error %1").arg(qint64(e))); }
    void onRequestDisplay(qint64 d) override { add(QStringLiteral("display %1").arg(d)); }
    void onRequestTransactionResult(TransactionResult r) override {
        add(QStringLiteral("result %1").arg(qint64(r)));
    }
    void onDoTradeResult(qint64 r, const TextDictionary&) override {
        add(QStringLiteral("trade %1").arg(r));
    }
    void onEmvICCExceptionData(const QString& tlv) override { add("exception " + tlv); }
    void onReturnSetSleepTimeResult(bool ok) override { add(QStringLiteral("sleep %1").arg(ok)); }
    void onUpdatePosFirmwareResult(qint64 r) override { add(QStringLiteral("upgrade %1").arg(r)); }
    void onRequestCalculateMac(const QString& mac) override { add("mac " + mac); }
    void onPinKeyTDESResult(const QString& encPin) override { add("tdes " + encPin); }
    void onRequestUpdateWorkKeyResult(qint64 r) override {
        add(QStringLiteral("workkey %1").arg(r));
    }
    void onReturnSetMasterKeyResult(bool ok) override {
        add(QStringLiteral("masterkey %1").arg(ok));
    }
    void onUpdateMasterKeyResult(bool ok, const TextDictionary& d) override {
        add(QStringLiteral("update %1").arg(ok), d);
    }
    void onDownloadRsaPublicKeyResult(const TextDictionary& d) override { add("rsa", d); }
    void onReturnCustomConfigResult(bool ok, const QString& config) override {
        add(QStringLiteral("config %1 ").arg(ok) + config);
    }

    void add(const QString& line, const TextDictionary& d = {}) {
        std::lock_guard guard(mutex);
        lines << line;
        if (!d.isEmpty())
            last = d;
        allOnMain = allOnMain && isMainThread();
        thread = std::this_thread::get_id();
    }
    QStringList seen() {
        std::lock_guard guard(mutex);
        return lines;
    }
    bool has(const QString& line) { return seen().contains(line); }

    std::mutex mutex;
    QStringList lines;
    TextDictionary last;
    bool allOnMain = true;
    std::thread::id thread;
};

// A facade on an in-memory link to a simulated reader, on a loopback audio
// route. The reader runs on a thread of its own, which a loaded machine may
// run late: its answers get the reader's real time limits, on a clock that a
// test which means a time-out skips (test::runOut).
class FacadeTest : public ::testing::Test {
protected:
    FacadeTest() : facade(IPosTiming::scaled(1000, &clock), &route) {
        MPOSService::registerTransport(0, [this] { return &transport; });
        facade.setPosType(0);
        facade.setDelegate(listener);
    }
    void plugIn() {
        facade.startAudio();
        route.plug("Headset");
        ASSERT_TRUE(test::runUntil([&] { return listener->has("connected"); }));
        std::lock_guard guard(listener->mutex);
        listener->lines.clear();
    }
    bool waitFor(const QString& line) {
        return test::runUntil([&] { return listener->has(line); });
    }
    // Lets the queue finish and the callbacks it posted arrive.
    void settle() {
        ASSERT_TRUE(test::runUntil([&] { return facade.isIdle() && facade.discontState() != 1; }));
        sim.sync();
        test::drainEvents();
    }
    // Lets the exchange waiting on a reader that has stopped answering run
    // out, once the reader has the `frames`-th frame and has sent all it will.
    bool runOutSilence(int frames) {
        return test::runOut(clock, [&] {
            if (sim.receivedCount() < frames)
                return false;
            sim.sync();
            return true;
        });
    }

    // Ending a reader's operation first gives another thread a while to tear
    // the link down; skips that wait once it has begun.
    bool runOutTeardownWait() {
        return test::runOut(
            clock, [&] { return facade.discontState() == 1; }, IPosTiming().exitWaitMs);
    }

    test::SkippingClock clock;
    LoopbackAudioRoute route;
    VPosMemory transport;
    sim::IPosMemoryLink simLink{transport};
    Sim sim{simLink};
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    MPOSService facade;
};
