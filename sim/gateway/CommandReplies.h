#pragma once

#include "gateway/TransactionCommandType.h"

#include <QJsonObject>

namespace zorv::sim {

// The fake gateway's own answer to a well-formed request of `command`: a
// success that echoes the order keys of the request and carries the members
// the command's reply is read for.
QJsonObject defaultReply(TransactionCommandType command, const QJsonObject& request);

} // namespace zorv::sim
