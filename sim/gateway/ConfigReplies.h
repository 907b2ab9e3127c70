#pragma once

#include "sim/gateway/FakeGateway.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zorv::sim {

// Configuration replies of typical merchants, kept as data:
//  "cardLump"     card only, one-off payment only;
//  "allServices"  card, contactless, UnionPay, wallets and mileage, the card
//                 with every plan and instalment counts;
//  "empty"        a merchant with no payment method;
//  "multiCode"    card plus the multi-code definition listing one wallet.
// An unknown name gives the empty reply.
QJsonObject configReply(const QString& name);
// Answers every configuration request with the named reply.
FakeGateway::Script configScript(const QString& name);
QStringList configReplyNames();

} // namespace zorv::sim
