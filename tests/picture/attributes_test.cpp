// The pen, draw mode and colours that open every read call, and the
// QuickDraw transfer modes as raster operations.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "razori/internal.h"
#include "tests/picture/stepper.h"
#include "tests/support/host_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

namespace op = razori::test;

// The four attributes a read call opens with.
struct Opening {
    PenRecord pen;
    uint32_t drawMode;
    // Red sits in the low byte and blue in bits 16 to 23, so RGBBkCol(0, 0, 0xFFFF) further down
    // arrives as 0xFF0000.
    ColorValue fore;
    ColorValue back;
};

// Checks that the calls begin with VA_PEN, VA_DRAW_MODE, VA_FORE_COLOR and
// VA_BACK_COLOR, and returns their values.
Opening OpeningOf(const std::vector<Event>& calls) {
    // 99 marks a value that was not received. No test here expects 99, so a missing or unreadable
    // record also fails the caller's own comparisons.
    Opening o{{99, 99, 99, 99}, 99, 99, 99};
    const uint32_t codes[4] = {VA_PEN, VA_DRAW_MODE, VA_FORE_COLOR, VA_BACK_COLOR};
    // Byte sizes in the order of codes: a pen record is four 32-bit fields, and the mode and both
    // colours are one 32-bit value each.
    const uint32_t sizes[4] = {16, 4, 4, 4};
    EXPECT_GE(calls.size(), 4u);
    // EXPECT_GE only records the failure and goes on, and the ASSERT forms cannot be used in a
    // function that returns a value. This return keeps the loop from indexing past the end of a
    // short list.
    if (calls.size() < 4) return o;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(calls[i].is(SO_EMIT_VECTOR_ATTRIBUTE))
            << "call " << i << ": " << calls[i].name();
        EXPECT_EQ(calls[i].arg(0), codes[i]) << "call " << i;
        EXPECT_EQ(calls[i].arg(1), sizes[i]) << "call " << i;
    }
    // The order of these reads is that of codes above. A record that cannot be read leaves the 99s
    // in place.
    o.pen = calls[0].recordAs<PenRecord>().value_or(o.pen);
    o.drawMode = calls[1].recordAs<uint32_t>().value_or(99);
    o.fore = calls[2].recordAs<uint32_t>().value_or(99);
    o.back = calls[3].recordAs<uint32_t>().value_or(99);
    return o;
}

// ---------------------------------------------------------------- opening

TEST(StateRestoreTest, PictureStartOpensWithTheDefaults) {
    Stepper s(PictBuilder(2).RectOp(op::kFrameRect, {0, 0, 10, 10}).End());
    s.session.Read();
    const Opening o = OpeningOf(s.CallsOf(1));
    EXPECT_EQ(o.pen.style, uint32_t{RAZORI_PS_INSIDEFRAME});
    EXPECT_EQ(o.pen.width, 1);
    EXPECT_EQ(o.pen.height, 1);
    EXPECT_EQ(o.pen.color, 0u);
    EXPECT_EQ(o.drawMode, uint32_t{RAZORI_R2_COPYPEN});
    EXPECT_EQ(o.fore, 0u);
    EXPECT_EQ(o.back, 0xFFFFFFu);
}

// The opening four are sent ahead of the attributes of the call's own opcodes, so the colour of
// FgColor can show up in them only if it was known before this read reached that opcode. 205
// becomes 0x0608DD, that is red 0xDD, green 0x08 and blue 0x06, while the background keeps its
// white default.
TEST(StateRestoreTest, PictureStartTakesTheForegroundOfTheFirstOpcodes) {
    // The section start finds the first foreground colour; the pen follows it.
    Stepper s(PictBuilder(2).FgColor(205).RectOp(op::kFrameRect, {0, 0, 10, 10}).End());
    s.session.Read();
    const Opening o = OpeningOf(s.CallsOf(1));
    EXPECT_EQ(o.pen.color, 0x0608DDu);
    EXPECT_EQ(o.fore, 0x0608DDu);
    EXPECT_EQ(o.back, 0xFFFFFFu);
}

// Each drawing opcode falls in a read call of its own, so calls 1 to 4 hold the round rectangle,
// the text, the inverted rectangle and the erased one. Adding or moving a drawing opcode shifts
// the numbers given to CallsOf.
TEST(StateRestoreTest, PictureStartRestoresTheHistoryDefaults) {
    // Each default shows through a drawing opcode that uses it.
    Stepper s(PictBuilder(2)
                  .RectOp(op::kFrameRRect, {0, 0, 10, 10})  // oval size 0 x 0
                  .LongText(5, 5, "A")                      // ratio 1/1, space extra 0
                  .Op(op::kHiliteMode)
                  .RectOp(op::kInvertRect, {0, 0, 10, 10})  // highlight colour
                  .RectOp(op::kEraseRect, {0, 0, 10, 10})   // background colour
                  .End());
    razori::host::ReadResult result = s.session.ReadToEnd(10);
    ASSERT_EQ(result.end, razori::host::ReadEnd::EndBreak);

    // Without this flag the test would pass when no round rectangle was sent at all, since the
    // checks on the oval run only inside the loop.
    bool sawRoundRect = false;
    for (const Event& e : s.CallsOf(1))
        if (e.is(SO_EMIT_VECTOR_OBJECT) && e.arg(0) == VO_ROUNDRECT) {
            auto rr = e.recordAs<VoRoundRect>();
            ASSERT_TRUE(rr.has_value());
            EXPECT_EQ(rr->ovalWidth, 0);
            EXPECT_EQ(rr->ovalHeight, 0);
            sawRoundRect = true;
        }
    EXPECT_TRUE(sawRoundRect);

    std::vector<std::vector<uint32_t>> text;
    for (const Event& e : s.CallsOf(2))
        if (e.is(SO_SET_TEXT_ATTRIBUTE) &&
            (e.arg(0) == TEXT_ATTR_SIZE || e.arg(0) == TEXT_ATTR_SPACE_EXTRA))
            text.push_back(e.args);
    // Comparing the whole list also fixes the order, size before space extra, and that each is
    // sent just once in the call.
    EXPECT_EQ(text, (std::vector<std::vector<uint32_t>>{{TEXT_ATTR_SIZE, 20, 0, 0},
                                                        {TEXT_ATTR_SPACE_EXTRA, 1, 0, 0}}));

    std::vector<BrushRecord> brushes;
    for (const Event& e : s.CallsOf(3))
        if (e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == VA_BRUSH)
            brushes.push_back(*e.recordAs<BrushRecord>());
    ASSERT_EQ(brushes.size(), 1u);
    // The brush carries the highlight colour, red 0xFF, green 0xFF and blue 0x80, because
    // HiliteMode came just before the InvertRect.
    EXPECT_EQ(brushes[0].color, 0x80FFFFu);

    std::vector<PenRecord> erasePens;
    const std::vector<Event> erase = s.CallsOf(4);
    // Starts at 4 to step over the opening attributes. Their pen is black by default and would
    // otherwise land in erasePens[0], where the white background is expected.
    for (size_t i = 4; i < erase.size(); ++i)
        if (erase[i].is(SO_EMIT_VECTOR_ATTRIBUTE) && erase[i].arg(0) == VA_PEN)
            erasePens.push_back(*erase[i].recordAs<PenRecord>());
    ASSERT_FALSE(erasePens.empty());
    EXPECT_EQ(erasePens[0].color, 0xFFFFFFu);
}

// An opening shows the state as the previous call left it, not what the opcodes of its own call
// are about to change.
TEST(StateRestoreTest, EveryReadCallOpensWithTheFourAttributes) {
    Stepper s(PictBuilder(2)
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .PnSize(4, 4)
                  .PnMode(10)
                  .RGBFgCol(0, 0xFFFF, 0)
                  .RGBBkCol(0, 0, 0xFFFF)
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .PnSize(0, 0)
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .End());
    // Three drawing opcodes give four calls: one for each, and a last one that meets only the end
    // of the picture. That last call still opens with the four attributes, which is how the effect
    // of PnSize(0, 0) becomes visible.
    ASSERT_EQ(s.session.ReadToEnd(10).calls, 4u);
    const Opening first = OpeningOf(s.CallsOf(1));
    EXPECT_EQ(first.pen.style, uint32_t{RAZORI_PS_INSIDEFRAME});
    const Opening second = OpeningOf(s.CallsOf(2));
    EXPECT_EQ(second.pen.style, uint32_t{RAZORI_PS_INSIDEFRAME});
    // The width is still 1 here although this call goes on to read PnSize(4, 4); the new size
    // first shows in the third opening.
    EXPECT_EQ(second.pen.width, 1);
    const Opening third = OpeningOf(s.CallsOf(3));
    EXPECT_EQ(third.pen.style, uint32_t{RAZORI_PS_INSIDEFRAME});
    EXPECT_EQ(third.pen.width, 4);
    EXPECT_EQ(third.pen.height, 4);
    EXPECT_EQ(third.pen.color, 0x00FF00u);
    EXPECT_EQ(third.drawMode, uint32_t{RAZORI_R2_XORPEN});
    EXPECT_EQ(third.fore, 0x00FF00u);
    EXPECT_EQ(third.back, 0xFF0000u);
    const Opening fourth = OpeningOf(s.CallsOf(4));
    // A pen size of 0 x 0 turns the style into the null pen. The background set two calls earlier
    // is not affected.
    EXPECT_EQ(fourth.pen.style, uint32_t{RAZORI_PS_NULL});
    EXPECT_EQ(fourth.pen.width, 0);
    EXPECT_EQ(fourth.pen.height, 0);
    EXPECT_EQ(fourth.back, 0xFF0000u);
}

// The leading rectangle ends the first call, so the colour and pattern opcodes are all read in the
// second. The last rectangle gives a third call whose opening can be checked.
TEST(StateRestoreTest, AllClearPenColourLastsOnlyUntilTheNextCall) {
    const uint8_t clear[8] = {};
    Stepper s(PictBuilder(2)
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .BkColor(205)
                  .FgColor(409)
                  .PnPat(clear)
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .End());
    s.session.ReadToEnd(10);
    const std::vector<Event> second = s.CallsOf(2);
    std::vector<PenRecord> pens;
    // The opening pen is skipped, so pens holds only those sent by the opcodes. FgColor's comes
    // first, which shows that BkColor sends no pen of its own.
    for (size_t i = 4; i < second.size(); ++i)
        if (second[i].is(SO_EMIT_VECTOR_ATTRIBUTE) && second[i].arg(0) == VA_PEN)
            pens.push_back(*second[i].recordAs<PenRecord>());
    ASSERT_GE(pens.size(), 2u);
    EXPECT_EQ(pens[0].color, 0xD40000u);  // FgColor
    EXPECT_EQ(pens[1].color, 0x0608DDu);  // the all-clear pattern: the background
    // The next call rebuilds the pen from the pen colour.
    EXPECT_EQ(OpeningOf(s.CallsOf(3)).pen.color, 0xD40000u);
}

// ---------------------------------------------------------------- modes

struct ModeCase {
    uint16_t mode;
    uint32_t rop;
};

class ModeToRopTest : public ::testing::TestWithParam<ModeCase> {};

// The first call shows what the opcode sends at once. The second has no PnMode, so its opening
// must come from the mode that was kept.
TEST_P(ModeToRopTest, PnModeAndTheNextCallSendTheRasterOperation) {
    const ModeCase c = GetParam();
    Stepper s(PictBuilder(2)
                  .PnMode(c.mode)
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .End());
    s.session.ReadToEnd(10);
    const std::vector<Event> first = s.CallsOf(1);
    // Five entries are needed before first[4] may be indexed.
    ASSERT_GE(first.size(), 5u);
    // Straight after the opening four: the PnMode opcode's own attribute.
    ASSERT_TRUE(first[4].is(SO_EMIT_VECTOR_ATTRIBUTE));
    EXPECT_EQ(first[4].arg(0), uint32_t{VA_DRAW_MODE});
    EXPECT_EQ(first[4].arg(1), 4u);
    // 0 is no raster operation, as the codes start at R2_BLACK, which is 1, so an unreadable
    // record cannot match.
    EXPECT_EQ(first[4].recordAs<uint32_t>().value_or(0), c.rop);
    EXPECT_EQ(OpeningOf(s.CallsOf(2)).drawMode, c.rop);
    // The save block keeps the QuickDraw mode as it was read, not the raster operation: 0xFFFF
    // stays 0xFFFF although it is sent as R2_BLACK.
    EXPECT_EQ(SaveBlockOf(s.session.GetData()).pnMode, c.mode);
}

// Every expected value follows from the low three bits of the mode, so a pattern mode matches the
// source mode 8 below it. The larger modes fit as well: 36 & 7 is 4, as for notSrcCopy, 50 & 7 is
// 2, as for srcXor, and 0xFFFF & 7 is 7, as for notSrcBic.
INSTANTIATE_TEST_SUITE_P(QuickDrawModes, ModeToRopTest,
                         ::testing::Values(ModeCase{0, RAZORI_R2_COPYPEN},      // srcCopy
                                           ModeCase{1, RAZORI_R2_COPYPEN},      // srcOr
                                           ModeCase{2, RAZORI_R2_XORPEN},       // srcXor
                                           ModeCase{3, RAZORI_R2_WHITE},        // srcBic
                                           ModeCase{4, RAZORI_R2_NOTCOPYPEN},   // notSrcCopy
                                           ModeCase{5, RAZORI_R2_COPYPEN},      // notSrcOr
                                           ModeCase{6, RAZORI_R2_NOTXORPEN},    // notSrcXor
                                           ModeCase{7, RAZORI_R2_BLACK},        // notSrcBic
                                           ModeCase{8, RAZORI_R2_COPYPEN},      // patCopy
                                           ModeCase{9, RAZORI_R2_COPYPEN},      // patOr
                                           ModeCase{10, RAZORI_R2_XORPEN},      // patXor
                                           ModeCase{11, RAZORI_R2_WHITE},       // patBic
                                           ModeCase{12, RAZORI_R2_NOTCOPYPEN},  // notPatCopy
                                           ModeCase{13, RAZORI_R2_COPYPEN},     // notPatOr
                                           ModeCase{14, RAZORI_R2_NOTXORPEN},   // notPatXor
                                           ModeCase{15, RAZORI_R2_BLACK},       // notPatBic
                                           ModeCase{32, RAZORI_R2_COPYPEN},     // blend
                                           ModeCase{36, RAZORI_R2_NOTCOPYPEN},  // transparent
                                           ModeCase{50, RAZORI_R2_XORPEN},      // hilite
                                           ModeCase{64, RAZORI_R2_COPYPEN},     // ditherCopy
                                           ModeCase{0xFFFF, RAZORI_R2_BLACK}));

}  // namespace
}  // namespace razori::test
