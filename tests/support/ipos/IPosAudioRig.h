#pragma once

#include "platform/audio/AudioRoute.h"
#include "platform/audio/SamplePipe.h"
#include "reader/ipos-device/AudioModem.h"
#include "reader/ipos-device/IPosTiming.h"
#include "reader/ipos-device/VPosAudio.h"
#include "sim/ipos/IPosAudioLink.h"
#include "sim/ipos/IPosCardProfile.h"
#include "sim/ipos/IPosReaderSim.h"

#include <memory>

namespace zorv::ipos {
class MPOSService;
}

namespace zorv::test {

// A simulated iPos reader on the audio jack, the whole way: the facade's
// transport is the audio-jack modem on the phone's end of a sample pipe, the
// reader's half of the modem and the frame-level reader sit on the device's
// end, and the plug goes into a loopback route. The reader meets one card
// profile per trade.
class IPosAudioRig {
public:
    // With a facade of its own on a route of its own; nothing shared changes.
    explicit IPosAudioRig(const ipos::IPosTiming& timing);
    ~IPosAudioRig();
    IPosAudioRig(const IPosAudioRig&) = delete;
    IPosAudioRig& operator=(const IPosAudioRig&) = delete;

    // The rig behind the library's shared facade and shared route, which the
    // adapter's instance and the screens use. Made on first use, for the life
    // of the process, as the shared facade is.
    static IPosAudioRig& shared();

    ipos::MPOSService& facade() { return *facade_; }
    LoopbackAudioRoute& route() { return *route_; }
    SamplePipe& pipe() { return pipe_; }
    ipos::VPosAudio& transport() { return transport_; }
    sim::IPosAudioLink& link() { return link_; }
    sim::IPosReaderSim& reader() { return reader_; }

    void plug() { route_->plug(QStringLiteral("Headset")); }
    void unplug() { route_->unplug(); }

    // The reader meets `card` from now on, in place of the card before. The
    // terms leave the terminal time open: the phone sends its clock's.
    void present(const sim::IPosCardProfile& card, sim::TradeTerms terms = anyTime());
    // The card being played; null before the first present().
    sim::IPosCardPlayer* player() { return player_.get(); }
    static sim::TradeTerms anyTime();

    // The facade has ended its runs and the link is closed: a trade is over
    // once this holds and the callbacks it posted have run.
    bool isSettled() const;

private:
    struct Shared {};
    explicit IPosAudioRig(Shared);

    SamplePipe pipe_;
    ipos::AudioModem modem_;
    ipos::VPosAudio transport_{pipe_.phone(), modem_};
    sim::IPosAudioLink link_{pipe_.device()};
    sim::IPosReaderSim reader_{link_};
    std::unique_ptr<sim::IPosCardPlayer> player_;
    std::unique_ptr<LoopbackAudioRoute> ownRoute_;
    LoopbackAudioRoute* route_ = nullptr;
    // Last: its runs end before the transport and the reader go.
    std::unique_ptr<ipos::MPOSService> ownFacade_;
    ipos::MPOSService* facade_ = nullptr;
};

} // namespace zorv::test
