// The extended report (RAZORI_OPTION_EXTENDED) as a host sees it: regions,
// clip regions, bitmap sources and masks, QuickTime images and the
// resolution, each from a small built picture; and nothing of it without the
// option.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "host/session.h"
#include "host/trace.h"
#include "platform/qxrut/qxrut.h"
#include "razori/internal.h"
#include "builder/pict_builder.h"

namespace razori {
namespace {

using host::BreakPolicy;
using host::Event;
using host::Session;
using host::SessionOptions;
using test::PictBuilder;
using test::PixMapSpec;
using test::QdRect;

// The two vectors run in parallel: lines[i] is the text of events[i]. Both stay empty when the
// open fails, so a test that reads lines.back() or indexes into lines needs a run that did open.
struct Output {
    std::vector<std::string> lines;  // the trace of every call after the open
    std::vector<Event> events;
};

// Runs one built picture through a fresh session: open, section, then reading to the end. The
// tests below compare two such runs, with and without the report, or pick lines out of one. A
// failed open gives an empty Output and no failure of its own; it shows up in the caller's
// comparison.
Output Translate(const std::vector<uint8_t>& file, bool extended,
                 BreakPolicy breaks = BreakPolicy::EndOnly(), uint16_t fileId = RAZORI_FILE_PICT) {
    SessionOptions options;
    options.extended = extended;
    options.breaks = std::move(breaks);
    Session session(&VwGetRtns, std::move(options));
    Output run;
    if (session.Open(std::shared_ptr<host::FileObject>(host::BufferFile(file)), fileId) != 0)
        return run;
    session.Section();
    session.ReadToEnd(1000);
    // The session ends with this function, so the events are stored in the result, and the lines
    // are made from that stored list to keep both in the same order.
    run.events = session.events();
    for (const Event& e : run.events) run.lines.push_back(host::FormatEvent(e));
    return run;
}

// The lines from the first that starts with `first`, `count` of them.
std::vector<std::string> From(const Output& run, const std::string& first, size_t count) {
    // rfind with position 0 can match at the start of the line alone, which makes it a prefix test
    // that doesn't search the rest of the line.
    auto at = std::find_if(run.lines.begin(), run.lines.end(),
                           [&](const std::string& l) { return l.rfind(first, 0) == 0; });
    // A missing line comes back as one element rather than none: callers may index [0] without a
    // check, and a failed comparison prints which line was looked for.
    if (at == run.lines.end()) return {"(no line " + first + ")"};
    // Near the end of the trace fewer than `count` lines may remain. Without the limit the end
    // iterator would pass lines.end(); with it the result is shorter and a comparison fails.
    size_t left = static_cast<size_t>(run.lines.end() - at);
    return std::vector<std::string>(at, at + std::min(count, left));
}

// A short prefix gathers several kinds of line: "SOEmitVectorObject VO_REGION" counts BEGIN, RECTS
// and END together. An Output without lines gives 0 for any prefix, so an expected 0 says little
// unless something else shows that the run took place.
size_t CountStarting(const Output& run, const std::string& prefix) {
    return static_cast<size_t>(
        std::count_if(run.lines.begin(), run.lines.end(),
                      [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Writes the low 16 bits, high byte first, as picture data are stored. The parameter is signed and
// wide so that callers can pass -1, which becomes FF FF, as well as values up to 0xFFFF; higher
// bits are dropped.
void PutWord(std::vector<uint8_t>& out, int32_t w) {
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
}
// High word first, so the four bytes come out big-endian: 86 is written as 00 00 00 56.
void PutLong(std::vector<uint8_t>& out, uint32_t l) {
    PutWord(out, static_cast<int32_t>(l >> 16));
    PutWord(out, static_cast<int32_t>(l & 0xFFFF));
}

// An L of rows 10-11 at x 20-23 and rows 12-13 at x 20-21: the scan lines
// after its box (top 10, left 20, bottom 14, right 24).
const QdRect kLBox{10, 20, 14, 24};
// Each scan line is a row, the x positions where inside and outside swap from that row on, and
// 0x7FFF. Row 10 turns on 20 to 24; row 12 swaps 22 to 24, leaving 20 to 22; row 14 swaps 20 to
// 22, leaving nothing. The last 0x7FFF ends the list. These 13 words are 26 bytes; with the size
// word and the box the region takes 36.
std::vector<uint8_t> LLines() {
    std::vector<uint8_t> lines;
    for (int32_t w : {10, 20, 24, 0x7FFF, 12, 22, 24, 0x7FFF, 14, 20, 22, 0x7FFF, 0x7FFF})
        PutWord(lines, w);
    return lines;
}
// The trace gives left before top, while QdRect takes top first. Two tests derive other lines from
// this text: one replaces "use=fill", the other cuts off the final digit. Keep rectCount as the
// last field and its value a single digit.
const std::string kLBegin =
    "SOEmitVectorObject VO_REGION_BEGIN use=fill left=20 top=10 right=24 bottom=14 rectCount=2";
// A rectangle takes 16 bytes, so two give size=32. Right and bottom are exclusive: rows 10 and 11
// end at bottom 12, where the second rectangle begins.
const std::string kLRects =
    "SOEmitVectorObject VO_REGION_RECTS size=32 count=2 rects=20,10,24,12 20,12,22,14";
const std::string kRegionEnd = "SOEmitVectorObject VO_REGION_END";

// Returns the builder with the picture still open, so that a test can append its opcodes and then
// close it with End() or cut it short with Build().
PictBuilder Picture() {
    PictBuilder pict(2);
    pict.Begin({0, 0, 100, 100});
    return pict;
}

// ------------------------------------------------------------ the option

// Every opcode the report looks into, in one picture.
std::vector<uint8_t> EverythingPicture() {
    PictBuilder pict = Picture();
    pict.Op(test::kClip).Region(kLBox, LLines());
    pict.Op(test::kOpColor).Word(0x8000).Word(0x4000).Word(0x2000);
    // The order matters: paintSameRgn carries no region data and repeats the one painted just
    // before it, which is why the test expects two fills from this line.
    pict.RgnOp(test::kPaintRgn, kLBox, LLines()).Op(0x89);  // paintSameRgn
    PixMapSpec map;
    // Two bytes a row hold the 16 columns of the bounds at one bit each. The source and the
    // destination are both 8 wide, and the mask covers the left half of the destination.
    map.rowBytes = 2;
    map.bounds = {0, 0, 2, 16};
    map.source = {0, 0, 2, 8};
    map.destination = {40, 40, 42, 48};
    map.maskRegion = {40, 40, 42, 44};
    map.rows = {{0xF0, 0x0F}, {0x0F, 0xF0}};
    pict.BitsOp(test::kBitsRgn, map);
    return pict.End();
}

TEST(ExtendedReport, UnsetOrZeroChangesNothingAndSetAddsTheItems) {
    std::vector<uint8_t> file = EverythingPicture();
    Output plain = Translate(file, false);
    // The option set to 0 is the option unset.
    const uint32_t zero = 0;
    // The value is set outside any session, so it would stay in force for later runs. It is
    // removed again right after the one run that needs it.
    ASSERT_EQ(UTSetGlobalOption(RAZORI_OPTION_EXTENDED, &zero, sizeof zero), 0);
    Output zeroed = Translate(file, false);
    UTSetGlobalOption(RAZORI_OPTION_EXTENDED, nullptr, 0);
    EXPECT_EQ(zeroed.lines, plain.lines);
    // The equality above shows that zero and unset agree; this loop shows that what they agree on
    // holds none of the report's items.
    for (const std::string& l : plain.lines) {
        EXPECT_EQ(l.find("VO_REGION"), std::string::npos) << l;
        EXPECT_EQ(l.find("VA_BITMAP_SOURCE"), std::string::npos) << l;
        EXPECT_EQ(l.find("VA_RESOLUTION"), std::string::npos) << l;
    }
    Output extended = Translate(file, true);
    EXPECT_EQ(CountStarting(extended, "SOEmitVectorObject VO_REGION_BEGIN"),
              4u);  // clip, two fills, mask
    EXPECT_EQ(CountStarting(extended, "SOEmitVectorAttribute VA_BITMAP_SOURCE"), 1u);
    EXPECT_EQ(CountStarting(extended, "SOEmitVectorAttribute VA_RESOLUTION"), 1u);
    // The report moves through the picture as the plain reading does: the
    // same read calls at the same positions, the same end.
    auto reads = [](const Output& r) {
        // Keeps the lines that show movement through the input or the end of a call, in their
        // order. Output calls are left out, because there the two runs are meant to differ.
        std::vector<std::string> out;
        for (const std::string& l : r.lines)
            if (l.rfind("VwStreamRead", 0) == 0 || l.rfind("SOEmitBreak", 0) == 0 ||
                l.rfind("SOAbort", 0) == 0)
                out.push_back(l);
        return out;
    };
    EXPECT_EQ(reads(extended), reads(plain));
}

// ------------------------------------------------------------ resolution

TEST(ExtendedReport, ResolutionFollowsTheHeader) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint16_t fileId;
        const char* expected;
    };
    // Resolutions are fixed-point numbers with 16 fraction bits: 300 << 16 is 300, and (150 << 16)
    // | 0x8000 is 150.5. The closing frame rectangle gives the picture something to draw.
    auto extendedHeader = [](uint32_t hRes, uint32_t vRes, test::FileHeader header) {
        PictBuilder pict(2, header);
        pict.BeginExtended({0, 0, 100, 100}, {0, 0, 400, 300}, hRes, vRes);
        return pict.RectOp(test::kFrameRect, {1, 1, 2, 2}).End();
    };
    PictBuilder version1(1);
    version1.Begin({0, 0, 10, 10});
    // The third case pairs 0 with 0xFFFF0000, which is -1 as a signed value; both are reported as
    // 72, the same as for headers that state no resolution. The second case needs its own file id,
    // since its picture starts behind a 512-byte header.
    const Case cases[] = {
        {"300 dpi", extendedHeader(300u << 16, 300u << 16, test::FileHeader::kNone),
         RAZORI_FILE_PICT, "hRes=300 vRes=300"},
        {"300 by 150.5 dpi behind 512 bytes",
         extendedHeader(300u << 16, (150u << 16) | 0x8000, test::FileHeader::k512),
         RAZORI_FILE_PICT2, "hRes=300 vRes=150.5"},
        {"0 and a negative resolution", extendedHeader(0, 0xFFFF0000u, test::FileHeader::kNone),
         RAZORI_FILE_PICT, "hRes=72 vRes=72"},
        {"version-2 header", Picture().End(), RAZORI_FILE_PICT, "hRes=72 vRes=72"},
        {"version 1", version1.End(), RAZORI_FILE_PICT, "hRes=72 vRes=72"},
    };
    for (const Case& c : cases) {
        Output run = Translate(c.file, true, BreakPolicy::EndOnly(), c.fileId);
        // Two lines are taken so that the second must be the one straight after the header; a
        // resolution sent later would fail the comparison.
        std::vector<std::string> lines = From(run, "SOEmitVectorHeader", 2);
        // This has to stop the test, not just note a failure: when no header was sent, From gives
        // a single element and lines[1] below would be out of range.
        ASSERT_EQ(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines[1], std::string("SOEmitVectorAttribute VA_RESOLUTION ") + c.expected)
            << c.name;
    }
}

// -------------------------------------------------------- dither patterns

TEST(ExtendedReport, EachDitherPatternFollowsItsDefinitionWithItsColour) {
    auto dither = [](PictBuilder& p, uint16_t opcode, uint16_t red, uint16_t green, uint16_t blue) {
        p.Op(opcode).Word(2).Bytes({0x55, 0xFF, 0xAA, 0xFF, 0x55, 0xFF, 0xAA, 0xFF});
        p.Word(red).Word(green).Word(blue);
    };
    // A background pattern, which the section start finds and the read loop
    // meets again, a fill and a pen pattern, and a one-bit pattern among them.
    PictBuilder pict = Picture();
    dither(pict, test::kBkPixPat, 0xFFFF, 0xDDDD, 0xDDDD);
    pict.RectOp(test::kEraseRect, {0, 0, 50, 50});
    dither(pict, test::kFillPixPat, 0x1234, 0x5678, 0x9ABC);
    pict.RectOp(test::kFillRect, {10, 10, 20, 20});
    const uint8_t oneBit[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    pict.FillPat(oneBit).RectOp(test::kFillRect, {30, 30, 40, 40});
    dither(pict, test::kPnPixPat, 0x4000, 0x0000, 0xC000);
    pict.RectOp(test::kPaintRect, {20, 20, 30, 30});
    std::vector<uint8_t> file = pict.End();

    Output plain = Translate(file, false);
    Output extended = Translate(file, true);
    for (const std::string& l : plain.lines)
        EXPECT_EQ(l.find("VA_DITHER_PATTERN"), std::string::npos);
    // Each definition of a dither pattern is followed by its id and colour,
    // the one-bit pattern's by nothing.
    std::vector<std::string> defined;
    for (size_t i = 0; i + 1 < extended.lines.size(); ++i) {
        const std::string& l = extended.lines[i];
        if (l.rfind("SODefinePattern", 0) != 0) continue;
        const std::string id =
            l.substr(l.find("id=") + 3, l.find(' ', l.find("id=")) - l.find("id=") - 3);
        defined.push_back(
            extended.lines[i + 1].rfind("SOEmitVectorAttribute VA_DITHER_PATTERN", 0) == 0
                ? extended.lines[i + 1]
                : "(none) for " + id);
    }
    EXPECT_EQ(defined, (std::vector<std::string>{
                           "SOEmitVectorAttribute VA_DITHER_PATTERN pattern=1 color=#FFDDDD",
                           "SOEmitVectorAttribute VA_DITHER_PATTERN pattern=2 color=#FFDDDD",
                           "SOEmitVectorAttribute VA_DITHER_PATTERN pattern=3 color=#12569A",
                           "(none) for 4",
                           "SOEmitVectorAttribute VA_DITHER_PATTERN pattern=5 color=#4000C0",
                       }));
    // They are all the report adds, besides the resolution.
    std::vector<std::string> rest;
    for (const std::string& l : extended.lines)
        if (l.find("VA_DITHER_PATTERN") == std::string::npos &&
            l.find("VA_RESOLUTION") == std::string::npos)
            rest.push_back(l);
    EXPECT_EQ(rest, plain.lines);
}

// ---------------------------------------------------------------- regions

TEST(ExtendedReport, RegionVerbsSendTheirAttributesAndTheRectangles) {
    PictBuilder pict = Picture();
    pict.RgnOp(test::kPaintRgn, kLBox, LLines()).Op(0x84);  // fillRgn of an empty region
    Output run = Translate(pict.End(), true);
    // The brush fills the region, and the null pen sent with it keeps an outline from being drawn
    // around the rectangles. After the region's end a visible pen of width 1 follows, so the null
    // pen doesn't carry over to what is drawn next.
    EXPECT_EQ(
        From(run, "SOEmitVectorAttribute VA_BRUSH", 6),
        (std::vector<std::string>{
            "SOEmitVectorAttribute VA_BRUSH style=BS_SOLID color=#000000 pattern=0",
            "SOEmitVectorAttribute VA_PEN style=PS_NULL width=0 height=0 color=#000000", kLBegin,
            kLRects, kRegionEnd,
            "SOEmitVectorAttribute VA_PEN style=PS_INSIDEFRAME width=1 height=1 color=#000000"}));
}

// Three opcodes without region data of their own are judged by what they draw: before any region
// they get an empty one, and after a paint and a clip they get the painted one.
TEST(ExtendedReport, SameRegionFormsUseTheLastRegionRead) {
    PictBuilder pict = Picture();
    pict.Op(0x8B);  // invertSameRgn before any region: an empty one
    pict.RgnOp(test::kPaintRgn, kLBox, LLines());
    pict.Op(test::kClip).Region({0, 0, 50, 50});  // a clip is not the last region
    pict.Op(0x8C);                                // fillSameRgn
    Output run = Translate(pict.End(), true);
    // An empty region still has its begin and end, with a zero box and rectCount=0, but no
    // rectangles line between them. A host can't count on VO_REGION_RECTS following each begin.
    EXPECT_EQ(
        From(run, "SOEmitVectorAttribute VA_DRAW_MODE rop=R2_NOT", 4),
        (std::vector<std::string>{
            "SOEmitVectorAttribute VA_DRAW_MODE rop=R2_NOT",
            "SOEmitVectorAttribute VA_BRUSH style=BS_SOLID color=#000000 pattern=0",
            "SOEmitVectorObject VO_REGION_BEGIN use=fill left=0 top=0 right=0 bottom=0 rectCount=0",
            kRegionEnd}));
    // The two are the paint and fillSameRgn. The clip can't be counted by mistake: its line says
    // use=clip and its box is 0 to 50. Had the clip replaced the last region, the count would be
    // 1.
    EXPECT_EQ(CountStarting(run, kLBegin), 2u);
    EXPECT_EQ(CountStarting(run, kLRects), 2u);
}

// Same-region forms one after the other: a region of 36 bytes again after two
// bytes is more than it may take; its box stands for it.
TEST(ExtendedReport, SameRegionAgainAtOnceIsItsBox) {
    PictBuilder pict = Picture();
    pict.RgnOp(test::kPaintRgn, kLBox, LLines()).Op(0x8C).Op(0x8C);
    Output run = Translate(pict.End(), true);
    // The paint and the first 0x8C give the full L. The second 0x8C comes just two bytes of input
    // later and is the one that falls back to the box.
    EXPECT_EQ(CountStarting(run, kLBegin), 2u);
    // Drops the final "2" of kLBegin and appends "1", so the line ends in "rectCount=1
    // flags=approximated". The single rectangle 20,10,24,14 also covers the corner from x 22, row
    // 12 that the L leaves out; the flag tells the host so.
    const std::string box = kLBegin.substr(0, kLBegin.size() - 1) + "1 flags=approximated";
    EXPECT_EQ(From(run, box, 3),
              (std::vector<std::string>{
                  box, "SOEmitVectorObject VO_REGION_RECTS size=16 count=1 rects=20,10,24,14",
                  kRegionEnd}));
}

// A same-region form read again after the host went back to a point before
// the region verb, and after it, gives what a straight read gives.
TEST(ExtendedReport, SameRegionResumesFromTheHistory) {
    PictBuilder pict = Picture();
    pict.RgnOp(test::kPaintRgn, kLBox, LLines());
    // A second, different region between the first paint and the same-region form makes the source
    // of the repeat visible: the form must give the box 0 to 5, not the L.
    pict.RgnOp(test::kPaintRgn, {0, 0, 5, 5});
    pict.Op(0x89);
    std::vector<uint8_t> file = pict.End();
    SessionOptions options;
    options.extended = true;
    // A break at each chance puts the drawing steps into separate read calls, so that every one of
    // them has a point to go back to: call 0 paints the L, call 1 the small box and call 2 repeats
    // the last region.
    options.breaks = BreakPolicy::Always();
    Session session(&VwGetRtns, options);
    ASSERT_EQ(
        session.Open(std::shared_ptr<host::FileObject>(host::BufferFile(file)), RAZORI_FILE_PICT),
        0);
    ASSERT_EQ(session.Section(), 0);
    // Drops what the open and the section start recorded; otherwise the first read's text would
    // hold them and could not match when call 0 is read again.
    session.takeEvents();
    // Each call's trace, with the read call's number left out.
    auto text = [](std::vector<Event> events) {
        for (Event& e : events)
            if (e.type == host::EventType::Read && !e.args.empty()) e.args[0] = 0;
        return host::FormatTrace(events);
    };
    std::vector<host::ResumePoint> points;
    std::vector<std::string> straight;
    for (int call = 0; call < 4; ++call) {
        // The point is taken before the read, so points[i] is where call i starts and straight[i]
        // is what it must give.
        points.push_back(session.TakePoint());
        session.Read();
        straight.push_back(text(session.takeEvents()));
    }
    // Checks the straight reading itself first. Without this, a form that used the wrong region
    // both times would still pass the comparison below.
    EXPECT_NE(
        straight[2].find("VO_REGION_BEGIN use=fill left=0 top=0 right=5 bottom=5 rectCount=1"),
        std::string::npos)
        << straight[2];
    // The step from 0 to 2 is the telling one: the region read last is then the L from call 0, and
    // call 1 is skipped, yet call 2 must still draw the small box. That works if the region is
    // looked up by position, not taken from the latest read.
    for (int call : {2, 1, 0, 2, 3}) {
        session.Restore(points[static_cast<size_t>(call)]);
        session.Read();
        EXPECT_EQ(text(session.takeEvents()), straight[static_cast<size_t>(call)])
            << "read call " << call;
    }
}

// A 2 by 2 pen inside the box from 20,10 to 28,16 leaves a hole from 22,12 to 26,14. The band
// around it becomes four rectangles: rows 10 to 12 in full, the left and right sides of rows 12 to
// 14, and rows 14 to 16 in full. Four times 16 bytes is size=64.
TEST(ExtendedReport, FramingPaintsTheBandThePenCovers) {
    PictBuilder pict = Picture();
    // The pen size has to come before the region, as the frame is made with the pen in force when
    // its opcode is read.
    pict.PnSize(2, 2).RgnOp(test::kFrameRgn, {10, 20, 16, 28});
    Output run = Translate(pict.End(), true);
    EXPECT_EQ(
        From(run, "SOEmitVectorObject VO_REGION_BEGIN", 3),
        (std::vector<std::string>{
            "SOEmitVectorObject VO_REGION_BEGIN use=frame left=20 top=10 right=28 bottom=16 "
            "rectCount=4",
            "SOEmitVectorObject VO_REGION_RECTS size=64 count=4 rects=20,10,28,12 20,12,22,14 "
            "26,12,28,14 20,14,28,16",
            kRegionEnd}));
    // With the attributes of a paint: the pen's brush, no edge.
    EXPECT_EQ(From(run, "SOEmitVectorAttribute VA_BRUSH", 1)[0],
              "SOEmitVectorAttribute VA_BRUSH style=BS_SOLID color=#000000 pattern=0");
}

TEST(ExtendedReport, ClipSendsItsRegionInThePath) {
    PictBuilder pict = Picture();
    pict.Op(test::kClip).Region(kLBox, LLines());
    Output run = Translate(pict.End(), true);
    // The clip's region has the same box and rectangles as the fill's; the use field alone
    // differs, so its line is made from kLBegin.
    std::string clipBegin = kLBegin;
    clipBegin.replace(clipBegin.find("use=fill"), 8, "use=clip");
    EXPECT_EQ(From(run, "SOEmitVectorObject VO_PATH_BEGIN", 6),
              (std::vector<std::string>{
                  "SOEmitVectorObject VO_PATH_BEGIN left=20 top=10 right=24 bottom=14", clipBegin,
                  kLRects, kRegionEnd, "SOEmitVectorObject VO_PATH_END",
                  "SOEmitVectorAttribute VA_CLIP value=1"}));
}

// Region data cut short, or a size that would move the input back, end the
// read call as without the report; a region reaching past the end of the
// file is made of what is there.
TEST(ExtendedReport, BadRegionLengthsFollowTheOneRule) {
    {
        PictBuilder pict = Picture();
        // The size word counts itself, so 2 is the least it could be. Taking 1 at its word would
        // put the next read position inside the size word.
        pict.Op(test::kPaintRgn).Word(1);  // shorter than its own size word
        Output plain = Translate(pict.End(), false);
        Output extended = Translate(pict.End(), true);
        // The prefix covers begin, rectangles and end: a region with a bad size sends nothing at
        // all, not even an empty one.
        EXPECT_EQ(CountStarting(extended, "SOEmitVectorObject VO_REGION"), 0u);
        EXPECT_EQ(CountStarting(extended, "SOAbort"), CountStarting(plain, "SOAbort"));
        EXPECT_EQ(CountStarting(extended, "SOAbort"), 1u);
    }
    {
        PictBuilder pict = Picture();
        // The size claims 2000 bytes, while the size word, the box and the remaining scan lines
        // come to 34.
        pict.Op(test::kPaintRgn).Word(2000).Rect(kLBox);
        std::vector<uint8_t> lines = LLines();
        // Takes off the last 0x7FFF, the word that closes the list. The scan line of row 14 is
        // still whole, so both rectangles of the L can be made. Build() adds no end opcode below,
        // which leaves the region as the last thing in the file.
        lines.resize(lines.size() - 2);  // no final line
        pict.Bytes(lines);
        Output plain = Translate(pict.Build(), false);
        Output run = Translate(pict.Build(), true);
        EXPECT_EQ(From(run, "SOEmitVectorObject VO_REGION_BEGIN", 2),
                  (std::vector<std::string>{kLBegin, kLRects}));
        // Both end the reading with the input failed; the report finds the
        // end while it reads the region.
        EXPECT_EQ(plain.lines.back(), "SOAbort code=9");
        EXPECT_EQ(run.lines.back(), "SOAbort code=9");
    }
}

// ---------------------------------------------------------------- bitmaps

TEST(ExtendedReport, BitmapsCarryTheirSourceModeAndMask) {
    PictBuilder pict = Picture();
    pict.Op(test::kOpColor).Word(0x8000).Word(0x4000).Word(0x2000);
    PixMapSpec map;
    map.rowBytes = 2;
    map.bounds = {0, 0, 2, 16};
    // Top, left, bottom, right: columns 4 to 12 of the 16, which the trace gives as src=4,0,12,2.
    map.source = {0, 4, 2, 12};
    map.destination = {40, 40, 42, 48};
    map.mode = 3;  // srcBic
    map.maskRegion = {40, 40, 42, 44};
    map.rows = {{0xF0, 0x0F}, {0x0F, 0xF0}};
    pict.BitsOp(test::kBitsRgn, map);
    // The mode is a base value plus 64 for dithering, and the report names both parts. The map
    // still has its maskRegion, but kBitsRect has no place for one, so maskFollows must be 0.
    map.mode = 36 + 64;  // transparent, dithered
    pict.BitsOp(test::kBitsRect, map);
    Output run = Translate(pict.End(), true);
    // The source attribute comes first, then the mask it announces, and then the bitmap's begin
    // with the same index. A host thus has the mask in hand before the pixels arrive. The colour
    // #804020 is the high byte of each opColor word.
    EXPECT_EQ(From(run, "SOEmitVectorAttribute VA_BITMAP_SOURCE", 5),
              (std::vector<std::string>{
                  "SOEmitVectorAttribute VA_BITMAP_SOURCE index=0 opcode=0x91 bounds=0,0,16,2 "
                  "src=4,0,12,2 dst=40,40,48,42 mode=srcBic opColor=#804020 maskFollows=1",
                  "SOEmitVectorObject VO_REGION_BEGIN use=mask left=40 top=40 right=44 bottom=42 "
                  "rectCount=1",
                  "SOEmitVectorObject VO_REGION_RECTS size=16 count=1 rects=40,40,44,42",
                  kRegionEnd, "SOEmbedBegin type=EMBED_BITMAP index=0"}));
    // With maskFollows=0 the bitmap's begin is the very next line. The index has gone up by one,
    // which ties this source to its own SOEmbedBegin.
    EXPECT_EQ(
        From(run, "SOEmitVectorAttribute VA_BITMAP_SOURCE index=1", 2),
        (std::vector<std::string>{
            "SOEmitVectorAttribute VA_BITMAP_SOURCE index=1 opcode=0x90 bounds=0,0,16,2 "
            "src=4,0,12,2 dst=40,40,48,42 mode=transparent+dither opColor=#804020 maskFollows=0",
            "SOEmbedBegin type=EMBED_BITMAP index=1"}));
}

// The 5015 stream of a direct pixmap gives the whole of its bounds with the
// report, the size of its source rectangle without it.
TEST(ExtendedReport, DirectPixmapStreamsDeliverTheirBounds) {
    PixMapSpec map;
    // Four pixels of 32 bits make 16 bytes a row. The bounds are 4 wide and 3 high, the source
    // rectangle below 2 wide and 1 high, so the two readings can't be confused in the header or in
    // the number of scan lines.
    map.rowBytes = 16;
    map.bounds = {0, 0, 3, 4};
    map.pixelSize = 32;
    map.packType = 1;
    map.pixelType = 16;
    map.cmpCount = 3;
    map.cmpSize = 8;
    map.source = {1, 1, 2, 3};
    map.destination = {0, 0, 1, 2};
    map.rows = std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(16, 0x40));
    PictBuilder pict(2);
    pict.BeginRaw();
    pict.Op(test::kDirectBitsRect);
    std::vector<uint8_t> all = pict.BitsOp(test::kDirectBitsRect, map).Build();
    // The stream holds the opcode alone: drop the one written above.
    std::vector<uint8_t> op(all.begin() + 2, all.end());
    for (bool extended : {false, true}) {
        Output run = Translate(op, extended, BreakPolicy::EndOnly(), RAZORI_FILE_EMBEDDED);
        std::vector<std::string> header = From(run, "SOEmitBitmapHeader", 1);
        EXPECT_NE(header[0].find(extended ? "width=4 height=3" : "width=2 height=1"),
                  std::string::npos)
            << header[0];
        EXPECT_EQ(CountStarting(run, "SOEmitScanLine"), extended ? 3u : 1u);
    }
}

// -------------------------------------------------------------- QuickTime

// An image description of 86 bytes.
std::vector<uint8_t> Description(uint32_t codec, int32_t width, int32_t height, uint32_t dataSize,
                                 uint32_t depth) {
    // The offsets tests rely on: width at 32, height at 34, the two resolutions at 36 and 40,
    // dataSize at 44, depth at 82. The zero fills up to 32 and 82 keep them there, and the final
    // word brings the total to the 86 stated in the first long.
    std::vector<uint8_t> d;
    PutLong(d, 86);
    PutLong(d, codec);
    while (d.size() < 32) d.push_back(0);
    PutWord(d, width);
    PutWord(d, height);
    PutLong(d, 72u << 16);
    PutLong(d, 72u << 16);
    PutLong(d, dataSize);
    PutWord(d, 1);
    while (d.size() < 82) d.push_back(0);
    PutWord(d, static_cast<int32_t>(depth));
    PutWord(d, -1);
    return d;
}

constexpr uint32_t kJpeg = 0x6A706567;  // 'jpeg'

// CompressedQuickTime: the matrix doubles and moves by (5, 7) unless given;
// a mask region and no matte.
constexpr uint32_t kDoubledAndMoved[9] = {2u << 16, 0,        0,        0,       2u << 16,
                                          0,        5u << 16, 7u << 16, 1u << 30};
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& image, uint32_t lengthSlack = 0,
                                const uint32_t (&matrix)[9] = kDoubledAndMoved) {
    std::vector<uint8_t> d;
    PutWord(d, 0);  // version
    for (uint32_t m : matrix) PutLong(d, m);
    PutLong(d, 0);                                   // matteSize
    for (int i = 0; i < 4; ++i) PutWord(d, 0);       // matteRect
    PutWord(d, 64);                                  // ditherCopy
    for (int32_t w : {0, 0, 10, 20}) PutWord(d, w);  // srcRect
    PutLong(d, 768);                                 // accuracy
    PutLong(d, 10);                                  // maskSize: a rectangular region
    std::vector<uint8_t> mask;
    for (int32_t w : {10, 7, 5, 20, 45})
        PutWord(mask, w);  // size; top 7, left 5, bottom 20, right 45
    d.insert(d.end(), mask.begin(), mask.end());
    std::vector<uint8_t> data = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 0xFF, 0xD9};
    std::vector<uint8_t> desc = Description(kJpeg, 20, 10, static_cast<uint32_t>(data.size()), 24);
    d.insert(d.end(), desc.begin(), desc.end());
    d.insert(d.end(), data.begin(), data.end());
    (void)image;
    std::vector<uint8_t> op;
    PutLong(op, static_cast<uint32_t>(d.size()) + lengthSlack);
    op.insert(op.end(), d.begin(), d.end());
    return op;
}

// A matrix whose image of the source rectangle has its corners within the
// coordinates but not its width (a perspective divisor of 2^-24 and ten
// times across): placed at the source rectangle, as for any matrix beyond
// the coordinates.
TEST(ExtendedReport, QuickTimeWiderThanTheCoordinatesIsPlacedAtItsSource) {
    const uint32_t wide[9] = {10u << 16, 0, 0, 0, 1u << 16, 0, static_cast<uint32_t>(-6553600),
                              0,         64};
    PictBuilder pict = Picture();
    pict.Op(0x8200);
    pict.Bytes(Compressed({}, 0, wide));
    Output run = Translate(pict.End(), true);
    EXPECT_EQ(From(run, "SOEmbedPlace", 1),
              (std::vector<std::string>{"SOEmbedPlace index=0 left=0 top=0 width=20 height=10"}));
}

TEST(ExtendedReport, CompressedQuickTimeIsAnEmbeddedGraphicForTheHost) {
    PictBuilder pict = Picture();
    pict.Op(0x8200);
    // Taken after the opcode is written, so the sum starts at the length long: 4 for it, 68 for
    // the fixed part, 10 for the mask and 86 for the description.
    const size_t dataAt = pict.Position() + 4 + 68 + 10 + 86;
    pict.Bytes(Compressed({}));
    // A plain drawing after the QuickTime opcode shows, with and without the report, that reading
    // goes on at the right place.
    pict.RectOp(test::kFrameRect, {1, 2, 3, 4});
    std::vector<uint8_t> file = pict.End();
    Output run = Translate(file, true);
    const std::string offset = std::to_string(dataAt);
    EXPECT_EQ(
        From(run, "SOEmitVectorAttribute VA_QUICKTIME", 9),
        (std::vector<std::string>{
            "SOEmitVectorAttribute VA_QUICKTIME index=0 opcode=0x8200 matrix=2,0,0;0,2,0;5,7,1 "
            "src=0,0,20,10 mode=srcCopy+dither codec=\"jpeg\" width=20 height=10 depth=24 "
            "dataSize=11 descriptionOffset=" +
                std::to_string(dataAt - 86) + " descriptionLength=86 dataOffset=" + offset +
                " dataLength=11 hasMatte=0 hasMask=1",
            "SOEmitVectorObject VO_REGION_BEGIN use=mask left=5 top=7 right=45 bottom=20 "
            "rectCount=1",
            "SOEmitVectorObject VO_REGION_RECTS size=16 count=1 rects=5,7,45,20", kRegionEnd,
            "SOEmbedBegin type=EMBED_QUICKTIME index=0",
            "SOEmbedDescribe fileId=0 width=20 height=10 kindFlags=0 offset=" + offset +
                " length=11",
            "SOEmbedEnd type=EMBED_QUICKTIME index=0",
            "SOEmbedPlace index=0 left=5 top=7 width=40 height=20",
            // No break: the opcode is not a drawing opcode, as without the report.
            "SOEmitVectorAttribute VA_BRUSH style=BS_HOLLOW color=#000000 pattern=0"}));
    // Ties the offset the host was given to the file itself: the image data built above begin with
    // FF D8, and they must stand exactly there.
    EXPECT_EQ(file[dataAt], 0xFF);
    EXPECT_EQ(file[dataAt + 1], 0xD8);
    // Without the report: passed over, and the picture goes on alike.
    Output plain = Translate(file, false);
    // The prefix covers begin, describe, end and place, so no part of the embedded graphic is sent
    // without the report.
    EXPECT_EQ(CountStarting(plain, "SOEmbed"), 0u);
    EXPECT_EQ(CountStarting(plain, "SOEmitVectorObject VO_RECT left=2 top=1"), 1u);
}

TEST(ExtendedReport, UncompressedQuickTimeGivesMatrixAndMatteToTheNextBitmap) {
    PictBuilder pict = Picture();
    std::vector<uint8_t> d;
    PutWord(d, 0);
    // The identity matrix, with the same mix of fraction bits as in Compressed.
    const uint32_t matrix[9] = {1u << 16, 0, 0, 0, 1u << 16, 0, 0, 0, 1u << 30};
    for (uint32_t m : matrix) PutLong(d, m);
    std::vector<uint8_t> matteData = {9, 8, 7, 6};
    std::vector<uint8_t> matte = Description(0x726C6520, 16, 2, 4, 40);  // 'rle ', 8-bit grey
    matte.insert(matte.end(), matteData.begin(), matteData.end());
    // The matte size covers the description and its data together: 86 + 4 = 90.
    PutLong(d, static_cast<uint32_t>(matte.size()));
    for (int32_t w : {0, 0, 2, 16}) PutWord(d, w);
    // Computed before the opcode is written, hence 2 for it and 4 for the length long. It must
    // also come before the matte is appended: d then holds the 50 bytes in front of it, version 2,
    // matrix 36, matteSize 4 and matteRect 8.
    const size_t matteAt = pict.Position() + 2 + 4 + d.size();
    d.insert(d.end(), matte.begin(), matte.end());
    pict.Op(0x8201).Long(static_cast<uint32_t>(d.size())).Bytes(d);
    PixMapSpec map;
    map.rowBytes = 2;
    map.bounds = {0, 0, 2, 16};
    map.source = map.bounds;
    map.destination = map.bounds;
    map.rows = {{0xF0, 0x0F}, {0x0F, 0xF0}};
    pict.BitsOp(test::kBitsRect, map);
    Output run = Translate(pict.End(), true);
    // This opcode brings no image of its own, so its line is followed at once by the bitmap's.
    // Both carry index=0, which is how a host knows the bitmap that the matrix and matte belong
    // to.
    EXPECT_EQ(
        From(run, "SOEmitVectorAttribute VA_QUICKTIME", 2),
        (std::vector<std::string>{
            "SOEmitVectorAttribute VA_QUICKTIME index=0 opcode=0x8201 matrix=1,0,0;0,1,0;0,0,1 "
            "hasMatte=1 matteRect=0,0,16,2 matte.codec=\"rle \" matte.width=16 matte.height=2 "
            "matte.depth=40 matte.dataSize=4 matte.descriptionOffset=" +
                std::to_string(matteAt) + " matte.descriptionLength=86 matte.dataOffset=" +
                std::to_string(matteAt + 86) + " matte.dataLength=4 hasMask=0",
            "SOEmitVectorAttribute VA_BITMAP_SOURCE index=0 opcode=0x90 bounds=0,0,16,2 "
            "src=0,0,16,2 dst=0,0,16,2 mode=srcCopy opColor=#000000 maskFollows=0"}));
}

// Parts that claim more than the opcode holds are cut to it; a length long
// the skip refuses is not looked into.
TEST(ExtendedReport, QuickTimeLengthsAreHeldToTheOpcode) {
    {
        PictBuilder pict = Picture();
        std::vector<uint8_t> op = Compressed({});
        // dataSize far beyond the opcode: the data are what the opcode holds.
        const size_t dataSizeAt = 4 + 68 + 10 + 44;
        op[dataSizeAt] = 0x7F;
        pict.Op(0x8200).Bytes(op);
        Output run = Translate(pict.End(), true);
        EXPECT_NE(From(run, "SOEmbedDescribe", 1)[0].find("length=11"), std::string::npos)
            << From(run, "SOEmbedDescribe", 1)[0];
    }
    {
        PictBuilder pict = Picture();
        // As a signed number this length is negative. The usual compressed data follow it, so the
        // missing report is due to the length and not to a lack of content.
        pict.Op(0x8200).Long(0x80000000u).Bytes(Compressed({}));
        Output plain = Translate(pict.End(), false);
        Output run = Translate(pict.End(), true);
        EXPECT_EQ(CountStarting(run, "SOEmitVectorAttribute VA_QUICKTIME"), 0u);
        EXPECT_EQ(CountStarting(run, "SOAbort"), CountStarting(plain, "SOAbort"));
    }
    {
        PictBuilder pict = Picture();
        // The length is honest but below the 68 bytes of the fixed part. The opcode can be passed
        // over by its length, so there is neither a report nor an abort.
        pict.Op(0x8200).Long(20).Bytes(std::vector<uint8_t>(20, 0));  // too short for its header
        Output run = Translate(pict.End(), true);
        EXPECT_EQ(CountStarting(run, "SOEmitVectorAttribute VA_QUICKTIME"), 0u);
        EXPECT_EQ(CountStarting(run, "SOAbort"), 0u);
    }
}

}  // namespace
}  // namespace razori
