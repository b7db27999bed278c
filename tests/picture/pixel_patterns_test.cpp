// BkPixPat, PnPixPat and FillPixPat: dither patterns become host patterns
// (SODefinePattern, brush style 3), full colour patterns embedded graphics
// (brush style 8), in the read loop and in the pre-scan.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "razori/internal.h"
#include "tests/support/expected_records.h"
#include "tests/support/host_stream.h"
#include "builder/pict_builder.h"

// Brushes compare and print field by field (the record is the host's, in
// the global namespace, where the test macros look).
inline bool operator==(const BrushRecord& a, const BrushRecord& b) {
    return a.style == b.style && a.color == b.color && a.pattern == b.pattern;
}
inline std::ostream& operator<<(std::ostream& os, const BrushRecord& b) {
    return os << "{" << b.style << ", 0x" << std::hex << b.color << std::dec << ", " << b.pattern
              << "}";
}

namespace razori::test {
namespace {

constexpr uint32_t kEmbedPattern = static_cast<uint32_t>(EMBED_PATTERN);
constexpr uint32_t kEmbedBitmap = static_cast<uint32_t>(EMBED_BITMAP);
constexpr QdRect kMarker{11, 22, 33, 44};

// ------------------------------------------------------------ the pictures

void DitherPixPat(PictBuilder& pict, uint16_t opcode, const std::vector<uint8_t>& pattern,
                  uint16_t red, uint16_t green, uint16_t blue) {
    pict.Op(opcode).Word(2).Bytes(pattern).Word(red).Word(green).Word(blue);
}

// A full colour PixPat: patType, pat1Data, a PixMap, its colour table and
// the pixel rows, each with its byte count first when `counted`.
struct FullColor {
    uint16_t patType = 1;
    uint16_t rowBytes = 2;
    QdRect bounds{0, 0, 2, 2};
    uint16_t packType = 0;
    uint16_t pixelSize = 8;
    uint16_t ctSize = 0;  // entries - 1
    bool counted = false;
    std::vector<std::vector<uint8_t>> rows{{1, 2}, {3, 4}};
};

void FullColorPixPat(PictBuilder& pict, uint16_t opcode, const FullColor& f) {
    pict.Op(opcode).Word(f.patType).Bytes(std::vector<uint8_t>(8, 0xAA));
    pict.Word(static_cast<uint16_t>(0x8000 | f.rowBytes)).Rect(f.bounds);
    pict.Word(0).Word(f.packType).Long(0).Long(72u << 16).Long(72u << 16);
    pict.Word(0).Word(f.pixelSize).Word(1).Word(f.pixelSize).Long(0).Long(0).Long(0);
    pict.Long(0).Word(0).Word(f.ctSize);
    for (uint32_t i = 0; i < static_cast<uint16_t>(f.ctSize + 1); ++i)
        pict.Word(static_cast<uint16_t>(i)).Word(0x1111).Word(0x2222).Word(0x3333);
    for (const std::vector<uint8_t>& row : f.rows) {
        if (f.counted) {
            if (f.rowBytes > 250)
                pict.Word(static_cast<uint16_t>(row.size()));
            else
                pict.Byte(static_cast<uint8_t>(row.size()));
        }
        pict.Bytes(row);
    }
}

// A one-row PackBitsRect, for the numbering.
void SmallBitmap(PictBuilder& pict) {
    PixMapSpec m;
    m.rowBytes = 2;
    m.bounds = m.source = m.destination = {0, 0, 1, 16};
    m.rows = {{0, 0}};
    pict.BitsOp(kPackBitsRect, m);
}

// --------------------------------------------------------------- the host

struct Translated {
    std::vector<Event> section;  // output calls before the first read
    std::vector<Event> reads;    // output calls of the read calls
    VectorHeader header{};
    SaveBlock save{};
    ReadEnd end = ReadEnd::NotReady;
};

Translated Translate(const std::vector<uint8_t>& file, uint16_t fileId = RAZORI_FILE_PICT2) {
    HostStream stream(file);
    Session& s = stream.session;
    Translated run;
    EXPECT_EQ(stream.Open(fileId), 0);
    EXPECT_EQ(s.Section(), 0);
    run.end = s.ReadToEnd(20).end;
    run.save = SaveBlockOf(s.GetData());
    for (const Event& e : s.events()) {
        if (e.type != EventType::Call) continue;
        (e.readCall == 0 ? run.section : run.reads).push_back(e);
        if (e.is(SO_EMIT_VECTOR_HEADER))
            run.header = e.recordAs<VectorHeader>().value_or(VectorHeader{});
    }
    return run;
}

std::vector<const Event*> CallsOf(const std::vector<Event>& events, int32_t routine) {
    std::vector<const Event*> found;
    for (const Event& e : events)
        if (e.is(routine)) found.push_back(&e);
    return found;
}

// The brush sent for the shape that draws `rect` (the last before it).
BrushRecord BrushOfShape(const std::vector<Event>& events, QdRect rect) {
    BrushRecord last{};
    for (const Event& e : events) {
        if (e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == VA_BRUSH)
            last = e.recordAs<BrushRecord>().value_or(BrushRecord{});
        if (e.is(SO_EMIT_VECTOR_OBJECT) && e.arg(0) == VO_RECT) {
            VoRect r = e.recordAs<VoRect>().value_or(VoRect{});
            if (r.left == rect.left && r.top == rect.top && r.right == rect.right &&
                r.bottom == rect.bottom)
                return last;
        }
    }
    ADD_FAILURE() << "no rectangle drawn at the expected place";
    return BrushRecord{};
}

// What a read emits, call by call, leaving out the routines named.
using CallKey = std::tuple<int32_t, std::vector<uint32_t>, std::vector<uint8_t>>;
std::vector<CallKey> Keys(const std::vector<Event>& events, std::set<int32_t> leaveOut = {}) {
    std::vector<CallKey> keys;
    for (const Event& e : events)
        if (!leaveOut.count(e.routine)) keys.emplace_back(e.routine, e.args, e.record);
    return keys;
}

int CountEmbedCalls(const std::vector<Event>& events) {
    int n = 0;
    for (const Event& e : events)
        n += e.is(SO_EMBED_BEGIN) || e.is(SO_EMBED_DESCRIBE) || e.is(SO_EMBED_END) ||
             e.is(SO_EMBED_PLACE);
    return n;
}

// A picture with a paint rectangle first (which ends the pre-scan), then
// `middle`, then a fill rectangle at the marker.
template <typename Middle>
std::vector<uint8_t> Picture(Middle middle, uint16_t after = kFillRect) {
    PictBuilder pict(2, FileHeader::k512);
    pict.RectOp(kPaintRect, {1, 1, 2, 2});
    middle(pict);
    pict.RectOp(after, kMarker);
    return pict.End();
}

const std::vector<uint8_t> kClear(8, 0x00);

// ---------------------------------------------------------- dither patterns

TEST(DitherPattern, PenPatternDefinesThePatternAndSetsThePen) {
    Translated run = Translate(
        Picture([](PictBuilder& p) { DitherPixPat(p, kPnPixPat, kClear, 0xFFFF, 0x8000, 0x0000); },
                kPaintRect));

    std::vector<const Event*> defines = CallsOf(run.reads, SO_DEFINE_PATTERN);
    ASSERT_EQ(defines.size(), 1u);
    const Event& define = *defines[0];
    EXPECT_EQ(define.args, (std::vector<uint32_t>{1, 40, 1}));
    PatternRecord expected{1, 8, 8, 2, 1, 1, {}};
    for (auto& row : expected.rows) row[0] = row[1] = 0xFF;
    ASSERT_EQ(define.record.size(), sizeof(PatternRecord));
    EXPECT_EQ(std::memcmp(define.record.data(), &expected, sizeof expected), 0);

    // The pen goes out at once with the new colour.
    const Event& pen = *(&define + 1);
    ASSERT_TRUE(pen.is(SO_EMIT_VECTOR_ATTRIBUTE));
    EXPECT_EQ(pen.arg(0), static_cast<uint32_t>(VA_PEN));
    EXPECT_EQ(pen.arg(1), 16u);
    EXPECT_EQ(pen.recordAs<PenRecord>()->color, 0x0080FFu);

    const uint32_t id = static_cast<uint32_t>(define.answer);
    EXPECT_EQ(BrushOfShape(run.reads, kMarker), (BrushRecord{RAZORI_BS_PATTERN, 0x0080FF, id}));
    EXPECT_EQ(run.save.pnPatHandle, id);
    EXPECT_EQ(run.save.penColor, 0x0080FFu);
    EXPECT_EQ(run.save.embedCount, 0u);
}

TEST(DitherPattern, RowsAreComplementsTopRowFirst) {
    const std::vector<uint8_t> pattern{0x00, 0x01, 0x80, 0xFF, 0x55, 0xAA, 0x0F, 0xF0};
    Translated run =
        Translate(Picture([&](PictBuilder& p) { DitherPixPat(p, kFillPixPat, pattern, 0, 0, 0); }));
    std::vector<const Event*> defines = CallsOf(run.reads, SO_DEFINE_PATTERN);
    ASSERT_EQ(defines.size(), 1u);
    ExpectPatternDefinition(*defines[0], pattern);
}

TEST(DitherPattern, FillPatternSetsTheFillBrushOnly) {
    auto with = [](PictBuilder& p) {
        DitherPixPat(p, kFillPixPat, kClear, 0x1234, 0x5678, 0x9ABC);
    };
    Translated run = Translate(Picture(with, kFillRect));
    std::vector<const Event*> defines = CallsOf(run.reads, SO_DEFINE_PATTERN);
    ASSERT_EQ(defines.size(), 1u);
    const uint32_t id = static_cast<uint32_t>(defines[0]->answer);
    // The high byte of each component: red 0x12, green 0x56, blue 0x9A.
    EXPECT_EQ(BrushOfShape(run.reads, kMarker), (BrushRecord{RAZORI_BS_PATTERN, 0x9A5612, id}));
    EXPECT_EQ(run.save.fillPatHandle, id);
    EXPECT_EQ(run.save.pnPatHandle, 0u);

    // Nothing but the definition is sent for it: a frame, which uses no
    // fill brush, reads exactly as without the pattern.
    Translated framed = Translate(Picture(with, kFrameRect));
    Translated baseline = Translate(Picture([](PictBuilder&) {}, kFrameRect));
    EXPECT_EQ(Keys(framed.reads, {SO_DEFINE_PATTERN}), Keys(baseline.reads));
}

// In the read loop a background pattern is read past: the pattern is still
// defined, nothing else changes.
TEST(DitherPattern, BackgroundPatternInTheReadLoopOnlyDefines) {
    auto with = [](PictBuilder& p) { DitherPixPat(p, kBkPixPat, kClear, 0xFFFF, 0, 0); };
    Translated run = Translate(Picture(with, kEraseRect));
    Translated baseline = Translate(Picture([](PictBuilder&) {}, kEraseRect));

    EXPECT_EQ(CallsOf(run.reads, SO_DEFINE_PATTERN).size(), 1u);
    EXPECT_EQ(Keys(run.reads, {SO_DEFINE_PATTERN}), Keys(baseline.reads));
    EXPECT_EQ(BrushOfShape(run.reads, kMarker), run.header.bkBrush);
}

TEST(DitherPattern, BackgroundPatternInThePreScanSetsTheHeaderBrush) {
    PictBuilder pict(2, FileHeader::k512);
    DitherPixPat(pict, kBkPixPat, kClear, 0x0000, 0x0000, 0xFFFF);
    pict.RectOp(kEraseRect, kMarker);
    Translated run = Translate(pict.End());

    std::vector<const Event*> defines = CallsOf(run.section, SO_DEFINE_PATTERN);
    ASSERT_EQ(defines.size(), 1u);
    const BrushRecord expected{RAZORI_BS_PATTERN, 0xFF0000,
                               static_cast<uint32_t>(defines[0]->answer)};
    EXPECT_EQ(run.header.bkBrush, expected);
    // Met again by the read loop: defined again, the brush stays.
    EXPECT_EQ(CallsOf(run.reads, SO_DEFINE_PATTERN).size(), 1u);
    EXPECT_EQ(BrushOfShape(run.reads, kMarker), expected);
}

// ------------------------------------------------------ full colour patterns

struct PatternEmbedding {
    std::vector<uint32_t> begin, end;
    EmbedDescription description{};
    int places = 0;
};

PatternEmbedding PatternCalls(const std::vector<Event>& events) {
    PatternEmbedding calls;
    int order = 0;
    for (const Event& e : events) {
        if (e.is(SO_EMBED_BEGIN)) {
            EXPECT_EQ(order++, 0);
            calls.begin = e.args;
        } else if (e.is(SO_EMBED_DESCRIBE)) {
            EXPECT_EQ(order++, 1);
            calls.description = e.recordAs<EmbedDescription>().value_or(EmbedDescription{});
        } else if (e.is(SO_EMBED_END)) {
            EXPECT_EQ(order++, 2);
            calls.end = e.args;
        } else if (e.is(SO_EMBED_PLACE)) {
            ++calls.places;
        }
    }
    return calls;
}

TEST(FullColorPattern, FillPatternIsAnEmbeddedGraphicWithoutPlacement) {
    FullColor f;
    f.bounds = {3, 5, 11, 21};  // 8 rows of 16 pixels
    f.rowBytes = 16;
    f.counted = true;
    f.rows.assign(8, std::vector<uint8_t>(5, 0x42));
    PictBuilder pict(2, FileHeader::k512);
    pict.RGBFgCol(0x1200, 0x3400, 0x5600).Pad();
    const auto start = static_cast<uint32_t>(pict.Position());
    FullColorPixPat(pict, kFillPixPat, f);
    const auto end = static_cast<uint32_t>(pict.Position());
    pict.RectOp(kFillRect, kMarker);
    Translated run = Translate(pict.End());

    PatternEmbedding calls = PatternCalls(run.reads);
    EXPECT_EQ(calls.begin, (std::vector<uint32_t>{kEmbedPattern, 0, 0}));
    EXPECT_EQ(calls.end, (std::vector<uint32_t>{kEmbedPattern, 0}));
    EXPECT_EQ(calls.places, 0);
    EmbedDescription expected{};
    expected.size = 1200;
    expected.one = 1;
    expected.fileId = 5015;
    expected.height = expected.height2 = 8;
    expected.width = expected.width2 = 16;
    expected.kindFlags = 0;
    expected.four = 4;
    expected.offset = start;
    expected.length = end - start;
    EXPECT_EQ(std::memcmp(&calls.description, &expected, sizeof expected), 0);

    EXPECT_EQ(BrushOfShape(run.reads, kMarker),
              (BrushRecord{RAZORI_BS_DIBPATTERN8X8, 0x563412, 0}));
    EXPECT_EQ(run.save.fillPatHandle, 0u);
    EXPECT_EQ(run.save.embedCount, 1u);
    EXPECT_TRUE(CallsOf(run.reads, SO_DEFINE_PATTERN).empty());
    EXPECT_EQ(run.end, ReadEnd::EndBreak);
}

TEST(FullColorPattern, PenPatternSetsThePenBrushAndSendsNoPen) {
    auto with = [](PictBuilder& p) { FullColorPixPat(p, kPnPixPat, FullColor{}); };
    Translated painted = Translate(Picture(with, kPaintRect));
    EXPECT_EQ(BrushOfShape(painted.reads, kMarker), (BrushRecord{RAZORI_BS_DIBPATTERN8X8, 0, 0}));
    EXPECT_EQ(painted.save.pnPatHandle, 0u);
    EXPECT_EQ(painted.save.embedCount, 1u);

    // Beyond the three embedding calls nothing is sent for it.
    Translated framed = Translate(Picture(with, kFrameRect));
    Translated baseline = Translate(Picture([](PictBuilder&) {}, kFrameRect));
    EXPECT_EQ(Keys(framed.reads, {SO_EMBED_BEGIN, SO_EMBED_DESCRIBE, SO_EMBED_END}),
              Keys(baseline.reads));
}

TEST(FullColorPattern, BackgroundPatternInTheReadLoopEmitsNothing) {
    FullColor f;
    f.rowBytes = 300;  // word counts
    f.counted = true;
    f.rows = {std::vector<uint8_t>(280, 1), std::vector<uint8_t>(3, 1)};
    auto with = [&](PictBuilder& p) {
        FullColorPixPat(p, kBkPixPat, f);
        SmallBitmap(p);
    };
    Translated run = Translate(Picture(with, kEraseRect));
    Translated baseline = Translate(Picture([](PictBuilder& p) { SmallBitmap(p); }, kEraseRect));

    // Only the bitmap's offset moves.
    EXPECT_EQ(Keys(run.reads, {SO_EMBED_DESCRIBE}), Keys(baseline.reads, {SO_EMBED_DESCRIBE}));
    // The bitmap after it is the picture's first graphic.
    std::vector<const Event*> begins = CallsOf(run.reads, SO_EMBED_BEGIN);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0]->args, (std::vector<uint32_t>{kEmbedBitmap, 0, 0}));
}

TEST(FullColorPattern, BackgroundPatternInThePreScanTakesTheFirstIndex) {
    PictBuilder pict(2, FileHeader::k512);
    pict.RGBFgCol(0xAB00, 0xCD00, 0xEF00);
    FullColorPixPat(pict, kBkPixPat, FullColor{});
    SmallBitmap(pict);
    pict.RectOp(kEraseRect, kMarker);
    Translated run = Translate(pict.End());

    PatternEmbedding calls = PatternCalls(run.section);
    EXPECT_EQ(calls.begin, (std::vector<uint32_t>{kEmbedPattern, 0, 0}));
    EXPECT_EQ(calls.places, 0);
    EXPECT_EQ(run.header.bkBrush, (BrushRecord{RAZORI_BS_DIBPATTERN8X8, 0xEFCDAB, 0}));
    std::vector<const Event*> begins = CallsOf(run.reads, SO_EMBED_BEGIN);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0]->args, (std::vector<uint32_t>{kEmbedBitmap, 1, 0}));
    EXPECT_EQ(BrushOfShape(run.reads, kMarker), run.header.bkBrush);
}

// Any pattern type but 2 is a full colour pattern.
TEST(FullColorPattern, EveryPatternTypeButTwoIsFullColour) {
    for (uint16_t patType : {0, 1, 3, 0xFFFF}) {
        SCOPED_TRACE(patType);
        FullColor f;
        f.patType = patType;
        Translated run =
            Translate(Picture([&](PictBuilder& p) { FullColorPixPat(p, kFillPixPat, f); }));
        EXPECT_EQ(CountEmbedCalls(run.reads), 3);
        EXPECT_TRUE(CallsOf(run.reads, SO_DEFINE_PATTERN).empty());
        EXPECT_EQ(BrushOfShape(run.reads, kMarker).style,
                  static_cast<uint32_t>(RAZORI_BS_DIBPATTERN8X8));
    }
}

// A picture cut off inside the rows: the read call ends with the input
// failed, without one SOAbort for every row still due.
TEST(FullColorPattern, CutOffRowsEndTheCallOnce) {
    FullColor f;
    f.rowBytes = 16;
    f.bounds = {0, 0, 3000, 16};
    f.counted = true;
    f.rows = {std::vector<uint8_t>(4, 0)};
    PictBuilder pict(2, FileHeader::kNone);
    FullColorPixPat(pict, kFillPixPat, f);
    Translated run = Translate(pict.Build(), RAZORI_FILE_PICT);
    EXPECT_EQ(run.end, ReadEnd::InputFailed);
    EXPECT_LE(CallsOf(run.reads, SO_ABORT).size(), 3u);
}

// The pixel data are walked past by the pattern's packing; the counts have
// no plausibility limit. The graphic's length must end at the data's end
// and the opcode after the pattern must be read correctly.
struct WalkCase {
    std::string name;
    FullColor pattern;
};

std::vector<WalkCase> WalkCases() {
    std::vector<WalkCase> cases;
    FullColor f;
    f.rowBytes = 7;  // packType 0, under 8 bytes: unpacked, rows begin with 5
    f.bounds = {0, 0, 3, 7};
    f.rows.assign(3, std::vector<uint8_t>(7, 5));
    cases.push_back({"NarrowRowsUnpacked", f});
    f = FullColor{};
    f.rowBytes = 12;
    f.packType = 2;
    f.rows.assign(2, std::vector<uint8_t>(12, 9));
    cases.push_back({"PackType2Unpacked", f});
    f = FullColor{};
    f.rowBytes = 250;
    f.counted = true;
    f.rows = {std::vector<uint8_t>(249, 3), std::vector<uint8_t>(1, 3)};
    cases.push_back({"RowBytes250ByteCounts", f});
    f.rowBytes = 251;
    cases.push_back({"RowBytes251WordCounts", f});
    f = FullColor{};
    f.rowBytes = 8;
    f.pixelSize = 32;  // a bitmap opcode would allow 8 bytes here
    f.counted = true;
    f.rows = {std::vector<uint8_t>(200, 3), std::vector<uint8_t>(255, 3)};
    cases.push_back({"CountsHaveNoLimit", f});
    f = FullColor{};
    f.ctSize = 0xFFFF;  // no entries
    cases.push_back({"CtSizeFFFF", f});
    f = FullColor{};
    f.ctSize = 255;
    cases.push_back({"FullColourTable", f});
    f = FullColor{};
    f.rowBytes = 16;
    f.bounds = {4, 0, 4, 16};
    f.counted = true;
    f.rows.clear();
    cases.push_back({"NoRows", f});
    return cases;
}

class PatternWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(PatternWalkTest, LengthEndsAtThePixelData) {
    PictBuilder pict(2, FileHeader::k512);
    pict.RectOp(kPaintRect, {1, 1, 2, 2}).Pad();
    const auto start = static_cast<uint32_t>(pict.Position());
    FullColorPixPat(pict, kFillPixPat, GetParam().pattern);
    const auto end = static_cast<uint32_t>(pict.Position());
    pict.RectOp(kFillRect, kMarker);
    Translated run = Translate(pict.End());

    PatternEmbedding calls = PatternCalls(run.reads);
    EXPECT_EQ(calls.description.offset, start);
    EXPECT_EQ(calls.description.length, end - start);
    EXPECT_EQ(BrushOfShape(run.reads, kMarker), (BrushRecord{RAZORI_BS_DIBPATTERN8X8, 0, 0}));
    EXPECT_TRUE(CallsOf(run.reads, SO_ABORT).empty());
    EXPECT_EQ(run.end, ReadEnd::EndBreak);
}

INSTANTIATE_TEST_SUITE_P(Walk, PatternWalkTest, testing::ValuesIn(WalkCases()),
                         [](const testing::TestParamInfo<WalkCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace razori::test

namespace razori::test {
namespace {

// Rows of 201 to 250 bytes whose counts are words with a high byte of 0, as
// ImageMagick and ppmtopict write them: the pattern reader takes the word and
// the pattern ends where its data do. One-byte counts of such rows (not 0)
// are read as ever.
TEST(FullColorPattern, ZeroCountOfRowsOf201To250BytesStartsAWord) {
    for (bool words : {true, false}) {
        FullColor f;
        f.rowBytes = 210;
        f.bounds = {0, 0, 3, 210};
        f.counted = true;
        f.rows.assign(3, PackBits(std::vector<uint8_t>(210, 0x42)));
        PictBuilder pict(2, FileHeader::k512);
        pict.RectOp(kPaintRect, {1, 1, 2, 2});
        const auto start = static_cast<uint32_t>(pict.Position() + (pict.Position() & 1));
        if (words) {
            // FullColorPixPat writes byte counts for these rows; write words.
            FullColor head = f;
            head.rows.clear();
            FullColorPixPat(pict, kFillPixPat, head);
            for (const std::vector<uint8_t>& row : f.rows)
                pict.Word(static_cast<uint16_t>(row.size())).Bytes(row);
        } else {
            FullColorPixPat(pict, kFillPixPat, f);
        }
        const auto end = static_cast<uint32_t>(pict.Position());
        pict.RectOp(kFillRect, kMarker);
        Translated run = Translate(pict.End());
        PatternEmbedding calls = PatternCalls(run.reads);
        EXPECT_EQ(calls.description.offset, start) << words;
        EXPECT_EQ(calls.description.length, end - start) << words;
        EXPECT_EQ(BrushOfShape(run.reads, kMarker).style, uint32_t{RAZORI_BS_DIBPATTERN8X8})
            << words;
        EXPECT_EQ(run.end, ReadEnd::EndBreak) << words;
    }
}

}  // namespace
}  // namespace razori::test
