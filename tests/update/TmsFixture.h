#pragma once

#include "platform/foundation/Log.h"
#include "sim/tms/FakeTmsServer.h"
#include "update/BrTMSCommunicator.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace zorv::test {

// Writes an "MP200UpdateConfig.plist" with `entries` into a fresh overlay
// folder and rebuilds the configuration from it.
void useUpdateConfig(const QString& entries);
// Points the configuration at `baseUrl` (scheme, host, port, path).
void pointUpdateConfigAt(const QString& baseUrl);

// What one request reported, and how often.
template <class Entity> struct TmsOutcome {
    int successes = 0;
    int failures = 0;
    std::shared_ptr<Entity> entity;
    int calls() const { return successes + failures; }
};

// A fake terminal-management server on 127.0.0.1 with the configuration
// pointed at it and the log captured.
class TmsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void startServer(sim::FakeTmsServer& server, const QString& certBaseName = QString());

    template <class Request, class Entity>
    TmsOutcome<Entity> send(const Request& request, bool showIndicator = false) {
        auto outcome = std::make_shared<TmsOutcome<Entity>>();
        request.send(
            [outcome](std::shared_ptr<Entity> e) {
                ++outcome->successes;
                outcome->entity = std::move(e);
            },
            [outcome](std::shared_ptr<Entity> e) {
                ++outcome->failures;
                outcome->entity = std::move(e);
            },
            showIndicator);
        waitForOneCall([outcome] { return outcome->calls(); });
        return *outcome;
    }
    static void waitForOneCall(const std::function<int()>& calls);

    QString logText() const { return logLines.join(QLatin1Char('\n')); }

    sim::FakeTmsServer server;
    QStringList logLines;

private:
    Log::Sink previousSink_;
};

} // namespace zorv::test
