// Reading one file reply whose base64 application image is on a single line,
// as the client does: the response_size repair, the parse and the decoding.
// Time should grow in proportion to the image: compare 1 MiB and 8 MiB.
#include "platform/foundation/Log.h"
#include "update/BrTMSCommunicator.h"
#include "update/TmsReplies.h"

#include <benchmark/benchmark.h>

using namespace zorv;

namespace {
QString fileReply(qsizetype imageSize) {
    QByteArray image(imageSize, '\0');
    for (qsizetype i = 0; i < imageSize; ++i)
        image[i] = char((i * 131 + 7) & 0xff);
    // The size element after the root, where the repair has to move it from.
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<response><code>0</code><version>0102</version>"
               "<type>0</type><file_name>APPLI</file_name><format>0</format><contents>") +
           QString::fromLatin1(image.toBase64()) +
           QStringLiteral("</contents></response><response_size>%1</response_size>\n")
               .arg(imageSize);
}

void readFileReply(benchmark::State& state) {
    const qsizetype imageSize = state.range(0);
    const QString reply = fileReply(imageSize);
    for (auto _ : state) {
        const PmTargetDataInfo info(BrTMSCommunicator::makeParser(reply), reply);
        if (!info.contents() || info.contents()->size() != imageSize || !info.isSuccess())
            state.SkipWithError("image not read");
        benchmark::DoNotOptimize(info.contents());
    }
    state.SetBytesProcessed(state.iterations() * imageSize);
}
} // namespace

BENCHMARK(readFileReply)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    Log::setSink([](LogArea, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
