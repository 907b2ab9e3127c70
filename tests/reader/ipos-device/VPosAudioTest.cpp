/*
 * Runs the audio transport against a simulated reader, with a sample pipe between them that can
 * distort either direction. A command goes from the transport through the modem and pipe to the
 * link, which hands its frame to the simulator, and the reply comes back the same way. The tests
 * count configurations and frames at the reader's end, so they see repeats and refusals that the
 * reply alone would hide. The transport must be opened before a command is sent.
 */
#include "reader/ipos-device/VPosAudio.h"

#include "platform/audio/SamplePipe.h"
#include "reader/ipos-device/CommandDownlink.h"
#include "reader/ipos-device/CommandUplink.h"
#include "sim/ipos/IPosAudioLink.h"
#include "sim/ipos/IPosReaderSim.h"
#include "support/TestSupport.h"
#include "support/ipos/JackTiming.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace zorv;
using namespace zorv::ipos;
using Sim = zorv::sim::IPosReaderSim;
using Link = zorv::sim::IPosAudioLink;

namespace {
// The phone's transport and a simulated reader on the two ends of a pipe.
struct Jack {
    explicit Jack(Link::Settings settings = {}, const IPosTiming& timing = test::jackTiming())
        : link(pipe.device(), settings) {
        transport.setTiming(timing);
    }
    // Closes the transport while the modem, pipe and link it works with still exist; the members
    // are destroyed after this body.
    ~Jack() { transport.close(); }

    // One identity command; the reply's bytes, or nothing.
    std::optional<QByteArray> identity(qint64 seconds = 5) {
        transport.sendCommand(CommandDownlink(0x10, 0x00, 5));
        const Reply reply = transport.receiveCommandWaitResult(seconds);
        if (!reply)
            return std::nullopt;
        return reply->getAllBytes();
    }
    QByteArray expectedIdentity() const {
        return Sim::frame(0x24, 0x10, 0x00, 0, Sim::identityData(Sim::Identity()));
    }

    // Order matters: members are built from the top down, and transport and link both take an end
    // of the pipe, while sim takes the link.
    SamplePipe pipe;
    AudioModem modem;
    VPosAudio transport{pipe.phone(), modem};
    Link link;
    Sim sim{link};
};
} // namespace

TEST(VPosAudio, IdentityRoundTripOverTheJack) {
    Jack jack;
    jack.transport.open();
    ASSERT_TRUE(jack.transport.isConnected());
    const auto reply = jack.identity();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, jack.expectedIdentity());
    ASSERT_EQ(jack.sim.received().size(), 1);
    // 4d starts the frame and 0006 counts the six bytes 21 10 00 05 00 00. The last byte is the
    // XOR of those before it: 4d^06^21^10^05 = 7f.
    EXPECT_EQ(jack.sim.received()[0].toHex(), QByteArray("4d00062110000500007f"));
}

TEST(VPosAudio, RoundTripAtThePulseWidthLimits) {
    struct Case {
        int zero;
        int one;
    };
    // The pairs combine the ends of both ranges, 2 to 9 for a zero and 10 to 16 for a one. With
    // 9/10 the two widths differ by a single step.
    for (const Case& c : {Case{2, 10}, Case{9, 16}, Case{2, 16}, Case{9, 10}}) {
        Jack jack({c.zero, c.one});
        jack.transport.open();
        EXPECT_EQ(jack.identity(), jack.expectedIdentity()) << c.zero << "/" << c.one;
    }
}

TEST(VPosAudio, FrameSurvivesAPoorLine) {
    struct Case {
        const char* name;
        SamplePipe::Cues toReader;
        SamplePipe::Cues toPhone;
        Link::Cues reader;
    };
    SamplePipe::Cues noisy;
    noisy.noise = 200;
    noisy.glitchEvery = 101;
    noisy.gain = 0.4;
    SamplePipe::Cues split;
    split.oddSplits = true;
    SamplePipe::Cues lossy;
    lossy.dropBuffers = 2;
    lossy.lateMs = 1;
    SamplePipe::Cues echo;
    echo.echo = true;
    Link::Cues dropCell;
    dropCell.dropCells = 1;
    Link::Cues badCell;
    badCell.corruptCells = 1;
    Link::Cues pause;
    pause.pauseSamples = 400;
    const std::vector<Case> cases = {
        {"noise and glitches both ways", noisy, noisy, {}},
        {"odd-byte capture buffers", {}, split, {}},
        {"lost capture buffers both ways", lossy, lossy, {}},
        {"the phone hears itself", echo, {}, {}},
        {"a dropped cell", {}, {}, dropCell},
        {"a bad check byte", {}, {}, badCell},
        {"a pause mid-reply", {}, {}, pause},
    };
    for (const Case& c : cases) {
        Jack jack;
        // Cues belong to the sending end, so the Phone end gets what happens on the way to the
        // reader.
        jack.pipe.setCues(SamplePipe::End::Phone, c.toReader);
        jack.pipe.setCues(SamplePipe::End::Device, c.toPhone);
        jack.link.setCues(c.reader);
        jack.transport.open();
        EXPECT_EQ(jack.identity(), jack.expectedIdentity()) << c.name;
        // One frame at the reader shows that whatever the link repeats to get through is not
        // passed on as a second command.
        EXPECT_EQ(jack.sim.receivedCount(), 1) << c.name;
    }
}

TEST(VPosAudio, UnansweredLinksEndTheExchange) {
    struct Case {
        const char* name;
        Link::Cues reader;
        int configurations;
        int framesAtReader;
    };
    Link::Cues deaf;
    deaf.ignoreConfig = true;
    Link::Cues mute;
    mute.withholdAcks = true;
    // A reader that ignores configuration is asked three times and gets no frame. One that
    // withholds acknowledgements has been configured once and has seen the frame once, however
    // often it was sent.
    for (const Case& c :
         {Case{"configuration ignored", deaf, 3, 0}, Case{"never acknowledged", mute, 1, 1}}) {
        // Short only where the reader leaves the phone waiting.
        IPosTiming timing = test::jackTiming();
        if (c.reader.ignoreConfig) {
            timing.audioConfigWindowMs = IPosTiming::scaled(100).audioConfigWindowMs;
        } else {
            timing.audioSendWindows = IPosTiming().audioSendWindows;
        }
        Jack jack({}, timing);
        jack.link.setCues(c.reader);
        jack.transport.open();
        QElapsedTimer timer;
        timer.start();
        // The link gives up long before the reply's own time-out.
        EXPECT_FALSE(jack.identity(60)) << c.name;
        EXPECT_LT(timer.elapsed(), 3000) << c.name;
        // What the phone sent before it gave up may still be on the line.
        EXPECT_TRUE(test::runUntil([&] {
            return jack.link.configurationsSeen() == c.configurations &&
                   jack.sim.receivedCount() == c.framesAtReader;
        })) << c.name
            << ": " << jack.link.configurationsSeen() << " configurations, "
            << jack.sim.receivedCount() << " frames";
        // Comparing with 3 picks the first case: the configuration is still pending only where the
        // reader ignored it.
        EXPECT_EQ(jack.transport.configurationPending(), c.configurations == 3) << c.name;
    }
}

TEST(VPosAudio, ConfiguresOncePerOpen) {
    Jack jack;
    jack.transport.open();
    // The second open changes nothing: the audio session is still configured once.
    jack.transport.open();
    EXPECT_EQ(jack.pipe.sessionConfigurations(), 1);
    EXPECT_TRUE(jack.identity());
    EXPECT_TRUE(jack.identity());
    // The link is configured for the first command and the second one reuses that.
    EXPECT_EQ(jack.link.configurationsSeen(), 1);
    EXPECT_EQ(jack.transport.configurationsSent(), 1);

    jack.transport.close();
    jack.transport.close();
    EXPECT_TRUE(jack.transport.NeedQuit());
    EXPECT_FALSE(jack.transport.isConnected());
    jack.transport.open();
    EXPECT_TRUE(jack.identity());
    // Closing forgets the configuration, so the first command after reopening sends it again. The
    // counters at the reader's end run on across the close: two frames before it and one after
    // make three.
    EXPECT_EQ(jack.link.configurationsSeen(), 2);
    EXPECT_EQ(jack.sim.receivedCount(), 3);
}

TEST(VPosAudio, WriteBehindARunningReceiveIsSentAfterIt) {
    Jack jack;
    jack.transport.open();
    Sim::Cue silent;
    silent.silent = true;
    jack.sim.pushCue(silent);
    jack.transport.sendCommand(CommandDownlink(0x10, 0x00, 5));
    // Waits until the first frame has used up the silent cue; the command sent next then gets a
    // normal answer.
    ASSERT_TRUE(test::runUntil([&] { return jack.sim.receivedCount() == 1; }));
    // The reader keeps quiet: the next frame ends that receive and goes out.
    EXPECT_EQ(jack.identity(), jack.expectedIdentity());
    EXPECT_EQ(jack.sim.receivedCount(), 2);
}

TEST(VPosAudio, RefusesWhatTheLinkCannotCarry) {
    Jack jack;
    jack.transport.open();
    QElapsedTimer timer;
    timer.start();
    // One byte more than the 1,024 the link carries.
    jack.transport.sendRawPacket(QByteArray(1025, 'M'));
    EXPECT_FALSE(jack.transport.receiveCommandWaitResult(60));
    EXPECT_LT(timer.elapsed(), 3000);
    // No configuration was seen either, so the packet was refused before anything went out on the
    // line.
    EXPECT_EQ(jack.link.configurationsSeen(), 0);
    // The link is still good for the next frame.
    EXPECT_EQ(jack.identity(), jack.expectedIdentity());
}

TEST(VPosAudio, NoCaptureDeviceLeavesTheLinkDown) {
    Jack jack;
    jack.pipe.setPhoneInputFails(true);
    // A capture failure shows at once, in connect itself.
    EXPECT_FALSE(jack.transport.connect());
    EXPECT_FALSE(jack.transport.isConnected());
    EXPECT_TRUE(jack.transport.NeedQuit());
}

TEST(VPosAudio, NoPlaybackDeviceTakesTheLinkDownAtTheFirstFrame) {
    Jack jack;
    jack.pipe.setPhoneOutputFails(true);
    // A playback failure stays hidden here: connect succeeds, and the link goes down when the
    // first frame has to be played.
    EXPECT_TRUE(jack.transport.connect());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(jack.identity(60));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_FALSE(jack.transport.isConnected());
    EXPECT_EQ(jack.link.configurationsSeen(), 0);
}

TEST(VPosAudio, CollectsExactlyOneFrameFromTheReadersBytes) {
    // This is the reply a working exchange would bring, but here the test delivers the bytes
    // itself.
    const QByteArray identity = Sim::frame(0x24, 0x10, 0x00, 0, Sim::identityData(Sim::Identity()));
    // The largest frame the link carries: 1,024 bytes in all.
    const QByteArray largest = Sim::frame(0x24, 0x10, 0x00, 0, QByteArray(1014, 'L'));
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray frame;
        QByteArray after;
        bool arrives;
    };
    // In the last case 0400 declares 1,024 bytes after the length field. With the start byte, the
    // two length bytes and the check byte that makes 1,028, so the receive ends without a reply
    // even though a good frame follows.
    const std::vector<Case> cases = {
        {"noise before the start byte", QByteArray::fromHex("0013ff"), identity, {}, true},
        {"bytes after the frame", {}, identity, "XYZ", true},
        {"exactly 1024 bytes", {}, largest, {}, true},
        {"declared over 1024 bytes", QByteArray::fromHex("4d0400"), identity, {}, false},
    };
    for (const Case& c : cases) {
        Jack jack;
        jack.transport.open();
        Sim::Cue silent;
        // Keeps the simulator's own reply from mixing with the bytes put on the line below.
        silent.silent = true;
        jack.sim.pushCue(silent);
        jack.transport.sendCommand(CommandDownlink(0x10, 0x00, 5));
        // Once the command has reached the reader the link is configured, and the injected bytes
        // meet a phone that is expecting a reply.
        ASSERT_TRUE(test::runUntil([&] { return jack.sim.receivedCount() == 1; })) << c.name;
        // The reader's bytes, as its frame layer would hand them to the link.
        jack.link.toPhone(c.before + c.frame + c.after);
        QElapsedTimer timer;
        timer.start();
        const Reply reply = jack.transport.receiveCommandWaitResult(60);
        // The refused case must end early too, well before the 60 seconds allowed for a reply.
        EXPECT_LT(timer.elapsed(), 3000) << c.name;
        ASSERT_EQ(bool(reply), c.arrives) << c.name;
        if (reply) {
            EXPECT_EQ(reply->getAllBytes(), c.frame) << c.name;
        }
    }
}
