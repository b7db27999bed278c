// The runs behind the fuzz targets: one input drives one stream of the filter
// the way a host does, and every run checks that the filter stays within
// bounds that depend only on the size of the file. The same runs replay the
// saved inputs under fuzz/regressions/ in the fault tests.
//
// Inputs begin with a few bytes of host choices (missing bytes count as 0);
// the rest is the file:
//
//   picture:  [file id] [breaks] [file] ...      file id: 1510, 1506, 5004 by byte % 3
//   bitmap:   [breaks] [file] ...                 the file is opened as 5015
//   resume:   [file id] [breaks] [file] [take] [restore] [which] ...
//                                                 file id: 1510, 1506, 5004, 5015 by byte % 4
//
// [breaks]: bits 0-1 how the host answers SOEmitBreak: 0 always 1, 1 always
//   0, 2 answer 1 to every k-th break (k = 1 + bits 2-4) and 0 to the rest,
//   3 always 2 (ends a call between opcodes but never cuts a polygon);
//   bit 5 turns on the extended report (RAZORI_OPTION_EXTENDED);
//   bit 6 installs only the routines the host needs to follow the stream
//   (SOAbort, SOEmitBitmapHeader, SOEmitScanLine, SOEmitVectorObject and
//   SOEmitVectorAttribute) and leaves the rest at the default, SODummy, so
//   that no break stops a read; bit 7 adds 0x10000 to every answer (the
//   filter looks at the low 16 bits).
// [file]: bit 0 the file allows 64-bit positioning (query answers 0); bit 1
//   the 64-bit slots are null; bits 2-4 the most bytes one read returns
//   (unlimited, 1, 2, 7, 64, 500, 1024, 2047); bits 5-6 the input buffer size
//   option (unset, 1, 3 or 4 KiB); bit 7 the file's first read fails (later
//   ones do not).
// [take], [restore], [which]: see RunResume.
#ifndef RAZORI_FUZZ_STREAM_RUNS_H
#define RAZORI_FUZZ_STREAM_RUNS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace razori::fuzz {

// Empty when every check held; otherwise what broke first.
struct Verdict {
    std::string problem;
    bool ok() const { return problem.empty(); }
};

// Open, section, read until the host would stop.
Verdict RunPicture(std::span<const uint8_t> input);
// The same for a bitmap-embedding stream (file id 5015).
Verdict RunBitmap(std::span<const uint8_t> input);
// Reads straight, then again on a new stream taking and restoring resumption
// points, and requires every read call to give what the straight read gave.
Verdict RunResume(std::span<const uint8_t> input);

// Where a picture's embedded graphics lie (offset and length of each, as
// SOEmbedDescribe reports them): the bytes a host opens as 5015 streams.
struct EmbeddedGraphic {
    uint32_t offset;
    uint32_t length;
};
std::vector<EmbeddedGraphic> FindEmbeddedGraphics(std::span<const uint8_t> file, uint16_t fileId);

// The bounds, for a file of n bytes (derived in stream_runs.cpp).
struct Bounds {
    static constexpr uint64_t kOutputsPerByte = 16;           // C1
    static constexpr uint64_t kOutputsPerCall = 512;          // C2
    static constexpr uint64_t kAbortsPerCall = 65536 + 1024;  // after the input ends
    static constexpr uint64_t kExtraReadCalls = 4;            // C4 (C3 = 1)
    static constexpr uint64_t kOutputsPerRow = 2;             // scan line and break
    static constexpr uint64_t kVectorSectionOutputs = 1024;
    static constexpr uint64_t kBitmapSectionOutputs = 9 * 65536 + 256;
    static constexpr uint64_t kMaxRowBytesRead = 33 * 1024;
    static constexpr uint64_t kRowsRead = 1024;  // the host stops after these
    static constexpr uint64_t kFixedHeap = 2u << 20;
    static constexpr uint64_t kHeapPerByte = 8;
    static constexpr uint64_t kExtendedOutputsPerByte = 64;  // C1'
    static constexpr uint64_t kExtendedHeapPerByte = 80;
};

}  // namespace razori::fuzz

#endif
