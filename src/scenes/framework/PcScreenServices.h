#pragma once

#include "platform/foundation/Observable.h"
#include "zorv/ZorvParams.h"

#include <QString>
#include <functional>

namespace zorv {

class PcMP200Transaction;

// What the screens need of the subsystems beside them that sit above this
// module (the MP200 link, the iPos reader service, the public facade). Each
// of those installs its side here when it starts; until then every entry
// keeps its neutral default, so the screens run without a reader and answer
// with the library's own texts.
class PcScreenServices {
public:
    static PcScreenServices& instance();

    // ---- MP200 link ----
    // Records the screen operation as owner of the MP200 connection, and
    // gives the claim back.
    std::function<void()> claimMp200Connection;
    std::function<void()> returnMp200Connection;
    // Starts the MP200 link with handlers that do nothing, and drops them.
    std::function<void()> startMp200;
    std::function<void()> stopMp200;
    // Sends the cancel of a running MP200 transaction to the reader.
    std::function<void(PcMP200Transaction&)> cancelMp200Transaction;
    // The connection object's "blstatus": every write is announced.
    Observable<QString> mp200Blstatus;
    std::function<bool()> isMp200Online = [] {
        return false;
    };
    std::function<QString()> mp200DeviceName = [] {
        return QString();
    };

    // ---- iPos reader service ----
    // The controller's "readerStatusString": every write is announced.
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

    // ---- Public facade ----
    // The library's own text for a gateway result code.
    std::function<QString(const QString& resultCode)> resultCodeMessage;
    // The gateway's message for a result code of a failed request.
    std::function<QString(const QString& resultCode)> gatewayErrorMessage;

    // Back to the neutral defaults (tests).
    void resetForTesting();

private:
    PcScreenServices() = default;
};

} // namespace zorv
