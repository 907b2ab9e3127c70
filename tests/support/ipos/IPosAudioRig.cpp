#include "IPosAudioRig.h"

#include "reader/ipos/MPOSService.h"

namespace zorv::test {

IPosAudioRig::IPosAudioRig(const ipos::IPosTiming& timing)
    : ownRoute_(std::make_unique<LoopbackAudioRoute>()), route_(ownRoute_.get()),
      ownFacade_(std::make_unique<ipos::MPOSService>(timing, ownRoute_.get())),
      facade_(ownFacade_.get()) {
    ipos::MPOSService::registerTransport(0, [this] { return &transport_; });
    facade_->setPosType(0);
}

IPosAudioRig::IPosAudioRig(Shared) {
    // The shared facade follows the library's built-in route, a loopback one
    // unless a host installed another; only the loopback has a plug to pull.
    route_ = dynamic_cast<LoopbackAudioRoute*>(&AudioRoute::shared());
    if (!route_)
        qFatal("the simulated iPos reader needs the built-in loopback audio route");
    facade_ = &ipos::MPOSService::sharedInstance();
    ipos::MPOSService::registerTransport(0, [this] { return &transport_; });
    facade_->setPosType(0);
}

namespace {
IPosAudioRig* sharedRig = nullptr;
} // namespace

IPosAudioRig::~IPosAudioRig() {
    // The facade's runs end with the link; they must not outlive the reader.
    ownFacade_.reset();
    transport_.close();
    player_.reset();
    // A facade set up later must not find this rig's transport: the jack
    // goes back to the shared rig, or to the library's own.
    if (sharedRig)
        ipos::MPOSService::registerTransport(0, [] { return &sharedRig->transport(); });
    else
        ipos::MPOSService::registerTransport(0, [] { return &ipos::VPosAudio::getInstance(); });
}

IPosAudioRig& IPosAudioRig::shared() {
    // Lives for the process, as the shared facade that holds its transport.
    static IPosAudioRig* rig = sharedRig = new IPosAudioRig(Shared{});
    return *rig;
}

void IPosAudioRig::present(const sim::IPosCardProfile& card, sim::TradeTerms terms) {
    player_.reset();
    player_ = std::make_unique<sim::IPosCardPlayer>(reader_, card, std::move(terms));
}

sim::TradeTerms IPosAudioRig::anyTime() {
    sim::TradeTerms terms;
    terms.terminalTime.clear();
    return terms;
}

bool IPosAudioRig::isSettled() const {
    return facade_->isIdle() && facade_->discontState() != 1 && !transport_.isConnected();
}

} // namespace zorv::test
