#pragma once

#include "reader/ipos-device/CommandUplink.h"
#include "reader/ipos-device/IPosTiming.h"

#include <QMap>
#include <QString>
#include <optional>

namespace zorv::ipos {

// The text-keyed dictionaries of reader data handed to the listener.
using TextDictionary = QMap<QString, QString>;
// A reader's reply, or none after a time-out, a quit or a bad frame.
using Reply = std::optional<CommandUplink>;

// What the command objects and transports need of the facade that owns them:
// the reply check and the forwarders they report through.
class IPosFacade {
public:
    virtual ~IPosFacade() = default;
    virtual bool checkCmdId(const Reply& reply) = 0;
    virtual void onMposIdResult(const TextDictionary& dict) = 0;
    virtual void onMposInfoResult(const TextDictionary& dict) = 0;
    virtual void onReturnSetSleepTimeResult(bool ok) = 0;
    virtual void onGetCardNoResult(const QString& cardNo) = 0;
    virtual void onGetPosComm(qint64 mode, const QString& amount, const QString& posId) = 0;
};

} // namespace zorv::ipos
