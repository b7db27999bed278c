// VwStreamSection of a picture: what the host hears before the first read
// (section kind, font table, the background pattern, the VectorHeader), the
// save block it can take right after, and the failures of the set-up.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/heap/process_heap.h"
#include "razori/internal.h"
#include "tests/support/host_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

namespace op = razori::test;

// Eight rows that alternate between two bytes, so the pattern is neither all ones nor all zeros.
// Set as the background, it makes the pre-scan send SO_DEFINE_PATTERN, which a plain picture does
// not.
constexpr uint8_t kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// A host that opens a stream and starts its section; `calls` are the output
// calls the section made.
struct Started : HostStream {
    // Opens the stream at once and keeps the result in `open`, since a constructor cannot return
    // it. A test that depends on a good open has to check `open` itself.
    Started(std::vector<uint8_t> bytes, uint16_t fileId)
        : HostStream(std::move(bytes), BreakPolicy::Never()) {
        open = Open(fileId);
    }
    // Hides the base method of the same name and splits its two results: the output calls go into
    // `calls`, the status is returned. A second call replaces the calls of the first.
    int32_t Section() {
        int32_t status = -1;
        calls = HostStream::Section(&status);
        return status;
    }
    size_t Count(int32_t routine) const {
        size_t n = 0;
        for (const Event& e : calls) n += e.is(routine);
        return n;
    }
    // Gives the first vector header, or null if the section sent none. The pointer refers into
    // `calls`, so it must not be kept across another Section().
    const Event* Header() const {
        for (const Event& e : calls)
            if (e.is(SO_EMIT_VECTOR_HEADER)) return &e;
        return nullptr;
    }

    int32_t open = -1;
    std::vector<Event> calls;
};

// The smallest useful picture: one framed rectangle and no background pattern, so the header is
// expected to carry the default white brush.
std::vector<uint8_t> PlainPicture(int version = 2, FileHeader header = FileHeader::kNone,
                                  QdRect frame = {0, 0, 100, 100}) {
    return PictBuilder(version, header).Begin(frame).RectOp(op::kFrameRect, {1, 2, 3, 4}).End();
}

std::vector<uint8_t> PatternPicture() {
    return PictBuilder(2).Begin().BkPat(kChecker).RectOp(op::kFrameRect, {1, 2, 3, 4}).End();
}

// ------------------------------------------------------------ call order

struct BuiltInFont {
    uint32_t number;
    uint32_t family;
    const char* name;
};
// The order is part of the check, because entries are compared by position. The numbers have gaps
// (no 10, none from 14 to 19), so an index is not a font number: index 9 holds font 11.
constexpr BuiltInFont kFontTable[] = {
    {1, 2, "Applfont"},         {2, 2, "NewYork"},       {3, 2, "Geneva"},
    {4, 2, "Monaco"},           {5, 2, "Venice"},        {6, 2, "London"},
    {7, 2, "Athens"},           {8, 2, "San Francisco"}, {9, 2, "Toronto"},
    {11, 2, "Cairo"},           {12, 2, "Los Angeles"},  {13, 1, "Zapf Dingbats"},
    {20, 2, "Times New Roman"}, {21, 2, "Helvetica"},    {22, 2, "Courier New"},
    {23, 2, "Symbol"},          {24, 2, "Mobile"},
};
constexpr size_t kFontTableSize = sizeof kFontTable / sizeof kFontTable[0];

// Section kind, font table start, the 17 entries, `between` (what the
// pre-scan sends), the header; nothing else.
void ExpectSectionCalls(const std::vector<Event>& calls, const std::vector<int32_t>& between) {
    // Two leading calls, 17 fonts and the header make 20 calls, or 21 with one call in `between`.
    // The count is asserted first because the indexing below relies on it. A failed ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_EQ(calls.size(), 2 + kFontTableSize + between.size() + 1);
    EXPECT_TRUE(calls[0].is(SO_EMIT_SECTION_KIND));
    // The first argument is the kind of section: 6 here for a vector picture, where the embedded
    // bitmap stream further down expects 4.
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{6, 0, 0}));
    EXPECT_TRUE(calls[1].is(SO_FONT_TABLE_BEGIN));
    for (size_t i = 0; i < kFontTableSize; ++i) {
        const Event& e = calls[2 + i];
        ASSERT_TRUE(e.is(SO_FONT_TABLE_ENTRY)) << i;
        EXPECT_EQ(e.args, (std::vector<uint32_t>{kFontTable[i].number, kFontTable[i].family})) << i;
        EXPECT_EQ(e.text, kFontTable[i].name);
    }
    // Only the routine of these calls is compared. Their arguments are left to the caller, which
    // checks those of SO_ABORT.
    for (size_t i = 0; i < between.size(); ++i)
        EXPECT_TRUE(calls[2 + kFontTableSize + i].is(between[i]))
            << calls[2 + kFontTableSize + i].name();
    EXPECT_TRUE(calls.back().is(SO_EMIT_VECTOR_HEADER));
}

struct OrderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> fromPreScan;
};

TEST(SectionTest, SendsKindFontTablePreScanCallsThenHeader) {
    const OrderCase cases[] = {
        {"no pattern", PlainPicture(), {}},
        {"background pattern", PatternPicture(), {SO_DEFINE_PATTERN}},
        // Only the header, cut short: the pre-scan reads past the end.
        {"cut short", PictBuilder(2).Begin().Build(), {SO_ABORT}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Started s(c.bytes, RAZORI_FILE_PICT);
        ASSERT_EQ(s.open, RAZORI_OK);
        // The cut-short picture has to succeed as well: running out of data in the pre-scan is
        // reported to the host but does not fail the section, and the header still follows.
        ASSERT_EQ(s.Section(), RAZORI_OK);
        std::vector<Event> calls = s.calls;
        // Past the end every byte reads as 0 and is reported; how often
        // depends on how far the scan reads, so the reports count as one.
        std::vector<Event> merged;
        // Drops a report only when the last call kept is also a report, so abort, abort, abort,
        // header becomes abort, header. Reports with another call between them stay separate and
        // would fail the count.
        for (const Event& e : calls)
            if (!(e.is(SO_ABORT) && !merged.empty() && merged.back().is(SO_ABORT)))
                merged.push_back(e);
        ExpectSectionCalls(merged, c.fromPreScan);
        // Walks the unmerged calls, so the argument of every single report is checked and not just
        // that of the first in a run.
        for (const Event& e : calls) {
            if (e.is(SO_ABORT)) {
                EXPECT_EQ(e.args, std::vector<uint32_t>{9});
            }
        }
    }
}

// ------------------------------------------------------------- the header

struct HeaderCase {
    const char* name;
    uint16_t fileId;
    int version;
    FileHeader fileHeader;
};

// The two cases with RAZORI_FILE_PICT differ in picture version but expect the same header, so the
// version has to come from the data and not from the file id.
TEST(SectionTest, HeaderCarriesFrameResolutionFlagsAndSolidWhiteBrush) {
    const HeaderCase cases[] = {
        {"1510", RAZORI_FILE_PICT1, 1, FileHeader::k512},
        {"1506", RAZORI_FILE_PICT2, 2, FileHeader::k512},
        {"5004 version 2", RAZORI_FILE_PICT, 2, FileHeader::kNone},
        {"5004 version 1", RAZORI_FILE_PICT, 1, FileHeader::kNone},
    };
    // Given as top, left, bottom, right, while the header lists left, top, right, bottom. The four
    // values differ and one is negative, so a swapped pair or a lost sign shows up.
    const QdRect frame{-10, 20, 110, 220};
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Started s(PlainPicture(c.version, c.fileHeader, frame), c.fileId);
        ASSERT_EQ(s.open, RAZORI_OK);
        ASSERT_EQ(s.Section(), RAZORI_OK);
        ASSERT_NE(s.Header(), nullptr);
        auto h = s.Header()->recordAs<VectorHeader>();
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->size, 48u);
        EXPECT_EQ(h->frameLeft, 20);
        EXPECT_EQ(h->frameTop, -10);
        EXPECT_EQ(h->frameRight, 220);
        EXPECT_EQ(h->frameBottom, 110);
        EXPECT_EQ(h->unitsPerInchX, 72u);
        EXPECT_EQ(h->unitsPerInchY, 72u);
        EXPECT_EQ(h->flags, 0x10000001u);
        EXPECT_EQ(h->color, 0xFFFFFFu);
        EXPECT_EQ(h->bkBrush.style, uint32_t{RAZORI_BS_SOLID});
        EXPECT_EQ(h->bkBrush.color, 0xFFFFFFu);
        EXPECT_EQ(h->bkBrush.pattern, 0u);
    }
}

// ------------------------------------------------------------ save block

std::string Describe(const SaveBlock& b) {
    std::ostringstream o;
    o << "penLoc " << b.penLoc[0] << ',' << b.penLoc[1] << " lastRect " << b.lastRect[0] << ','
      << b.lastRect[1] << ',' << b.lastRect[2] << ',' << b.lastRect[3] << " polyPending "
      << b.polyPending << " embedCount " << b.embedCount << " textLoc " << b.textLoc[0] << ','
      << b.textLoc[1] << " txFace " << int{b.txFace} << " txFont " << b.txFont << " txSize "
      << b.txSize << " pnSize " << b.pnSize << " pnMode " << b.pnMode << " pnPatHandle "
      << b.pnPatHandle << " fillPatHandle " << b.fillPatHandle << std::hex << " fgColor "
      << b.fgColor << std::dec << " bitmapRowsLeft " << b.bitmapRowsLeft << " polyCount "
      << b.polyCount << " polyDone " << b.polyDone << " polyOpcode " << int{b.polyOpcode}
      << " textRotated " << b.textRotated << " dashedLine " << b.dashedLine << std::hex
      << " penColor " << b.penColor << std::dec << " pnPatBlack " << b.pnPatBlack
      << " fillPatSolid " << b.fillPatSolid << " inputFailed " << b.inputFailed;
    return o.str();
}

// Everything not set here is expected to be zero. The one colour fills both fgColor and penColor,
// since the pen starts out with the foreground colour.
SaveBlock StartingSaveBlock(ColorValue fgColor) {
    SaveBlock b;
    std::memset(&b, 0, sizeof b);
    b.txSize = 20;
    b.pnSize = 1;
    b.fgColor = fgColor;
    b.penColor = fgColor;
    b.pnPatBlack = 1;
    b.fillPatSolid = 1;
    return b;
}

TEST(SectionTest, SaveBlockHoldsTheStartingState) {
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // The red component sits in the lowest byte, so the 0x0608DD expected below is red 0xDD,
        // green 0x08, blue 0x06.
        ColorValue fgColor;
    } cases[] = {
        {"black", PlainPicture(), 0},
        // The pre-scan's foreground colour becomes the pen's as well.
        {"red from the pre-scan",
         PictBuilder(2).Begin().FgColor(205).RectOp(op::kFrameRect, {1, 2, 3, 4}).End(), 0x0608DD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Started s(c.bytes, RAZORI_FILE_PICT);
        ASSERT_EQ(s.Section(), RAZORI_OK);
        // Taken before any read call, so the block shows what the set-up alone left behind.
        EXPECT_EQ(Describe(SaveBlockOf(s.session.GetData())),
                  Describe(StartingSaveBlock(c.fgColor)));
        // Each history list holds only its entry 0; the lists of the
        // extended report are not made without it.
        for (int i = 0; i < HISTORY_LIST_COUNT; ++i) {
            const HistoryList& list = State(s.session.proc()).history[i];
            if (i >= HISTORY_BASIC_COUNT) {
                EXPECT_EQ(list.entries, nullptr);
                continue;
            }
            EXPECT_NE(list.entries, nullptr);
            EXPECT_EQ(list.count, 1);
        }
    }
}

// --------------------------------------------------------------- failures

// What happens when one allocation of the set-up is refused, in the order in
// which the set-up allocates: the six history lists, the font numbers, the
// pre-scan's pattern work area.
struct Refusal {
    // The status Section() returns; the two flags after it tell whether the whole font table and
    // the header were still sent.
    int32_t status;
    bool fontTable;
    bool header;
};

TEST(SectionTest, EachRefusedAllocationIsReportedAndNothingLeaks) {
    // Entry n - 1 belongs to allocation n, so a change in the order or number of set-up
    // allocations must be matched here. The seventh refusal comes when the font table has already
    // gone out, hence true for the table and false for the header.
    const Refusal expected[] = {
        {RAZORI_NO_MEMORY, false, false},
        {RAZORI_NO_MEMORY, false, false},
        {RAZORI_NO_MEMORY, false, false},
        {RAZORI_NO_MEMORY, false, false},
        {RAZORI_NO_MEMORY, false, false},
        {RAZORI_NO_MEMORY, false, false},
        {RAZORI_NO_MEMORY, true, false},
        // No pattern work area: the default brush, the section goes on.
        {RAZORI_OK, true, true},
    };
    const std::vector<uint8_t> bytes = PatternPicture();
    // Taken before any stream exists, so it is the level the heap must return to once each stream
    // is destroyed.
    const size_t before = razori::heap::BytesInUse();
    uint32_t made = 0;
    {
        Started s(bytes, RAZORI_FILE_PICT);
        // Zero refuses nothing and restarts the count; the same call after the section returns how
        // many allocations were made. Because the stream is already open here, the allocations of
        // the open are not counted.
        razori::heap::FailAllocation(0);
        ASSERT_EQ(s.Section(), RAZORI_OK);
        made = razori::heap::FailAllocation(0);
    }
    // Must stop the test on a mismatch, since the loop below indexes `expected` by allocation
    // number.
    ASSERT_EQ(made, std::size(expected));

    for (uint32_t n = 1; n <= made; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        const Refusal& want = expected[n - 1];
        {
            Started s(bytes, RAZORI_FILE_PICT);
            ASSERT_EQ(s.open, RAZORI_OK);
            // Armed only after the open, so that n counts from the first allocation of the
            // section, as in the counting run above.
            razori::heap::FailAllocation(n);
            EXPECT_EQ(s.Section(), want.status);
            // Disarmed before the read, so that a refusal not yet used up cannot hit an allocation
            // made while reading.
            razori::heap::FailAllocation(0);
            // A host that reads all the same finds the drawing state at its
            // defaults, and the read ends.
            EXPECT_EQ(s.session.ReadToEnd(4).end, razori::host::ReadEnd::EndBreak);
            // The section kind goes out ahead of the first allocation that can fail, so it is
            // expected even when allocation 1 is refused. Using at() makes an empty list throw
            // instead of being read out of bounds.
            EXPECT_TRUE(s.calls.at(0).is(SO_EMIT_SECTION_KIND));
            EXPECT_EQ(s.Count(SO_FONT_TABLE_BEGIN), want.fontTable ? 1u : 0u);
            EXPECT_EQ(s.Count(SO_FONT_TABLE_ENTRY), want.fontTable ? kFontTableSize : 0u);
            ASSERT_EQ(s.Header() != nullptr, want.header);
            if (want.header) {
                // This picture does have a background pattern, so a missing definition together
                // with a solid white brush shows that the fallback was taken.
                EXPECT_EQ(s.Count(SO_DEFINE_PATTERN), 0u);
                auto h = s.Header()->recordAs<VectorHeader>();
                ASSERT_TRUE(h.has_value());
                EXPECT_EQ(h->bkBrush.style, uint32_t{RAZORI_BS_SOLID});
                EXPECT_EQ(h->bkBrush.color, 0xFFFFFFu);
            }
        }  // VwStreamClose, VwLocalDown, VwFreeProc
        // Checked outside the inner scope, because the stream gives its memory back only when `s`
        // is destroyed.
        EXPECT_EQ(razori::heap::BytesInUse(), before);
    }
}

// The second start sets up the same state again without a close in between. Whatever the first
// start allocated must be reused or freed, or the final heap check finds it.
TEST(SectionTest, SecondSectionStartOnTheSameOpenLeaksNothing) {
    const size_t before = razori::heap::BytesInUse();
    {
        Started s(PatternPicture(), RAZORI_FILE_PICT);
        ASSERT_EQ(s.Section(), RAZORI_OK);
        ASSERT_EQ(s.Section(), RAZORI_OK);
        EXPECT_EQ(s.session.ReadToEnd(4).end, razori::host::ReadEnd::EndBreak);
    }
    EXPECT_EQ(razori::heap::BytesInUse(), before);
}

// ----------------------------------------------------------- bitmap stream

TEST(SectionTest, EmbeddedBitmapStreamSendsNoFontTableAndNoVectorHeader) {
    PixMapSpec map;
    // Two bytes per row hold the 16 one-bit pixels of the bounds below (top 0, left 0, bottom 2,
    // right 16), and `rows` supplies two such rows.
    map.rowBytes = 2;
    map.bounds = map.source = map.destination = {0, 0, 2, 16};
    map.rows = {{0xAA, 0x55}, {0x55, 0xAA}};
    Started s(PictBuilder(2).BeginRaw().BitsOp(op::kBitsRect, map).Build(), RAZORI_FILE_EMBEDDED);
    ASSERT_EQ(s.open, RAZORI_OK);
    ASSERT_EQ(s.Section(), RAZORI_OK);
    ASSERT_FALSE(s.calls.empty());
    EXPECT_TRUE(s.calls[0].is(SO_EMIT_SECTION_KIND));
    EXPECT_EQ(s.calls[0].arg(0), 4u);
    // Checked by count over all the calls, so a font table or vector header would be caught
    // wherever it came, not just at its usual place.
    EXPECT_EQ(s.Count(SO_FONT_TABLE_BEGIN), 0u);
    EXPECT_EQ(s.Count(SO_FONT_TABLE_ENTRY), 0u);
    EXPECT_EQ(s.Count(SO_EMIT_VECTOR_HEADER), 0u);
    EXPECT_EQ(s.Count(SO_EMIT_BITMAP_HEADER), 1u);
}

}  // namespace
}  // namespace razori::test
