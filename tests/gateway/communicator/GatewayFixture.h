#pragma once

#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "model/PmCommonEntity.h"
#include "platform/foundation/Log.h"
#include "sim/gateway/FakeGateway.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace zorv::test {

// What one request reported, and how often.
struct Outcome {
    enum Kind { None, Success, Failure, Error };
    int calls = 0;
    Kind kind = None;
    EntityPtr entity;
    GatewayError error;

    QString resultCode() const;
};

// A fake gateway on 127.0.0.1 with the endpoint configuration pointed at it,
// the merchant's credentials stored, and the log captured. Every request the
// gateway received must have carried a valid digest.
class GatewayFixture : public ::testing::Test {
protected:
    static inline const QString kLogin = QStringLiteral("merchant-0042");
    static inline const QString kPassword = QStringLiteral("pa55-word!");
    static inline const QString kMerchantPassword = QStringLiteral("m-pass#77");

    void SetUp() override;
    void TearDown() override;

    // Starts `gateway` (TLS when a certificate is given) and points the
    // endpoint configuration at it; `extraConfig` adds plist entries.
    void startGateway(sim::FakeGateway& server, const QString& certBaseName = QString(),
                      const QString& extraConfig = QString());
    static void pointConfigAt(const sim::FakeGateway& server, const QString& extraConfig);
    static void pointConfigAt(const QString& baseUrl, const QString& extraConfig);
    void useMerchantPassword(bool on);

    // Sends one JSON request and waits for its report, then checks that no
    // second report follows.
    Outcome send(BrCommunicator& communicator, TransactionCommandType command,
                 const std::optional<QJsonObject>& parameters, bool showIndicator = false);
    Outcome upload(BrCommunicator& communicator, TransactionCommandType command,
                   const QByteArray& signature, const QJsonObject& parameters);
    static void wire(const std::shared_ptr<Outcome>& outcome,
                     BrCommunicator::EntityCallback& success,
                     BrCommunicator::EntityCallback& failure, BrCommunicator::ErrorCallback& error);
    // The deadline is only how long it gives up after: a reply of many
    // megabytes on a busy machine takes seconds to be refused.
    static void waitForOneReport(const Outcome& outcome, int deadlineMs = 60000);

    QString logText() const { return logLines.join(QLatin1Char('\n')); }

    sim::FakeGateway gateway;
    QStringList logLines;

private:
    Log::Sink previousSink_;
};

} // namespace zorv::test
