/*
 * Runs the facade over a simulated audio jack instead of the in-memory link. Commands go from the
 * facade through VPosAudio and its modem into a sample pipe, and the audio link at the other end
 * hands them to the simulated reader; replies take the same way back. The listener turns callbacks
 * into text lines, which the tests poll. A reader has to be plugged in before an operation, and
 * the facade has to settle before results are compared, because the link is closed only after the
 * callback.
 */
#include "reader/ipos/MPOSService.h"

#include "platform/audio/AudioRoute.h"
#include "platform/audio/QtAudioBackend.h"
#include "platform/audio/SamplePipe.h"

#include "reader/ipos-device/VPosAudio.h"
#include "sim/ipos/IPosAudioLink.h"
#include "sim/ipos/IPosReaderSim.h"
#include "support/TestSupport.h"
#include "support/ipos/JackTiming.h"
#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ipos;
using Sim = zorv::sim::IPosReaderSim;

namespace {
class Listener : public MPOSServiceListener {
public:
    void onMposIdResult(const TextDictionary& d) override { add("id", d); }
    void onMposInfoResult(const TextDictionary& d) override { add("info", d); }
    void onRequestMposConnected() override { add("connected"); }
    void onRequestMposDisconnected() override { add("disconnected"); }
    void onRequestNoMposDetected() override { add("no reader"); }
    void onError(ErrorPrefix e) override { add(QStringLiteral("error %1").arg(qint64(e))); }

    // Callbacks may run on another thread while a test polls, hence the lock. A callback without
    // data leaves the last dictionary in place, and allOnMain stays false once a single callback
    // has come from elsewhere.
    void add(const QString& line, const TextDictionary& d = {}) {
        std::lock_guard guard(mutex);
        lines << line;
        if (!d.isEmpty())
            last = d;
        allOnMain = allOnMain && isMainThread();
    }
    // Returns a copy made under the lock, so the caller can compare it while further callbacks
    // arrive.
    QStringList seen() {
        std::lock_guard guard(mutex);
        return lines;
    }
    void forget() {
        std::lock_guard guard(mutex);
        lines.clear();
    }

    std::mutex mutex;
    QStringList lines;
    TextDictionary last;
    bool allOnMain = true;
};

// The facade on the audio jack, a simulated reader at the other end.
class AudioFacadeTest : public ::testing::Test {
protected:
    // The transport must be registered before setPosType(0) looks it up. The registered function
    // hands out a pointer to a member, so the fixture remains the owner.
    explicit AudioFacadeTest(const IPosTiming& timing = test::jackTiming())
        : facade(timing, &route) {
        MPOSService::registerTransport(0, [this] { return &transport; });
        facade.setPosType(0);
        facade.setDelegate(listener);
    }
    // Closes the link while the pipe, the modem and the simulated reader still exist; the members
    // are destroyed only after this body.
    ~AudioFacadeTest() override { transport.close(); }

    // Starting the audio can already report "no reader", since no headset is in yet. Forgetting
    // the lines after "connected" gives the test an empty list to begin with.
    void plugIn() {
        facade.startAudio();
        route.plug("Headset");
        ASSERT_TRUE(test::runUntil([&] { return listener->seen().contains("connected"); }));
        listener->forget();
    }
    void settle() {
        // Idle alone is not enough: a disconnect state of 1 means the link is still being torn
        // down. Draining afterwards delivers callbacks already posted to the main thread.
        ASSERT_TRUE(test::runUntil([&] { return facade.isIdle() && facade.discontState() != 1; }));
        test::drainEvents();
    }

    // The order matters. The transport and the link take the two ends of the pipe, and the facade
    // comes last so that it is destroyed before the things it uses.
    SamplePipe pipe;
    AudioModem modem;
    VPosAudio transport{pipe.phone(), modem};
    sim::IPosAudioLink link{pipe.device()};
    Sim sim{link};
    LoopbackAudioRoute route;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    MPOSService facade;
};
} // namespace

TEST_F(AudioFacadeTest, IdentityAndInformationOverTheJack) {
    plugIn();
    // Disturbs both directions, so commands and replies alike must survive it. It is set after
    // plugging in and stays on for both operations.
    SamplePipe::Cues noisy;
    noisy.noise = 200;
    noisy.glitchEvery = 89;
    pipe.setCues(SamplePipe::End::Phone, noisy);
    pipe.setCues(SamplePipe::End::Device, noisy);

    facade.getMPosId();
    ASSERT_TRUE(test::runUntil([&] { return listener->seen().contains("id"); }));
    settle();
    EXPECT_EQ(listener->last.value("posId"), "A1B2C3D4E5F60718");
    EXPECT_EQ(listener->last.value("csn"), "CAFE0001");

    facade.getMPosInfo();
    ASSERT_TRUE(test::runUntil([&] { return listener->seen().contains("info"); }));
    settle();
    EXPECT_EQ(listener->last.value("batteryLevel"), "4000mV");
    EXPECT_EQ(listener->seen(), QStringList({"id", "info"}));
    EXPECT_TRUE(listener->allOnMain);
    EXPECT_FALSE(transport.isConnected()) << "the link is closed after every operation";
}

// The link gives up on a reader that leaves it waiting at a tenth of the
// reader's pace. One error either way is all a reader that fails can get.
class AudioFacadeGivingUp : public AudioFacadeTest {
protected:
    // Scaled to 100 where 1000 is real time, so a wait of 5 seconds takes half a second.
    AudioFacadeGivingUp() : AudioFacadeTest(IPosTiming::scaled(100)) {}
};

TEST_F(AudioFacadeGivingUp, ReaderThatFailsTheLinkGivesOneError) {
    struct Case {
        const char* name;
        sim::IPosAudioLink::Cues reader;
    };
    sim::IPosAudioLink::Cues deaf;
    deaf.ignoreConfig = true;
    sim::IPosAudioLink::Cues mute;
    mute.withholdAcks = true;
    for (const Case& c : {Case{"ignores configuration", deaf}, Case{"never acknowledges", mute}}) {
        listener->forget();
        link.setCues(c.reader);
        // A failed link can clear the facade's record that a reader is present. Without plugging
        // in again, the next case would end in "no reader" and test nothing.
        if (!facade.isPosExistFlag())
            plugIn();
        facade.getMPosId();
        ASSERT_TRUE(test::runUntil([&] { return !listener->seen().isEmpty(); })) << c.name;
        settle();
        // One copy serves the checks and the failure messages, so they speak of the same moment.
        const QStringList seen = listener->seen();
        ASSERT_EQ(seen.size(), 1) << c.name << seen.join(",").toStdString();
        EXPECT_TRUE(seen[0].startsWith("error")) << c.name << seen[0].toStdString();
    }
}

TEST_F(AudioFacadeTest, UnpluggedMidExchangeEndsIt) {
    plugIn();
    Sim::Cue silent;
    silent.silent = true;
    sim.pushCue(silent);
    facade.getMPosId();
    // Unplugging before the command has arrived would test a refused start, not a broken exchange.
    ASSERT_TRUE(test::runUntil([&] { return sim.receivedCount() == 1; }));
    route.unplug();
    ASSERT_TRUE(test::runUntil([&] { return listener->seen().contains("disconnected"); }));
    settle();
    EXPECT_FALSE(listener->seen().contains("id"));
    EXPECT_FALSE(transport.isConnected());
}

// Uses the machine's real audio devices, so the outcome depends on where it runs. A callback must
// come and the facade must end idle in either case; the exact answer is fixed only where there is
// no default audio input.
TEST(AudioFacadeOnDevices, NoSoundCardMeansNoReaderDetected) {
    QtAudioBackend devices;
    AudioModem modem;
    VPosAudio transport(devices, modem);
    LoopbackAudioRoute route;
    MPOSService facade(IPosTiming::scaled(100), &route);
    MPOSService::registerTransport(0, [&] { return &transport; });
    facade.setPosType(0);
    auto listener = std::make_shared<Listener>();
    facade.setDelegate(listener);
    facade.startAudio();
    route.plug("Headset");
    ASSERT_TRUE(test::runUntil([&] { return listener->seen().contains("connected"); }));
    listener->forget();

    facade.getMPosId();
    ASSERT_TRUE(test::runUntil([&] { return !listener->seen().isEmpty(); }));
    ASSERT_TRUE(test::runUntil([&] { return facade.isIdle(); }));
    test::drainEvents();
    if (QMediaDevices::defaultAudioInput().isNull()) {
        EXPECT_EQ(listener->seen(), QStringList({"no reader"}));
    }
    transport.close();
}
