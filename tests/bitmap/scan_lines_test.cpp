// The rows of a 5015 stream: each packing's decoder, the breaks after the
// rows, and what happens with bad or missing data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <ostream>
#include <vector>

#include "platform/heap/process_heap.h"
#include "razori/internal.h"
#include "tests/bitmap/bitmap_stream.h"

namespace razori::test {
namespace {

using host::BreakPolicy;
using host::ReadEnd;

QdRect Bounds(int width, int height) {
    return {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
}

// The pixel data go after the header exactly as given.
Bytes IndexedStream(uint16_t pixelSize, uint16_t packType, uint16_t rowBytes, int width, int height,
                    Bytes data) {
    PixMapSpec m;
    m.pixelSize = pixelSize;
    m.cmpSize = pixelSize;
    m.packType = packType;
    m.rowBytes = rowBytes;
    m.bounds = m.source = m.destination = Bounds(width, height);
    m.colors = {{0, 0, 0, 0}, {1, 0xFFFF, 0xFFFF, 0xFFFF}};
    m.rows = {std::move(data)};
    return OpcodeBytes(2, kPackBitsRect, m);
}

Bytes DirectStream(uint16_t pixelSize, uint16_t packType, uint16_t cmpCount, uint16_t rowBytes,
                   int width, int height, Bytes data) {
    PixMapSpec m;
    m.pixelSize = pixelSize;
    m.pixelType = 16;
    m.cmpCount = cmpCount;
    m.cmpSize = pixelSize == 16 ? 5 : 8;
    m.packType = packType;
    m.rowBytes = rowBytes;
    m.bounds = m.source = m.destination = Bounds(width, height);
    m.rows = {std::move(data)};
    return OpcodeBytes(2, kDirectBitsRect, m);
}

Bytes OneBitStream(uint16_t rowBytes, int width, int height, Bytes data) {
    PixMapSpec m;
    m.rowBytes = rowBytes;
    m.bounds = m.source = m.destination = Bounds(width, height);
    m.rows = {std::move(data)};
    return OpcodeBytes(1, kBitsRect, m);
}

// A row as the host sees it: the bytes given, then zeros up to its length.
Bytes Row(Bytes start, size_t length) {
    start.resize(length, 0);
    return start;
}

Bytes Counting(uint8_t from, size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(from + i));
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct DecodeCase {
    const char* name;
    Bytes stream;
    std::vector<Bytes> rows;  // as the host sees them
    unsigned aborts = 0;      // SOAbort calls while reading
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

const DecodeCase kDecodeCases[] = {
    // ---- packing 0: PackBits on bytes
    {"packing 0 repeat run",
     IndexedStream(8, 0, 8, 8, 1, {2, 0xFE, 0x55}),
     {Row({0x55, 0x55, 0x55}, 8)}},
    {"packing 0 control 0x80 is a no-op",
     IndexedStream(8, 0, 8, 8, 1, {4, 0x80, 0x01, 0xAA, 0xBB}),
     {Row({0xAA, 0xBB}, 8)}},
    {"packing 0 count ending after a control byte",
     IndexedStream(8, 0, 8, 8, 2, {3, 0x00, 0x11, 0x05, /* row 2 */ 2, 0xFE, 0x77}),
     {Row({0x11}, 8), Row({0x77, 0x77, 0x77}, 8)}},
    {"packing 0 run longer than the count",
     IndexedStream(8, 0, 8, 8, 2, {2, 0x05, 1, 2, 3, 4, 5, 6, /* row 2 */ 2, 0xFE, 0x99}),
     {Row({1, 2, 3, 4, 5, 6}, 8), Row({0x99, 0x99, 0x99}, 8)}},
    // A row buffer of 24 bytes (three per pixel): 128 bytes of each run are
    // read, what lies past the buffer is dropped.
    {"packing 0 runs larger than the row buffer",
     IndexedStream(8, 0, 8, 8, 3,
                   Join({{2, 0x81, 0xAB}, {2, 0x7F}, Counting(0, 128), {2, 0xFE, 0x42}})),
     {Row({0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB}, 8), Counting(0, 8),
      Row({0x42, 0x42, 0x42}, 8)}},
    // Short runs and literals, as ImageMagick writes them, with enough data
    // behind each row that the decoder stores 16 bytes an op: what it
    // stores past an op must not show, neither in a row whose data end
    // early nor past a literal read whole beyond the count.
    {"packing 0 short runs and literals",
     IndexedStream(8, 0, 40, 40, 3,
                   Join({{32, 0x02},
                         Counting(1, 3),
                         {0xF3, 0x44, 0x0D},
                         Counting(10, 14),
                         {0xFE, 0x55},
                         {0x04},
                         Counting(30, 5),
                         {0xFC, 0x66},
                         {0x7F},
                         /* row 2: a literal, then the count ends */ {4, 0x02},
                         Counting(0x80, 3),
                         /* row 3 */ {22, 0xFE, 0x77, 0x12},
                         Counting(0x90, 19),
                         {0xFE, 0x88},
                         Counting(0xC0, 20)})),
     {Join({Counting(1, 3), Bytes(14, 0x44), Counting(10, 14), Bytes(3, 0x55), Counting(30, 5),
            Bytes(1, 0x66)}),
      Row(Counting(0x80, 3), 40), Row(Join({Bytes(3, 0x77), Counting(0x90, 19)}), 40)}},
    {"packing 0 short ops up to the final control byte",
     IndexedStream(8, 0, 40, 40, 2,
                   Join({{5, 0xFE, 0x11, 0xFE, 0x22, 0x05},
                         /* row 2 */ {19, 0x08},
                         Counting(1, 9),
                         {0xF8, 0x33},
                         {0xFF, 0x44},
                         {0x01},
                         Counting(50, 2),
                         {0x80},
                         Counting(0xA0, 30)})),
     {Row({0x11, 0x11, 0x11, 0x22, 0x22, 0x22}, 40),
      Row(Join({Counting(1, 9), Bytes(9, 0x33), Bytes(2, 0x44), Counting(50, 2)}), 40)}},
    // Rows of long ops and rows of short ones in turn: each row is read the
    // way the row before suggests, and either way gives the same bytes.
    {"packing 0 rows of long and of short ops in turn",
     IndexedStream(8, 0, 40, 40, 4,
                   Join({{2, 0xD9, 0xAB},
                         /* row 2 */ {8, 0x02},
                         Counting(1, 3),
                         {0xF3, 0x44, 0xFE, 0x55},
                         /* row 3 */ {33, 0xFC, 0x66, 0x1D},
                         Counting(0x30, 30),
                         /* row 4 */ {5, 0xFE, 0x11, 0x00, 0x22, 0x05},
                         Counting(0xA0, 30)})),
     {Bytes(40, 0xAB), Row(Join({Counting(1, 3), Bytes(14, 0x44), Bytes(3, 0x55)}), 40),
      Row(Join({Bytes(5, 0x66), Counting(0x30, 30)}), 40), Row({0x11, 0x11, 0x11, 0x22}, 40)}},
    {"packing 0 one-byte count at rowBytes 250",
     IndexedStream(8, 0, 250, 250, 1, {2, 0xFE, 0x55}),
     {Row({0x55, 0x55, 0x55}, 250)}},
    {"packing 0 word count above rowBytes 250",
     IndexedStream(8, 0, 251, 251, 2, {0x00, 0x02, 0xFE, 0x55, 0x00, 0x02, 0xFF, 0x66}),
     {Row({0x55, 0x55, 0x55}, 251), Row({0x66, 0x66}, 251)}},
    {"packing 0 negative word count",
     IndexedStream(8, 0, 251, 251, 2, {0x80, 0x00, 0x00, 0x02, 0xFE, 0x55}),
     {Row({}, 251), Row({0x55, 0x55, 0x55}, 251)}},
    {"packing 0 two-bit pixels widened",
     IndexedStream(2, 0, 8, 32, 1, {2, 0x00, 0x1B}),
     {Row({0x01, 0x23}, 16)}},
    {"packing 0 one-bit BitMap",
     OpcodeBytes(2, kPackBitsRect,
                 [] {
                     PixMapSpec m;
                     m.rowBytes = 8;
                     m.bounds = m.source = m.destination = Bounds(64, 1);
                     m.rows = {{2, 0xF9, 0xC3}};
                     return m;
                 }()),
     {Row({0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3}, 8)}},

    // ---- packing 1: plain rows
    {"packing 1 one-bit rows",
     OneBitStream(2, 16, 2, {0xAA, 0x55, 0x0F, 0xF0}),
     {{0xAA, 0x55}, {0x0F, 0xF0}}},
    {"packing 1 two-bit pixels widened",
     IndexedStream(2, 0, 2, 8, 1, {0x1B, 0xE4}),
     {{0x01, 0x23, 0x32, 0x10}}},
    {"packing 1 asked for",
     IndexedStream(8, 1, 10, 10, 2, Counting(1, 20)),
     {Counting(1, 10), Counting(11, 10)}},

    // ---- packing 2: three-byte pixels, whole groups up to rowBytes
    {"packing 2 rowBytes 8 takes 9 bytes a row",
     DirectStream(32, 2, 3, 8, 2, 2, Counting(1, 18)),
     {Counting(1, 6), Counting(10, 6)}},

    // ---- packing 3: PackBits on 16-bit pixels
    {"packing 3 no end test after the control byte",
     DirectStream(16, 0, 3, 8, 4, 4,
                  {1,
                   0x01,
                   0x7F,
                   0xFF,
                   0x00,
                   0x1F,
                   /* row 2 */ 5,
                   0x01,
                   0xFF,
                   0xFF,
                   0x80,
                   0x00,
                   /* row 3 */ 5,
                   0x01,
                   0x7C,
                   0x00,
                   0x03,
                   0xE0,
                   /* row 4 */ 3,
                   0xFD,
                   0x42,
                   0x10}),
     {Row({0xF8, 0xF8, 0xF8, 0x00, 0x00, 0xF8}, 12),
      Row({0xF8, 0xF8, 0xF8, 0, 0, 0}, 12),
      Row({0xF8, 0, 0, 0, 0xF8, 0}, 12),
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}}},

    // ---- packing 4: PackBits on component planes
    {"packing 4 alpha plane dropped",
     DirectStream(32, 4, 4, 8, 2, 1, {9, 7, 0xA0, 0xA1, 0x10, 0x11, 0x20, 0x21, 0x30, 0x31}),
     {{0x10, 0x20, 0x30, 0x11, 0x21, 0x31}}},
    {"packing 4 three planes and a run across them",
     DirectStream(32, 4, 3, 8, 2, 2,
                  {7, 5, 0x10, 0x11, 0x20, 0x21, 0x30, 0x31, /* row 2 */ 2, 0xFB, 0x77}),
     {{0x10, 0x20, 0x30, 0x11, 0x21, 0x31}, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77}}},
    {"packing 4 from pack type 0",
     DirectStream(32, 0, 3, 8, 2, 1, {7, 5, 1, 2, 3, 4, 5, 6}),
     {{1, 3, 5, 2, 4, 6}}},

    // ---- nothing to decode with
    {"packing above 4", DirectStream(32, 5, 3, 8, 2, 2, Counting(1, 32)), {}},

    // ---- data that fall short
    // 48 row bytes claimed after the run, none there: each missing byte is
    // reported and read as 0, and the row is still handed over.
    {"rows claiming more bytes than the data",
     IndexedStream(8, 0, 8, 8, 1, {50, 0xFE, 0x55}),
     {Row({0x55, 0x55, 0x55}, 8)},
     48},
    {"input ending inside a row",
     IndexedStream(8, 0, 4, 4, 2, {1, 2, 3, 4, 5}),
     {{1, 2, 3, 4}, {5, 0, 0, 0}},
     3},
    // The row during which the input ends reports its missing bytes; the
    // rows after it are handed over as zeros without reading.
    {"input ending before the last row",
     OneBitStream(2, 16, 3, {0xAA, 0x55}),
     {{0xAA, 0x55}, {0, 0}, {0, 0}},
     2},
};

class RowDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(RowDecoding, HandsOverTheDecodedRows) {
    const DecodeCase& c = GetParam();
    BitmapRun run = RunBitmap(c.stream, BreakPolicy::Never(), 5);
    ASSERT_EQ(run.sectionStatus, 0);
    EXPECT_EQ(run.rows, c.rows);
    EXPECT_EQ(run.aborts, c.aborts);
    std::vector<uint32_t> breaks(c.rows.size(), BREAK_ROW);
    if (!breaks.empty()) breaks.back() = BREAK_END;
    EXPECT_EQ(run.breaks, breaks);
    EXPECT_EQ(run.readCalls, 1u);
}

INSTANTIATE_TEST_SUITE_P(Packings, RowDecoding, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             return CaseName(info.param.name);
                         });

// ------------------------------------------------------------------ breaks

// Three rows of packing 1, and after them bytes that would decode as more rows.
Bytes ThreeRowsAndMore() { return IndexedStream(8, 1, 8, 8, 3, Counting(1, 40)); }

struct BreakCase {
    const char* name;
    BreakPolicy policy;
    std::vector<unsigned> rowsPerCall;
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

const BreakCase kBreakCases[] = {
    {"host never stops", BreakPolicy::Never(), {3}},
    {"host stops at every break", BreakPolicy::Always(1), {1, 1, 1}},
    {"only the low 16 bits of the answer count", BreakPolicy::Always(0x10000), {3}},
    {"host stops at every second break", BreakPolicy::EveryNth(2), {2, 1}},
};

class RowBreaks : public testing::TestWithParam<BreakCase> {};

TEST_P(RowBreaks, EachRowIsFollowedByABreakAndTheLastEndsTheCall) {
    const BreakCase& c = GetParam();
    BitmapRun run = RunBitmap(ThreeRowsAndMore(), c.policy, 10);
    EXPECT_EQ(run.breaks, (std::vector<uint32_t>{BREAK_ROW, BREAK_ROW, BREAK_END}));
    std::vector<unsigned> perCall(run.readCalls, 0);
    for (uint32_t call : run.rowCall) ++perCall.at(call - 1);
    EXPECT_EQ(perCall, c.rowsPerCall);
    EXPECT_EQ(run.rows, (std::vector<Bytes>{Counting(1, 8), Counting(9, 8), Counting(17, 8)}));
    EXPECT_EQ(run.end, ReadEnd::EndBreak);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, RowBreaks, testing::ValuesIn(kBreakCases),
                         [](const testing::TestParamInfo<BreakCase>& info) {
                             return CaseName(info.param.name);
                         });

TEST(RowBreaks, OneRowImageHasOnlyTheEndBreak) {
    BitmapRun run = RunBitmap(IndexedStream(8, 1, 8, 8, 1, Counting(1, 16)));
    EXPECT_EQ(run.breaks, (std::vector<uint32_t>{BREAK_END}));
    EXPECT_EQ(run.rows, (std::vector<Bytes>{Counting(1, 8)}));
}

// A host that reads on after the last row (or reads an empty image) gets no
// further output: no rows decoded from whatever follows the image.
TEST(RowBreaks, ReadingOnAfterTheLastRowGivesNothing) {
    for (const Bytes& stream : {ThreeRowsAndMore(), OneBitStream(2, 16, 0, Counting(1, 8))}) {
        auto s = OpenBitmap(stream);
        s->ReadToEnd(10);
        const uint32_t position = s->Tell();
        const uint16_t rowsLeft = SaveBlockOf(s->GetData()).bitmapRowsLeft;
        EXPECT_EQ(rowsLeft, 0);
        for (int i = 0; i < 3; ++i) {
            s->clearEvents();
            s->Read();
            ASSERT_EQ(s->events().size(), 1u) << "only the Read marker";
            EXPECT_EQ(s->Tell(), position);
            EXPECT_EQ(SaveBlockOf(s->GetData()).bitmapRowsLeft, 0);
        }
    }
}

// ------------------------------------------------------------- bad sizes

struct SizeCase {
    const char* name;
    QdRect bounds;
    uint32_t width, height;  // in the header
    bool sectionAborts;
    size_t rows;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

const SizeCase kSizeCases[] = {
    {"width 0", {0, 7, 2, 7}, 0, 2, true, 2},
    {"height 0", {4, 0, 4, 16}, 16, 0, true, 0},
    {"width 65535", {0, -32768, 1, 32767}, 65535, 1, false, 1},
    // Heights are taken on 16 bits: 65535 is -1, one row.
    {"height 65535", {-32768, 0, 32767, 16}, 16, 1, false, 1},
    {"bottom above top", {3, 0, 1, 16}, 16, 2, false, 2},
};

class BitmapSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(BitmapSizes, ExtremeSizesAreReportedAndReadSafely) {
    const SizeCase& c = GetParam();
    PixMapSpec m;
    m.rowBytes = 2;  // one-bit rows of two bytes, stored unpacked
    m.bounds = m.source = m.destination = c.bounds;
    m.rows = {Counting(0xA1, 2 * c.rows)};
    BitmapRun run = RunBitmap(OpcodeBytes(1, kBitsRect, m), BreakPolicy::Never(), 5);
    ASSERT_TRUE(run.header);
    EXPECT_EQ(run.header->width, c.width);
    EXPECT_EQ(run.header->height, c.height);
    unsigned sectionAborts = 0;
    for (const host::Event& e : run.sectionEvents) sectionAborts += e.is(SO_ABORT) ? 1 : 0;
    EXPECT_EQ(sectionAborts, c.sectionAborts ? 1u : 0u);
    ASSERT_EQ(run.rows.size(), c.rows);
    EXPECT_EQ(run.aborts, 0u);
    EXPECT_EQ(run.end, c.rows == 0 ? ReadEnd::Silent : ReadEnd::EndBreak);
    for (size_t i = 0; i < run.rows.size() && c.width >= 16; ++i) {
        Bytes start(run.rows[i].begin(), run.rows[i].begin() + 2);
        EXPECT_EQ(start, Counting(static_cast<uint8_t>(0xA1 + 2 * i), 2)) << "row " << i;
        // The rest of a wide row is clear.
        EXPECT_EQ(std::count(run.rows[i].begin() + 2, run.rows[i].end(), 0),
                  static_cast<std::ptrdiff_t>(run.rows[i].size() - 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, BitmapSizes, testing::ValuesIn(kSizeCases),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return CaseName(info.param.name);
                         });

// ------------------------------------------------------------------ memory

// Without a row buffer nothing can be decoded: the call reports SOAbort(9)
// and hands over no row; the next call starts from the same row.
TEST(RowMemory, RowBufferThatCannotBeAllocated) {
    auto s = OpenBitmap(ThreeRowsAndMore());
    const uint32_t position = s->Tell();
    s->clearEvents();
    heap::FailAllocation(1);
    s->Read();
    heap::FailAllocation(0);
    BitmapRun failed;
    CollectReads(s->events(), failed);
    EXPECT_TRUE(failed.rows.empty());
    EXPECT_TRUE(failed.breaks.empty());
    EXPECT_EQ(failed.aborts, 1u);
    ASSERT_FALSE(s->events().empty());
    EXPECT_TRUE(s->events().back().is(SO_ABORT));
    EXPECT_EQ(s->events().back().arg(0), 9u);
    EXPECT_EQ(s->Tell(), position);
    EXPECT_EQ(SaveBlockOf(s->GetData()).bitmapRowsLeft, 3);

    s->clearEvents();
    s->ReadToEnd(10);
    BitmapRun resumed;
    CollectReads(s->events(), resumed);
    EXPECT_EQ(resumed.rows, (std::vector<Bytes>{Counting(1, 8), Counting(9, 8), Counting(17, 8)}));
}

// Every read call releases its row buffer, also when the data run out, and
// nothing is left once the stream is closed.
TEST(RowMemory, NoBlockOutlivesAReadCallOrTheStream) {
    const std::size_t before = heap::BytesInUse();
    for (const Bytes& stream : {ThreeRowsAndMore(), IndexedStream(8, 0, 8, 8, 2, {50, 0xFE})}) {
        {
            auto s = OpenBitmap(stream, BreakPolicy::Always(1));
            const std::size_t open = heap::BytesInUse();
            for (int i = 0; i < 4; ++i) {
                s->Read();
                EXPECT_EQ(heap::BytesInUse(), open) << "after read call " << i + 1;
            }
        }
        EXPECT_EQ(heap::BytesInUse(), before);
    }
}

}  // namespace
}  // namespace razori::test
