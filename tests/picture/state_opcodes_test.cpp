// The state opcodes as a host sees them: the attributes, objects, pattern
// definitions, font entries and save-block fields that each one produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "platform/heap/process_heap.h"
#include "razori/internal.h"
#include "tests/picture/stepper.h"
#include "tests/support/expected_records.h"
#include "tests/support/host_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

namespace op = razori::test;

// A host that reads a whole picture (file id 5004) in one call: only the end
// of the picture stops the read.
struct Reader : HostStream {
    // Opening emits events of its own, so they are cleared before the read and events() then holds
    // only what the read produced. The checks are EXPECT because gtest's ASSERT macros return from
    // the function, which a constructor does not allow. A failed open therefore still goes on to
    // the read, and the test sees the outcome in end.
    explicit Reader(std::vector<uint8_t> bytes) : HostStream(std::move(bytes)) {
        EXPECT_EQ(Open(RAZORI_FILE_PICT), 0);
        EXPECT_EQ(session.Section(), 0);
        session.clearEvents();
        end = session.ReadToEnd(4).end;
    }
    // The output calls of the read, without the four attributes that open it.
    std::vector<Event> Body() const {
        std::vector<Event> calls = OutputCalls(session.events());
        EXPECT_GE(calls.size(), 4u);
        // The EXPECT above does not stop the function, so the min keeps the erase inside the
        // vector when fewer than four calls came back. The result is then empty.
        calls.erase(calls.begin(), calls.begin() + std::min<size_t>(4, calls.size()));
        return calls;
    }
    // Works on Body(), so the opening attributes are not counted: a size of 1 means that the
    // picture's own opcodes sent that attribute once. For an attribute call arg(0) is the code and
    // arg(1) the record's size in bytes.
    std::vector<Event> Attributes(uint32_t code) const {
        std::vector<Event> found;
        for (const Event& e : Body())
            if (e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == code) found.push_back(e);
        return found;
    }
    std::vector<Event> Calls(int32_t routine) const {
        std::vector<Event> found;
        for (const Event& e : Body())
            if (e.is(routine)) found.push_back(e);
        return found;
    }
    // Fetches the block anew on each call. The constructor has already read to the end by then, so
    // the fields show the state after the last opcode read, not the state at some point within the
    // picture.
    SaveBlock Save() { return SaveBlockOf(session.GetData()); }

    ReadEnd end = ReadEnd::NotReady;
};

// A record that does not fit a 32-bit value turns into 0xDEADBEEF. The expected colours all have a
// zero top byte, so a bad record fails the comparison instead of passing as a colour.
uint32_t Word32(const Event& e) { return e.recordAs<uint32_t>().value_or(0xDEADBEEF); }

// The 99s play the same part for pens: no test expects that width, height or colour, so a record
// that cannot be read fails the comparison and no empty optional is dereferenced.
PenRecord Pen(const Event& e) {
    return e.recordAs<PenRecord>().value_or(PenRecord{99, 99, 99, 99});
}

// ---------------------------------------------------------------- colours

struct ColorCase {
    uint32_t number;
    // Red is in the low byte and blue in the third: 0x0608DD is red 0xDD, green 0x08, blue 0x06.
    ColorValue expected;
};

class ColorNumberTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorNumberTest, FgColorAndBkColorGiveTheColour) {
    const ColorCase c = GetParam();
    // One picture gives the same number to both opcodes, so each case covers foreground and
    // background. Each must send its attribute exactly once.
    Reader r(PictBuilder(2).FgColor(c.number).BkColor(c.number).End());
    ASSERT_EQ(r.end, ReadEnd::EndBreak);
    auto fore = r.Attributes(VA_FORE_COLOR);
    auto back = r.Attributes(VA_BACK_COLOR);
    ASSERT_EQ(fore.size(), 1u);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(fore[0].arg(1), 4u);
    EXPECT_EQ(Word32(fore[0]), c.expected);
    EXPECT_EQ(Word32(back[0]), c.expected);
}

// Traced: 0x00010021 has the low half 0x21, which is 33, so it gives black; 0xABCD00CD has 0xCD,
// which is 205. The low half of 0x00123456 is 0x3456, no numbered colour, so the bytes 12, 34, 56
// are taken as red, green, blue and come out reversed as 0x563412.
INSTANTIATE_TEST_SUITE_P(
    EightColoursAndRgb, ColorNumberTest,
    ::testing::Values(ColorCase{30, 0xFFFFFF}, ColorCase{33, 0x000000}, ColorCase{69, 0x05F3FC},
                      ColorCase{137, 0x8408F2}, ColorCase{205, 0x0608DD}, ColorCase{273, 0xEAAB02},
                      ColorCase{341, 0x116400}, ColorCase{409, 0xD40000},
                      // Only the low 16 bits select a numbered colour.
                      ColorCase{0x00010021, 0x000000}, ColorCase{0xABCD00CD, 0x0608DD},
                      // Anything else is 0x??RRGGBB; the top byte does not count.
                      ColorCase{0x00123456, 0x563412}, ColorCase{0xFF123456, 0x563412},
                      ColorCase{0x00000001, 0x010000}));

TEST(RgbColourTest, ComponentsAreReducedToTheirHighBytes) {
    Reader r(
        PictBuilder(2).RGBFgCol(0xFFFF, 0x8000, 0x0001).RGBBkCol(0x12FF, 0x3400, 0x56AA).End());
    auto fore = r.Attributes(VA_FORE_COLOR);
    auto back = r.Attributes(VA_BACK_COLOR);
    ASSERT_EQ(fore.size(), 1u);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(Word32(fore[0]), 0x0080FFu);
    EXPECT_EQ(Word32(back[0]), 0x563412u);
}

TEST(ForegroundTest, RecoloursPenAndBothBrushes) {
    const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    // Patterns first, so that both brushes are pattern brushes to recolour;
    // a drawing opcode first keeps the pre-scan away from the colour.
    Reader r(PictBuilder(2)
                 .RectOp(op::kFrameRect, {0, 0, 1, 1})
                 .PnPat(checker)
                 .FillPat(checker)
                 .FgColor(205)
                 .RectOp(op::kPaintRect, {0, 0, 10, 10})
                 .RectOp(op::kFillRect, {0, 0, 10, 10})
                 .End());
    ASSERT_EQ(r.end, ReadEnd::EndBreak);
    const std::vector<Event> body = r.Body();
    auto fore = std::find_if(body.begin(), body.end(), [](const Event& e) {
        return e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == VA_FORE_COLOR;
    });
    ASSERT_NE(fore, body.end());
    EXPECT_EQ(Word32(*fore), 0x0608DDu);
    // The pen follows at once.
    ASSERT_NE(fore + 1, body.end());
    ASSERT_TRUE((fore + 1)->is(SO_EMIT_VECTOR_ATTRIBUTE));
    EXPECT_EQ((fore + 1)->arg(0), uint32_t{VA_PEN});
    EXPECT_EQ(Pen(*(fore + 1)).color, 0x0608DDu);
    // Both brushes the shapes then send carry the new colour and their patterns.
    auto brushes = r.Attributes(VA_BRUSH);
    // Brushes of other styles are left out, so the count of two below stands for the paint and the
    // fill alone, in drawing order.
    std::vector<BrushRecord> patterned;
    for (const Event& e : brushes) {
        auto b = e.recordAs<BrushRecord>();
        ASSERT_TRUE(b.has_value());
        if (b->style == RAZORI_BS_PATTERN) patterned.push_back(*b);
    }
    ASSERT_EQ(patterned.size(), 2u);
    EXPECT_EQ(patterned[0].color, 0x0608DDu);  // paint: the pen brush
    // The ids follow the order of definition: PnPat came first and got 1, FillPat got 2. Swapping
    // the two opcodes in the picture would swap the ids expected here.
    EXPECT_EQ(patterned[0].pattern, 1u);
    EXPECT_EQ(patterned[1].color, 0x0608DDu);  // fill: the fill brush
    EXPECT_EQ(patterned[1].pattern, 2u);
    EXPECT_EQ(r.Save().fgColor, 0x0608DDu);
    EXPECT_EQ(r.Save().penColor, 0x0608DDu);
}

// ---------------------------------------------------------------- patterns

struct PatternCase {
    const char* name;
    uint8_t bytes[8];
    // The two flags are written by hand beside the bytes, and the tests pick their expectations
    // from them without working them out. A new row must set them to match its bytes; a pattern
    // with mixed bits has both false.
    bool allClear;
    bool allSet;
};

class PatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternTest, PenPatternRowsPenColourAndBlackFlag) {
    const PatternCase& c = GetParam();
    // Background red, foreground blue: an all-clear pen draws in the background.
    Reader r(PictBuilder(2)
                 .RectOp(op::kFrameRect, {0, 0, 1, 1})
                 .BkColor(205)
                 .FgColor(409)
                 .PnPat(c.bytes)
                 .End());
    ASSERT_EQ(r.end, ReadEnd::EndBreak);
    auto defines = r.Calls(SO_DEFINE_PATTERN);
    ASSERT_EQ(defines.size(), 1u);
    ExpectPatternDefinition(defines[0], c.bytes);
    // The pen goes out before the pattern is defined.
    const std::vector<Event> body = r.Body();
    auto define = std::find_if(body.begin(), body.end(),
                               [](const Event& e) { return e.is(SO_DEFINE_PATTERN); });
    // define cannot be end() here, because the single definition counted above comes from the same
    // Body(). What remains to be checked is that a call stands before it, since the next line
    // steps back by one.
    ASSERT_NE(define, body.begin());
    const Event& pen = *(define - 1);
    ASSERT_TRUE(pen.is(SO_EMIT_VECTOR_ATTRIBUTE));
    ASSERT_EQ(pen.arg(0), uint32_t{VA_PEN});
    // Only a pattern with no bit set switches the pen to the background colour, 205. Every other
    // row, even ClearButOne with its single bit, keeps the foreground colour, 409.
    EXPECT_EQ(Pen(pen).color, c.allClear ? 0x0608DDu : 0xD40000u);
    const SaveBlock save = r.Save();
    // One clear bit is enough to lose the flag: SetButOne, whose first row is 0x7F, must give 0.
    EXPECT_EQ(save.pnPatBlack, c.allSet ? 1 : 0);
    // The handle kept in the save block is whatever the host answered to the definition, so it is
    // compared with that answer and not with a fixed number.
    EXPECT_EQ(save.pnPatHandle, static_cast<uint32_t>(defines[0].answer));
    EXPECT_EQ(save.penColor, 0xD40000u);  // the pattern does not change the pen colour itself
}

TEST_P(PatternTest, FillPatternRowsAndSolidFlag) {
    const PatternCase& c = GetParam();
    Reader r(PictBuilder(2).RectOp(op::kFrameRect, {0, 0, 1, 1}).FillPat(c.bytes).End());
    auto defines = r.Calls(SO_DEFINE_PATTERN);
    ASSERT_EQ(defines.size(), 1u);
    ExpectPatternDefinition(defines[0], c.bytes);
    // A fill pattern sends nothing but its definition: between the frame's
    // break and the end's break there is only SODefinePattern.
    const std::vector<Event> body = r.Body();
    auto define = std::find_if(body.begin(), body.end(),
                               [](const Event& e) { return e.is(SO_DEFINE_PATTERN); });
    ASSERT_NE(define, body.begin());
    ASSERT_NE(define + 1, body.end());
    EXPECT_TRUE((define - 1)->is(SO_EMIT_BREAK) && (define - 1)->arg(0) == BREAK_DRAWING);
    EXPECT_TRUE((define + 1)->is(SO_EMIT_BREAK) && (define + 1)->arg(0) == BREAK_END);
    const SaveBlock save = r.Save();
    // Unlike the pen's black flag, this one is set at both extremes: AllClear gives 1 here but 0
    // for pnPatBlack. The condition groups as (allClear or allSet), then the choice of 1 or 0.
    EXPECT_EQ(save.fillPatSolid, c.allClear || c.allSet ? 1 : 0);
    EXPECT_EQ(save.fillPatHandle, static_cast<uint32_t>(defines[0].answer));
}

// ClearButOne differs from a uniform pattern only in its last byte and SetButOne only in its
// first, and HalfClearHalfSet is uniform within each row. A test for uniform patterns that looked
// at some of the rows, or at each row alone, would fail on these. The names become test names, so
// they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, PatternTest,
    ::testing::Values(
        PatternCase{"AllClear", {0, 0, 0, 0, 0, 0, 0, 0}, true, false},
        PatternCase{"AllSet", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, true},
        PatternCase{"Checker", {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, false, false},
        PatternCase{"ClearButOne", {0, 0, 0, 0, 0, 0, 0, 0x01}, false, false},
        PatternCase{"SetButOne", {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, false},
        PatternCase{"HalfClearHalfSet", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, false, false},
        PatternCase{"Rows", {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, false, false}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

TEST(PenBrushTest, CarriesTheHostsPatternId) {
    const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    // The fill pattern is defined first although only the pen brush is drawn with. The two answers
    // then belong to different brushes, and a paint that took the first or the wrong id would
    // show. The bytes are the same in both, so the id is the only thing that tells them apart.
    Reader r(PictBuilder(2)
                 .RectOp(op::kFrameRect, {0, 0, 1, 1})
                 .FillPat(checker)
                 .PnPat(checker)
                 .RectOp(op::kPaintRect, {0, 0, 10, 10})
                 .End());
    auto defines = r.Calls(SO_DEFINE_PATTERN);
    ASSERT_EQ(defines.size(), 2u);
    std::vector<BrushRecord> brushes;
    for (const Event& e : r.Attributes(VA_BRUSH)) brushes.push_back(*e.recordAs<BrushRecord>());
    // back() below needs at least one brush. The paint is the last drawing opcode, so the last
    // brush sent is the pen's.
    ASSERT_FALSE(brushes.empty());
    EXPECT_EQ(brushes.back().style, uint32_t{RAZORI_BS_PATTERN});
    EXPECT_EQ(brushes.back().pattern, static_cast<uint32_t>(defines[1].answer));
    EXPECT_EQ(r.Save().pnPatHandle, static_cast<uint32_t>(defines[1].answer));
    EXPECT_EQ(r.Save().fillPatHandle, static_cast<uint32_t>(defines[0].answer));
}

// The call's pattern work record: taken once, given back at the end of the
// call, and when the heap refuses it the call ends without a trace.
using PatternCall = Stepper;

const uint8_t kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

TEST(PatternRecordTest, OneRecordPerCallAndNoLeak) {
    PatternCall c(PictBuilder(2)
                      .PnPat(kChecker)
                      .FillPat(kChecker)
                      .PnPat(kChecker)
                      .RectOp(op::kFrameRect, {0, 0, 1, 1})
                      .End());
    const std::size_t before = razori::heap::BytesInUse();
    // Zero refuses nothing and starts the count afresh. The same call after the read returns how
    // many allocations were made in between: one, although the picture has three pattern opcodes.
    // The byte count is taken after the stepper is built, so that only the read's own memory can
    // change it.
    razori::heap::FailAllocation(0);
    c.session.Read();
    EXPECT_EQ(razori::heap::FailAllocation(0), 1u);
    EXPECT_EQ(razori::heap::BytesInUse(), before);
    int defines = 0;
    for (const Event& e : c.CallsOf(1)) defines += e.is(SO_DEFINE_PATTERN);
    // The checker is defined three times although its bytes never change: an equal pattern is not
    // recognised and its definition is sent again.
    EXPECT_EQ(defines, 3);
}

TEST(PatternRecordTest, RefusedRecordEndsTheCallWithoutALeak) {
    PatternCall c(PictBuilder(2)
                      .RectOp(op::kFrameRect, {0, 0, 1, 1})
                      .OvSize(3, 4)
                      .PnPat(kChecker)
                      .FgColor(205)
                      .RectOp(op::kFrameRRect, {0, 0, 10, 10})
                      .End());
    // This first read ends at the frame's break. The second then begins at OvSize, and the first
    // allocation it makes is the pattern's record, which is the one that FailAllocation(1)
    // refuses.
    c.session.Read();
    const std::size_t before = razori::heap::BytesInUse();
    razori::heap::FailAllocation(1);
    c.session.Read();
    // Lifts the refusal before the third read, which has to run normally.
    razori::heap::FailAllocation(0);
    EXPECT_EQ(razori::heap::BytesInUse(), before);
    // Only the opening attributes: the pattern sent nothing, nothing was
    // reported, and the call ended there.
    const std::vector<Event> failed = c.CallsOf(2);
    EXPECT_EQ(failed.size(), 4u);
    for (const Event& e : failed) EXPECT_TRUE(e.is(SO_EMIT_VECTOR_ATTRIBUTE)) << e.name();
    // The call's pending history entries went with it.
    EXPECT_EQ(State(c.session.proc()).history[HISTORY_OV_SIZE].count, 1);

    // The next call goes on after the pattern's bytes, with the opcode after it.
    c.session.Read();
    const std::vector<Event> next = c.CallsOf(3);
    ASSERT_GE(next.size(), 5u);
    // Each call opens with four attributes, at indices 0 to 3, so index 4 is the first thing sent
    // by an opcode. Finding the colour there shows that the refused pattern's bytes were consumed
    // and are not read again.
    EXPECT_TRUE(next[4].is(SO_EMIT_VECTOR_ATTRIBUTE));
    EXPECT_EQ(next[4].arg(0), uint32_t{VA_FORE_COLOR});
    EXPECT_EQ(next[4].recordAs<uint32_t>().value_or(0), 0x0608DDu);
    for (const Event& e : next) {
        EXPECT_FALSE(e.is(SO_DEFINE_PATTERN));
        EXPECT_FALSE(e.is(SO_ABORT));
    }
}

// ---------------------------------------------------------------- pen size

struct PenSizeCase {
    // The vertical size comes first and it alone decides the result. {3, 1} gives a 3 by 3 pen,
    // {1, 0} is still drawn with size 1 despite the zero width, and {0, 5} gives the null pen
    // despite the width of 5.
    int16_t v, h;
    uint32_t style;
    int32_t size;
};

class PenSizeTest : public ::testing::TestWithParam<PenSizeCase> {};

TEST_P(PenSizeTest, StyleAndSquareSize) {
    const PenSizeCase c = GetParam();
    Reader r(PictBuilder(2)
                 .RectOp(op::kFrameRect, {0, 0, 1, 1})
                 .RGBFgCol(0xFF00, 0, 0)
                 .PnSize(c.v, c.h)
                 .End());
    auto pens = r.Attributes(VA_PEN);
    // The colour opcode sends a pen too, so there can be more than one. The last is the one that
    // PnSize sent, and it must still carry the colour set before it.
    ASSERT_GE(pens.size(), 1u);
    const PenRecord pen = Pen(pens.back());
    // Sixteen bytes are the record's four 32-bit fields: style, width, height and colour.
    EXPECT_EQ(pens.back().arg(1), 16u);
    EXPECT_EQ(pen.style, c.style);
    EXPECT_EQ(pen.width, c.size);
    EXPECT_EQ(pen.height, c.size);
    EXPECT_EQ(pen.color, 0x0000FFu);
    EXPECT_EQ(r.Save().pnSize, static_cast<uint16_t>(c.v));
}

INSTANTIATE_TEST_SUITE_P(Styles, PenSizeTest,
                         ::testing::Values(PenSizeCase{0, 5, RAZORI_PS_NULL, 0},
                                           PenSizeCase{3, 1, RAZORI_PS_INSIDEFRAME, 3},
                                           PenSizeCase{1, 0, RAZORI_PS_INSIDEFRAME, 1},
                                           PenSizeCase{200, 200, RAZORI_PS_INSIDEFRAME, 200}));

// ---------------------------------------------------------------- origin

TEST(OriginTest, AccumulatesIntoTheTransform) {
    Reader r(PictBuilder(2).Origin(10, 20).Origin(-5, 0).Origin(0, -30).End());
    auto transforms = r.Attributes(VA_TRANSFORM);
    ASSERT_EQ(transforms.size(), 3u);
    // Each Origin is subtracted from the running offset, which starts at (0, 0): less (10, 20)
    // gives (-10, -20), less (-5, 0) gives (-5, -20), less (0, -30) gives (-5, 10). An attribute
    // goes out every time, with the total and not the step.
    const int32_t expected[3][2] = {{-10, -20}, {-5, -20}, {-5, 10}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(transforms[i].arg(1), 44u);
        auto t = transforms[i].recordAs<VaTransform>();
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->one, 1u);
        EXPECT_EQ(t->twelve, 12u);
        EXPECT_EQ(t->zero1, 0u);
        EXPECT_EQ(t->zero2, 0u);
        EXPECT_EQ(t->offsetX, expected[i][0]) << i;
        EXPECT_EQ(t->offsetY, expected[i][1]) << i;
        for (uint32_t z : t->zero) EXPECT_EQ(z, 0u);
    }
}

// ---------------------------------------------------------------- text state

TEST(TextStateTest, FontFaceSizeAndSpaceExtra) {
    Reader r(PictBuilder(2)
                 .TxFont(21)
                 .TxFace(5)
                 .TxSize(14)
                 .Op(op::kSpExtra)
                 .Word(3)
                 .Word(0x8000)
                 .Op(op::kSpExtra)
                 .Word(0xFFFF)
                 .Word(0)  // -1: kept as 0xFFFF
                 .End());
    const SaveBlock save = r.Save();
    EXPECT_EQ(save.txFont, 21);
    EXPECT_EQ(save.txFace, 5);
    EXPECT_EQ(save.txSize, 14);
    auto extras = r.Calls(SO_SET_TEXT_ATTRIBUTE);
    ASSERT_EQ(extras.size(), 2u);
    // The operand is a 16.16 fixed-point number, and only its whole part is sent: 3 and 0x8000,
    // which is 3.5, arrives as 3. The second value is passed on as an unsigned 16-bit number, so
    // -1 is 0xFFFF and is not widened to 0xFFFFFFFF.
    EXPECT_EQ(extras[0].args, (std::vector<uint32_t>{TEXT_ATTR_SPACE_EXTRA, 1, 3, 0}));
    EXPECT_EQ(extras[1].args, (std::vector<uint32_t>{TEXT_ATTR_SPACE_EXTRA, 1, 0xFFFF, 0}));
}

TEST(TextStateTest, TxFaceTakesOneByteInVersion1) {
    // The colour between the two faces shows that the reader stayed in step. If TxFace took a
    // second byte, it would swallow the next opcode and the colour would be lost or wrong. The
    // save block keeps the last face, 2.
    Reader r(PictBuilder(1).TxFace(1).FgColor(205).TxFace(2).End());
    EXPECT_EQ(r.end, ReadEnd::EndBreak);
    EXPECT_EQ(r.Save().txFace, 2);
    auto fore = r.Attributes(VA_FORE_COLOR);
    ASSERT_EQ(fore.size(), 1u);
    EXPECT_EQ(Word32(fore[0]), 0x0608DDu);
}

// TxRatio reaches the host as the scaled size of the next text run.
struct RatioCase {
    int16_t numerator, denominator;
    // The expected size is 12 times the numerator over the denominator: 12 * 3 / 2 is 18. With the
    // zero denominator taken as 1, {2, 0} gives 12 * 2 / 1, which is 24.
    uint32_t size;
};

class TxRatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(TxRatioTest, ScalesTheTextSize) {
    const RatioCase c = GetParam();
    // The operand is four words, two for the numerator and two for the denominator, and only the
    // first of each pair counts. The 7 and the 0 in the second places would give another size if
    // they were used. The text at the end is needed because the size is not sent until a run is
    // drawn.
    Reader r(PictBuilder(2)
                 .TxSize(12)
                 .Op(op::kTxRatio)
                 .Word(static_cast<uint16_t>(c.numerator))
                 .Word(7)
                 .Word(static_cast<uint16_t>(c.denominator))
                 .Word(0)
                 .LongText(20, 10, "A")
                 .End());
    std::vector<uint32_t> sizes;
    // Other text attributes may go out with the run, so only the size is collected.
    for (const Event& e : r.Calls(SO_SET_TEXT_ATTRIBUTE))
        if (e.arg(0) == TEXT_ATTR_SIZE) sizes.push_back(e.arg(1));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], c.size);
}

INSTANTIATE_TEST_SUITE_P(Ratios, TxRatioTest,
                         ::testing::Values(RatioCase{1, 1, 12}, RatioCase{3, 2, 18},
                                           RatioCase{1, 2, 6},
                                           // A zero denominator is stored as 1.
                                           RatioCase{2, 0, 24}));

// ---------------------------------------------------------------- fontName

TEST(FontNameTest, NewFontsAreAnnouncedWithTheirFamily) {
    Reader r(PictBuilder(2)
                 .FontName(16384, "Osaka")
                 .FontName(100, "Palatino")
                 .FontName(0x3FFF, "Edge")
                 .FgColor(205)
                 .End());
    ASSERT_EQ(r.end, ReadEnd::EndBreak);
    auto entries = r.Calls(SO_FONT_TABLE_ENTRY);
    ASSERT_EQ(entries.size(), 3u);
    // The second argument changes at font number 16384: that number gives 1, while 0x3FFF, one
    // below it, gives 2 just as 100 does.
    EXPECT_EQ(entries[0].args, (std::vector<uint32_t>{16384, 1}));
    EXPECT_EQ(entries[0].text, "Osaka");
    EXPECT_EQ(entries[1].args, (std::vector<uint32_t>{100, 2}));
    EXPECT_EQ(entries[1].text, "Palatino");
    EXPECT_EQ(entries[2].args, (std::vector<uint32_t>{0x3FFF, 2}));
    EXPECT_EQ(entries[2].text, "Edge");
    // The opcode after the names was read where it stands.
    ASSERT_EQ(r.Attributes(VA_FORE_COLOR).size(), 1u);
    EXPECT_EQ(Word32(r.Attributes(VA_FORE_COLOR)[0]), 0x0608DDu);
    // Each new font is added once, after the 17 built-in ones.
    const FilterState& s = State(r.session.proc());
    // Seventeen built-in fonts and three new ones make 20. This is an ASSERT so that the slots 17
    // to 19 are looked at only when they have been filled, in the order the names were read.
    ASSERT_EQ(s.fontCount, 20);
    EXPECT_EQ(s.fontNumbers[17], 16384);
    EXPECT_EQ(s.fontNumbers[18], 100);
    EXPECT_EQ(s.fontNumbers[19], 0x3FFF);
}

TEST(FontNameTest, KnownFontsAreSkippedByTheirDeclaredLength) {
    // Geneva declares 9 bytes: two for the number, one for the count, six letters. The second
    // entry for font 100 declares 11, which is 2 + 1 + 3 and five extra bytes. Font 100 is known
    // by then, so all 11 are skipped and the colour after them is found. Reading by the name's
    // length would stop at the extra bytes and take them for opcodes.
    Reader r(PictBuilder(2)
                 .Op(op::kFontName)
                 .Word(2 + 7)
                 .Word(3)
                 .Byte(6)
                 .Text("Geneva")  // built in
                 .FontName(100, "Abc")
                 .Op(op::kFontName)
                 .Word(2 + 9)
                 .Word(100)
                 .Byte(3)
                 .Text("Abc")
                 .Bytes({1, 2, 3, 4, 5})
                 .FgColor(205)
                 .End());
    ASSERT_EQ(r.end, ReadEnd::EndBreak);
    auto entries = r.Calls(SO_FONT_TABLE_ENTRY);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].args, (std::vector<uint32_t>{100, 2}));
    // Only font 100 was added, and once: 17 + 1.
    EXPECT_EQ(State(r.session.proc()).fontCount, 18);
    EXPECT_EQ(r.Attributes(VA_FORE_COLOR).size(), 1u);
}

TEST(FontNameTest, NewFontIsReadByItsNameLengthNotTheDeclaredOne) {
    // The entry really holds 6 bytes: two for the number, one for the count, three letters.
    // Trusting the declared 500 would carry the reader past the colour and the end of the picture,
    // so reaching both shows that the length was not used for a new font.
    Reader r(PictBuilder(2)
                 .RectOp(op::kFrameRect, {0, 0, 1, 1})
                 .Op(op::kFontName)
                 .Word(500)
                 .Word(200)
                 .Byte(3)
                 .Text("Abc")
                 .FgColor(205)
                 .End());
    ASSERT_EQ(r.end, ReadEnd::EndBreak);
    auto entries = r.Calls(SO_FONT_TABLE_ENTRY);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Abc");
    EXPECT_EQ(r.Attributes(VA_FORE_COLOR).size(), 1u);
}

TEST(FontNameTest, EvenLengthNameIsFollowedByAPadByte) {
    // Opcode, length, number, count and an even name end on an odd position.
    PictBuilder pict(2);
    pict.FontName(300, "Ab");
    // From an even start the entry takes 2 + 2 + 2 + 1 + 2 = 9 bytes. Checking this first matters:
    // if the builder had padded the entry already or the name were odd, the test would pass
    // without a pad byte ever being skipped.
    ASSERT_EQ(pict.Position() % 2, 1u);
    Reader r(pict.FgColor(205).End());
    ASSERT_EQ(r.end, ReadEnd::EndBreak);
    ASSERT_EQ(r.Calls(SO_FONT_TABLE_ENTRY).size(), 1u);
    EXPECT_EQ(r.Calls(SO_FONT_TABLE_ENTRY)[0].text, "Ab");
    ASSERT_EQ(r.Attributes(VA_FORE_COLOR).size(), 1u);
    EXPECT_EQ(Word32(r.Attributes(VA_FORE_COLOR)[0]), 0x0608DDu);
}

TEST(FontNameTest, LongestNameIsKeptWhole) {
    // 255 is the most that the one-byte count can express.
    const std::string name(255, 'x');
    Reader r(PictBuilder(2).FontName(400, name).End());
    auto entries = r.Calls(SO_FONT_TABLE_ENTRY);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, name);
}

TEST(FontNameTest, LengthShorterThanTheFontNumberFailsTheInput) {
    // The font number alone needs two bytes and the declared length is 1. The read must fail here
    // with a single abort call, and the colour that follows must not be reached.
    Reader r(PictBuilder(2).Op(op::kFontName).Word(1).Word(3).Byte(0).FgColor(205).End());
    EXPECT_EQ(r.end, ReadEnd::InputFailed);
    EXPECT_TRUE(r.Attributes(VA_FORE_COLOR).empty());
    auto aborts = r.Calls(SO_ABORT);
    ASSERT_EQ(aborts.size(), 1u);
    EXPECT_EQ(aborts[0].arg(0), 9u);
}

// ---------------------------------------------------------------- comments

// TextBegin's data: justification, flip, the angle, then `more` bytes.
std::vector<uint8_t> TextBegin(int16_t angle, size_t more = 0) {
    // Bytes past the first four keep the filler value; the reader has to pass over them without
    // using them.
    std::vector<uint8_t> data(4 + more, 0x5A);
    data[0] = 0;
    data[1] = 0;
    // The angle is stored high byte first: -90 is 0xFFA6, so FF goes here and A6 into the next
    // byte. The cast to unsigned comes before the shift so that no negative value is shifted.
    data[2] = static_cast<uint8_t>(static_cast<uint16_t>(angle) >> 8);
    data[3] = static_cast<uint8_t>(angle);
    return data;
}

struct CommentCase {
    const char* name;
    std::vector<uint8_t> picture;
    // Expected to be 1 when the angle is not a whole number of turns: 90, 45 and -90 rotate, while
    // 0, 720 and -360 do not. The state left by the last comment is what counts.
    int32_t textRotated;
    int32_t dashedLine;
};

class CommentTest : public ::testing::TestWithParam<CommentCase> {};

TEST_P(CommentTest, SetsTheCommentFlags) {
    const CommentCase& c = GetParam();
    // Reader takes the bytes by value, so this copies them and the shared test parameter stays as
    // it was.
    Reader r(c.picture);
    ASSERT_EQ(r.end, ReadEnd::EndBreak);
    const SaveBlock save = r.Save();
    EXPECT_EQ(save.textRotated, c.textRotated);
    EXPECT_EQ(save.dashedLine, c.dashedLine);
    // Every comment's data was passed over: the colour after them was read.
    ASSERT_EQ(r.Attributes(VA_FORE_COLOR).size(), 1u);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The colour is
// appended here for every case, because the test uses it to tell whether the comments' data was
// skipped by the right length.
std::vector<uint8_t> Comments(void (*add)(PictBuilder&)) {
    PictBuilder pict(2);
    add(pict);
    return pict.FgColor(205).End();
}

// In OtherKindsChangeNothing the last comment is kind 151 in its long form with two bytes of data,
// and the rotation stays at 1. The same kind in its short form clears it in TextEndClears. Kind
// 180 sets its flag whatever its data holds, even when it is empty.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CommentTest,
    ::testing::Values(
        CommentCase{"Angle90", Comments([](PictBuilder& b) { b.LongComment(150, TextBegin(90)); }),
                    1, 0},
        CommentCase{"Angle720",
                    Comments([](PictBuilder& b) { b.LongComment(150, TextBegin(720)); }), 0, 0},
        CommentCase{"AngleMinus360",
                    Comments([](PictBuilder& b) { b.LongComment(150, TextBegin(-360)); }), 0, 0},
        CommentCase{"AngleMinus90",
                    Comments([](PictBuilder& b) { b.LongComment(150, TextBegin(-90)); }), 1, 0},
        CommentCase{"ZeroAfterRotated", Comments([](PictBuilder& b) {
                        b.LongComment(150, TextBegin(45)).LongComment(150, TextBegin(0));
                    }),
                    0, 0},
        CommentCase{"TextEndClears", Comments([](PictBuilder& b) {
                        b.LongComment(150, TextBegin(90)).ShortComment(151);
                    }),
                    0, 0},
        CommentCase{"TextBeginWithMoreData",
                    Comments([](PictBuilder& b) { b.LongComment(150, TextBegin(90, 3)); }), 1, 0},
        CommentCase{"DashedLine", Comments([](PictBuilder& b) {
                        b.LongComment(180, {9, 9, 9, 9, 9, 9});
                    }),
                    0, 1},
        CommentCase{"DashedLineEmpty", Comments([](PictBuilder& b) { b.LongComment(180, {}); }), 0,
                    1},
        CommentCase{"DashedStopClears", Comments([](PictBuilder& b) {
                        b.LongComment(180, {1, 2}).ShortComment(181);
                    }),
                    0, 0},
        CommentCase{"OtherKindsChangeNothing", Comments([](PictBuilder& b) {
                        b.LongComment(150, TextBegin(90))
                            .LongComment(180, {})
                            .ShortComment(130)
                            .LongComment(100, {1, 2, 3, 4, 5})
                            .LongComment(151, {0, 0});
                    }),
                    1, 1}),
    [](const ::testing::TestParamInfo<CommentCase>& info) { return info.param.name; });

TEST(CommentLengthTest, TextBeginShorterThanItsDataFailsTheInput) {
    // Two bytes hold the justification and the flip but not the angle, which needs four in all.
    // The read fails before the flag is touched and before the colour is reached.
    Reader r(PictBuilder(2).LongComment(150, {0, 0}).FgColor(205).End());
    EXPECT_EQ(r.end, ReadEnd::InputFailed);
    EXPECT_EQ(r.Save().textRotated, 0);
    EXPECT_TRUE(r.Attributes(VA_FORE_COLOR).empty());
}

// ---------------------------------------------------------------- clip

TEST(ClipTest, BoundingBoxBecomesAClipPath) {
    Reader r(PictBuilder(2)
                 .RectOp(op::kFrameRect, {0, 0, 1, 1})
                 .ClipRect(QdRect{-10, 20, 30, 40})
                 .Op(op::kClip)
                 .Region({1, 2, 3, 4}, {0, 5, 0, 6, 0x7F, 0xFF})  // a non-rectangular region
                 .FgColor(205)
                 .End());
    ASSERT_EQ(r.end, ReadEnd::EndBreak);
    std::vector<Event> clip;
    for (const Event& e : r.Body())
        if (e.is(SO_EMIT_VECTOR_OBJECT) || (e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == VA_CLIP))
            clip.push_back(e);
    // The frame's rectangle, then four items per Clip.
    ASSERT_EQ(clip.size(), 9u);
    // The picture's boxes run top, left, bottom, right and the host's run left, top, right,
    // bottom, so {-10, 20, 30, 40} becomes {20, -10, 40, 30}. The second region sends only its
    // box; the bytes after the box are skipped and leave no mark in the output.
    const VoRect boxes[2] = {{20, -10, 40, 30}, {2, 1, 4, 3}};
    for (int i = 0; i < 2; ++i) {
        const Event* items = &clip[1 + 4 * i];
        ASSERT_TRUE(items[0].is(SO_EMIT_VECTOR_OBJECT));
        EXPECT_EQ(items[0].args, (std::vector<uint32_t>{VO_PATH_BEGIN, 24}));
        auto begin = items[0].recordAs<VoPathBegin>();
        ASSERT_TRUE(begin.has_value());
        // The record gives its own size: 4 for this field, 16 for the bounds and 4 for the zero at
        // its end.
        EXPECT_EQ(begin->size, 24u);
        EXPECT_EQ(std::memcmp(&begin->bounds, &boxes[i], sizeof(VoRect)), 0);
        EXPECT_EQ(begin->zero, 0u);
        EXPECT_EQ(items[1].args, (std::vector<uint32_t>{VO_RECT, 16}));
        auto rect = items[1].recordAs<VoRect>();
        ASSERT_TRUE(rect.has_value());
        EXPECT_EQ(std::memcmp(&*rect, &boxes[i], sizeof(VoRect)), 0);
        EXPECT_EQ(items[2].args, (std::vector<uint32_t>{VO_PATH_END, 0}));
        EXPECT_TRUE(items[2].nullPointer || items[2].record.empty());
        ASSERT_TRUE(items[3].is(SO_EMIT_VECTOR_ATTRIBUTE));
        EXPECT_EQ(items[3].args, (std::vector<uint32_t>{VA_CLIP, 4}));
        EXPECT_EQ(Word32(items[3]), 1u);
    }
    EXPECT_EQ(r.Attributes(VA_FORE_COLOR).size(), 1u);
}

TEST(ClipTest, RegionShorterThanItsBoxFailsTheInput) {
    // A region's size word counts itself, so the smallest region is 2 + 8 = 10 bytes. The 8 given
    // here leaves too little for the box, although the box's bytes do follow, and the read must
    // fail without sending any clip.
    Reader r(PictBuilder(2)
                 .RectOp(op::kFrameRect, {0, 0, 1, 1})
                 .Op(op::kClip)
                 .Word(8)
                 .Rect(1, 2, 3, 4)
                 .FgColor(205)
                 .End());
    EXPECT_EQ(r.end, ReadEnd::InputFailed);
    EXPECT_TRUE(r.Attributes(VA_CLIP).empty());
    EXPECT_TRUE(r.Attributes(VA_FORE_COLOR).empty());
}

}  // namespace
}  // namespace razori::test
