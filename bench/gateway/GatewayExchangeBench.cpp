// One gateway exchange through BrCommunicator against a bare client POST of
// the same request (URL, headers, body) to the same local fake gateway. The
// two run pair by pair, in turns of who goes first, so a drift of the
// machine's speed touches both alike; the median of the per-pair ratio is
// the figure. It runs once with the gateway's log category off and once with
// it on (the block built in full, only the console write left out).
//
//   bench_gateway [pairs per run, default 3000]
#include "bench/Quantile.h"
#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "model/PmCommonEntity.h"
#include "platform/foundation/Log.h"
#include "sim/gateway/FakeGateway.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace zorv;

namespace {

const QJsonObject kParameters{{"amount", "12800"},
                              {"orderDescription", "Lunch set x2"},
                              {"orderID", "ORDER-2026-000123"},
                              {"cardReaderId", "MP2-00451"},
                              {"jpo", "10"},
                              {"captureFlag", "1"}};

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Wall and main-thread CPU microseconds of one exchange; negative when it
// failed. The main thread also runs the fake gateway, alike for both.
struct Cost {
    double wallUs = -1;
    double cpuUs = -1;
};

void waitFor(const bool& done) {
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class Clients {
public:
    explicit Clients(sim::FakeGateway& gateway) : gateway_(gateway) {
        // The bare client sends what the library sent, less what the client
        // adds by itself.
        libraryExchange();
        if (gateway_.requests().empty())
            return;
        const sim::RecordedRequest sent = gateway_.requests().back();
        bare_.setUrl(QUrl(gateway_.baseUrl() + QStringLiteral("Capture")));
        for (const auto& [name, value] : sent.headers)
            if (name.compare("Host", Qt::CaseInsensitive) != 0 &&
                name.compare("Content-Length", Qt::CaseInsensitive) != 0 &&
                name.compare("Connection", Qt::CaseInsensitive) != 0)
                bare_.setRawHeader(name, value);
        bare_.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        bareBody_ = sent.body;
        gateway_.clearRequests();
    }

    // The gateway keeps what it received until cleared.
    Cost libraryExchange() {
        gateway_.clearRequests();
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuUs();
        bool done = false;
        bool failed = false;
        communicator_.request(
            TransactionCommandType::Capture, kParameters, false, [&](EntityPtr) { done = true; },
            [&](EntityPtr) { done = failed = true; },
            [&](const GatewayError&) { done = failed = true; }, PmCommonEntity::staticClass());
        waitFor(done);
        const Cost cost{double(t.nsecsElapsed()) / 1e3, threadCpuUs() - cpu};
        return failed ? Cost{} : cost;
    }

    Cost bareExchange() {
        gateway_.clearRequests();
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuUs();
        QNetworkReply* reply = manager_.post(bare_, bareBody_);
        bool finished = false;
        QObject::connect(reply, &QNetworkReply::finished, [&] { finished = true; });
        waitFor(finished);
        const QByteArray body = reply->readAll();
        const bool failed = reply->error() != QNetworkReply::NoError || body.isEmpty();
        delete reply;
        const Cost cost{double(t.nsecsElapsed()) / 1e3, threadCpuUs() - cpu};
        return failed ? Cost{} : cost;
    }

private:
    sim::FakeGateway& gateway_;
    BrCommunicator communicator_;
    QNetworkAccessManager manager_;
    QNetworkRequest bare_;
    QByteArray bareBody_;
};

using bench::quantile;

bool run(Clients& clients, const char* label, int pairs) {
    for (int i = 0; i < 200; ++i)
        if (clients.libraryExchange().wallUs < 0 || clients.bareExchange().wallUs < 0)
            return false;
    std::vector<double> wallRatios, cpuRatios, library, bare;
    for (int i = 0; i < pairs; ++i) {
        Cost lib, cli;
        if (i % 2 == 0) {
            lib = clients.libraryExchange();
            cli = clients.bareExchange();
        } else {
            cli = clients.bareExchange();
            lib = clients.libraryExchange();
        }
        if (lib.wallUs < 0 || cli.wallUs < 0)
            return false;
        wallRatios.push_back(lib.wallUs / cli.wallUs);
        cpuRatios.push_back(lib.cpuUs / cli.cpuUs);
        library.push_back(lib.wallUs);
        bare.push_back(cli.wallUs);
    }
    std::printf("%-12s %5d pairs  wall ratio median %.3f (p25 %.3f  p75 %.3f)"
                "  main-thread cpu ratio median %.3f (p25 %.3f  p75 %.3f)"
                "  median wall us: library %.0f  bare %.0f\n",
                label, pairs, quantile(wallRatios, 0.5), quantile(wallRatios, 0.25),
                quantile(wallRatios, 0.75), quantile(cpuRatios, 0.5), quantile(cpuRatios, 0.25),
                quantile(cpuRatios, 0.75), quantile(library, 0.5), quantile(bare, 0.5));
    // The median of each sixth of the run, in order: a drift of the machine
    // while the run lasted shows here rather than hiding in the one figure.
    std::printf("%-12s wall ratio median by sixth of the run:", label);
    const size_t block = std::max<size_t>(1, wallRatios.size() / 6);
    for (size_t at = 0; at + block <= wallRatios.size(); at += block)
        std::printf(" %.3f",
                    quantile(std::vector<double>(wallRatios.begin() + qsizetype(at),
                                                 wallRatios.begin() + qsizetype(at + block)),
                             0.5));
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    qputenv("ZORV_USER_DEFAULTS_DIR", (scratch.path() + QStringLiteral("/defaults")).toUtf8());
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 3000;

    sim::FakeGateway gateway;
    if (!gateway.listenPlain())
        return 1;
    gateway.setAccount(QStringLiteral("bench-merchant"), QStringLiteral("bench-pass"));
    if (!gateway.pointLibraryHere(scratch.path()))
        return 1;
    PcHttpConfig::instance().setLoginId(QStringLiteral("bench-merchant"));
    PcHttpConfig::instance().setPassword(QStringLiteral("bench-pass"));
    PcHttpConfig::instance().setUserAgent(QStringLiteral("ZorvBench/1.0"));
    // Lines that are written are still built in full; only the console
    // write is left out.
    Log::setSink([](LogArea, const QString&) {});

    Clients clients(gateway);
    QLoggingCategory::setFilterRules(QStringLiteral("zorv.gateway=false"));
    if (!run(clients, "gateway off", pairs))
        return 2;
    QLoggingCategory::setFilterRules(QString());
    if (!run(clients, "gateway on", pairs))
        return 2;
    return 0;
}
