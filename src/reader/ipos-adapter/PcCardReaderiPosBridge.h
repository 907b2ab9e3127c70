#pragma once

#include "reader/ipos/MPOSServiceListener.h"

namespace zorv {

// The facade's listener for the trade result only: it hands both arguments
// on unchanged to onDoTradeResultxxDecodeData, which the adapter overrides.
class PcCardReaderiPosBridge : public ipos::MPOSServiceListener {
public:
    void onDoTradeResult(qint64 result, const ipos::TextDictionary& decodeData) final {
        onDoTradeResultxxDecodeData(result, decodeData);
    }
    virtual void onDoTradeResultxxDecodeData(qint64 result,
                                             const ipos::TextDictionary& decodeData) {
        Q_UNUSED(result);
        Q_UNUSED(decodeData);
    }
};

} // namespace zorv
