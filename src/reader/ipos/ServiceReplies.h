#pragma once

#include "reader/ipos-device/IPosFacade.h"

#include <QByteArray>
#include <optional>

namespace zorv::ipos {

// Readers of the replies to the facade's block and card-service operations.
// Each takes the reply data as the reader sent it; a field that would run
// past the data makes the whole reply unreadable rather than cut short.
class ServiceReplies {
public:
    // "encryptMode", "ksn", "pin".
    static std::optional<TextDictionary> pinEntry(const QByteArray& data);
    // "type", "encTrack1" to "encTrack3" (one character per byte).
    static std::optional<TextDictionary> magneticTracks(const QByteArray& data);
    // The seven account fields of a prepaid CPU card, each without its status.
    static std::optional<TextDictionary> cpuCard(const QByteArray& data);
    // The reply data in hex without its first byte; none for no data.
    static std::optional<QString> gasInitialisation(const QByteArray& data);
    static bool amountConfirmed(const QByteArray& data);
};

} // namespace zorv::ipos
