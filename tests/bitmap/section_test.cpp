// The section start of a 5015 stream: the bitmap opcode read again from its
// first byte, the BitmapHeader and the palette sent, the input left at the
// first row of pixel data.
#include <gtest/gtest.h>

#include <string>
#include <ostream>
#include <vector>

#include "razori/internal.h"
#include "tests/bitmap/bitmap_stream.h"

namespace razori::test {
namespace {

// Kept apart from 0, which still expects the begin and end calls with nothing between them, as for
// table size 0xFFFF.
constexpr int kNoPalette = -1;

// One stream and what its section start must leave behind. The height is expected twice, in the
// header and as the count of rows left, and the stream's size is the expected input position, so a
// case must not carry pixel data.
struct SectionCase {
    const char* name;
    Bytes stream;  // the opcode and its header, no pixel data
    uint32_t format, width, height, bitsPerPixel;
    int paletteEntries;  // kNoPalette: no palette calls at all
    bool emptyImage;     // SOAbort(9) before the header
    uint16_t packType;   // the packing the rows will be decoded with
};
// gtest calls this to show a failing case; without it the struct would be printed as raw bytes.
void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.name; }

// The test expects entry i to arrive as i, 255 - i and 0. Entry 3 is stored as 0x03FF, 0xFC7F and
// 0x00FF and must come out as 3, 252 and 0. This holds up to 256 entries; beyond that 255 - i
// turns negative.
std::vector<ColorSpec> Table(int entries) {
    std::vector<ColorSpec> colors;
    // High bytes i, 255 - i and 0 over low bytes that must not show.
    for (int i = 0; i < entries; ++i)
        colors.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i << 8 | 0xFF),
                          static_cast<uint16_t>((255 - i) << 8 | 0x7F), 0x00FF});
    return colors;
}

// Rectangles are top, left, bottom, right, so {0, 0, 3, 16} is 16 wide and 3 high. The number of
// entries is given apart from the pixel size because a table need not fill the depth: some 8-bit
// cases below have 2 entries or none.
PixMapSpec Indexed(uint16_t pixelSize, uint16_t rowBytes, QdRect bounds, int entries) {
    PixMapSpec m;
    m.pixelSize = pixelSize;
    m.cmpSize = pixelSize;
    m.rowBytes = rowBytes;
    m.bounds = m.source = m.destination = bounds;
    m.colors = Table(entries);
    return m;
}

// Sets no pixel fields and no colours, so the cases built from it expect no palette calls.
PixMapSpec OneBit(uint16_t rowBytes, QdRect bounds) {
    PixMapSpec m;
    m.rowBytes = rowBytes;
    m.bounds = m.source = m.destination = bounds;
    return m;
}

// Bounds and source are separate because the section start uses both: the header's size comes from
// the source, while the bounds are kept for the rows.
PixMapSpec Direct(uint16_t pixelSize, uint16_t packType, uint16_t rowBytes, QdRect bounds,
                  QdRect source) {
    PixMapSpec m;
    m.pixelSize = pixelSize;
    m.pixelType = 16;
    m.cmpCount = 3;
    // Three components of 5 bits use 15 of the 16 bits, three of 8 bits use 24 of the 32.
    m.cmpSize = pixelSize == 16 ? 5 : 8;
    m.packType = packType;
    m.rowBytes = rowBytes;
    m.bounds = bounds;
    m.source = source;
    m.destination = bounds;
    return m;
}

// The last column is the packing settled on, not the one stored: rows under 8 bytes give 1, and a
// direct pack type 0 becomes 4 for 32-bit and 3 for 16-bit pixels. The source {1, 1, 3, 4} gives
// width 4 - 1 = 3 and height 3 - 1 = 2. Top 5 with bottom 2 still gives height 3, the sign
// dropped.
const SectionCase kSectionCases[] = {
    {"v1 BitsRect", OpcodeBytes(1, kBitsRect, OneBit(2, {0, 0, 10, 16})), BITMAP_FORMAT_ONE_BIT, 16,
     10, 1, kNoPalette, false, 1},
    {"v2 BitMap without the pixmap flag", OpcodeBytes(2, kPackBitsRect, OneBit(8, {0, 0, 3, 64})),
     BITMAP_FORMAT_ONE_BIT, 64, 3, 1, kNoPalette, false, 0},
    {"8-bit pixels, table size 255",
     OpcodeBytes(2, kPackBitsRect, Indexed(8, 16, {0, 0, 3, 16}, 256)), BITMAP_FORMAT_INDEXED, 16,
     3, 8, 256, false, 0},
    {"2-bit pixels are reported as 4-bit",
     OpcodeBytes(2, kPackBitsRect, Indexed(2, 8, {0, 0, 2, 32}, 4)), BITMAP_FORMAT_INDEXED, 32, 2,
     4, 4, false, 0},
    {"4-bit pixels", OpcodeBytes(2, kPackBitsRect, Indexed(4, 8, {0, 0, 2, 16}, 16)),
     BITMAP_FORMAT_INDEXED, 16, 2, 4, 16, false, 0},
    {"table size 0xFFFF: no entries", OpcodeBytes(2, kPackBitsRect, Indexed(8, 8, {0, 0, 2, 8}, 0)),
     BITMAP_FORMAT_INDEXED, 8, 2, 8, 0, false, 0},
    {"PackBitsRgn", OpcodeBytes(2, kPackBitsRgn, Indexed(8, 8, {0, 0, 2, 8}, 2)),
     BITMAP_FORMAT_INDEXED, 8, 2, 8, 2, false, 0},
    {"rowBytes 4: stored unpacked", OpcodeBytes(2, kPackBitsRect, Indexed(8, 4, {0, 0, 2, 4}, 2)),
     BITMAP_FORMAT_INDEXED, 4, 2, 8, 2, false, 1},
    {"32-bit direct, pack type 0: size from the source rectangle",
     OpcodeBytes(2, kDirectBitsRect, Direct(32, 0, 24, {0, 0, 4, 6}, {1, 1, 3, 4})),
     BITMAP_FORMAT_DIRECT, 3, 2, 24, kNoPalette, false, 4},
    {"16-bit direct, pack type 0",
     OpcodeBytes(2, kDirectBitsRgn, Direct(16, 0, 16, {0, 0, 4, 8}, {0, 0, 4, 8})),
     BITMAP_FORMAT_DIRECT, 8, 4, 24, kNoPalette, false, 3},
    {"bounds top 5, bottom 2", OpcodeBytes(1, kBitsRect, OneBit(2, {5, 0, 2, 16})),
     BITMAP_FORMAT_ONE_BIT, 16, 3, 1, kNoPalette, false, 1},
    {"width 0", OpcodeBytes(2, kPackBitsRect, Indexed(8, 8, {0, 5, 4, 5}, 2)),
     BITMAP_FORMAT_INDEXED, 0, 4, 8, 2, true, 0},
    {"height 0", OpcodeBytes(1, kBitsRect, OneBit(2, {3, 0, 3, 16})), BITMAP_FORMAT_ONE_BIT, 16, 0,
     1, kNoPalette, true, 1},
};

// Instantiated under the prefix Bitmaps, so the plain tests of the same name further down form a
// suite of their own.
class SectionStart : public testing::TestWithParam<SectionCase> {};

TEST_P(SectionStart, SendsTheHeaderAndPaletteAndStopsAtThePixelData) {
    const SectionCase& c = GetParam();
    auto session = OpenBitmap(c.stream);
    // Fatal, since everything below reads the state of an opened session.
    ASSERT_TRUE(session->opened());
    std::vector<host::Event> events = session->takeEvents();
    // Past the Open and Section markers: only the section start's calls.
    std::vector<int32_t> calls;
    std::vector<host::Event> entries;
    for (const host::Event& e : events) {
        if (e.type == host::EventType::Section) {
            EXPECT_EQ(e.answer, 0);
        }
        if (e.type != host::EventType::Call) continue;
        calls.push_back(e.routine);
        if (e.is(SO_EMIT_SECTION_KIND)) {
            EXPECT_EQ(e.args, (std::vector<uint32_t>{4, 0, 0}));
        }
        if (e.is(SO_ABORT)) {
            EXPECT_EQ(e.arg(0), 9u);
        }
        // Kept in order of arrival: the call carries only the three colour values, so its position
        // is the only index there is to check.
        if (e.is(SO_PALETTE_ENTRY)) entries.push_back(e);
    }

    std::vector<int32_t> expected{SO_EMIT_SECTION_KIND};
    // The abort does not cut the section start short: the header and any palette still follow it,
    // and the section's answer stays 0.
    if (c.emptyImage) expected.push_back(SO_ABORT);
    expected.push_back(SO_EMIT_BITMAP_HEADER);
    // The test for kNoPalette must come before the cast below, which would turn -1 into an
    // enormous count.
    if (c.paletteEntries != kNoPalette) {
        expected.push_back(SO_PALETTE_BEGIN);
        expected.insert(expected.end(), static_cast<size_t>(c.paletteEntries), SO_PALETTE_ENTRY);
        expected.push_back(SO_PALETTE_END);
    }
    // Comparing the whole list catches a missing, extra or misplaced call; the loop above checks
    // only the arguments.
    EXPECT_EQ(calls, expected);

    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].args, (std::vector<uint32_t>{static_cast<uint32_t>(i),
                                                          255 - static_cast<uint32_t>(i), 0}))
            << "entry " << i;

    std::optional<BitmapHeader> h;
    for (const host::Event& e : events)
        if (e.is(SO_EMIT_BITMAP_HEADER)) h = e.recordAs<BitmapHeader>();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->size, 52u);
    EXPECT_EQ(h->format, c.format);
    EXPECT_EQ(h->width, c.width);
    EXPECT_EQ(h->width2, c.width);
    EXPECT_EQ(h->height, c.height);
    EXPECT_EQ(h->bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(h->one1, 1u);
    EXPECT_EQ(h->one2, 1u);
    EXPECT_EQ(h->pixelsPerInchX, 72u);
    EXPECT_EQ(h->pixelsPerInchY, 72u);
    // The OR is 0 only when all three words are.
    EXPECT_EQ(h->reserved[0] | h->reserved[1] | h->reserved[2], 0u);

    // The stream holds no pixel data: the section start stops at its end.
    EXPECT_EQ(session->Tell(), c.stream.size());
    EXPECT_EQ(State(session->proc()).bitmapPackType, c.packType);
    // No row has been read yet, so the full height is left, even for the image of width 0, which
    // keeps its 4 rows.
    EXPECT_EQ(Save(session->proc()).bitmapRowsLeft, c.height);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, SectionStart, testing::ValuesIn(kSectionCases),
                         [](const testing::TestParamInfo<SectionCase>& info) {
                             // gtest accepts only letters, digits and underscores here, and the
                             // case names hold spaces and colons.
                             return CaseName(info.param.name);
                         });

// The header reports this image as 3 by 2, from its source, yet the state must keep the full
// bounds. They are given as top, left, bottom, right and kept with right before bottom, hence 6
// before 4.
TEST(SectionStart, DirectBitmapKeepsItsBoundsForTheRows) {
    Bytes stream = OpcodeBytes(2, kDirectBitsRect, Direct(32, 0, 24, {0, 0, 4, 6}, {1, 1, 3, 4}));
    auto session = OpenBitmap(stream);
    const FilterState& s = State(session->proc());
    EXPECT_EQ(std::vector<int32_t>(s.bitmapRect, s.bitmapRect + 4),
              (std::vector<int32_t>{0, 0, 6, 4}));
}

// A mask region whose size word is below its own two bytes would move the
// input backwards; the input stays after the size word instead.
TEST(SectionStart, MaskRegionSizeBelowTwoDoesNotMoveBackwards) {
    for (uint16_t size : {0, 1}) {
        PixMapSpec m = Indexed(8, 8, {0, 0, 1, 8}, 2);
        Bytes stream = OpcodeBytes(2, kPackBitsRgn, m);
        // Ten bytes: the size word and the four words of the region's rectangle.
        stream.resize(stream.size() - 10);  // drop the region the builder wrote
        // Taken before the size word is appended, so the 2 stands for that word.
        const uint32_t afterSize = static_cast<uint32_t>(stream.size()) + 2;
        stream.push_back(static_cast<uint8_t>(size >> 8));
        stream.push_back(static_cast<uint8_t>(size));
        // A count byte of 2, then one PackBits run: 257 - 0xFE = 3 copies of 0x55. That is short
        // of the 8 bytes in a row, but the test counts rows and does not look at their pixels.
        Bytes rows{2, 0xFE, 0x55};
        stream.insert(stream.end(), rows.begin(), rows.end());

        BitmapRun run = RunBitmap(stream, host::BreakPolicy::Never(), 5);
        EXPECT_EQ(run.positionAfterSection, afterSize) << "size " << size;
        EXPECT_EQ(run.end, host::ReadEnd::EndBreak) << "size " << size;
        EXPECT_EQ(run.rows.size(), 1u);
    }
}

}  // namespace
}  // namespace razori::test
