/*
 * Provides the process-wide card-reading record, built on the first call.
 */
#include "model/PmTransactionConfigEntity.h"

namespace zorv {

PmTransactionConfigEntity& PmTransactionConfigEntity::instance() {
    static PmTransactionConfigEntity record;
    return record;
}

} // namespace zorv
