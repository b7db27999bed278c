// The position-keyed state histories: how they grow, what a host gets when it
// seeks back to an earlier point, and how they behave when memory runs out.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/heap/process_heap.h"
#include "razori/internal.h"
#include "tests/picture/stepper.h"
#include "tests/support/host_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

namespace op = razori::test;

std::vector<VoRoundRect> RoundRects(const std::vector<Event>& calls) {
    std::vector<VoRoundRect> found;
    for (const Event& e : calls)
        if (e.is(SO_EMIT_VECTOR_OBJECT) && e.arg(0) == VO_ROUNDRECT)
            found.push_back(*e.recordAs<VoRoundRect>());
    return found;
}

ColorValue OpeningBackground(const std::vector<Event>& calls) {
    EXPECT_GE(calls.size(), 4u);
    if (calls.size() < 4) return 0xDEADBEEF;
    EXPECT_EQ(calls[3].arg(0), uint32_t{VA_BACK_COLOR});
    return calls[3].recordAs<uint32_t>().value_or(0xDEADBEEF);
}

// Output calls compare by routine, arguments, record, text and answer.
bool SameCalls(const std::vector<Event>& a, const std::vector<Event>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].routine != b[i].routine || a[i].args != b[i].args || a[i].record != b[i].record ||
            a[i].text != b[i].text || a[i].answer != b[i].answer)
            return false;
    return true;
}

// ---------------------------------------------------------------- growth

TEST(HistoryTest, SectionStartLeavesEachListWithItsDefault) {
    Stepper s(PictBuilder(2).End());
    const int32_t defaults[HISTORY_BASIC_COUNT][2] = {{0xFFFFFF, 0}, {0, 0}, {0, 0},
                                                      {0x80FFFF, 0}, {0, 0}, {1, 1}};
    for (int list = 0; list < HISTORY_BASIC_COUNT; ++list) {
        ASSERT_EQ(s.Count(list), 1) << list;
        EXPECT_EQ(s.List(list).entries[0].position, 0u) << list;
        EXPECT_EQ(s.List(list).entries[0].value[0], defaults[list][0]) << list;
        EXPECT_EQ(s.List(list).entries[0].value[1], defaults[list][1]) << list;
    }
}

TEST(HistoryTest, TwoValuesInOneCallAddOneEntryWithTheSecond) {
    PictBuilder pict(2);
    pict.OvSize(1, 2).Op(op::kOvSize);
    const auto secondData = static_cast<uint32_t>(pict.Position());
    pict.Point(3, 4)
        .RectOp(op::kFrameRect, {0, 0, 10, 10})
        .RectOp(op::kFrameRRect, {0, 0, 10, 10})
        .RGBFgCol(0, 0, 0);  // no history
    Stepper s(pict.RectOp(op::kFrameRect, {0, 0, 10, 10}).End());

    s.ReadOne();
    ASSERT_EQ(s.Count(HISTORY_OV_SIZE), 2);
    EXPECT_EQ(s.List(HISTORY_OV_SIZE).entries[1].position, secondData);
    EXPECT_EQ(s.List(HISTORY_OV_SIZE).entries[1].value[0], 4);  // width: h
    EXPECT_EQ(s.List(HISTORY_OV_SIZE).entries[1].value[1], 3);  // height: v
    for (int list : {HISTORY_BK_COLOR, HISTORY_SP_EXTRA, HISTORY_HILITE_COLOR, HISTORY_ORIGIN,
                     HISTORY_TX_RATIO})
        EXPECT_EQ(s.Count(list), 1) << list;

    // The next call draws with the restored second value.
    auto rects = RoundRects(s.ReadOne());
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].ovalWidth, 4);
    EXPECT_EQ(rects[0].ovalHeight, 3);

    // A call without history opcodes adds nothing.
    s.ReadOne();
    EXPECT_EQ(s.Count(HISTORY_OV_SIZE), 2);
}

// Six values and later six others, each in its own stretch, so that a seek
// back to the point between them has something to restore.
std::vector<uint8_t> SixValuesTwice() {
    PictBuilder pict(2);
    pict.OvSize(1, 2)
        .Op(op::kSpExtra)
        .Word(3)
        .Word(0)
        .Op(op::kTxRatio)
        .Word(2)
        .Word(0)
        .Word(1)
        .Word(0)
        .HiliteColor(0xFF00, 0, 0)
        .Origin(10, 20)
        .RGBBkCol(0xFF00, 0, 0)
        .RectOp(op::kFrameRect, {0, 0, 10, 10});
    // The point is taken here.
    pict.RectOp(op::kFrameRRect, {0, 0, 10, 10})
        .TxSize(10)
        .LongText(5, 5, "A")
        .Op(op::kHiliteMode)
        .RectOp(op::kInvertRect, {0, 0, 10, 10})
        .RectOp(op::kEraseRect, {0, 0, 10, 10})
        .Origin(1, 1)
        .RectOp(op::kFrameRect, {0, 0, 10, 10})
        .OvSize(7, 8)
        .Op(op::kSpExtra)
        .Word(9)
        .Word(0)
        .Op(op::kTxRatio)
        .Word(1)
        .Word(0)
        .Word(2)
        .Word(0)
        .HiliteColor(0, 0xFF00, 0)
        .Origin(100, 100)
        .RGBBkCol(0, 0, 0xFF00)
        .RectOp(op::kFrameRect, {0, 0, 10, 10});
    return pict.End();
}

TEST(HistoryTest, RereadingAfterASeekBackGrowsNothingAndRepeatsTheOutput) {
    Stepper s(SixValuesTwice());
    s.ReadOne();
    const ResumePoint point = s.session.TakePoint();
    s.session.clearEvents();
    const auto first = s.session.ReadToEnd(20);
    ASSERT_EQ(first.end, ReadEnd::EndBreak);
    std::vector<Event> firstCalls;
    for (const Event& e : s.session.events())
        if (e.type == EventType::Call) firstCalls.push_back(e);

    // Entry 0, the first stretch's value and the second's; the origin also
    // has the Origin(1, 1) between them.
    const uint16_t counts[HISTORY_BASIC_COUNT] = {3, 3, 3, 3, 4, 3};
    for (int list = 0; list < HISTORY_BASIC_COUNT; ++list)
        EXPECT_EQ(s.Count(list), counts[list]) << list;

    s.session.Restore(point);
    s.session.clearEvents();
    const auto second = s.session.ReadToEnd(20);
    EXPECT_EQ(second.calls, first.calls);
    std::vector<Event> secondCalls;
    for (const Event& e : s.session.events())
        if (e.type == EventType::Call) secondCalls.push_back(e);
    EXPECT_TRUE(SameCalls(firstCalls, secondCalls));
    for (int list = 0; list < HISTORY_BASIC_COUNT; ++list)
        EXPECT_EQ(s.Count(list), counts[list]) << list;
}

TEST(HistoryTest, SeekBackRestoresTheValuesThatHeldThere) {
    Stepper s(SixValuesTwice());
    s.ReadOne();
    const ResumePoint point = s.session.TakePoint();
    ASSERT_EQ(s.session.ReadToEnd(20).end, ReadEnd::EndBreak);

    // Every later value is in the lists and in the fields; the point still
    // gets the first six.
    s.session.Restore(point);
    std::vector<Event> calls = s.ReadOne();  // the round rectangle
    EXPECT_EQ(OpeningBackground(calls), 0x0000FFu);
    auto rects = RoundRects(calls);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].ovalWidth, 2);
    EXPECT_EQ(rects[0].ovalHeight, 1);

    calls = s.ReadOne();  // the text: size 10 x 2/1, space extra 3
    std::vector<std::vector<uint32_t>> text;
    for (const Event& e : calls)
        if (e.is(SO_SET_TEXT_ATTRIBUTE) &&
            (e.arg(0) == TEXT_ATTR_SIZE || e.arg(0) == TEXT_ATTR_SPACE_EXTRA))
            text.push_back(e.args);
    EXPECT_EQ(text, (std::vector<std::vector<uint32_t>>{{TEXT_ATTR_SIZE, 20, 0, 0},
                                                        {TEXT_ATTR_SPACE_EXTRA, 1, 3, 0}}));

    calls = s.ReadOne();  // the highlight
    std::vector<BrushRecord> brushes;
    for (const Event& e : calls)
        if (e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == VA_BRUSH)
            brushes.push_back(*e.recordAs<BrushRecord>());
    ASSERT_EQ(brushes.size(), 1u);
    EXPECT_EQ(brushes[0].color, 0x0000FFu);

    s.ReadOne();          // the erase
    calls = s.ReadOne();  // Origin(1, 1) adds to the restored (10, 20)
    std::vector<VaTransform> transforms;
    for (const Event& e : calls)
        if (e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == VA_TRANSFORM)
            transforms.push_back(*e.recordAs<VaTransform>());
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_EQ(transforms[0].offsetX, -11);
    EXPECT_EQ(transforms[0].offsetY, -21);
}

TEST(HistoryTest, ReadAtABackgroundOpcodeGetsThePreviousColour) {
    PictBuilder pict(2);
    pict.RGBBkCol(0xFF00, 0, 0).RectOp(op::kFrameRect, {0, 0, 10, 10});
    pict.Pad();
    const auto atBkColor = static_cast<uint32_t>(pict.Position());
    pict.BkColor(409).RectOp(op::kFrameRect, {0, 0, 10, 10}).RectOp(op::kFrameRect, {0, 0, 10, 10});
    Stepper s(pict.End());

    s.ReadOne();
    const ResumePoint at = s.session.TakePoint();
    ASSERT_EQ(at.position, atBkColor);
    EXPECT_EQ(OpeningBackground(s.ReadOne()), 0x0000FFu);  // red until the BkColor
    const ResumePoint after = s.session.TakePoint();
    EXPECT_EQ(OpeningBackground(s.ReadOne()), 0xD40000u);  // blue after it
    ASSERT_EQ(s.Count(HISTORY_BK_COLOR), 3);

    // The BkColor's entry carries the position of its data, past the opcode:
    // a read that starts at the opcode still has the colour before it.
    s.session.Restore(at);
    EXPECT_EQ(OpeningBackground(s.ReadOne()), 0x0000FFu);
    s.session.Restore(after);
    EXPECT_EQ(OpeningBackground(s.ReadOne()), 0xD40000u);
    // A host that goes to the opcode after the BkColor with the saved state
    // of the point before it gets the new colour.
    s.session.Seek(atBkColor + 2 + 4);
    s.session.SetData(at.save);
    EXPECT_EQ(OpeningBackground(s.ReadOne()), 0xD40000u);
}

TEST(HistoryTest, EntryExactlyAtTheReadPositionIsNotYetInForce) {
    // DefHilite has no data: its entry carries the position of the opcode
    // after it, and a read that starts right there still has the colour before.
    PictBuilder pict(2);
    pict.HiliteColor(0xFF00, 0, 0).RectOp(op::kFrameRect, {0, 0, 10, 10}).Op(op::kDefHilite);
    const auto afterDefHilite = static_cast<uint32_t>(pict.Position());
    pict.Op(op::kHiliteMode).RectOp(op::kInvertRect, {0, 0, 10, 10});
    Stepper s(pict.End());
    auto highlight = [](const std::vector<Event>& calls) {
        for (const Event& e : calls)
            if (e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == VA_BRUSH)
                return e.recordAs<BrushRecord>()->color;
        return ColorValue{0xDEADBEEF};
    };
    s.ReadOne();
    const ResumePoint before = s.session.TakePoint();
    EXPECT_EQ(highlight(s.ReadOne()), 0x80FFFFu);
    ASSERT_EQ(s.Count(HISTORY_HILITE_COLOR), 3);
    ASSERT_EQ(s.List(HISTORY_HILITE_COLOR).entries[2].position, afterDefHilite);

    s.session.Seek(afterDefHilite);
    s.session.SetData(before.save);
    EXPECT_EQ(highlight(s.ReadOne()), 0x0000FFu);
}

// ---------------------------------------------------------------- memory

TEST(HistoryMemoryTest, FailedGrowthDropsTheEntryAndTheListStaysUsable) {
    Stepper s(PictBuilder(2)
                  .OvSize(1, 2)
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .OvSize(3, 4)
                  .RectOp(op::kFrameRRect, {0, 0, 10, 10})
                  .RectOp(op::kFrameRRect, {0, 0, 10, 10})
                  .End());
    heap::FailAllocation(1);  // the commit's growth
    s.ReadOne();
    heap::FailAllocation(0);
    EXPECT_EQ(s.Count(HISTORY_OV_SIZE), 1);

    s.ReadOne();
    ASSERT_EQ(s.Count(HISTORY_OV_SIZE), 2);
    EXPECT_EQ(s.List(HISTORY_OV_SIZE).entries[1].value[0], 4);
    auto rects = RoundRects(s.ReadOne());
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].ovalWidth, 4);
    EXPECT_EQ(rects[0].ovalHeight, 3);
}

TEST(HistoryMemoryTest, FailedFontGrowthLeavesTheFontUnannounced) {
    Stepper s(PictBuilder(2)
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .FontName(100, "Abc")
                  .FgColor(205)
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .FontName(100, "Abc")
                  .RectOp(op::kFrameRect, {0, 0, 10, 10})
                  .End());
    s.ReadOne();
    heap::FailAllocation(1);
    std::vector<Event> calls = s.ReadOne();
    heap::FailAllocation(0);
    const FilterState& state = State(s.session.proc());
    EXPECT_EQ(state.fontCount, 17);
    bool sawForeColor = false;
    for (const Event& e : calls) {
        EXPECT_FALSE(e.is(SO_FONT_TABLE_ENTRY));
        if (e.is(SO_EMIT_VECTOR_ATTRIBUTE) && e.arg(0) == VA_FORE_COLOR &&
            e.recordAs<uint32_t>() == 0x0608DDu)
            sawForeColor = true;
    }
    EXPECT_TRUE(sawForeColor) << "the opcode after the name was not read where it stands";

    // The next time the font comes, memory permitting, it is announced.
    calls = s.ReadOne();
    int entries = 0;
    for (const Event& e : calls) entries += e.is(SO_FONT_TABLE_ENTRY);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(state.fontCount, 18);
}

TEST(HistoryMemoryTest, ListsFollowTheStreamAndAreReleasedAtClose) {
    const std::size_t before = heap::BytesInUse();
    {
        Stepper s(SixValuesTwice());
        ASSERT_EQ(s.session.ReadToEnd(20).end, ReadEnd::EndBreak);
        EXPECT_GT(heap::BytesInUse(), before);
    }
    EXPECT_EQ(heap::BytesInUse(), before);
}

}  // namespace
}  // namespace razori::test
