/*
 * Times barcode decoding on one drawn frame under two settings: a partial rectangle with three
 * types, and the full rectangle with the longer type list. Both benchmarks go through one helper,
 * which decodes the shared picture and demands exactly one result on each pass. The picture holds
 * a single QR code, a type in both lists, so the two figures differ by search area and types
 * alone.
 */
#include "platform/capture/BarcodeDecoder.h"
#include "sim/camera/CodePictures.h"

#include <benchmark/benchmark.h>

namespace {

using zorv::MetadataObjectType;
using T = MetadataObjectType;

const QList<T> kEnabled{T::EAN13Code, T::Code128Code, T::QRCode};
const QList<T> kEvery{T::UPCECode,      T::Code39Code, T::Code39Mod43Code,     T::EAN13Code,
                      T::EAN8Code,      T::Code93Code, T::Code128Code,         T::PDF417Code,
                      T::QRCode,        T::AztecCode,  T::Interleaved2of5Code, T::ITF14Code,
                      T::DataMatrixCode};

// A wallet code in the middle of a 720p frame, as a phone held up shows it.
const QImage& frame() {
    // Drawn on the first call and kept for the process, so later iterations pay for decoding only.
    static const QImage picture = zorv::sim::pictureWithCodes(
        QSize(1280, 720),
        {{T::QRCode, QStringLiteral("KXNQBLWE-wallet-0123456789"), {0.4, 0.3, 0.2, 0.4}}});
    return picture;
}

void read(benchmark::State& state, const QRectF& rectOfInterest, const QList<T>& types) {
    for (auto _ : state) {
        const auto found = zorv::BarcodeDecoder::decode(frame(), rectOfInterest, types);
        if (found.size() != 1)
            state.SkipWithError("the code was not read");
        benchmark::DoNotOptimize(found);
    }
}

void BM_ScanWindowEnabledTypes(benchmark::State& state) {
    // Spans 0.2 to 0.8 across and 0.1 to 0.9 down, which encloses the code at 0.4 to 0.6 and 0.3
    // to 0.7.
    read(state, QRectF(0.2, 0.1, 0.6, 0.8), kEnabled);
}
void BM_WholeFrameEveryType(benchmark::State& state) {
    read(state, QRectF(0, 0, 1, 1), kEvery);
}

BENCHMARK(BM_ScanWindowEnabledTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFrameEveryType)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
