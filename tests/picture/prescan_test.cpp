// The look at a picture's first opcodes that the section start makes before
// it sends the VectorHeader: the background brush, the frame after a first
// Clip, the foreground colour; and the input put back where it was.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/heap/process_heap.h"
#include "razori/internal.h"
#include "tests/support/expected_records.h"
#include "tests/support/host_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

namespace op = razori::test;

// One bit per row, a different one in each: a pattern read from the wrong
// place does not come out like this.
constexpr uint8_t kPattern[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
// Unlike kPattern in each row, so a scan that went on to a second BkPat, or took the data of PnPat
// or FillPat for a background pattern, would show up in the rows compared.
constexpr uint8_t kOtherPattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
// Sides run top, left, bottom, right, as in the other rectangles here. The clip cases below are
// worked out against these edges, 0 and 100 both ways.
constexpr QdRect kFrame{0, 0, 100, 100};
// Four different values, so sides swapped on the way to the VoRect would not compare equal.
constexpr QdRect kMarker{1, 2, 3, 4};  // drawn after the opcodes under test
// The red component sits in the low byte: 0xDD red, 0x08 green, 0x06 blue. The same value comes
// from RGBFgCol(0xDD00, 0x0800, 0x0600), which keeps the high byte of each component.
constexpr ColorValue kRed = 0x0608DD;  // colour number 205

// Opens a stream, starts its section, and keeps what the section sent and
// where the input stood before and after.
struct Scanned : HostStream {
    // Opens the stream but does not start the section, so a test can still check `open` or arm an
    // allocation failure in between. `before` is the position the section start has to return to.
    Scanned(std::vector<uint8_t> bytes, uint16_t fileId = RAZORI_FILE_PICT)
        : HostStream(std::move(bytes)) {
        open = Open(fileId);
        before = session.Tell();
    }
    // Hides the base's Section and has to run before Patterns() or `header` mean anything. The
    // position is taken right after the call, before a read can move the input.
    void Section() {
        calls = HostStream::Section(&status);
        after = session.Tell();
        for (const Event& e : calls)
            if (e.is(SO_EMIT_VECTOR_HEADER))
                header = e.recordAs<VectorHeader>().value_or(VectorHeader{});
    }
    // Looks through the section's calls alone; a pattern defined later by the read loop is not
    // counted here.
    std::vector<Event> Patterns() const {
        std::vector<Event> found;
        for (const Event& e : calls)
            if (e.is(SO_DEFINE_PATTERN)) found.push_back(e);
        return found;
    }
    // Reads to the end; the read calls' objects and whether the input failed.
    std::vector<Event> ReadObjects() {
        // The session's event list keeps growing, so remembering its size first leaves out what
        // the section and earlier reads sent.
        size_t from = session.events().size();
        end = session.ReadToEnd(4).end;
        std::vector<Event> objects;
        for (size_t i = from; i < session.events().size(); ++i)
            if (session.events()[i].is(SO_EMIT_VECTOR_OBJECT))
                objects.push_back(session.events()[i]);
        return objects;
    }
    // The first read call's opening attribute of the given code.
    std::optional<Event> OpeningAttribute(uint32_t code) {
        // Reads only if no read call has been made yet, so asking for a second attribute looks at
        // the same first call instead of moving the picture on.
        if (session.readCalls() == 0) session.Read();
        // The first match wins: the attribute as it stood when the call opened, not one sent later
        // in that call after a colour opcode was met.
        for (const Event& e : session.events())
            if (e.readCall == 1 && e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == code) return e;
        return std::nullopt;
    }

    // Both results stay at -1 until the call they belong to has run, so a forgotten Section()
    // fails the check against RAZORI_OK.
    int32_t open = -1;
    int32_t status = -1;
    // Stream positions on either side of the section start; equal values mean that the scan put
    // the input back.
    uint32_t before = 0;
    uint32_t after = 0;
    std::vector<Event> calls;
    VectorHeader header{};
    ReadEnd end = ReadEnd::NotReady;
};

// Checks the section's one pattern definition and the header's brush together. A failed ASSERT
// leaves this helper only; the calling test goes on.
void ExpectPatternBrush(const Scanned& s, const uint8_t (&pattern)[8], ColorValue color) {
    std::vector<Event> patterns = s.Patterns();
    // Exactly one: a second definition would mean that the scan went on past the first background
    // pattern. It also guards the use of patterns[0] below.
    ASSERT_EQ(patterns.size(), 1u);
    ExpectPatternDefinition(patterns[0], pattern);
    EXPECT_EQ(s.header.bkBrush.style, uint32_t{RAZORI_BS_PATTERN});
    EXPECT_EQ(s.header.bkBrush.color, color);
    // The host chooses the handle in its answer to SO_DEFINE_PATTERN, and the brush must carry
    // that very value.
    EXPECT_EQ(s.header.bkBrush.pattern, static_cast<uint32_t>(patterns[0].answer));
}

// The brush the header carries when the scan finds no background pattern, or cannot define the one
// it found: no definition sent, and no handle left in the brush.
void ExpectSolidWhite(const Scanned& s) {
    EXPECT_TRUE(s.Patterns().empty());
    EXPECT_EQ(s.header.bkBrush.style, uint32_t{RAZORI_BS_SOLID});
    EXPECT_EQ(s.header.bkBrush.color, 0xFFFFFFu);
    EXPECT_EQ(s.header.bkBrush.pattern, 0u);
}

// Reads the rest of the picture, so it comes after the checks of the section. One rectangle at the
// marker shows that the read loop started on an opcode boundary; it suits only pictures that draw
// nothing else.
void ExpectMarkerRead(Scanned& s) {
    std::vector<Event> objects = s.ReadObjects();
    EXPECT_EQ(s.end, ReadEnd::EndBreak);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].arg(0), uint32_t{VO_RECT});
    auto rect = objects[0].recordAs<VoRect>();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->left, kMarker.left);
    EXPECT_EQ(rect->top, kMarker.top);
    EXPECT_EQ(rect->right, kMarker.right);
    EXPECT_EQ(rect->bottom, kMarker.bottom);
}

// ---------------------------------------------------- the four-opcode case

TEST(PreScanTest, StopsAtTheFirstBackgroundPattern) {
    // VersionOp, HeaderOp, Clip, BkPat: four opcodes; the second BkPat is
    // never looked at.
    Scanned s(PictBuilder(2)
                  .Begin(kFrame)
                  .ClipRect(kFrame)
                  .BkPat(kPattern)
                  .BkPat(kOtherPattern)
                  .RectOp(op::kFrameRect, kMarker)
                  .End());
    s.Section();
    ASSERT_EQ(s.status, RAZORI_OK);
    // No foreground colour comes before the pattern, so the brush has the starting colour, black.
    ExpectPatternBrush(s, kPattern, 0x000000);
    EXPECT_EQ(s.after, s.before);
}

// --------------------------------------------------------- data consumed

// Opcodes the pre-scan passes over before a BkPat: when it takes each
// opcode's data by the right length, it finds the pattern intact. Filler
// bytes are 0xFF, which as opcodes would fail the scan.
struct PassCase {
    const char* name;
    // Writes the opcode together with its data. The file id is passed in because the length of
    // some reserved opcodes depends on it.
    std::function<void(PictBuilder&, uint16_t fileId)> write;
};

void Filler(PictBuilder& b, size_t n) { b.Bytes(std::vector<uint8_t>(n, 0xFF)); }
// For opcodes whose data have a set size and no count in front. With 0 bytes the next opcode
// follows at once.
PassCase Fixed(const char* name, uint16_t opcode, size_t bytes) {
    return {name, [=](PictBuilder& b, uint16_t) { Filler(b.Op(opcode), bytes); }};
}
// The length word does not count itself: length 3 gives the word and three bytes. An odd length
// also makes the scan step over the byte that aligns the next version 2 opcode.
PassCase WithLengthWord(const char* name, uint16_t opcode, uint16_t length) {
    return {name, [=](PictBuilder& b, uint16_t) { Filler(b.Op(opcode).Word(length), length); }};
}
// As above with a four-byte count in front, again not counting itself.
PassCase WithLengthLong(const char* name, uint16_t opcode, uint32_t length) {
    return {name, [=](PictBuilder& b, uint16_t) { Filler(b.Op(opcode).Long(length), length); }};
}

// The lengths follow several rules. 0x75 and 0x85 carry a size that counts its own two bytes, so 6
// is followed by 4 bytes and 4 by 2. From 0x0100 to 0x7FFF the length is mostly twice the opcode's
// high byte: 0x0BFF has 2 * 0x0B = 22 bytes, 0x7F00 has 2 * 0x7F = 254. No case sets a foreground
// colour, because the test expects a black pattern brush.
std::vector<PassCase> PassCases() {
    return {
        {"TxFont", [](PictBuilder& b, uint16_t) { b.TxFont(21); }},
        {"TxFace", [](PictBuilder& b, uint16_t) { b.TxFace(1); }},
        Fixed("TxMode", op::kTxMode, 2),
        Fixed("SpExtra", op::kSpExtra, 4),
        {"PnSize", [](PictBuilder& b, uint16_t) { b.PnSize(3, 3); }},
        {"PnMode", [](PictBuilder& b, uint16_t) { b.PnMode(10); }},
        {"PnPat", [](PictBuilder& b, uint16_t) { b.PnPat(kOtherPattern); }},
        {"FillPat", [](PictBuilder& b, uint16_t) { b.FillPat(kOtherPattern); }},
        {"OvSize", [](PictBuilder& b, uint16_t) { b.OvSize(4, 5); }},
        {"Origin", [](PictBuilder& b, uint16_t) { b.Origin(6, 7); }},
        {"TxSize", [](PictBuilder& b, uint16_t) { b.TxSize(12); }},
        {"BkColor", [](PictBuilder& b, uint16_t) { b.BkColor(409); }},
        Fixed("TxRatio", op::kTxRatio, 8),
        {"VersionOp", [](PictBuilder& b, uint16_t) { b.Op(op::kVersionOp).Word(0x02FF); }},
        Fixed("PnLocHFrac", op::kPnLocHFrac, 2),
        Fixed("ChExtra", op::kChExtra, 2),
        Fixed("reserved 0x17", 0x17, 0),
        Fixed("HiliteMode", op::kHiliteMode, 0),
        Fixed("DefHilite", op::kDefHilite, 0),
        {"RGBBkCol", [](PictBuilder& b, uint16_t) { b.RGBBkCol(1, 2, 3); }},
        {"HiliteColor", [](PictBuilder& b, uint16_t) { b.HiliteColor(4, 5, 6); }},
        Fixed("OpColor", op::kOpColor, 6),
        WithLengthWord("reserved 0x24, odd length", 0x24, 3),
        {"fontName, odd length", [](PictBuilder& b, uint16_t) { b.FontName(300, "Ab"); }},
        Fixed("lineJustify", op::kLineJustify, 10),
        WithLengthWord("glyphState", op::kGlyphState, 4),
        WithLengthWord("reserved 0x2F", 0x2F, 2),
        Fixed("reserved 0x35", 0x35, 8),
        Fixed("reserved 0x3D", 0x3D, 0),
        Fixed("reserved 0x45", 0x45, 8),
        Fixed("reserved 0x65", 0x65, 12),
        Fixed("reserved 0x6D", 0x6D, 4),
        {"reserved 0x75", [](PictBuilder& b, uint16_t) { Filler(b.Op(0x75).Word(6), 4); }},
        Fixed("frameSamePoly", 0x78, 0),
        {"reserved 0x85", [](PictBuilder& b, uint16_t) { Filler(b.Op(0x85).Word(4), 2); }},
        Fixed("frameSameRgn", 0x88, 0),
        WithLengthWord("reserved 0x92", 0x92, 6),
        WithLengthWord("reserved 0x9C", 0x9C, 1),
        {"ShortComment", [](PictBuilder& b, uint16_t) { b.ShortComment(100); }},
        {"LongComment, odd length",
         [](PictBuilder& b, uint16_t) { b.LongComment(100, std::vector<uint8_t>(5, 0xFF)); }},
        {"LongComment beyond the input buffer",
         [](PictBuilder& b, uint16_t) { b.LongComment(100, std::vector<uint8_t>(5000, 0xFF)); }},
        WithLengthWord("reserved 0xA2", 0xA2, 1),
        WithLengthWord("reserved 0xAF", 0xAF, 8),
        Fixed("reserved 0xB0", 0xB0, 0),
        Fixed("reserved 0xCF", 0xCF, 0),
        WithLengthLong("reserved 0xD0", 0xD0, 5),
        WithLengthLong("reserved 0xFE", 0xFE, 6),
        Fixed("reserved 0x0100", 0x0100, 2),
        Fixed("reserved 0x0BFF", 0x0BFF, 22),
        Fixed("HeaderOp", op::kHeaderOp, 24),
        {"reserved 0x0D00",
         [](PictBuilder& b, uint16_t id) {
             // Under RAZORI_FILE_PICT2 twice the high byte, 2 * 0x0D = 26; under RAZORI_FILE_PICT
             // the length stays at 24, the same as HeaderOp.
             Filler(b.Op(0x0D00), id == RAZORI_FILE_PICT2 ? 26 : 24);
         }},
        {"reserved 0x7EFF",
         [](PictBuilder& b, uint16_t id) {
             // The far end of the same range: 2 * 0x7E = 252 under RAZORI_FILE_PICT2, still 24
             // under the other id. From 0x7F00 on, both ids agree again.
             Filler(b.Op(0x7EFF), id == RAZORI_FILE_PICT2 ? 252 : 24);
         }},
        Fixed("reserved 0x7F00", 0x7F00, 254),
        Fixed("reserved 0x7FFF", 0x7FFF, 254),
        Fixed("reserved 0x8000", 0x8000, 0),
        Fixed("reserved 0x80FF", 0x80FF, 0),
        WithLengthLong("reserved 0x8100", 0x8100, 3),
        WithLengthLong("reserved 0xFFFE", 0xFFFE, 7),
        WithLengthLong("reserved 0xFFFF", 0xFFFF, 9),
        {"Clip with region data",
         [](PictBuilder& b, uint16_t) {
             // A region's size word counts itself, the box and what follows, here 2 + 8 + 6 = 16,
             // so taking a plain 10-byte rectangle would leave six filler bytes to be read as
             // opcodes. The box equals the frame, so the clip does not change the header.
             b.Op(op::kClip).Region(kFrame, std::vector<uint8_t>(6, 0xFF));
         }},
    };
}

// Each case is the third opcode and the BkPat the fourth, well within the scan's limit of ten. A
// length wrong by even one word would have the scan read filler, or the middle of the pattern, as
// an opcode.
TEST(PreScanTest, PassesOverEachOpcodeByItsLength) {
    for (uint16_t fileId : {uint16_t{RAZORI_FILE_PICT}, uint16_t{RAZORI_FILE_PICT2}}) {
        for (const PassCase& c : PassCases()) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::to_string(fileId));
            // The 512 bytes in front go with RAZORI_FILE_PICT2; the other id takes the picture
            // from its first byte.
            PictBuilder b(2, fileId == RAZORI_FILE_PICT2 ? FileHeader::k512 : FileHeader::kNone);
            b.Begin(kFrame);
            c.write(b, fileId);
            Scanned s(b.BkPat(kPattern).RectOp(op::kFrameRect, kMarker).End(), fileId);
            ASSERT_EQ(s.open, RAZORI_OK);
            s.Section();
            ASSERT_EQ(s.status, RAZORI_OK);
            ExpectPatternBrush(s, kPattern, 0x000000);
            EXPECT_EQ(s.after, s.before);
        }
    }
}

// ------------------------------------------------------- what stops it

TEST(PreScanTest, DrawingOpcodesPixPatsAndOpEndPicStopIt) {
    // BkPixPat is not in this list, since it sets the background brush itself. Opcodes such as
    // 0x35, 0x78 and 0x88 are not here either: the scan passes over them, as PassCases() shows.
    const uint16_t stoppers[] = {
        0x20,          0x21,
        0x22,          0x23,  // lines
        0x28,          0x29,
        0x2A,          0x2B,  // text
        0x30,          0x34,
        0x38,          0x3C,
        0x40,          0x44,
        0x48,          0x4C,
        0x50,          0x54,
        0x58,          0x5C,
        0x60,          0x64,
        0x68,          0x6C,
        0x70,          0x74,
        0x80,          0x84,
        0x90,          0x91,
        0x98,          0x99,
        0x9A,          0x9B,  // bitmaps
        op::kPnPixPat, op::kFillPixPat,
        op::kOpEndPic,
    };
    for (uint16_t stopper : stoppers) {
        SCOPED_TRACE("opcode " + std::to_string(stopper));
        // The stopper's data are never read: the BkPat right behind its
        // opcode stays unseen.
        Scanned s(PictBuilder(2).Begin(kFrame).Op(stopper).BkPat(kPattern).End());
        s.Section();
        ASSERT_EQ(s.status, RAZORI_OK);
        ExpectSolidWhite(s);
        // Stopping early must put the input back too, or the read loop would miss the opcodes
        // already looked at.
        EXPECT_EQ(s.after, s.before);
    }
}

// With 7 NOPs the count runs VersionOp 1, HeaderOp 2, NOPs 3 to 9, BkPat 10, which is still looked
// at. With 8 the BkPat is the eleventh and the header keeps the solid white brush.
TEST(PreScanTest, LooksAtTenOpcodesAtMost) {
    // VersionOp and HeaderOp count; the BkPat after 7 NOPs is the tenth.
    struct {
        int nops;
        bool found;
    } cases[] = {{7, true}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nops) + " NOPs");
        PictBuilder b(2);
        b.Begin(kFrame);
        for (int i = 0; i < c.nops; ++i) b.Op(op::kNOP);
        Scanned s(b.BkPat(kPattern).RectOp(op::kFrameRect, kMarker).End());
        s.Section();
        ASSERT_EQ(s.status, RAZORI_OK);
        if (c.found)
            ExpectPatternBrush(s, kPattern, 0x000000);
        else
            ExpectSolidWhite(s);
        EXPECT_EQ(s.after, s.before);
        // The read loop takes the BkPat as data to skip either way.
        ExpectMarkerRead(s);
    }
}

// ------------------------------------------------------------- colours

TEST(PreScanTest, ForegroundColourColoursThePatternAndStartsTheReadLoop) {
    // The scan's foreground colour goes two ways: into the pattern brush of the header, and into
    // the state the read loop starts from. The last case keeps both at 0 although the picture sets
    // a colour later.
    struct {
        const char* name;
        std::function<void(PictBuilder&)> write;
        ColorValue brush;  // the pattern brush's colour
        ColorValue start;  // the read loop's starting foreground and pen
    } cases[] = {
        {"FgColor 205", [](PictBuilder& b) { b.FgColor(205).BkPat(kPattern); }, kRed, kRed},
        {"RGBFgCol", [](PictBuilder& b) { b.RGBFgCol(0xDD00, 0x0800, 0x0600).BkPat(kPattern); },
         kRed, kRed},
        // The scan ends at the pattern and never sees the colour.
        {"FgColor after BkPat", [](PictBuilder& b) { b.BkPat(kPattern).FgColor(205); }, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictBuilder b(2);
        b.Begin(kFrame);
        c.write(b);
        Scanned s(b.RectOp(op::kFrameRect, kMarker).End());
        s.Section();
        ASSERT_EQ(s.status, RAZORI_OK);
        ExpectPatternBrush(s, kPattern, c.brush);
        // Taken before the first read, so it holds what the scan left behind and not what the read
        // loop makes of the same opcodes.
        SaveBlock save = SaveBlockOf(s.session.GetData());
        EXPECT_EQ(save.fgColor, c.start);
        EXPECT_EQ(save.penColor, c.start);
        // This call makes the first read; the next one finds its attribute among the same events.
        auto pen = s.OpeningAttribute(VA_PEN);
        auto fore = s.OpeningAttribute(VA_FORE_COLOR);
        ASSERT_TRUE(pen.has_value());
        ASSERT_TRUE(fore.has_value());
        EXPECT_EQ(pen->recordAs<PenRecord>().value_or(PenRecord{}).color, c.start);
        // The fallback 0xDEAD is none of the expected colours, so a record that cannot be read
        // fails even where 0 is expected.
        EXPECT_EQ(fore->recordAs<ColorValue>().value_or(0xDEAD), c.start);
    }
}

// Both opcodes are passed over for their length alone; the header's brush stays solid white
// whatever background colour they set.
TEST(PreScanTest, BackgroundColoursAreNoBackgroundPattern) {
    const std::function<void(PictBuilder&)> writes[] = {
        [](PictBuilder& b) { b.RGBBkCol(0x1000, 0x2000, 0x3000); },
        [](PictBuilder& b) { b.BkColor(409); },
    };
    for (const auto& write : writes) {
        PictBuilder b(2);
        b.Begin(kFrame);
        write(b);
        Scanned s(b.RectOp(op::kFrameRect, kMarker).End());
        s.Section();
        ExpectSolidWhite(s);
    }
}

// ----------------------------------------------------------------- Clip

struct ClipCase {
    const char* name;
    QdRect box;
    // Top, left, bottom, right, like `box`.
    QdRect frame;  // the frame the header then carries
};

// The two dimensions are judged apart. For "wholly right" the box spans 200 to 300 across, beyond
// the frame's right edge at 100, so left and right come from the box; its 10 to 50 down lies
// within the frame, so top 0 and bottom 100 stay. A shared edge does not count as a miss: a box
// starting at 100 leaves the frame alone.
TEST(PreScanTest, ClipBoxThatMissesTheFrameReplacesItInThatDimension) {
    const ClipCase cases[] = {
        {"wholly right", {10, 200, 50, 300}, {0, 200, 100, 300}},
        {"wholly left", {10, -300, 50, -200}, {0, -300, 100, -200}},
        {"wholly below", {200, 10, 300, 50}, {200, 0, 300, 100}},
        {"wholly above", {-50, 10, -10, 50}, {-50, 0, -10, 100}},
        {"off both ways", {200, 200, 300, 300}, {200, 200, 300, 300}},
        {"inside", {10, 10, 50, 50}, kFrame},
        {"around", {-50, -50, 500, 500}, kFrame},
        {"touching the right edge", {10, 100, 50, 200}, kFrame},
        {"touching the left edge", {10, -100, 50, 0}, kFrame},
        {"touching the bottom edge", {100, 10, 200, 50}, kFrame},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scanned s(
            PictBuilder(2).Begin(kFrame).ClipRect(c.box).RectOp(op::kFrameRect, kMarker).End());
        s.Section();
        ASSERT_EQ(s.status, RAZORI_OK);
        EXPECT_EQ(s.header.frameLeft, c.frame.left);
        EXPECT_EQ(s.header.frameTop, c.frame.top);
        EXPECT_EQ(s.header.frameRight, c.frame.right);
        EXPECT_EQ(s.header.frameBottom, c.frame.bottom);
        EXPECT_EQ(s.after, s.before);
    }
}

// ------------------------------------------------------- input put back

TEST(PreScanTest, PutsTheInputBackAtTheFirstOpcode) {
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // Whether the picture holds the marker rectangle, so that reading on can be checked.
        bool readable;
    } cases[] = {
        {"pattern at once",
         PictBuilder(2).Begin(kFrame).BkPat(kPattern).RectOp(op::kFrameRect, kMarker).End(), true},
        // The scan reads beyond the input buffer; going back empties it.
        {"past the buffer",
         PictBuilder(2)
             .Begin(kFrame)
             .LongComment(100, std::vector<uint8_t>(6000, 0xFF))
             .BkPat(kPattern)
             .RectOp(op::kFrameRect, kMarker)
             .End(),
         true},
        {"version 1",
         PictBuilder(1, FileHeader::kNone)
             .Begin(kFrame)
             .TxSize(9)
             .RectOp(op::kFrameRect, kMarker)
             .End(),
         true},
        // Nothing after the header: the scan reads past the end.
        {"cut short", PictBuilder(2).Begin(kFrame).Build(), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scanned s(c.bytes);
        ASSERT_EQ(s.open, RAZORI_OK);
        s.Section();
        // Running out of input during the scan is no error of the section: "cut short" must
        // succeed here as well, with the position restored.
        ASSERT_EQ(s.status, RAZORI_OK);
        EXPECT_EQ(s.after, s.before);
        if (c.readable) ExpectMarkerRead(s);
    }
}

// Two runs over the same bytes: the first counts the section's allocations, the second has the
// last of them refused. Nothing is hard-coded, so the test holds when the number of allocations
// changes, as long as the work area stays the last one.
TEST(PreScanTest, RefusedPatternWorkAreaLeavesTheSolidWhiteDefault) {
    const std::vector<uint8_t> bytes =
        PictBuilder(2).Begin(kFrame).BkPat(kPattern).RectOp(op::kFrameRect, kMarker).End();
    uint32_t made = 0;
    {
        Scanned s(bytes);
        // Called after the stream is open, this restarts the count, so that `made` covers the
        // section start alone.
        razori::heap::FailAllocation(0);
        s.Section();
        // Returns the number of allocations since the restart. Passing 0 arms no failure.
        made = razori::heap::FailAllocation(0);
        // Shows that the counted run did get as far as defining the pattern; otherwise its last
        // allocation would be some other one.
        ASSERT_EQ(s.Patterns().size(), 1u);
    }
    // The work area is the section's last allocation.
    Scanned s(bytes);
    // Armed after the constructor has opened the stream, to match the counting run: if that made 5
    // allocations, the fifth one from here is refused.
    razori::heap::FailAllocation(made);
    s.Section();
    // Disarmed before the checks, because a failed ASSERT returns at once and the setting would
    // otherwise carry over into whatever runs next.
    razori::heap::FailAllocation(0);
    ASSERT_EQ(s.status, RAZORI_OK);
    ExpectSolidWhite(s);
    EXPECT_EQ(s.after, s.before);
    // The refusal costs the brush only; the picture still reads to its end.
    ExpectMarkerRead(s);
}

// ------------------------------------------------------------ version 1

TEST(PreScanTest, VersionOnePictureHasByteOpcodesAndNoPadding) {
    // TxFace takes one byte in version 1, and nothing pads after it.
    for (uint16_t fileId : {uint16_t{RAZORI_FILE_PICT1}, uint16_t{RAZORI_FILE_PICT}}) {
        SCOPED_TRACE(fileId);
        // RAZORI_FILE_PICT1 goes with the 512 bytes in front, RAZORI_FILE_PICT without them; the
        // picture after that is the same.
        Scanned s(PictBuilder(1, fileId == RAZORI_FILE_PICT1 ? FileHeader::k512 : FileHeader::kNone)
                      .Begin(kFrame)
                      .TxFace(1)
                      .FgColor(205)
                      .BkPat(kPattern)
                      .RectOp(op::kFrameRect, kMarker)
                      .End(),
                  fileId);
        ASSERT_EQ(s.open, RAZORI_OK);
        s.Section();
        ASSERT_EQ(s.status, RAZORI_OK);
        // Checks both steps at once: a pad byte skipped after TxFace would swallow the one-byte
        // FgColor opcode and lose the red, and the rows come out right only if the BkPat is then
        // met at its own place.
        ExpectPatternBrush(s, kPattern, kRed);
        EXPECT_EQ(s.after, s.before);
        ExpectMarkerRead(s);
    }
}

}  // namespace
}  // namespace razori::test
