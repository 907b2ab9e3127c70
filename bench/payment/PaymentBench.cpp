#include "bench/Quantile.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/mp200/Mp200Simulator.h"
#include "zorv/ZorvHandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <numeric>
#include <unistd.h>
#include <vector>

using namespace zorv;

namespace {

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The simulated MP200 playing an approved chip card and the fake gateway,
// both on their own thread, so the CPU they spend is told apart from the
// library's.
class Counterparts {
public:
    bool start(const QString& overlay) {
        thread_.start();
        context_.moveToThread(&thread_);
        bool ok = false;
        onThread([&] {
            gateway_ = new sim::FakeGateway(&context_);
            reader_ = new sim::Mp200Simulator({}, &context_);
            gateway_->setAccount(QStringLiteral("bench-merchant"), QStringLiteral("bench-pass"));
            gateway_->setCommandScript(TransactionCommandType::Config,
                                       sim::configScript(QStringLiteral("cardLump")));
            const auto card = sim::CardProfile::named(QStringLiteral("chip-approved"));
            if (!card || !gateway_->listenPlain() ||
                !reader_->listen(QStringLiteral("zorv-bench-") +
                                 QUuid::createUuid().toString(QUuid::Id128)))
                return;
            new sim::CardProfilePlayer(*card, *reader_, *gateway_, &context_);
            baseUrl_ = gateway_->baseUrl();
            socketPath_ = reader_->socketPath();
            protocol_ = reader_->config().protocolString;
            ok = true;
        });
        return ok && sim::FakeGateway::pointLibraryAt(baseUrl_, overlay);
    }
    ~Counterparts() {
        onThread([this] { qDeleteAll(context_.children()); });
        thread_.quit();
        thread_.wait();
    }
    AccessoryEndpoint endpoint() const {
        AccessoryEndpoint e;
        e.kind = AccessoryEndpoint::Kind::LocalSocket;
        e.address = socketPath_;
        e.name = QStringLiteral("MP200");
        e.protocolStrings = {protocol_};
        e.serialNumber = QStringLiteral("SIM0000123");
        return e;
    }
    double threadCpuMs() {
        double ms = 0;
        onThread([&] { ms = cpuMs(CLOCK_THREAD_CPUTIME_ID); });
        return ms;
    }
    // Both keep every exchange for tests to read back; over thousands of
    // payments that record would hide what the library itself keeps.
    void forgetExchanges() {
        onThread([this] {
            gateway_->clearRequests();
            reader_->clearReceived();
        });
    }

private:
    template <class F> void onThread(F f) {
        QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection);
    }
    QThread thread_;
    QObject context_;
    sim::FakeGateway* gateway_ = nullptr;
    sim::Mp200Simulator* reader_ = nullptr;
    QString baseUrl_, socketPath_, protocol_;
};

struct Payment {
    double softwareCpuMs = 0;
    double wallMs = 0;
    bool succeeded = false;
};

// One whole chip payment through startPayment in `locale`, answered.
Payment pay(ZorvHandler& handler, Counterparts& counterparts, const QString& locale) {
    ZorvRequestDictionary header;
    header.insert(ZorvRequestParam::userId(), QStringLiteral("bench-merchant"));
    header.insert(ZorvRequestParam::userPassword(), QStringLiteral("bench-pass"));
    header.insert(ZorvRequestParam::locale(), locale);
    header.insert(ZorvRequestParam::readerType(), QStringLiteral("ctMP200"));
    ZorvRequestDictionary request;
    request.insert(ZorvRequestParam::amount(), QStringLiteral("1500"));

    QElapsedTimer wall;
    wall.start();
    const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const double others = counterparts.threadCpuMs();
    bool done = false;
    QString status;
    handler.startPayment(header, request, [&](const ZorvResponseDictionary& r) {
        status = r.text(ZorvResponseParam::status());
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The answered payment is let go on the next turn.
    QCoreApplication::sendPostedEvents();
    Payment p;
    // The process's CPU time less the reader's and the gateway's: the
    // library, Qt under it and the host's window.
    p.softwareCpuMs =
        (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process) - (counterparts.threadCpuMs() - others);
    p.wallMs = double(wall.nsecsElapsed()) / 1e6;
    p.succeeded = status == QLatin1String("success");
    return p;
}

// The first payment in a language and the ones after it, apart, so a
// profiler can count either alone (callgrind --toggle-collect='*payAgain*'); kept
// from being folded into one, which would count both together.
[[gnu::noipa]] Payment payFirst(ZorvHandler& handler, Counterparts& counterparts,
                                const QString& locale) {
    return pay(handler, counterparts, locale);
}
[[gnu::noipa]] Payment payAgain(ZorvHandler& handler, Counterparts& counterparts,
                                const QString& locale) {
    return pay(handler, counterparts, locale);
}

using bench::quantile;

// What the process holds: bytes handed out by the allocator on every arena
// and not yet given back, and the resident set. Free pages go back to the
// system first, so neither counts memory that freed blocks left behind;
// the first does not count holes between live blocks either, so it follows
// what is still owned rather than how the heap happens to be laid out (the
// few freed blocks each thread keeps for reuse still count as owned).
struct Heap {
    int payments = 0; // after the first
    double inUseKb = 0;
    double residentKb = 0;
};

Heap readHeap(int payments) {
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    Heap h;
    h.payments = payments;
    h.inUseKb = double(m.uordblks + m.hblkhd) / 1024.0;
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    h.residentKb = double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
    return h;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    qputenv("ZORV_USER_DEFAULTS_DIR", (scratch.path() + QStringLiteral("/defaults")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double beforeInit = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    ZorvHandler::initSdk();
    const double initMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - beforeInit;
    // The log as a host gets it by default: every line is built; only the
    // console write is left out.
    Log::setSink([](LogArea, const QString&) {});
    Animator::setInstant(true);

    Counterparts sims;
    if (!sims.start(scratch.path()))
        return 1;
    AccessoryManager::shared().attach(sims.endpoint());

    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    Window window;
    Application::shared().setWindow(&window);
    // The host's own screen, a line of text on it, as any point of sale
    // shows before it takes a payment.
    auto hostScreen = std::make_shared<ViewController>();
    new QLabel(QStringLiteral("Table 12 - 2 items"), hostScreen->view());
    window.setRootViewController(hostScreen);
    window.makeKeyAndVisible();
    QCoreApplication::processEvents();

    const int count = argc > 1 ? std::max(0, atoi(argv[1])) : 100;
    // English and Japanese by default, one after the other; a profiler that
    // wants the first payment in the process in either names it alone
    // (`bench_payment 12 ja`).
    const QStringList locales = argc > 2 ? QString::fromLocal8Bit(argv[2]).split(QLatin1Char(','))
                                         : QStringList{QStringLiteral("en"), QStringLiteral("ja")};
    std::printf("initSdk: cpu %.1f ms\n", initMs);
    ZorvHandler handler;
    for (qsizetype l = 0; l < locales.size(); ++l) {
        const QString& locale = locales[l];
        const QByteArray name = locale.toUtf8();
        // The heap is read after the first payment, after every 1,000 more and
        // at the end.
        constexpr int block = 1000;
        // Room for every figure is taken before the first reading, so the
        // bench's own records do not grow between readings.
        std::vector<double> cpu, wall;
        cpu.reserve(size_t(count));
        wall.reserve(size_t(count));
        std::vector<Heap> heap;
        heap.reserve(size_t(count / block) + 2);
        const Payment first = payFirst(handler, sims, locale);
        if (!first.succeeded)
            return 2;
        sims.forgetExchanges();
        heap.push_back(readHeap(0));
        for (int i = 0; i < count; ++i) {
            const Payment p = payAgain(handler, sims, locale);
            if (!p.succeeded)
                return 2;
            sims.forgetExchanges();
            cpu.push_back(p.softwareCpuMs);
            wall.push_back(p.wallMs);
            if ((i + 1) % block == 0 || i + 1 == count)
                heap.push_back(readHeap(i + 1));
        }
        std::printf("[%s] first payment in %s: cpu %.1f ms  wall %.1f ms\n", name.constData(),
                    l == 0 ? "the process" : "this language", first.softwareCpuMs, first.wallMs);
        if (cpu.empty())
            continue;
        const double mean = std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(cpu.size());
        std::printf("[%s] next %d payments: cpu median %.1f ms  mean %.1f ms  (p10 %.1f  p90 %.1f)"
                    "  wall median %.1f ms\n",
                    name.constData(), count, quantile(cpu, 0.5), mean, quantile(cpu, 0.1),
                    quantile(cpu, 0.9), quantile(wall, 0.5));
        // What the process keeps per payment once the reader's and the
        // gateway's records of each exchange are dropped: the library's growth.
        std::printf("[%s] held after the first payment: in use %.0f KB  resident %.0f KB\n",
                    name.constData(), heap.front().inUseKb, heap.front().residentKb);
        for (size_t b = 1; b < heap.size(); ++b) {
            const Heap& from = heap[b - 1];
            const Heap& to = heap[b];
            std::printf("[%s] payments %d-%d: grew in use %+.1f KB  resident %+.0f KB%s\n",
                        name.constData(), from.payments + 1, to.payments, to.inUseKb - from.inUseKb,
                        to.residentKb - from.residentKb,
                        to.payments - from.payments == block ? "  (per 1,000 payments)" : "");
        }
    }
    window.setRootViewController(nullptr);
    Application::shared().setWindow(nullptr);
    return 0;
}
