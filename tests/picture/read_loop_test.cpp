// The read loop as a host drives it: how far each opcode's data reach, the
// version-2 pad rule, where read calls end, and that bad input always ends a
// call and keeps ending the ones after it.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "razori/internal.h"
#include "tests/support/host_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

namespace op = razori::test;

constexpr QdRect kLead{0, 0, 5, 5};       // an oval first: the pre-scan stops there
// All four edges differ, so a rectangle whose edges were swapped or shifted on the way out does
// not pass for the marker.
constexpr QdRect kMarker{1, 2, 3, 4};     // the rectangle drawn after the opcode under test
// Number of events that come before the picture's own output in a read call. It serves as the
// index of the first event after them, and a failed call holds exactly these plus one abort.
constexpr size_t kOpeningAttributes = 4;  // pen, draw mode, foreground, background

// Of the file ids only RAZORI_FILE_PICT gets a stream that starts directly with the picture. A
// case that needs the 640-byte header has to pass FileHeader::k640 itself.
FileHeader HeaderFor(uint16_t fileId) {
    return fileId == RAZORI_FILE_PICT ? FileHeader::kNone : FileHeader::k512;
}

// A host reading one stream; it keeps the events of each read call apart.
struct Reader : HostStream {
    // Opens the stream and its section here, so a test can call Read at once. The default policy
    // lets drawing breaks pass and ends the call only at the end of the picture.
    Reader(std::vector<uint8_t> bytes, uint16_t fileId, BreakPolicy policy = BreakPolicy::EndOnly())
        : HostStream(std::move(bytes), std::move(policy)) {
        // EXPECT rather than ASSERT, because the ASSERT macros return from the function and a
        // constructor cannot contain them.
        EXPECT_EQ(Open(fileId), RAZORI_OK);
        EXPECT_EQ(session.Section(), RAZORI_OK);
    }
    // One VwStreamRead; its output calls.
    std::vector<Event> Read() {
        uint16_t result = 0;
        // The qualified name is needed: this method hides the base class's Read, and an
        // unqualified call would find only the version without a parameter.
        std::vector<Event> calls = HostStream::Read(&result);
        EXPECT_EQ(result, 0);
        return calls;
    }
    // Reads until a call ends the picture or fails (at most `limit` calls);
    // the calls' events, one list per call.
    std::vector<std::vector<Event>> ReadAll(unsigned limit = 1000) {
        std::vector<std::vector<Event>> calls;
        // The limit turns a read that never finishes into a test failure instead of a hang: the
        // loop runs out and end_ keeps the value it had before.
        while (calls.size() < limit) {
            calls.push_back(Read());
            // The call just stored is the one examined, so the call that ends the picture or fails
            // is part of the returned lists.
            auto end = host::EndOfCall(calls.back());
            if (end) {
                end_ = *end;
                break;
            }
        }
        return calls;
    }

    // ReadAll writes this only when a call ends the picture or fails, and does not reset it at its
    // start. Limit therefore means that no ReadAll of this reader has reached an end; a plain Read
    // leaves it alone.
    ReadEnd end_ = ReadEnd::Limit;
};

// Flattens the calls into one list in output order, so an index is the position in drawing order
// no matter how the breaks divided the read.
std::vector<Event> Objects(const std::vector<std::vector<Event>>& calls) {
    std::vector<Event> objects;
    for (const auto& call : calls)
        for (const Event& e : call)
            if (e.is(SO_EMIT_VECTOR_OBJECT)) objects.push_back(e);
    return objects;
}

// A negative arg0 counts the routine whatever its first argument is. The parameter is 64 bits wide
// so that -1 stays apart from all 32-bit argument values.
size_t Count(const std::vector<std::vector<Event>>& calls, int32_t routine, int64_t arg0 = -1) {
    size_t n = 0;
    for (const auto& call : calls)
        for (const Event& e : call)
            n += e.is(routine) && (arg0 < 0 || e.arg(0) == static_cast<uint32_t>(arg0));
    return n;
}

bool IsMarker(const Event& e) {
    // The record may not be readable as a VoRect, so `rect` is tested before its edges are used;
    // such an event is simply not the marker.
    auto rect = e.recordAs<VoRect>();
    return e.arg(0) == VO_RECT && rect && rect->left == kMarker.left && rect->top == kMarker.top &&
           rect->right == kMarker.right && rect->bottom == kMarker.bottom;
}

// --------------------------------------------------------- opcode lengths

// Each case writes one opcode and its data between a leading oval and the
// marker rectangle. The marker comes out only when the loop took exactly the
// opcode's data: the filler bytes are 0xFF, which as an opcode fails the
// input.
struct LengthCase {
    const char* name;
    std::function<void(PictBuilder&, uint16_t fileId)> write;
    // Counted on top of the two breaks that the leading oval and the marker cause, see
    // CheckLength.
    size_t drawn = 0;  // further breaks of kind 10: the opcode went to the drawing handler
};

void Filler(PictBuilder& b, size_t n) { b.Bytes(std::vector<uint8_t>(n, 0xFF)); }
// The lambda captures by value because it runs long after this function has returned, when
// CheckLength builds the picture.
LengthCase Fixed(const char* name, uint16_t opcode, size_t bytes, size_t drawn = 0) {
    return {name, [=](PictBuilder& b, uint16_t) { Filler(b.Op(opcode), bytes); }, drawn};
}
// The length word counts only the bytes behind it: length 3 writes the word and three filler
// bytes. In a version-2 picture that odd count also brings in the pad byte before the marker's
// opcode.
LengthCase LengthWord(const char* name, uint16_t opcode, uint16_t length, size_t drawn = 0) {
    return {name, [=](PictBuilder& b, uint16_t) { Filler(b.Op(opcode).Word(length), length); },
            drawn};
}
LengthCase LengthLong(const char* name, uint16_t opcode, uint32_t length) {
    return {name, [=](PictBuilder& b, uint16_t) { Filler(b.Op(opcode).Long(length), length); }};
}
// A size word that counts itself.
LengthCase SizeWord(const char* name, uint16_t opcode, uint16_t size) {
    // Size 6 gives the size word and 4 filler bytes, size 2 gives no filler. The size must be at
    // least 2: the subtraction is unsigned, so 1 would wrap to 4294967295 bytes. Smaller sizes are
    // tested in BadCases, which writes no filler for them.
    return {name, [=](PictBuilder& b, uint16_t) { Filler(b.Op(opcode).Word(size), size - 2u); }};
}
// 2 x (opcode >> 8) under 1506, 24 otherwise.
LengthCase ByFileId(const char* name, uint16_t opcode) {
    // The file id is known only when the picture is built, hence the parameter. Opcode 0x4000
    // takes 2 x 0x40 = 128 bytes under 1506 and 24 otherwise; 0x0C01 takes 24 either way, since 2
    // x 0x0C is 24 too.
    return {name, [=](PictBuilder& b, uint16_t id) {
                Filler(b.Op(opcode), id == RAZORI_FILE_PICT2 ? 2u * (opcode >> 8) : 24u);
            }};
}

// From 0x0100 to 0x0BFF and again from 0x7F00 to 0x7FFF the listed lengths are twice the opcode's
// high byte under both file ids: 0x0200 takes 4 bytes, 0x7FFF takes 254. The last entry stops at
// 65534 because opcode 0xFFFF with length 65535 fails the input, which has a test of its own.
std::vector<LengthCase> LengthCases() {
    return {
        Fixed("NOP", op::kNOP, 0),
        Fixed("BkPat", op::kBkPat, 8),
        Fixed("TxMode", op::kTxMode, 2),
        Fixed("VersionOp", op::kVersionOp, 2),
        Fixed("PnLocHFrac", op::kPnLocHFrac, 2),
        Fixed("ChExtra", op::kChExtra, 2),
        Fixed("reserved 0x17", 0x17, 0),
        Fixed("reserved 0x18", 0x18, 0),
        Fixed("reserved 0x19", 0x19, 0),
        Fixed("HiliteMode", op::kHiliteMode, 0),
        Fixed("DefHilite", op::kDefHilite, 0),
        Fixed("OpColor", op::kOpColor, 6),
        LengthWord("reserved 0x24", 0x24, 4),
        LengthWord("reserved 0x27, odd length", 0x27, 3),
        Fixed("lineJustify", op::kLineJustify, 10),
        LengthWord("glyphState", op::kGlyphState, 5),
        LengthWord("reserved 0x2F", 0x2F, 6, 1),
        Fixed("reserved 0x35", 0x35, 8),
        Fixed("reserved 0x37", 0x37, 8),
        Fixed("reserved 0x3D", 0x3D, 0),
        Fixed("reserved 0x3F", 0x3F, 0),
        Fixed("reserved 0x45", 0x45, 8),
        Fixed("reserved 0x4D", 0x4D, 0),
        Fixed("reserved 0x55", 0x55, 8),
        Fixed("reserved 0x5D", 0x5D, 0),
        Fixed("reserved 0x65", 0x65, 12),
        Fixed("reserved 0x67", 0x67, 12),
        Fixed("reserved 0x6D", 0x6D, 4),
        Fixed("reserved 0x6F", 0x6F, 4),
        SizeWord("reserved 0x75", 0x75, 6),
        SizeWord("reserved 0x77, odd size", 0x77, 7),
        Fixed("frameSamePoly", 0x78, 0, 1),
        Fixed("fillSamePoly", 0x7C, 0, 1),
        Fixed("reserved 0x7D", 0x7D, 0),
        SizeWord("reserved 0x85", 0x85, 2),
        SizeWord("reserved 0x87", 0x87, 12),
        Fixed("frameSameRgn", 0x88, 0, 1),
        Fixed("fillSameRgn", 0x8C, 0, 1),
        Fixed("reserved 0x8D", 0x8D, 0),
        LengthWord("reserved 0x92", 0x92, 2),
        LengthWord("reserved 0x97", 0x97, 9),
        LengthWord("reserved 0x9C", 0x9C, 0),
        LengthWord("reserved 0x9F", 0x9F, 16),
        LengthWord("reserved 0xA2", 0xA2, 1),
        LengthWord("reserved 0xAF", 0xAF, 300),
        Fixed("reserved 0xB0", 0xB0, 0),
        Fixed("reserved 0xC0", 0xC0, 0),
        Fixed("reserved 0xCF", 0xCF, 0),
        LengthLong("reserved 0xD0", 0xD0, 5),
        LengthLong("reserved 0xFE", 0xFE, 0),
        Fixed("reserved 0x0100", 0x0100, 2),
        Fixed("reserved 0x0200", 0x0200, 4),
        Fixed("reserved 0x0BFF", 0x0BFF, 22),
        Fixed("HeaderOp", op::kHeaderOp, 24),
        ByFileId("reserved 0x0C01", 0x0C01),
        ByFileId("reserved 0x0D00", 0x0D00),
        ByFileId("reserved 0x4000", 0x4000),
        ByFileId("reserved 0x7EFF", 0x7EFF),
        Fixed("reserved 0x7F00", 0x7F00, 254),
        Fixed("reserved 0x7FFF", 0x7FFF, 254),
        Fixed("reserved 0x8000", 0x8000, 0),
        Fixed("reserved 0x80FF", 0x80FF, 0),
        LengthLong("reserved 0x8100", 0x8100, 7),
        LengthLong("CompressedQuickTime", 0x8200, 12),
        LengthLong("UncompressedQuickTime", 0x8201, 3),
        // Beyond the input buffer: one seek of the file.
        LengthLong("reserved 0x8100, 100000 bytes", 0x8100, 100000),
        LengthLong("reserved 0xFFFE", 0xFFFE, 1),
        LengthLong("reserved 0xFFFF", 0xFFFF, 65534),
    };
}

void CheckLength(const LengthCase& c, uint16_t fileId) {
    PictBuilder b(2, HeaderFor(fileId));
    b.Begin().RectOp(op::kFrameOval, kLead);
    c.write(b, fileId);
    Reader r(b.RectOp(op::kFrameRect, kMarker).End(), fileId);
    // One call is expected. The limit of 3 leaves room for a wrong extra call to show up in the
    // count below without reading on for long.
    auto calls = r.ReadAll(3);
    EXPECT_EQ(r.end_, ReadEnd::EndBreak);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(Count(calls, SO_ABORT), 0u);
    std::vector<Event> objects = Objects(calls);
    // Fatal, because the next lines index both objects.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].arg(0), uint32_t{VO_ELLIPSE});
    EXPECT_TRUE(IsMarker(objects[1]));
    // One break for the oval, one for the marker, plus those of the opcode. For frameSamePoly that
    // makes 3 breaks but still 2 objects: with no polygon before it, the opcode asks a break and
    // sends nothing.
    EXPECT_EQ(Count(calls, SO_EMIT_BREAK, BREAK_DRAWING), 2 + c.drawn);
    EXPECT_EQ(Count(calls, SO_EMIT_BREAK, BREAK_END), 1u);
}

TEST(ReadLoopTest, EachOpcodeTakesExactlyItsData) {
    // Both ids are needed because the ByFileId cases have different lengths under them. The casts
    // give the list a single element type.
    for (uint16_t fileId : {uint16_t{RAZORI_FILE_PICT}, uint16_t{RAZORI_FILE_PICT2}}) {
        for (const LengthCase& c : LengthCases()) {
            // CheckLength reports failures at its own lines, so the trace is what tells the cases
            // apart. A fatal failure there returns only from the helper, and the loop goes on with
            // the next case.
            SCOPED_TRACE(std::string(c.name) + " under " + std::to_string(fileId));
            CheckLength(c, fileId);
        }
    }
}

TEST(ReadLoopTest, VersionOnePictureHasByteOpcodesAndNoPadding) {
    for (uint16_t fileId : {uint16_t{RAZORI_FILE_PICT1}, uint16_t{RAZORI_FILE_PICT}}) {
        SCOPED_TRACE(fileId);
        // TxFace and VersionOp take one byte each; an odd count of text
        // leaves the next opcode at an odd position, unpadded.
        PictBuilder b(1, HeaderFor(fileId));
        b.Begin()
            .RectOp(op::kFrameOval, kLead)
            .TxFace(1)
            .Op(op::kVersionOp)
            .Byte(1)
            .DHText(3, "abc");
        // The filler makes a misread length visible here as well: a loop that stopped short would
        // take 0xFF as its next one-byte opcode.
        Filler(b.Op(0xA2).Word(3), 3);
        Reader r(b.RectOp(op::kFrameRect, kMarker).End(), fileId);
        auto calls = r.ReadAll(3);
        EXPECT_EQ(r.end_, ReadEnd::EndBreak);
        EXPECT_EQ(Count(calls, SO_ABORT), 0u);
        std::vector<Event> objects = Objects(calls);
        // The oval comes first and the marker last; the three objects between them belong to the
        // text.
        ASSERT_EQ(objects.size(), 5u);
        EXPECT_EQ(objects[1].arg(0), uint32_t{VO_TEXT_FRAME});
        EXPECT_EQ(Count(calls, SO_EMIT_CHAR), 3u);
        EXPECT_TRUE(IsMarker(objects[4]));
    }
}

TEST(ReadLoopTest, EvenLengthFontNameIsFollowedByAPadByte) {
    // Length word, font number, count byte and two characters end on an odd
    // position.
    Reader r(PictBuilder(2)
                 .Begin()
                 .RectOp(op::kFrameOval, kLead)
                 .FontName(300, "Ab")
                 .RectOp(op::kFrameRect, kMarker)
                 .End(),
             RAZORI_FILE_PICT);
    // The data are 2 + 2 + 1 + 2 = 7 bytes, so one pad byte precedes the marker's opcode. Without
    // skipping it the loop would read that opcode one byte too early and the marker would not come
    // out.
    auto calls = r.ReadAll(3);
    EXPECT_EQ(r.end_, ReadEnd::EndBreak);
    std::vector<Event> fonts;
    for (const Event& e : calls.at(0))
        if (e.is(SO_FONT_TABLE_ENTRY)) fonts.push_back(e);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].args, (std::vector<uint32_t>{300, 2}));
    EXPECT_EQ(fonts[0].text, "Ab");
    std::vector<Event> objects = Objects(calls);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_TRUE(IsMarker(objects[1]));
}

// ------------------------------------------------------------- breaks

TEST(ReadLoopTest, StateOnlyPictureAsksOneBreakOfKindTwo) {
    // The policy would end the call at the first break of whatever kind. A single call with a
    // single break therefore shows that none of the four state opcodes asks for one.
    Reader r(PictBuilder(2).Begin().PnSize(2, 2).FgColor(205).TxSize(12).OvSize(3, 3).End(),
             RAZORI_FILE_PICT, BreakPolicy::Always(1));
    auto calls = r.ReadAll(3);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(Count(calls, SO_EMIT_BREAK), 1u);
    EXPECT_EQ(Count(calls, SO_EMIT_BREAK, BREAK_END), 1u);
    EXPECT_TRUE(calls[0].back().is(SO_EMIT_BREAK));
}

TEST(ReadLoopTest, BreaksAnsweredZeroLetOneCallTranslateEverything) {
    PictBuilder b(2);
    b.Begin();
    // The sum i + 1 is an int, and braces reject narrowing it, so it is cast back to the 16-bit
    // coordinate.
    for (int16_t i = 0; i < 300; ++i)
        b.RectOp(op::kFrameRect, {i, i, static_cast<int16_t>(i + 1), 9});
    Reader r(b.End(), RAZORI_FILE_PICT);
    auto calls = r.ReadAll(3);
    ASSERT_EQ(calls.size(), 1u);
    std::vector<uint32_t> kinds;
    for (const Event& e : calls[0])
        if (e.is(SO_EMIT_BREAK)) kinds.push_back(e.arg(0));
    // Comparing whole lists checks the order as well as the number: 300 drawing breaks, then the
    // end break as number 301.
    std::vector<uint32_t> expected(300, BREAK_DRAWING);
    expected.push_back(BREAK_END);
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(Objects(calls).size(), 300u);
}

TEST(ReadLoopTest, BreakAnsweredOneEndsTheCallAfterEachDrawingOpcode) {
    PictBuilder b(2);
    b.Begin();
    for (int16_t i = 1; i <= 5; ++i)
        b.PnSize(i, i).TxSize(i).RectOp(op::kFrameRect, {i, i, 20, 20});
    Reader r(b.End(), RAZORI_FILE_PICT, BreakPolicy::Always(1));
    auto calls = r.ReadAll(10);
    // Five calls end at a rectangle; the sixth finds only the end of the picture.
    ASSERT_EQ(calls.size(), 6u);
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Event>& call = calls[i - 1];
        std::vector<Event> objects = Objects({call});
        ASSERT_EQ(objects.size(), 1u);
        // The left edge equals the call's number, which ties each call to its own rectangle and
        // rules out a repeated or skipped one.
        EXPECT_EQ(objects[0].recordAs<VoRect>().value_or(VoRect{}).left, i);
        // The state opcode before it is part of the same call.
        ASSERT_GT(call.size(), kOpeningAttributes);
        // The first event behind the opening attributes must be the pen set by this round's
        // PnSize. Had the previous call read on past its rectangle, the new pen would have come
        // out there instead.
        const Event& pen = call[kOpeningAttributes];
        EXPECT_TRUE(pen.is(SO_EMIT_VECTOR_ATTRIBUTE) && pen.arg(0) == VA_PEN);
        EXPECT_EQ(pen.recordAs<PenRecord>().value_or(PenRecord{}).width, i);
        EXPECT_TRUE(call.back().is(SO_EMIT_BREAK));
        EXPECT_EQ(call.back().arg(0), uint32_t{BREAK_DRAWING});
    }
    EXPECT_EQ(Count({calls[5]}, SO_EMIT_BREAK, BREAK_END), 1u);
}

// A save area put back with a pending polygon whose opcode is no polygon
// verb (one the filter never writes): the opcode is taken once, and the read
// goes on from the input; no call replays it again.
TEST(ReadLoopTest, PendingPolygonOfAnotherOpcodeDoesNotStallTheRead) {
    PictBuilder b(2);
    b.Begin();
    for (int16_t i = 1; i <= 3; ++i) b.RectOp(op::kFrameRect, {i, i, 20, 20});
    const std::vector<uint8_t> bytes = b.End();
    struct {
        uint8_t opcode;
        bool unchanged;  // the opcode takes no data and sends nothing
    } cases[] = {{0x00, true},  {0x17, true},  {0x1C, true},  {0xB0, true},  {0x01, false},
                 {0x20, false}, {0x30, false}, {0x78, false}, {0xA0, false}, {0xFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.opcode});
        // A fresh reader for each case, so a changed save area cannot affect the cases after it.
        Reader r(bytes, RAZORI_FILE_PICT, BreakPolicy::Always(1));
        r.Read();
        // Taken after the first rectangle. The read on the next line goes on undisturbed and
        // supplies the events to compare with; Restore then returns to this point to read the same
        // stretch with the changed save area.
        ResumePoint point = r.session.TakePoint();
        const std::vector<Event> expected = r.Read();
        SaveBlock save = SaveBlockOf(point.save);
        save.polyPending = 1;
        // Together with polyPending this makes the next call start with the given opcode instead
        // of one taken from the input.
        save.polyOpcode = c.opcode;
        save.polyCount = 5;
        point.save = SaveAreaOf(save);
        r.session.Restore(point);
        // Only an opcode without data or output leaves the following rectangle where it was, so
        // only then must the call match the undisturbed one event by event. The others may use up
        // bytes of the picture, and for them just the ending is checked.
        if (c.unchanged) {
            std::vector<Event> call = r.Read();
            ASSERT_EQ(call.size(), expected.size());
            for (size_t k = 0; k < call.size(); ++k) {
                EXPECT_EQ(call[k].routine, expected[k].routine) << k;
                EXPECT_EQ(call[k].args, expected[k].args) << k;
                EXPECT_EQ(call[k].record, expected[k].record) << k;
            }
        }
        // Whatever the opcode made of the data after it, the read comes to
        // an end.
        r.ReadAll(20);
        // Either kind of end will do, the end of the picture or a failed input. Limit would mean
        // that 20 more calls did not get there.
        EXPECT_NE(r.end_, ReadEnd::Limit);
        // The pending mark must be gone from the save area as well, or a later call would take the
        // opcode again.
        EXPECT_EQ(SaveBlockOf(r.session.GetData()).polyPending, 0);
    }
}

// ----------------------------------------------------------- input failure

// What every call after the input failed gives: the restored attributes and
// SOAbort(9), nothing more.
void ExpectFailedCalls(Reader& r, unsigned calls) {
    // The first failed call is the pattern for the later ones, which must repeat it event by
    // event. The comparison needs `calls` to be at least 2.
    std::vector<Event> first;
    for (unsigned i = 0; i < calls; ++i) {
        std::vector<Event> call = r.Read();
        // Fatal, because the loop below indexes `first` with the positions of this call. Four
        // attributes and the abort make 5 events.
        ASSERT_EQ(call.size(), kOpeningAttributes + 1);
        EXPECT_TRUE(call.back().is(SO_ABORT));
        EXPECT_EQ(call.back().args, std::vector<uint32_t>{9});
        if (i == 0) {
            first = call;
            continue;
        }
        for (size_t k = 0; k < call.size(); ++k) {
            EXPECT_EQ(call[k].routine, first[k].routine);
            EXPECT_EQ(call[k].args, first[k].args);
            EXPECT_EQ(call[k].record, first[k].record);
        }
    }
}

TEST(ReadLoopTest, LengthLong65535OfOpcodeFFFFFailsTheInputAfterTheSkip) {
    PictBuilder b(2);
    b.Begin().RectOp(op::kFrameOval, kLead);
    // One byte more than the 65534 that the same opcode accepts in LengthCases.
    Filler(b.Op(0xFFFF).Long(65535), 65535);
    // Has to be taken before the marker is added. The data begin at an even position, so 65535
    // bytes end at an odd one and one pad byte follows.
    const size_t after = b.Position() + 1;  // the pad byte, then the marker's opcode
    Reader r(b.RectOp(op::kFrameRect, kMarker).End(), RAZORI_FILE_PICT);
    std::vector<Event> call = r.Read();
    ASSERT_FALSE(call.empty());
    EXPECT_TRUE(call.back().is(SO_ABORT));
    EXPECT_EQ(Count({call}, SO_ABORT), 1u);
    std::vector<Event> objects = Objects({call});
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].arg(0), uint32_t{VO_ELLIPSE});
    // The position shows that the data and the pad byte were skipped before the input failed, and
    // that nothing of the marker was read.
    EXPECT_EQ(r.session.Tell(), after);
    ExpectFailedCalls(r, 3);
}

// The file id, picture version and header vary independently here, so the header is stated for
// each case rather than taken from HeaderFor.
struct EndCase {
    const char* name;
    uint16_t fileId;
    int version;
    FileHeader header;
    bool pastTheEnd;  // the last opcode's data reach beyond the file
};

TEST(ReadLoopTest, InputEndingAtTheDataEndIsFineBeyondItFails) {
    const EndCase cases[] = {
        {"1506 ends at OpEndPic", RAZORI_FILE_PICT2, 2, FileHeader::k512, false},
        {"1506 behind 640 bytes", RAZORI_FILE_PICT2, 2, FileHeader::k640, false},
        {"1510 ends at OpEndPic", RAZORI_FILE_PICT1, 1, FileHeader::k512, false},
        {"5004 ends at OpEndPic", RAZORI_FILE_PICT, 2, FileHeader::kNone, false},
        {"5004 version 1", RAZORI_FILE_PICT, 1, FileHeader::kNone, false},
        {"1506 skips beyond", RAZORI_FILE_PICT2, 2, FileHeader::k512, true},
        {"1510 skips beyond", RAZORI_FILE_PICT1, 1, FileHeader::k512, true},
        {"5004 skips beyond", RAZORI_FILE_PICT, 2, FileHeader::kNone, true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        PictBuilder b(c.version, c.header);
        b.Begin().RectOp(op::kFrameOval, kLead);
        std::vector<uint8_t> bytes;
        if (c.pastTheEnd) {
            // The length word promises 100 bytes but only 10 are written, so the skip goes 90
            // bytes past the last one.
            Filler(b.Op(0xA2).Word(100), 10);
            // Build closes the picture without OpEndPic, unlike End; nothing may follow the short
            // data.
            bytes = b.Build();
        } else {
            bytes = b.RectOp(op::kFrameRect, kMarker).End();
        }
        Reader r(bytes, c.fileId);
        std::vector<Event> call = r.Read();
        ASSERT_FALSE(call.empty());
        if (!c.pastTheEnd) {
            EXPECT_EQ(Count({call}, SO_ABORT), 0u);
            EXPECT_TRUE(call.back().is(SO_EMIT_BREAK));
            EXPECT_EQ(call.back().arg(0), uint32_t{BREAK_END});
            continue;
        }
        EXPECT_TRUE(call.back().is(SO_ABORT));
        // The oval before the bad opcode was already sent; failing later does not take it back.
        EXPECT_EQ(Objects({call}).size(), 1u);
        // Past the data end of 1506 and 1510 the loop stops before reading
        // on; 5004 has no data end and finds the end of the input instead.
        if (c.fileId != RAZORI_FILE_PICT) {
            EXPECT_EQ(Count({call}, SO_ABORT), 1u);
        }
        ExpectFailedCalls(r, 3);
    }
}

// Input that has to end a read call. Each case ends with the marker and
// OpEndPic, so the call only ends short of them if the input failed.
struct BadCase {
    const char* name;
    std::function<void(PictBuilder&)> write;
};

// Some sizes are too small for what they must cover: a size word counts itself, so 0 and 1 are
// impossible, and a fontName length of 1 cannot hold the two-byte font number. Some length longs
// are 2^31 or more. The rest, such as 0x7FFFFFFF, are below that but reach far beyond the small
// file.
std::vector<BadCase> BadCases() {
    return {
        {"polygon size 1", [](PictBuilder& b) { b.Op(op::kFramePoly).Word(1); }},
        {"reserved 0x75 size 1", [](PictBuilder& b) { b.Op(0x75).Word(1); }},
        {"reserved 0x85 size 0", [](PictBuilder& b) { b.Op(0x85).Word(0); }},
        {"region size 1", [](PictBuilder& b) { b.Op(op::kFrameRgn).Word(1); }},
        {"Clip region size 4", [](PictBuilder& b) { b.Op(op::kClip).Word(4).Rect(kMarker); }},
        {"TextBegin comment length 2",
         [](PictBuilder& b) { b.Op(op::kLongComment).Word(150).Word(2).Word(0); }},
        {"fontName length 1", [](PictBuilder& b) { b.Op(op::kFontName).Word(1).Word(300); }},
        {"length long 2^31", [](PictBuilder& b) { b.Op(0x8100).Long(0x80000000u); }},
        {"length long 0xFFFFFFF0", [](PictBuilder& b) { b.Op(0xD0).Long(0xFFFFFFF0u); }},
        {"opcode 0xFFFF length 0xFFFFFFFF", [](PictBuilder& b) { b.Op(0xFFFF).Long(0xFFFFFFFFu); }},
        {"length long just below 2^31", [](PictBuilder& b) { b.Op(0x8100).Long(0x7FFFFFFFu); }},
        {"comment past the end",
         [](PictBuilder& b) { b.Op(op::kLongComment).Word(100).Word(0xFFFF); }},
    };
}

void CheckBadInput(const BadCase& c, uint16_t fileId) {
    PictBuilder b(2, HeaderFor(fileId));
    b.Begin().RectOp(op::kFrameOval, kLead);
    c.write(b);
    // The marker and OpEndPic stand behind the bad data, so a loop that carried on would have
    // something valid to find and the checks below would notice.
    Reader r(b.RectOp(op::kFrameRect, kMarker).End(), fileId);
    std::vector<Event> call = r.Read();
    ASSERT_FALSE(call.empty());
    EXPECT_TRUE(call.back().is(SO_ABORT));
    EXPECT_EQ(Count({call}, SO_EMIT_BREAK, BREAK_END), 0u);
    // The number of objects is left open; what matters is that the marker is not among them.
    for (const Event& e : Objects({call})) {
        EXPECT_FALSE(IsMarker(e));
    }
    ExpectFailedCalls(r, 3);
}

TEST(ReadLoopTest, BadInputEndsTheCallAndEveryCallAfterIt) {
    for (uint16_t fileId : {uint16_t{RAZORI_FILE_PICT}, uint16_t{RAZORI_FILE_PICT2}}) {
        for (const BadCase& c : BadCases()) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::to_string(fileId));
            CheckBadInput(c, fileId);
        }
    }
}

TEST(ReadLoopTest, PictureThatDoesNotEndEndsTheCall) {
    // Two ways to run off the end of the file: OpEndPic is missing, or the host answers 0 to its
    // break and the loop reads on behind it.
    struct {
        const char* name;
        int version;
        bool withEnd;
        BreakPolicy policy;
    } cases[] = {
        {"no OpEndPic", 2, false, BreakPolicy::EndOnly()},
        {"host answers 0 at OpEndPic", 2, true, BreakPolicy::Never()},
        {"version 1, no OpEndPic", 1, false, BreakPolicy::EndOnly()},
        {"version 1, host answers 0 at OpEndPic", 1, true, BreakPolicy::Never()},
    };
    for (const auto& c : cases) {
        // Each picture runs under RAZORI_FILE_PICT and under the id that belongs to its version.
        for (uint16_t fileId :
             {uint16_t{RAZORI_FILE_PICT},
              c.version == 1 ? uint16_t{RAZORI_FILE_PICT1} : uint16_t{RAZORI_FILE_PICT2}}) {
            SCOPED_TRACE(std::string(c.name) + " under " + std::to_string(fileId));
            PictBuilder b(c.version, HeaderFor(fileId));
            b.Begin().RectOp(op::kFrameOval, kLead);
            Reader r(c.withEnd ? b.End() : b.Build(), fileId, c.policy);
            std::vector<Event> call = r.Read();
            ASSERT_FALSE(call.empty());
            EXPECT_TRUE(call.back().is(SO_ABORT));
            EXPECT_EQ(Objects({call}).size(), 1u);
            // Failed calls contain no break at all, so they look the same under the Never policy
            // as under EndOnly.
            ExpectFailedCalls(r, 3);
        }
    }
}

}  // namespace
}  // namespace razori::test
