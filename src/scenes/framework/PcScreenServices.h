#pragma once

#include "platform/foundation/Observable.h"

#include <QString>
#include <functional>

namespace zorv {

class PcMP200Transaction;

// What the screens need of the reader parts they cannot call directly: the
// MP200 card transaction and the iPos reader controller. Each installs its
// side here when it starts; until then every entry keeps its neutral default,
// so the screens run as if no such reader were there.
class PcScreenServices {
public:
    static PcScreenServices& instance();

    // Sends the cancel of a running MP200 transaction to the reader.
    std::function<void(PcMP200Transaction&)> cancelMp200Transaction;
    // Tells a running MP200 transaction that the host took its window back;
    // true when it ends the payment itself.
    std::function<bool(PcMP200Transaction&)> abandonMp200Transaction;

    // The iPos controller's "readerStatusString": every write is announced.
    Observable<QString> iPosReaderStatusString;
    std::function<bool()> isPosExist = [] {
        return false;
    };
    // Resets the reader; the completion runs on the main thread when it has
    // answered. Without a reader service it runs at once.
    std::function<void(std::function<void()>)> resetPos = [](std::function<void()> done) {
        if (done)
            done();
    };

    // Back to the neutral defaults (tests).
    void resetForTesting();

private:
    PcScreenServices() = default;
};

} // namespace zorv
