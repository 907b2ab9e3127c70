// Cutting and reading one MP200 message that arrives in 128-byte reads, as the
// accessory session delivers it. Time should grow in proportion to the
// message's size: compare the 8 KiB and 64 KiB cases.
#include "platform/foundation/Log.h"
#include "reader/mp200/DleFrameCutter.h"
#include "reader/mp200/MessageReader.h"
#include "reader/mp200/PcBlueToothData.h"

#include <benchmark/benchmark.h>

using namespace zorv;

namespace {
// A framed JSON MP200 message of exactly `size` bytes on the wire.
QByteArray framedMessage(qsizetype size) {
    const QByteArray head = R"({"ConnectionKind":"EMVAdviceRequest","CardInfo":")";
    const QByteArray tail = R"(","SignFlag":"1"})";
    const qsizetype fill = size - 4 - head.size() - tail.size();
    return QByteArray("\x10\x02", 2) + head + QByteArray(fill, 'A') + tail +
           QByteArray("\x10\x03", 2);
}

void receive(benchmark::State& state) {
    const QByteArray wire = framedMessage(state.range(0));
    constexpr qsizetype kRead = 128;
    for (auto _ : state) {
        DleFrameCutter cutter;
        int delivered = 0;
        for (qsizetype at = 0; at < wire.size(); at += kRead) {
            const auto read = QByteArrayView(wire).sliced(at, std::min(kRead, wire.size() - at));
            for (const QByteArray& payload : cutter.feed(read)) {
                const PcBlueToothDataPtr message = readMessagePayload(payload);
                delivered += message->isSignFlag() ? 1 : 0;
            }
        }
        if (delivered != 1)
            state.SkipWithError("message not delivered");
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
}
} // namespace

BENCHMARK(receive)->Arg(8 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Log::setSink([](LogArea, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
