// Whole pictures translated through the exported entry points by a host
// whose output routines do nothing: bytes of picture, output calls (items)
// and characters per second, beside a plain copy of the picture's bytes
// through a buffer of the same size for scale.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/null_host.h"
#include "platform/qxrut/qxrut.h"

namespace {

using razori::bench::RunStream;
using razori::bench::Tally;

constexpr size_t kPictureBytes = 32u << 20;
constexpr uint32_t kBufferSizeOption = 112;

const std::vector<uint8_t>& Shapes() {
    static const std::vector<uint8_t> bytes = razori::bench::ShapePicture(kPictureBytes);
    return bytes;
}
const std::vector<uint8_t>& Texts() {
    static const std::vector<uint8_t> bytes = razori::bench::TextPicture(kPictureBytes);
    return bytes;
}
const std::vector<uint8_t>& Bitmaps() {
    static const std::vector<uint8_t> bytes = razori::bench::BitmapPicture(kPictureBytes);
    return bytes;
}

void SetBufferKiB(uint32_t kib) { UTSetGlobalOption(kBufferSizeOption, &kib, sizeof kib); }

// Arguments: the input buffer in KiB, and after how many drawing breaks a
// read call stops (0: one call for the whole picture).
void Translate(benchmark::State& state, const std::vector<uint8_t>& (*picture)()) {
    const std::vector<uint8_t>& bytes = picture();
    SetBufferKiB(static_cast<uint32_t>(state.range(0)));
    uint64_t items = 0;
    uint64_t chars = 0;
    for (auto _ : state) {
        Tally tally;
        tally.breakEvery = static_cast<uint32_t>(state.range(1));
        if (!RunStream(bytes, RAZORI_FILE_PICT, tally)) {
            state.SkipWithError("the picture did not translate to its end");
            break;
        }
        items += tally.items + tally.chars;
        chars += tally.chars;
    }
    SetBufferKiB(2);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["items"] =
        benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
    if (chars != 0)
        state.counters["chars"] =
            benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
}

// The picture's bytes copied through a buffer of bufferKiB, as the filter's
// input buffer is filled.
void Copy(benchmark::State& state, const std::vector<uint8_t>& (*picture)()) {
    const std::vector<uint8_t>& bytes = picture();
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)) << 10);
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += buffer.size()) {
            size_t n = bytes.size() - at < buffer.size() ? bytes.size() - at : buffer.size();
            std::memcpy(buffer.data(), bytes.data() + at, n);
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void ShapeHeavy(benchmark::State& state) { Translate(state, &Shapes); }
void TextHeavy(benchmark::State& state) { Translate(state, &Texts); }
void BitmapHeavy(benchmark::State& state) { Translate(state, &Bitmaps); }
void CopyText(benchmark::State& state) { Copy(state, &Texts); }

void Args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bufferKiB", "breakEvery"});
    b->Args({2, 0})->Args({64, 0})->Args({2, 1});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(ShapeHeavy)->Apply(Args);
BENCHMARK(TextHeavy)->Apply(Args);
BENCHMARK(CopyText)->ArgName("bufferKiB")->Arg(2)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BitmapHeavy)->Apply(Args);
