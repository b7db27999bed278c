// Scan-line decoding through 5015 streams: bytes of decoded rows per second
// for large images of three packings (8-bit rows both with long runs and
// with the short ones ImageMagick writes), beside a plain copy of as many bytes
// in rows of the same length for scale.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/null_host.h"

namespace {

using razori::bench::Packing;

constexpr int kWidth = 2048;
constexpr int kHeight = 2048;

const std::vector<uint8_t>& Stream(Packing packing) {
    static const std::vector<uint8_t> streams[] = {
        razori::bench::EmbeddedBitmap(Packing::kBytes8, kWidth, kHeight),
        razori::bench::EmbeddedBitmap(Packing::kPlanes32, kWidth, kHeight),
        razori::bench::EmbeddedBitmap(Packing::kPixels16, kWidth, kHeight),
        razori::bench::EmbeddedBitmap(Packing::kShortRuns8, kWidth, kHeight),
    };
    return streams[static_cast<int>(packing)];
}

int64_t DecodedBytes(Packing packing) {
    return static_cast<int64_t>(razori::bench::DecodedRowBytes(packing, kWidth)) * kHeight;
}

void Decode(benchmark::State& state, Packing packing) {
    const std::vector<uint8_t>& bytes = Stream(packing);
    for (auto _ : state) {
        razori::bench::Tally tally;
        if (!razori::bench::RunStream(bytes, RAZORI_FILE_EMBEDDED, tally) ||
            tally.rows != kHeight) {
            state.SkipWithError("the bitmap did not decode to its last row");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * DecodedBytes(packing));
    state.counters["packedMiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

// The same number of bytes copied row by row out of one buffer into a row
// buffer, as the decoder fills its row buffer.
void Copy(benchmark::State& state, Packing packing) {
    const size_t row = razori::bench::DecodedRowBytes(packing, kWidth);
    std::vector<uint8_t> source(row * kHeight, 0x5A);
    std::vector<uint8_t> target(row);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(target.data(), source.data() + static_cast<size_t>(y) * row, row);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * DecodedBytes(packing));
}

}  // namespace

BENCHMARK_CAPTURE(Decode, PackBits8, Packing::kBytes8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Copy, PackBits8, Packing::kBytes8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, ShortRuns8, Packing::kShortRuns8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, Planes32, Packing::kPlanes32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Copy, Planes32, Packing::kPlanes32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, Pixels16, Packing::kPixels16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Copy, Pixels16, Packing::kPixels16)->Unit(benchmark::kMillisecond);
