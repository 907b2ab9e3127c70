/*
 * Ends or resets a running reader operation, sends short control commands, and follows the audio
 * route to tell whether a reader is plugged in. exit() and the two resets coordinate with other
 * threads through the discont and rst states, so those are set around the blocking steps. Route
 * changes arrive after startAudio() and end in onRouteChanged(), which compares the route with the
 * exist flag, so a plug or unplug is reported on the change and not on every notification.
 */
#include "reader/ipos/MPOSService.h"

#include "platform/audio/AudioRoute.h"
#include "platform/foundation/Log.h"

namespace zorv::ipos {

namespace {
constexpr qint64 ExitSeconds = 5;
constexpr qint64 SingleCommandSeconds = 30;
constexpr int ShowLogoExitTries = 3;
} // namespace

Reply MPOSService::exchange(Vpos& pos, const CommandDownlink& command, qint64 seconds) {
    return pos.exchange(command, seconds);
}

bool MPOSService::exit() {
    Vpos* p = pos();
    if (p && automaticDisconnectFlag())
        p->close();
    // State 1 has to be set before the wait below, whose condition is that the state has left 1.
    // If nobody moves it within exitWaitMs, this thread sets 2 itself.
    setDiscontState(1);
    if (p)
        p->close();
    clearOperationOperands();
    // Another thread finishing its teardown (2) or a reset (0) ends this early.
    if (!waitState(timing_.exitWaitMs, [this] { return discontState() != 1; }))
        setDiscontState(2);
    bool outcome = false;
    // The exit command needs a link, so one is brought up again after the close. With no Vpos the
    // outcome stays false.
    if (connect() && p)
        outcome = exit_pos_trade(*p);
    disConnect();
    return outcome;
}

bool MPOSService::exit_pos_trade(Vpos& pos, bool isCheckCmd) {
    const Reply reply = exchange(pos, CommandDownlink(CmdId::Exit, 0, 0, ExitSeconds), ExitSeconds);
    // Without isCheckCmd the reply is not looked at and the result is true.
    return isCheckCmd ? checkCmdId(reply) : true;
}

Reply MPOSService::inquireResult(Vpos& pos) {
    return exchange(pos, CommandDownlink(CmdId::Inquire, 0, 0, SingleCommandSeconds),
                    SingleCommandSeconds);
}

Reply MPOSService::retransmission(Vpos& pos) {
    return exchange(pos, CommandDownlink(0x20, 0xB0, SingleCommandSeconds), SingleCommandSeconds);
}

Reply MPOSService::resetPos(Vpos& pos) {
    return exchange(pos, CommandDownlink(0x20, 0x30, SingleCommandSeconds), SingleCommandSeconds);
}

void MPOSService::showLogo(Vpos& pos) {
    for (int i = 0; i < ShowLogoExitTries; ++i)
        if (exit_pos_trade(pos))
            break;
    exchange(pos, CommandDownlink(0x41, 0x10, SingleCommandSeconds), SingleCommandSeconds);
}

bool MPOSService::resetPos() {
    setDiscontState(0);
    setRstState(0);
    bool outcome = true;
    // Only a running trade needs the exit command; rst state 1 spans that call and 2 marks its
    // end. Otherwise dropping the link is enough and the outcome stays true.
    if (isTradeFlag()) {
        setRstState(1);
        outcome = exit();
        setRstState(2);
    } else {
        disConnect();
    }
    setIsTradeFlag(false);
    return outcome;
}

bool MPOSService::resetPosStatus() {
    setDiscontState(0);
    setRstState(0);
    if (!isPosExistFlag())
        return true;
    setRstState(1);
    // The outcome of exit() is dropped: this variant returns true either way.
    exit();
    setRstState(2);
    setIsTradeFlag(false);
    disConnect();
    return true;
}

// --- audio route ---

void MPOSService::startAudio() {
    // A second call must not add another listener, since routeListener_ holds just one handle.
    if (isOpenAudio())
        return;
    routeListener_ = route_->addListener(
        [this](const AudioRouteChange& change) { audioRouteChangeListenerCallback(change); });
    setIsOpenAudio(true);
    // A headset plugged in before the listener existed sends no change, so the current route is
    // examined at once.
    onRouteChanged();
}

void MPOSService::stopAudio() {
    if (isOpenAudio())
        route_->removeListener(routeListener_);
    setIsOpenAudio(false);
    setIsPosExistFlag(false);
    setAutomaticDisconnectFlag(true);
    disConnect();
}

void MPOSService::audioRouteChangeListenerCallback(const AudioRouteChange& change) {
    zlog(LogArea::IPos) << "[MPOSService] audio route now" << change.routeName;
    // The change's own route name serves the log alone; onRouteChanged() reads the current route
    // again when it runs.
    doDeldgateCallBack(31, [](MPOSService& s, MPOSServiceListener&) { s.onRouteChanged(); });
}

void MPOSService::onRouteChanged() {
    const QString route = route_->currentRoute();
    const bool headset =
        route.contains(QLatin1String("Headphone")) || route.contains(QLatin1String("Headset"));
    if (!headset) {
        setAutomaticDisconnectFlag(true);
        // A known reader that vanishes is reported as disconnected, after any running trade is
        // dropped. If none was known, each call reports that no reader is detected.
        if (isPosExistFlag()) {
            if (isTradeFlag()) {
                disConnect();
                setIsTradeFlag(false);
            }
            setIsPosExistFlag(false);
            onRequestMposDisconnected();
        } else {
            onRequestNoMposDetected();
        }
    } else if (!isPosExistFlag()) {
        setIsPosExistFlag(true);
        onRequestMposConnected();
    }
}

// Works from the reason code without reading the route. Losing a device ends a running trade even
// if the exist flag is clear, and other reasons change nothing.
void MPOSService::audioRouteChangeListenerCallback2(qint64 reason) {
    constexpr qint64 NewDeviceAvailable = 1;
    constexpr qint64 OldDeviceUnavailable = 2;
    if (reason == OldDeviceUnavailable) {
        setAutomaticDisconnectFlag(true);
        if (isTradeFlag()) {
            disConnect();
            setIsTradeFlag(false);
        }
        if (isPosExistFlag()) {
            setIsPosExistFlag(false);
            onRequestMposDisconnected();
        }
    } else if (reason == NewDeviceAvailable && !isPosExistFlag()) {
        setIsPosExistFlag(true);
        onRequestMposConnected();
    }
}

} // namespace zorv::ipos
