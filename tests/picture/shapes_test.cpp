// Lines, shapes, polygons and regions as a host sees them: the exact items
// each drawing opcode sends, between the break requests that follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "host/session.h"
#include "host/trace.h"
#include "razori/internal.h"
#include "tests/support/expected_lines.h"
#include "builder/pict_builder.h"

namespace razori {
namespace {

using host::BreakPolicy;
using host::Event;
using host::EventType;
using host::Session;
using host::SessionOptions;
using test::CallLine;
using test::ItemLine;
using test::LineOf;
using test::PictBuilder;
using test::QdPoint;
using test::QdRect;

// Colours set through the save block, so that every colour a verb may pick
// is told apart: foreground, pen, background (RGBBkCol 0x12.., 0x34.., 0x56..).
constexpr int64_t kFg = 0x0000FF;
constexpr int64_t kPen = 0x00FF00;
constexpr int64_t kBk = 0x563412;
constexpr int64_t kWhite = 0xFFFFFF;

// The items the cases expect, by short names, as the host's trace writes them.
struct ItemKind {
    const char* name;
    int32_t routine;
    uint32_t code;
};
constexpr ItemKind kItemKinds[] = {
    {"ELLIPSE", SO_EMIT_VECTOR_OBJECT, VO_ELLIPSE},
    {"LINE", SO_EMIT_VECTOR_OBJECT, VO_LINE},
    {"POLY_BEGIN", SO_EMIT_VECTOR_OBJECT, VO_POLY_BEGIN},
    {"POLY_END", SO_EMIT_VECTOR_OBJECT, VO_POLY_END},
    {"RECT", SO_EMIT_VECTOR_OBJECT, VO_RECT},
    {"ROUNDRECT", SO_EMIT_VECTOR_OBJECT, VO_ROUNDRECT},
    {"ARC", SO_EMIT_VECTOR_OBJECT, VO_ARC},
    {"PIE", SO_EMIT_VECTOR_OBJECT, VO_PIE},
    {"MOVE_TO", SO_EMIT_VECTOR_OBJECT, VO_MOVE_TO},
    {"LINE_TO", SO_EMIT_VECTOR_OBJECT, VO_LINE_TO},
    {"PEN", SO_EMIT_VECTOR_ATTRIBUTE, VA_PEN},
    {"BRUSH", SO_EMIT_VECTOR_ATTRIBUTE, VA_BRUSH},
    {"MODE", SO_EMIT_VECTOR_ATTRIBUTE, VA_DRAW_MODE},
    {"FORE", SO_EMIT_VECTOR_ATTRIBUTE, VA_FORE_COLOR},
    {"BACK", SO_EMIT_VECTOR_ATTRIBUTE, VA_BACK_COLOR},
};

// An item with these record words, or a break of this kind.
std::string It(const std::string& name, std::initializer_list<int64_t> values) {
    if (name == "BREAK")
        return CallLine(SO_EMIT_BREAK, {static_cast<uint32_t>(*values.begin()), 0});
    for (const ItemKind& k : kItemKinds)
        if (name == k.name) return ItemLine(k.routine, k.code, values);
    ADD_FAILURE() << "no item " << name;
    return name;
}

// A polygon chunk by its point count only: the points are checked on their own.
std::string Chunk(uint32_t count) {
    host::Event e;
    e.routine = SO_EMIT_VECTOR_OBJECT;
    e.args = {VO_POLY_POINTS, 8 * count};
    return LineOf(e);
}

// The start of a read call, wherever it stands.
const std::string kRead = "VwStreamRead";

// A recorded call as the cases expect it: polygon chunks without their
// points, read calls without their number and position.
std::string Describe(const Event& e) {
    if (e.type == EventType::Read) return kRead;
    if (e.is(SO_EMIT_VECTOR_OBJECT) && e.arg(0) == VO_POLY_POINTS) return Chunk(e.arg(1) / 8);
    return LineOf(e);
}

// The rectangle of most cases: top 10, left 20, bottom 30, right 40.
constexpr QdRect kR{10, 20, 30, 40};
#define R_WORDS 20, 10, 40, 30

const std::string kPenRecord = It("PEN", {6, 1, 1, kPen});
const std::string kBreak = It("BREAK", {BREAK_DRAWING});

struct SaveSetup {
    int32_t pnPatBlack = 1;
    int32_t fillPatSolid = 1;
    int32_t polyPending = 0;
    uint8_t polyOpcode = 0;
};

// One stream over a version-2 picture: the setup opcodes, a marker (opcode
// 0x2F, which the drawing handler receives and answers with nothing), then
// the opcodes under test. `Items()` gives what follows the marker's break up
// to the end-of-picture break.
class DrawTest : public ::testing::Test {
protected:
    PictBuilder pict{2};

    DrawTest() { pict.Begin({0, 0, 200, 200}).RGBBkCol(0x1200, 0x3400, 0x5600); }

    PictBuilder& Marker() { return pict.Op(0x2F).Word(0); }

    // Opens, starts the section, sets the colours and flags in the save block
    // and reads until the end break (or the limit).
    void Run(BreakPolicy breaks = BreakPolicy::Never(), SaveSetup setup = {},
             unsigned maxCalls = 1000) {
        SessionOptions options;
        options.breaks = std::move(breaks);
        session_ = std::make_unique<Session>(&VwGetRtns, std::move(options));
        ASSERT_EQ(session_->Open(std::shared_ptr<host::FileObject>(host::BufferFile(pict.End())),
                                 RAZORI_FILE_PICT),
                  0);
        ASSERT_EQ(session_->Section(), 0);
        SaveBlock save = SaveBlockOf(session_->GetData());
        save.fgColor = kFg;
        save.penColor = kPen;
        save.pnPatBlack = setup.pnPatBlack;
        save.fillPatSolid = setup.fillPatSolid;
        save.polyPending = setup.polyPending;
        save.polyOpcode = setup.polyOpcode;
        session_->SetData(SaveAreaOf(save));
        result_ = session_->ReadToEnd(maxCalls);
    }

    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        bool started = false;
        for (const Event& e : session_->events()) {
            std::string d = Describe(e);
            if (!started) {
                started = d == kBreak;
                continue;
            }
            if (d == It("BREAK", {BREAK_END})) break;
            items.push_back(d);
        }
        return items;
    }

    // Every point of every VO_POLY_POINTS item, in order, as (x, y).
    std::vector<std::pair<int32_t, int32_t>> SentPoints() const {
        std::vector<std::pair<int32_t, int32_t>> points;
        for (const Event& e : session_->events()) {
            if (!e.is(SO_EMIT_VECTOR_OBJECT) || e.arg(0) != VO_POLY_POINTS) continue;
            EXPECT_GT(e.arg(1), 0u);
            EXPECT_LE(e.arg(1), 1024u);
            for (size_t at = 0; at + 8 <= e.record.size(); at += 8) {
                int32_t xy[2];
                std::memcpy(xy, e.record.data() + at, 8);
                points.emplace_back(xy[0], xy[1]);
            }
        }
        return points;
    }

    static std::vector<QdPoint> Points(int n) {
        std::vector<QdPoint> points;
        for (int i = 0; i < n; ++i)
            points.push_back({static_cast<int16_t>(i - 100), static_cast<int16_t>(3 * i)});
        return points;
    }

    std::unique_ptr<Session> session_;
    host::ReadResult result_;
};

// ------------------------------------------------------------------ verbs

struct VerbCase {
    const char* name;
    uint16_t opcode;
    SaveSetup setup;
    std::vector<std::string> expected;
};

// Rectangles may outline themselves in the pen colour when the pattern is
// solid; the other shapes never do, and paint and fill them in the
// foreground colour.
const VerbCase kVerbCases[] = {
    {"frameRect", 0x30, {}, {It("BRUSH", {1, kFg, 0}), It("RECT", {R_WORDS})}},
    {"paintRect, black pen pattern",
     0x31,
     {1, 1},
     {It("BRUSH", {0, kPen, 0}), It("PEN", {0, 0, 0, kPen}), It("RECT", {R_WORDS}), kPenRecord}},
    {"paintRect, other pen pattern",
     0x31,
     {0, 1},
     {It("BRUSH", {0, kPen, 0}), It("PEN", {5, 0, 0, kPen}), It("RECT", {R_WORDS}), kPenRecord}},
    {"eraseRect",
     0x32,
     {},
     {It("BRUSH", {0, kWhite, 0}), It("PEN", {5, 0, 0, kBk}), It("RECT", {R_WORDS}), kPenRecord}},
    {"invertRect",
     0x33,
     {},
     {It("MODE", {6}), It("BRUSH", {0, kPen, 0}), It("RECT", {R_WORDS}), It("MODE", {13})}},
    {"fillRect, solid fill pattern",
     0x34,
     {1, 1},
     {It("PEN", {0, 0, 0, kPen}), It("BRUSH", {0, kFg, 0}), It("RECT", {R_WORDS}), kPenRecord}},
    {"fillRect, other fill pattern",
     0x34,
     {1, 0},
     {It("PEN", {5, 0, 0, kPen}), It("BRUSH", {0, kFg, 0}), It("RECT", {R_WORDS}), kPenRecord}},
    {"frameOval", 0x50, {}, {It("BRUSH", {1, kFg, 0}), It("ELLIPSE", {R_WORDS})}},
    {"paintOval",
     0x51,
     {1, 1},
     {It("BRUSH", {0, kPen, 0}), It("PEN", {5, 0, 0, kFg}), It("ELLIPSE", {R_WORDS}), kPenRecord}},
    {"eraseOval",
     0x52,
     {},
     {It("BRUSH", {0, kWhite, 0}), It("PEN", {5, 0, 0, kBk}), It("ELLIPSE", {R_WORDS}),
      kPenRecord}},
    {"invertOval",
     0x53,
     {},
     {It("MODE", {6}), It("BRUSH", {0, kPen, 0}), It("ELLIPSE", {R_WORDS}), It("MODE", {13})}},
    {"fillOval",
     0x54,
     {1, 1},
     {It("PEN", {5, 0, 0, kFg}), It("BRUSH", {0, kFg, 0}), It("ELLIPSE", {R_WORDS}), kPenRecord}},
    // OvSize (v 6, h 8) is set for every case: width 8, height 6.
    {"frameRRect", 0x40, {}, {It("BRUSH", {1, kFg, 0}), It("ROUNDRECT", {R_WORDS, 8, 6})}},
    {"paintRRect",
     0x41,
     {1, 1},
     {It("BRUSH", {0, kPen, 0}), It("PEN", {5, 0, 0, kFg}), It("ROUNDRECT", {R_WORDS, 8, 6}),
      kPenRecord}},
    {"fillRRect",
     0x44,
     {1, 1},
     {It("PEN", {5, 0, 0, kFg}), It("BRUSH", {0, kFg, 0}), It("ROUNDRECT", {R_WORDS, 8, 6}),
      kPenRecord}},
};

class VerbTest : public DrawTest, public ::testing::WithParamInterface<VerbCase> {};

TEST_P(VerbTest, SendsItsAttributesTheObjectAndTheRestore) {
    const VerbCase& c = GetParam();
    pict.OvSize(6, 8);
    Marker().RectOp(c.opcode, kR);
    Run(BreakPolicy::Never(), c.setup);
    std::vector<std::string> expected = c.expected;
    expected.push_back(kBreak);
    EXPECT_EQ(Items(), expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, VerbTest, ::testing::ValuesIn(kVerbCases),
                         [](const ::testing::TestParamInfo<VerbCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

TEST_F(DrawTest, ArcsFrameAsArcsAndFillAsPies) {
    Marker().ArcOp(0x60, kR, 0, 90).ArcOp(0x61, kR, 0, 90).ArcOp(0x63, kR, 0, 90);
    Run();
    EXPECT_EQ(Items(), (std::vector<std::string>{
                           It("BRUSH", {1, kFg, 0}), It("ARC", {R_WORDS, 0, 900}), kBreak,
                           It("BRUSH", {0, kPen, 0}), It("PEN", {5, 0, 0, kFg}),
                           It("PIE", {R_WORDS, 0, 900}), kPenRecord, kBreak, It("MODE", {6}),
                           It("BRUSH", {0, kPen, 0}), It("PIE", {R_WORDS, 0, 900}),
                           It("MODE", {13}), kBreak}));
}

TEST_F(DrawTest, EraseUsesTheBackgroundBrushOfTheHeader) {
    static constexpr uint8_t kGrey[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    pict = PictBuilder(2);
    pict.Begin({0, 0, 200, 200}).BkPat(kGrey).RGBBkCol(0x1200, 0x3400, 0x5600);
    Marker().RectOp(0x32, kR);
    Run();
    BrushRecord bk{};
    for (const Event& e : session_->events())
        if (e.is(SO_EMIT_VECTOR_HEADER)) bk = e.recordAs<VectorHeader>()->bkBrush;
    ASSERT_EQ(bk.style, static_cast<uint32_t>(RAZORI_BS_PATTERN));
    EXPECT_EQ(Items(), (std::vector<std::string>{It("BRUSH", {bk.style, bk.color, bk.pattern}),
                                                 It("PEN", {5, 0, 0, kBk}), It("RECT", {R_WORDS}),
                                                 kPenRecord, kBreak}));
}

TEST_F(DrawTest, InvertHighlightsOnceAfterHiliteMode) {
    pict.HiliteColor(0xFFFF, 0x0000, 0x8000);
    Marker().Op(test::kHiliteMode).RectOp(0x33, kR).RectOp(0x33, kR);
    Run();
    EXPECT_EQ(Items(), (std::vector<std::string>{It("MODE", {9}), It("BRUSH", {0, 0x8000FF, 0}),
                                                 It("RECT", {R_WORDS}), It("MODE", {13}), kBreak,
                                                 It("MODE", {6}), It("BRUSH", {0, kPen, 0}),
                                                 It("RECT", {R_WORDS}), It("MODE", {13}), kBreak}));
}

// --------------------------------------------------------- same shapes

TEST_F(DrawTest, SameRectBeforeAnyRectangleUsesZeros) {
    Marker().Op(0x38);
    Run();
    EXPECT_EQ(Items(), (std::vector<std::string>{It("BRUSH", {1, kFg, 0}), It("RECT", {0, 0, 0, 0}),
                                                 kBreak}));
}

TEST_F(DrawTest, SameFormsShareTheLastRectangleOfAnyShape) {
    pict.OvSize(6, 8);
    Marker()
        .RectOp(0x51, kR)  // paintOval
        .Op(0x69)
        .Word(0)
        .Word(90)  // paintSameArc: reads its angles
        .ArcOp(0x60, {1, 2, 3, 4}, 90, 90)
        .Op(0x48)   // frameSameRRect: the arc's rectangle
        .Op(0x3C);  // fillSameRect
    Run(BreakPolicy::Never(), {1, 0});
    EXPECT_EQ(Items(), (std::vector<std::string>{It("BRUSH", {0, kPen, 0}),
                                                 It("PEN", {5, 0, 0, kFg}),
                                                 It("ELLIPSE", {R_WORDS}),
                                                 kPenRecord,
                                                 kBreak,
                                                 It("BRUSH", {0, kPen, 0}),
                                                 It("PEN", {5, 0, 0, kFg}),
                                                 It("PIE", {R_WORDS, 0, 900}),
                                                 kPenRecord,
                                                 kBreak,
                                                 It("BRUSH", {1, kFg, 0}),
                                                 It("ARC", {2, 1, 4, 3, 2700, 0}),
                                                 kBreak,
                                                 It("BRUSH", {1, kFg, 0}),
                                                 It("ROUNDRECT", {2, 1, 4, 3, 8, 6}),
                                                 kBreak,
                                                 It("PEN", {5, 0, 0, kPen}),
                                                 It("BRUSH", {0, kFg, 0}),
                                                 It("RECT", {2, 1, 4, 3}),
                                                 kPenRecord,
                                                 kBreak}));
}

// Same-polygon and same-region forms take no data and draw nothing.
TEST_F(DrawTest, SamePolygonAndRegionFormsDoNothing) {
    Marker().Op(0x78).Op(0x7C).Op(0x88).Op(0x8C).RectOp(0x30, kR);
    Run();
    EXPECT_EQ(Items(),
              (std::vector<std::string>{kBreak, kBreak, kBreak, kBreak, It("BRUSH", {1, kFg, 0}),
                                        It("RECT", {R_WORDS}), kBreak}));
}

// --------------------------------------------------------------- arcs

struct ArcCase {
    int16_t start, extent;
    int32_t first, second;
};

// QuickDraw: clockwise from 12 o'clock; the host: counter-clockwise from 3
// o'clock, running from the first angle to the second. 16-bit arithmetic,
// and 360 added at most once.
const ArcCase kArcCases[] = {
    {0, 90, 0, 900},
    {0, -90, 900, 1800},
    {270, 180, 0, 1800},
    {90, 90, 2700, 0},
    {45, -45, 450, 900},
    {0, 360, 900, 900},
    {-400, 0, 4900, 4900},         // no reduction of angles above 360
    {1000, 0, -5500, -5500},       // 90 - 1000 + 360 stays negative
    {32767, 1, -323180, -323170},  // start + extent wraps to -32768
    {-32768, -1, -323180, -323170},
};

// The arcs among the items: the item name with the spaces around it.
std::string ArcName() {
    std::string name = " ";
    name += host::ObjectName(VO_ARC);
    name += ' ';
    return name;
}

TEST_F(DrawTest, ArcAnglesTurnIntoCounterClockwiseTenths) {
    Marker();
    for (const ArcCase& c : kArcCases) pict.ArcOp(0x60, kR, c.start, c.extent);
    Run();
    std::vector<std::string> arcs;
    for (const std::string& item : Items())
        if (item.find(ArcName()) != std::string::npos) arcs.push_back(item);
    ASSERT_EQ(arcs.size(), std::size(kArcCases));
    for (size_t i = 0; i < arcs.size(); ++i) {
        const ArcCase& c = kArcCases[i];
        EXPECT_EQ(arcs[i], It("ARC", {R_WORDS, c.first, c.second}))
            << "start " << c.start << ", extent " << c.extent;
    }
}

// ------------------------------------------------------------ polygons

TEST_F(DrawTest, PolygonPointsArriveAsXThenY) {
    std::vector<QdPoint> points = {{10, 20}, {-30, 40}, {50, -60}};
    Marker().PolyOp(0x70, points).PolyOp(0x71, points);
    Run();
    EXPECT_EQ(Items(),
              (std::vector<std::string>{
                  It("BRUSH", {1, kFg, 0}), It("POLY_BEGIN", {1, 3}), Chunk(3), It("POLY_END", {}),
                  kBreak, It("BRUSH", {0, kPen, 0}), It("PEN", {5, 0, 0, kFg}),
                  It("POLY_BEGIN", {2, 3}), Chunk(3), It("POLY_END", {}), kPenRecord, kBreak}));
    using P = std::pair<int32_t, int32_t>;
    EXPECT_EQ(SentPoints(),
              (std::vector<P>{{20, 10}, {40, -30}, {-60, 50}, {20, 10}, {40, -30}, {-60, 50}}));
}

TEST_F(DrawTest, InvertPolygonRestoresTheDrawModeAfterItsEnd) {
    Marker().PolyOp(0x73, Points(2));
    Run();
    EXPECT_EQ(Items(), (std::vector<std::string>{It("MODE", {6}), It("BRUSH", {0, kPen, 0}),
                                                 It("POLY_BEGIN", {2, 2}), Chunk(2),
                                                 It("POLY_END", {}), It("MODE", {13}), kBreak}));
}

struct ChunkCase {
    int points;
    std::vector<std::string> expected;  // after the leading brush
};

// A break request follows every full chunk of 128 points; the last chunk
// is never empty.
const ChunkCase kChunkCases[] = {
    {0, {It("POLY_BEGIN", {1, 0}), It("POLY_END", {}), kBreak}},
    {127, {It("POLY_BEGIN", {1, 127}), Chunk(127), It("POLY_END", {}), kBreak}},
    {128, {It("POLY_BEGIN", {1, 128}), Chunk(128), kBreak, It("POLY_END", {}), kBreak}},
    {129, {It("POLY_BEGIN", {1, 129}), Chunk(128), kBreak, Chunk(1), It("POLY_END", {}), kBreak}},
    {300,
     {It("POLY_BEGIN", {1, 300}), Chunk(128), kBreak, Chunk(128), kBreak, Chunk(44),
      It("POLY_END", {}), kBreak}},
};

TEST_F(DrawTest, PolygonsGoOutInChunksOf128Points) {
    for (const ChunkCase& c : kChunkCases) {
        SCOPED_TRACE(c.points);
        pict = PictBuilder(2);
        pict.Begin({0, 0, 200, 200});
        std::vector<QdPoint> points = Points(c.points);
        Marker().PolyOp(0x70, points).RectOp(0x30, kR);
        Run();
        std::vector<std::string> expected = {It("BRUSH", {1, kFg, 0})};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.insert(expected.end(), {It("BRUSH", {1, kFg, 0}), It("RECT", {R_WORDS}), kBreak});
        EXPECT_EQ(Items(), expected);
        std::vector<std::pair<int32_t, int32_t>> sent = SentPoints();
        ASSERT_EQ(sent.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(sent[i], (std::pair<int32_t, int32_t>{points[i].h, points[i].v})) << i;
    }
}

// A size word below 10 cannot hold the bounding box: no points are read or
// announced, and the input moves on by the size.
TEST_F(DrawTest, ShortPolygonSizeAnnouncesNoPoints) {
    Marker().Op(0x71).Word(6).Bytes({0x70, 0x70, 0x70, 0x70}).RectOp(0x30, kR);
    Run();
    EXPECT_EQ(Items(), (std::vector<std::string>{
                           It("BRUSH", {0, kPen, 0}), It("PEN", {5, 0, 0, kFg}),
                           It("POLY_BEGIN", {2, 0}), It("POLY_END", {}), kPenRecord, kBreak,
                           It("BRUSH", {1, kFg, 0}), It("RECT", {R_WORDS}), kBreak}));
}

TEST_F(DrawTest, PolygonSizeBelowItsOwnWordFailsTheInput) {
    Marker().Op(0x70).Word(1).RectOp(0x30, kR);
    Run();
    EXPECT_EQ(result_.end, host::ReadEnd::InputFailed);
    std::vector<std::string> items = Items();
    std::vector<std::string> expected = {It("BRUSH", {1, kFg, 0}), It("POLY_BEGIN", {1, 0}),
                                         It("POLY_END", {}), kBreak, CallLine(SO_ABORT, {9})};
    EXPECT_EQ(items, expected);
}

// The host stops a polygon after a chunk by answering 1: the call ends, and
// the next call goes on with the next point without reading an opcode.
TEST_F(DrawTest, PolygonCutByBreaksResumesInTheNextCalls) {
    std::vector<QdPoint> points = Points(300);
    Marker().PolyOp(0x71, points);
    // The marker's break answers 0; every later break 1.
    Run(BreakPolicy::Custom([](uint32_t, uint64_t index) { return index == 0 ? 0 : 1; }));
    const std::vector<std::string> restore = {kPenRecord, It("MODE", {13}), It("FORE", {kFg}),
                                              It("BACK", {kBk})};
    std::vector<std::string> expected = {It("BRUSH", {0, kPen, 0}),
                                         It("PEN", {5, 0, 0, kFg}),
                                         It("POLY_BEGIN", {2, 300}),
                                         Chunk(128),
                                         kBreak,
                                         kBreak,
                                         kRead};
    expected.insert(expected.end(), restore.begin(), restore.end());
    expected.insert(expected.end(), {Chunk(128), kBreak, kBreak, kRead});
    expected.insert(expected.end(), restore.begin(), restore.end());
    expected.insert(expected.end(), {Chunk(44), It("POLY_END", {}), kPenRecord, kBreak, kRead});
    expected.insert(expected.end(), restore.begin(), restore.end());
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(SentPoints().size(), 300u);
    SaveBlock save = SaveBlockOf(session_->GetData());
    EXPECT_EQ(save.polyPending, 0);
    EXPECT_EQ(save.polyDone, 0);
}

// Only the answer 1 cuts a polygon; any other answer stops the call only
// between opcodes.
TEST_F(DrawTest, PolygonGoesOnWhenTheBreakAnswersOtherThanOne) {
    Marker().PolyOp(0x70, Points(300));
    Run(BreakPolicy::Always(2));
    EXPECT_EQ(Items(),
              (std::vector<std::string>{
                  kRead, kPenRecord, It("MODE", {13}), It("FORE", {kFg}), It("BACK", {kBk}),
                  It("BRUSH", {1, kFg, 0}), It("POLY_BEGIN", {1, 300}), Chunk(128), kBreak,
                  Chunk(128), kBreak, Chunk(44), It("POLY_END", {}), kBreak, kRead, kPenRecord,
                  It("MODE", {13}), It("FORE", {kFg}), It("BACK", {kBk})}));
}

TEST_F(DrawTest, PolygonCutAfterItsLastChunkOnlyClosesInTheNextCall) {
    Marker().PolyOp(0x71, Points(256));
    // Marker 0, first chunk 0, second chunk 1, then 0.
    Run(BreakPolicy::Scripted({0, 0, 1}));
    std::vector<std::string> expected = {It("BRUSH", {0, kPen, 0}),
                                         It("PEN", {5, 0, 0, kFg}),
                                         It("POLY_BEGIN", {2, 256}),
                                         Chunk(128),
                                         kBreak,
                                         Chunk(128),
                                         kBreak,
                                         kBreak,
                                         kRead,
                                         kPenRecord,
                                         It("MODE", {13}),
                                         It("FORE", {kFg}),
                                         It("BACK", {kBk}),
                                         It("POLY_END", {}),
                                         kPenRecord,
                                         kBreak};
    EXPECT_EQ(Items(), expected);
}

TEST_F(DrawTest, CutPolygonLivesInTheSaveBlock) {
    Marker().PolyOp(0x74, Points(300)).RectOp(0x30, kR);
    Run(BreakPolicy::Custom([](uint32_t, uint64_t index) { return index == 0 ? 0 : 1; }), {},
        /*maxCalls=*/1);
    SaveBlock save = SaveBlockOf(session_->GetData());
    EXPECT_EQ(save.polyPending, 1);
    EXPECT_EQ(save.polyCount, 300);
    EXPECT_EQ(save.polyDone, 128);
    EXPECT_EQ(save.polyOpcode, 0x74);

    // Going back to that point replays the rest exactly.
    host::ResumePoint point = session_->TakePoint();
    size_t mark = session_->events().size();
    session_->ReadToEnd();
    std::vector<std::string> first;
    for (size_t i = mark; i < session_->events().size(); ++i)
        first.push_back(Describe(session_->events()[i]));
    session_->Restore(point);
    mark = session_->events().size();
    session_->ReadToEnd();
    std::vector<std::string> again;
    for (size_t i = mark; i < session_->events().size(); ++i)
        again.push_back(Describe(session_->events()[i]));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(std::count(first.begin(), first.end(), Chunk(44)), 1);
    // Fill's restore follows the end, then the rectangle comes.
    auto end = std::find(first.begin(), first.end(), It("POLY_END", {}));
    ASSERT_NE(end, first.end());
    EXPECT_EQ(*(end + 1), kPenRecord);
    // The read-call numbers differ; nothing else does.
    EXPECT_EQ(again, first);
}

// A polygon whose data end partway through its points: a straight read sends
// the points there are, zeros for the rest (each missing byte reported) and
// the end. A host that cuts polygons into chunks must get the same: once the
// input has failed no later call reads on, so a polygon cut then was never
// ended.
TEST_F(DrawTest, PolygonRunningPastTheEndIsEndedWhateverTheBreaksAnswer) {
    constexpr int kPoints = 300;  // chunk breaks after 128 and 256 points
    for (int present : {0, 100, 127, 128, 200, 256, 299}) {
        SCOPED_TRACE(std::to_string(present) + " points present");
        PictBuilder b(2);
        b.Begin({0, 0, 200, 200}).PolyOp(0x70, Points(kPoints));
        std::vector<uint8_t> bytes = b.Build();
        bytes.resize(bytes.size() - 4 * (kPoints - present));

        // The objects and reports of the whole read, and how it ended.
        auto read = [&](BreakPolicy breaks) {
            SessionOptions options;
            options.breaks = std::move(breaks);
            Session s(&VwGetRtns, std::move(options));
            auto file = host::BufferFile(bytes);
            EXPECT_EQ(s.Open(file->hostFile(), RAZORI_FILE_PICT), 0);
            EXPECT_EQ(s.Section(), 0);
            s.clearEvents();
            EXPECT_EQ(s.ReadToEnd(1000).end, host::ReadEnd::InputFailed);
            std::vector<std::string> items;
            for (const Event& e : s.events())
                if (e.is(SO_EMIT_VECTOR_OBJECT) || e.is(SO_ABORT)) items.push_back(Describe(e));
            return items;
        };
        const std::vector<std::string> straight = read(BreakPolicy::Never());
        EXPECT_EQ(std::count(straight.begin(), straight.end(), It("POLY_END", {})), 1);
        EXPECT_EQ(std::count(straight.begin(), straight.end(), CallLine(SO_ABORT, {9})),
                  4 * (kPoints - present) + 1);
        EXPECT_EQ(read(BreakPolicy::Always(1)), straight);
        EXPECT_EQ(read(BreakPolicy::EveryNth(2)), straight);  // only the second chunk cut
    }
}

// A save area put back with a cut-off polygon whose opcode is no polygon
// verb: the flag is dropped and reading goes on, instead of the same opcode
// being replayed in every call.
TEST_F(DrawTest, StalePolygonFlagIsDroppedByOtherOpcodes) {
    for (uint8_t opcode : {0x78, 0x38}) {
        SCOPED_TRACE(static_cast<int>(opcode));
        pict = PictBuilder(2);
        pict.Begin({0, 0, 200, 200});
        Marker().RectOp(0x30, kR);
        SaveSetup setup;
        setup.polyPending = 1;
        setup.polyOpcode = opcode;
        Run(BreakPolicy::Never(), setup, 10);
        EXPECT_EQ(result_.end, host::ReadEnd::EndBreak);
        // The stale opcode's break comes first and is taken for the marker's.
        EXPECT_EQ(Items(), (std::vector<std::string>{kBreak, It("BRUSH", {1, kFg, 0}),
                                                     It("RECT", {R_WORDS}), kBreak}));
        EXPECT_EQ(SaveBlockOf(session_->GetData()).polyPending, 0);
    }
}

// --------------------------------------------------------------- lines

TEST_F(DrawTest, LinesMoveThePenAndSendNoAttributes) {
    Marker()
        .Line({10, 20}, {30, 40})
        .LineFrom({50, 60})
        .ShortLine({10, 20}, -1, 1)
        .ShortLineFrom(5, -128);
    Run();
    EXPECT_EQ(Items(), (std::vector<std::string>{
                           It("LINE", {20, 10, 40, 30}), It("MOVE_TO", {40, 30}), kBreak,
                           It("MOVE_TO", {40, 30}), It("LINE_TO", {60, 50}),
                           It("MOVE_TO", {60, 50}), kBreak, It("LINE", {20, 10, 19, 11}),
                           It("MOVE_TO", {19, 11}), kBreak, It("MOVE_TO", {19, 11}),
                           It("LINE_TO", {24, -117}), It("MOVE_TO", {24, -117}), kBreak}));
    EXPECT_EQ(SaveBlockOf(session_->GetData()).penLoc[0], 24);
    EXPECT_EQ(SaveBlockOf(session_->GetData()).penLoc[1], -117);
}

TEST_F(DrawTest, DashedLinesSendNothingAndLeaveThePen) {
    Marker()
        .Line({1, 2}, {3, 4})
        .LongComment(180, {})  // DashedLine
        .Line({10, 20}, {30, 40})
        .LineFrom({50, 60})
        .ShortLine({10, 20}, 1, 1)
        .ShortLineFrom(5, 5)
        .ShortComment(181)  // DashedStop
        .LineFrom({7, 8});
    Run();
    EXPECT_EQ(Items(),
              (std::vector<std::string>{It("LINE", {2, 1, 4, 3}), It("MOVE_TO", {4, 3}), kBreak,
                                        kBreak, kBreak, kBreak, kBreak, It("MOVE_TO", {4, 3}),
                                        It("LINE_TO", {8, 7}), It("MOVE_TO", {8, 7}), kBreak}));
}

// ------------------------------------------------------------- regions

TEST_F(DrawTest, RegionsAreSkippedWithoutOutput) {
    Marker()
        .RgnOp(0x81, {0, 0, 50, 50}, {1, 2, 3, 4, 5, 6, 0x30, 0x30})
        .RgnOp(0x80, {0, 0, 9, 9})
        .RectOp(0x30, kR);
    Run();
    EXPECT_EQ(Items(), (std::vector<std::string>{kBreak, kBreak, It("BRUSH", {1, kFg, 0}),
                                                 It("RECT", {R_WORDS}), kBreak}));
}

TEST_F(DrawTest, RegionSizeBelowItsOwnWordFailsTheInput) {
    Marker().Op(0x84).Word(1).RectOp(0x30, kR);
    Run();
    EXPECT_EQ(result_.end, host::ReadEnd::InputFailed);
    EXPECT_EQ(Items(), (std::vector<std::string>{kBreak, CallLine(SO_ABORT, {9})}));
}

}  // namespace
}  // namespace razori
