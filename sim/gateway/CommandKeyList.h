#pragma once

#include "gateway/TransactionCommandType.h"

#include <QJsonObject>
#include <QStringList>
#include <optional>
#include <vector>

namespace zorv::sim {

// One key a command's body may carry, as the gateway takes it.
struct BodyKey {
    enum class Kind {
        Text,        // a JSON string
        DecimalText, // a JSON string of decimal digits, with an optional leading "-"
        Number,      // a JSON number holding a whole number
        TextArray    // a JSON array of strings
    };
    QString name;
    Kind kind = Kind::Text;
    bool required = false;
    // When not empty, the only texts the key may hold.
    QStringList allowed;
};

// The keys of one command's body besides "txnType" and "txnVersion", which
// every body carries; none for a command the gateway publishes no list for.
std::optional<std::vector<BodyKey>> commandKeyList(TransactionCommandType command);

// What is wrong with a body sent for `command`: unknown keys, missing or
// mistyped ones, a "txnType" other than the command's. Empty when it is fine.
// An upload carries every value as a text, numbers included.
QStringList checkBody(TransactionCommandType command, const QJsonObject& body, bool upload);

} // namespace zorv::sim
