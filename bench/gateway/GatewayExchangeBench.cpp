#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "model/PmCommonEntity.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "sim/gateway/FakeGateway.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

sim::FakeGateway* gateway = nullptr;

const QJsonObject kParameters{{"amount", "12800"},
                              {"orderDescription", "Lunch set x2"},
                              {"orderID", "ORDER-2026-000123"},
                              {"cardReaderId", "MP2-00451"},
                              {"jpo", "10"},
                              {"captureFlag", "1"}};

void waitFor(const bool& done) {
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_BrCommunicatorExchange(benchmark::State& state) {
    BrCommunicator communicator;
    for (auto _ : state) {
        bool done = false;
        bool failed = false;
        communicator.request(
            TransactionCommandType::Capture, kParameters, false, [&](EntityPtr) { done = true; },
            [&](EntityPtr) { done = failed = true; },
            [&](const GatewayError&) { done = failed = true; }, PmCommonEntity::staticClass());
        waitFor(done);
        gateway->clearRequests();
        if (failed) {
            state.SkipWithError("the exchange failed");
            break;
        }
    }
}

// The same request (URL, headers, body) as the library sends, posted by the
// client directly.
void BM_BareClientPost(benchmark::State& state) {
    BrCommunicator communicator;
    bool done = false;
    communicator.request(
        TransactionCommandType::Capture, kParameters, false, [&](EntityPtr) { done = true; },
        [&](EntityPtr) { done = true; }, [&](const GatewayError&) { done = true; },
        PmCommonEntity::staticClass());
    waitFor(done);
    const sim::RecordedRequest sent = gateway->requests().back();
    gateway->clearRequests();

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(gateway->baseUrl() + QStringLiteral("Capture")));
    for (const auto& [name, value] : sent.headers)
        if (name.compare("Host", Qt::CaseInsensitive) != 0 &&
            name.compare("Content-Length", Qt::CaseInsensitive) != 0 &&
            name.compare("Connection", Qt::CaseInsensitive) != 0)
            request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (auto _ : state) {
        QNetworkReply* reply = manager.post(request, sent.body);
        bool finished = false;
        QObject::connect(reply, &QNetworkReply::finished, [&] { finished = true; });
        waitFor(finished);
        benchmark::DoNotOptimize(reply->readAll());
        delete reply;
        gateway->clearRequests();
    }
}

BENCHMARK(BM_BrCommunicatorExchange)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareClientPost)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    qputenv("ZORV_USER_DEFAULTS_DIR", (scratch.path() + QStringLiteral("/defaults")).toUtf8());
    QCoreApplication app(argc, argv);

    sim::FakeGateway server;
    if (!server.listenPlain())
        return 1;
    server.setAccount(QStringLiteral("bench-merchant"), QStringLiteral("bench-pass"));
    gateway = &server;

    if (!server.pointLibraryHere(scratch.path()))
        return 1;
    PcHttpConfig::instance().setLoginId(QStringLiteral("bench-merchant"));
    PcHttpConfig::instance().setPassword(QStringLiteral("bench-pass"));
    PcHttpConfig::instance().setUserAgent(QStringLiteral("ZorvBench/1.0"));
    // Every block is still formatted; only the console write is left out.
    Log::setSink([](LogArea, const QString&) {});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
