#pragma once

// The shared iPos reader behind the jack giving up on its own, on cue and
// at once: its library reports an error or a transaction result of its own,
// or its plug is pulled. No time passes: a time-out the reader would report
// after its own wait is reported when the row says.
#include <ostream>

namespace zorv::test {

enum class ReaderEnd {
    Error,         // an error without a meaning of its own
    Result,        // the transaction terminated
    Unplugged,     // the plug pulled
    TimedOut,      // the reader's time-out: a retry
    CmdTimedOut,   // the reader's command time-out: a retry
    OnlineTimedOut // the reader gave up waiting for the online answer
};
const char* nameOf(ReaderEnd end);
void PrintTo(ReaderEnd end, std::ostream* os);

// The reader gives up as `end` says.
void endReader(ReaderEnd end);
// Lets the scene hear of the reader's end, and show what it shows, before
// anything else happens.
void letSceneHearTheReader();

} // namespace zorv::test
