#pragma once

#include "reader/ipos-device/IPosFacade.h"

#include <QStringList>
#include <mutex>

// Records what the command objects and transports report.
class FakeFacade : public zorv::ipos::IPosFacade {
public:
    bool checkCmdId(const zorv::ipos::Reply& reply) override {
        std::lock_guard guard(mutex);
        ++checks;
        return reply && reply->commandID() == 0x24;
    }
    void onMposIdResult(const zorv::ipos::TextDictionary& d) override { record("id", d); }
    void onMposInfoResult(const zorv::ipos::TextDictionary& d) override { record("info", d); }
    void onReturnSetSleepTimeResult(bool ok) override {
        record(QStringLiteral("sleep %1").arg(ok), {});
    }
    void onGetCardNoResult(const QString& cardNo) override { record("card " + cardNo, {}); }
    void onGetPosComm(qint64 mode, const QString& amount, const QString& posId) override {
        record(QStringLiteral("comm %1 %2 %3").arg(mode).arg(amount, posId), {});
    }

    void record(const QString& what, const zorv::ipos::TextDictionary& d) {
        std::lock_guard guard(mutex);
        calls << what;
        last = d;
    }

    std::mutex mutex;
    int checks = 0;
    QStringList calls;
    zorv::ipos::TextDictionary last;
};
