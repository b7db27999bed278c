// Helpers for the bitmap-embedding tests: a 5015 stream run the way a host
// runs it (open, section, read calls) and what it delivered, sorted out of
// the recorded events.
//
//   std::vector<uint8_t> op = OpcodeBytes(2, kPackBitsRect, map);  // a 5015 stream's bytes
//   BitmapRun run = RunBitmap(op);                                // reads to the end
//   EXPECT_EQ(run.rows[0], (Bytes{0x55, 0x55, 0x55}));
#ifndef RAZORI_TESTS_BITMAP_BITMAP_STREAM_H
#define RAZORI_TESTS_BITMAP_BITMAP_STREAM_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "host/session.h"
#include "razori/razori.h"
#include "builder/pict_builder.h"

namespace razori::test {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint32_t, 3>;

// The bytes of one bitmap opcode as a 5015 stream holds them: the opcode
// (one byte in version 1, a word in version 2) and its data.
Bytes OpcodeBytes(int version, uint16_t opcode, const PixMapSpec& map);

// What a bitmap stream delivered.
struct BitmapRun {
    int32_t openStatus = -1;
    int32_t sectionStatus = -1;
    uint32_t positionAfterSection = 0;       // VwStreamTell right after the section start
    std::vector<host::Event> sectionEvents;  // the calls made by the section start
    std::optional<BitmapHeader> header;
    std::vector<Rgb> palette;
    std::vector<Bytes> rows;        // as the host saw them (the header's row length)
    std::vector<uint32_t> rowCall;  // the read call of each row
    std::vector<uint32_t> breaks;   // kinds, in order
    unsigned aborts = 0;            // SOAbort calls of the read calls
    unsigned readCalls = 0;
    host::ReadEnd end = host::ReadEnd::NotReady;
};

// Sorts the read calls' events into rows, breaks and aborts.
void CollectReads(const std::vector<host::Event>& events, BitmapRun& run);

// Opens the file as a 5015 stream, starts its section and reads until the
// stream ends (at most maxCalls read calls); `extended` turns on the filter's
// extended report.
BitmapRun RunBitmap(std::shared_ptr<host::FileObject> file,
                    host::BreakPolicy breaks = host::BreakPolicy::Never(), unsigned maxCalls = 1000,
                    bool extended = false);
BitmapRun RunBitmap(const Bytes& bytes, host::BreakPolicy breaks = host::BreakPolicy::Never(),
                    unsigned maxCalls = 1000);

// Opens a session on a 5015 stream and runs the section start only.
std::unique_ptr<host::Session> OpenBitmap(std::shared_ptr<host::FileObject> file,
                                          host::BreakPolicy breaks = host::BreakPolicy::Never());
std::unique_ptr<host::Session> OpenBitmap(const Bytes& bytes,
                                          host::BreakPolicy breaks = host::BreakPolicy::Never());

// The embedded graphics a picture reports, in order.
std::vector<EmbedDescription> EmbeddedGraphics(const Bytes& picture, uint16_t fileId,
                                               bool extended = false);

// A decoded bitmap as colours, row by row: indexed pixels through the palette,
// one-bit pixels 0 white and 1 black, direct pixels as they stand.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgb> pixels;  // width * height, top row first
};
std::optional<RgbImage> ToRgb(const BitmapRun& run);

// A case description as a test name: letters and digits, the rest "_".
std::string CaseName(const char* description);

}  // namespace razori::test

#endif
