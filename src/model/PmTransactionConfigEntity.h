#pragma once

#include "model/CardReadMode.h"

namespace zorv {

// How the current payment's card was read, for the UnionPay chip path.
class PmTransactionConfigEntity {
public:
    static PmTransactionConfigEntity& instance();

    // Called at the start of every payment.
    void reset() { cardReadMode = CardReadedType::None; }

    CardReadedType cardReadMode = CardReadedType::Msr;

    // A record as first use builds it (the process-wide one is never replaced).
    static PmTransactionConfigEntity makeForTesting() { return {}; }

private:
    PmTransactionConfigEntity() = default;
};

} // namespace zorv
