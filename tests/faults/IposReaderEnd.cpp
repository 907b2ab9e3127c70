/*
 * Fakes a reader failure by calling the reader library's own callbacks on the shared rig, or by
 * pulling its plug, so the adapter takes its normal failure path. Tests call endReader first, then
 * letSceneHearTheReader to pump events until the adapter is at rest.
 */
#include "IposReaderEnd.h"

#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "reader/ipos/MPOSService.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

namespace zorv::test {

const char* nameOf(ReaderEnd end) {
    // Indexed by the enumerator's value, so the order must match ReaderEnd: Unplugged is 2 and
    // picks the third name.
    static const char* const names[] = {"ReaderError",    "ReaderResult", "Unplugged",
                                        "ReaderTimedOut", "CmdTimedOut",  "OnlineTimedOut"};
    return names[int(end)];
}

void PrintTo(ReaderEnd end, std::ostream* os) {
    *os << nameOf(end);
}

void endReader(ReaderEnd end) {
    IPosAudioRig& rig = IPosAudioRig::shared();
    switch (end) {
    case ReaderEnd::Error:
        return rig.facade().onError(ErrorPrefix::Unknown);
    case ReaderEnd::Result:
        return rig.facade().onRequestTransactionResult(TransactionResult::Terminated);
    case ReaderEnd::Unplugged:
        return rig.unplug();
    case ReaderEnd::TimedOut:
        return rig.facade().onError(ErrorPrefix::Timeout);
    case ReaderEnd::CmdTimedOut:
        return rig.facade().onError(ErrorPrefix::CmdTimeout);
    case ReaderEnd::OnlineTimedOut:
        return rig.facade().onError(ErrorPrefix::IccOnlineTimeout);
    }
}

void letSceneHearTheReader() {
    IPosAudioRig& rig = IPosAudioRig::shared();
    const PcCardReaderiPosController& adapter = PcCardReaderiPosController::instance();
    // Delivers what is already queued first, since the condition below may hold before the
    // reader's word has arrived.
    drainEvents();
    runUntil([&] {
        // With the plug out, the adapter must also have recorded the disconnect.
        const bool plugged = rig.route().outputPortTypes().contains(AudioRoute::PortHeadphones);
        return rig.isSettled() && !adapter.isResetting() &&
               (plugged || adapter.readerStatusFlag() == iPosConnectType::Disconnected);
    });
    drainEvents();
}

} // namespace zorv::test
