#pragma once

#include "platform/foundation/Clock.h"

#include <QtGlobal>

namespace zorv {

// Every delay and limit of a reader application update, measured on `clock`.
struct UpdateTiming {
    // The whole exchange with the terminal-management server.
    int tmsRequestTimeoutMs = 60'000;
    // The largest terminal-management reply taken; a longer one fails like
    // a lost connection.
    qint64 maxReplyBytes = 12 * 1024 * 1024;
    // From the view's load to the first look at the reader.
    int connectCheckDelayMs = 1'000;
    // From the reader's end message to the success alert.
    int successAlertDelayMs = 1'000;
    // From dismissing an alert to the reader-busy alert that replaces it.
    int busyAlertDelayMs = 1'000;
    // How long the reader may take to answer the start and each file section;
    // once its updater runs, the reader takes the time it needs.
    int readerAnswerLimitMs = 30'000;
    // How often one file is fetched and sent again after a reader error.
    int maxResendsPerFile = 3;
    Clock* clock = &Clock::system();

    static UpdateTiming& shared();
};

} // namespace zorv
