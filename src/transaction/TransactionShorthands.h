#pragma once

// Shorthands the transaction's own sources share; no header outside this
// folder includes it.
#include "model/PmTransactionEntity.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"

#include <optional>

namespace zorv {

inline PmTransactionEntity& session() {
    return PmTransactionEntity::instance();
}

inline PcCardReaderMP200Controller& reader() {
    return PcCardReaderMP200Controller::instance();
}

// A reader or gateway text the session keeps only when there is one.
inline std::optional<QString> unlessEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace zorv
