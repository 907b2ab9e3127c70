#pragma once

#include "model/ReaderTypes.h"
#include "reader/ipos-adapter/iPosReaderState.h"

#include <QStringList>
#include <optional>

namespace zorv {

namespace ipos {
class PcIposCardInfo;
}

// The one listener of the iPos adapter: a card-reading scene. Every call comes
// on the main thread. The card data is the adapter's own object, refilled at
// the next trade.
class iPosReaderDelegate {
public:
    virtual ~iPosReaderDelegate() = default;
    virtual void iPosWaitingUser() {}
    virtual void iPosSwipeRead(const ipos::PcIposCardInfo& cardData) = 0;
    // Answer with the adapter's sendOnlineProcessResult.
    virtual void iPosRequestOnlineProcess(const ipos::PcIposCardInfo& cardData) = 0;
    // Answer with selectEmvApp (index from 0) or cancelSelectEmvApp.
    virtual void iPosRequestSelectEmvApp(const QStringList& apps) = 0;
    virtual void iPosBatchData(const ipos::PcIposCardInfo& cardData) = 0;
    virtual void iPosRequestDisplay(qint64 display) { Q_UNUSED(display); }
    // `result` is present for a transaction result (and trade result 5),
    // `error` for an error code.
    virtual void iPosChangeReaderState(iPosReaderState state,
                                       std::optional<TransactionResult> result,
                                       std::optional<ErrorPrefix> error) = 0;
};

} // namespace zorv
