// The trace lines of recorded events: the text other tools and golden files
// depend on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/session.h"
#include "host/trace.h"

namespace razori::host {
namespace {

// Compares the lines FormatEvent gives for hand-built events with golden strings, character for
// character, so a changed field name, order or default breaks a test here. Small builders stack up
// an event: Call sets the routine and arguments, WithRecord or Item adds the raw bytes of a
// record, and Answered sets the answer. Each builder takes its event by value and returns the
// changed copy, so the calls nest in any order. The same event type feeds the text form, the JSON
// form and FormatTrace, and the last test calls the naming, colour and hash helpers directly.
Event Call(int32_t id, std::vector<uint32_t> args = {}) {
    Event e;
    e.routine = id;
    e.args = std::move(args);
    return e;
}

// Copies the object representation of the record, so R must be a plain fixed-layout struct without
// pointers. It leaves the arguments alone: a caller whose routine also passes a size must set that
// itself, as Item does.
template <typename R>
Event WithRecord(Event e, const R& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    e.record.assign(bytes, bytes + sizeof(R));
    return e;
}

// Keeps the size argument equal to the bytes stored: a VoRect gives {VO_RECT, 16} and a 16-byte
// record. Passing a record that does not belong to the code is how the "wrong size" case is made.
template <typename R>
Event Item(int32_t id, uint32_t code, const R& record) {
    return WithRecord(Call(id, {code, static_cast<uint32_t>(sizeof(R))}), record);
}

// An item of size 0 carries no bytes, so the null flag is the one thing left to tell apart: a
// non-null pointer adds data=non-null to the line, a null one adds nothing.
Event Empty(int32_t id, uint32_t code, bool null) {
    Event e = Call(id, {code, 0});
    e.nullPointer = null;
    return e;
}

// The answer is printed under a name that depends on the event: answer= for a break, id= for a
// defined pattern, status= for an open.
Event Answered(Event e, int32_t answer) {
    e.answer = answer;
    return e;
}

struct Golden {
    const char* name;
    Event event;
    const char* text;
};

std::vector<Golden> Goldens() {
    PenRecord pen{RAZORI_PS_INSIDEFRAME, 1, 1, 0x00000000};
    // Colours hold red in the low byte, so 0x00332211 has to print as #112233. Three different
    // bytes make a swapped order visible.
    BrushRecord brush{RAZORI_BS_PATTERN, 0x00332211, 2};
    VoRect rect{10, 20, 30, 40};
    VoPoint points[2] = {{1, 2}, {-3, 4}};
    // The size argument, the resize and the memcpy must all say 16, two points of 8 bytes; the
    // count=2 in the expected line comes from that size.
    Event polyPoints = Call(SO_EMIT_VECTOR_OBJECT, {VO_POLY_POINTS, 16});
    polyPoints.record.resize(16);
    std::memcpy(polyPoints.record.data(), points, 16);
    // No item has the code 0x999, so the line falls back to the code in hex and a dump of the four
    // bytes, 010203ab.
    Event unknown = Call(SO_EMIT_VECTOR_OBJECT, {0x999, 4});
    unknown.record = {1, 2, 3, 0xAB};
    uint32_t mode = RAZORI_R2_XORPEN;
    // A nonzero top byte does not fit the #RRGGBB form, so the whole value is printed as
    // 0x01000000 and nothing is lost.
    ColorValue odd = 0x01000000;
    Event font = Call(SO_FONT_TABLE_ENTRY, {13, 1});
    font.text = "Zapf \"Dingbats\"";
    Event row = Call(SO_EMIT_SCAN_LINE);
    // One byte is enough to pin the row digest: the expected fnv value is the 64-bit FNV-1a hash
    // of the letter a.
    row.record = {'a'};

    VectorHeader header{48, 0,  0,          16,       16,
                        72, 72, 0x10000001, 0xFFFFFF, {RAZORI_BS_SOLID, 0xFFFFFF, 0}};
    EmbedPlacement place{};
    place.one = 1;
    place.two = 2;
    place.left = -5;
    place.top = 7;
    place.width = 30;
    place.height = 20;
    place.one2 = 1;
    // Copied once the shared fields are set, so the two records differ in one reserved word and
    // the extra nonzero@20=0x77 can come from nowhere else.
    EmbedPlacement placeOdd = place;
    place.reserved16[0] = 0;        // unnamed words stay quiet while 0 ...
    placeOdd.reserved16[1] = 0x77;  // ... and show when not
    Event placeEvent = WithRecord(Call(SO_EMBED_PLACE, {0, 3}), place);
    Event placeOddEvent = WithRecord(Call(SO_EMBED_PLACE, {0, 3}), placeOdd);

    FileInfo info{};
    info.kind = SECTION_VECTOR;
    info.flags = FILE_FLAGS_PICTURE;
    // Needs room for 18 bytes, the 17 characters and the terminating zero.
    std::strcpy(info.typeName, "Macintosh Picture");
    Event open;
    open.type = EventType::Open;
    open.args = {5004};
    open = WithRecord(open, info);
    Event pattern = Answered(Call(SO_DEFINE_PATTERN, {1, 40, 1}), 4);
    pattern.nullPointer = true;
    // With these six leading values the line shows just id and rows. A value that departs from
    // them is printed with a p. prefix, as the copy with width 16 shows.
    PatternRecord rows{1, 8, 8, 2, 1, 1, {}};
    for (int i = 0; i < 8; ++i) {
        // Row i becomes the bytes 0x10 * i and 0xFF, so the dump runs 00ff, 10ff up to 70ff, and a
        // skipped or reordered row shows.
        rows.rows[i][0] = static_cast<uint8_t>(0x10 * i);
        rows.rows[i][1] = 0xFF;
    }
    Event patternRows = Answered(WithRecord(Call(SO_DEFINE_PATTERN, {1, 40, 1}), rows), 1);
    PatternRecord wide = rows;
    wide.width = 16;
    Event patternWide = Answered(WithRecord(Call(SO_DEFINE_PATTERN, {1, 40, 1}), wide), 2);
    Event read;
    read.type = EventType::Read;
    read.args = {2, 522};

    // In the "wrong size" case an 8-byte point stands under VO_RECT: the line gains size=8, and
    // the fields past the end of the record read as 0. Arguments expected to be 0 stay out of the
    // line until they are not, as zero=5 shows.
    return {
        {"rect", Item(SO_EMIT_VECTOR_OBJECT, VO_RECT, rect),
         "SOEmitVectorObject VO_RECT left=10 top=20 right=30 bottom=40"},
        {"pen", Item(SO_EMIT_VECTOR_ATTRIBUTE, VA_PEN, pen),
         "SOEmitVectorAttribute VA_PEN style=PS_INSIDEFRAME width=1 height=1 color=#000000"},
        {"brush colour is red first", Item(SO_EMIT_VECTOR_ATTRIBUTE, VA_BRUSH, brush),
         "SOEmitVectorAttribute VA_BRUSH style=BS_PATTERN color=#112233 pattern=2"},
        {"draw mode", Item(SO_EMIT_VECTOR_ATTRIBUTE, VA_DRAW_MODE, mode),
         "SOEmitVectorAttribute VA_DRAW_MODE rop=R2_XORPEN"},
        {"colour with a top byte", Item(SO_EMIT_VECTOR_ATTRIBUTE, VA_FORE_COLOR, odd),
         "SOEmitVectorAttribute VA_FORE_COLOR color=0x01000000"},
        {"points", polyPoints, "SOEmitVectorObject VO_POLY_POINTS size=16 count=2 points=1,2 -3,4"},
        {"size 0, null", Empty(SO_EMIT_VECTOR_OBJECT, VO_POLY_END, true),
         "SOEmitVectorObject VO_POLY_END"},
        {"size 0, not null", Empty(SO_EMIT_VECTOR_OBJECT, VO_TEXT_END, false),
         "SOEmitVectorObject VO_TEXT_END data=non-null"},
        {"wrong size", Item(SO_EMIT_VECTOR_OBJECT, VO_RECT, points[0]),
         "SOEmitVectorObject VO_RECT size=8 left=1 top=2 right=0 bottom=0"},
        {"unknown item", unknown, "SOEmitVectorObject 0x999 size=4 data=010203ab"},
        {"break", Answered(Call(SO_EMIT_BREAK, {10, 0}), 0), "SOEmitBreak kind=10 answer=0"},
        {"break with a stray argument", Answered(Call(SO_EMIT_BREAK, {2, 5}), 1),
         "SOEmitBreak kind=2 zero=5 answer=1"},
        {"section kind", Call(SO_EMIT_SECTION_KIND, {SECTION_VECTOR, 0, 0}),
         "SOEmitSectionKind kind=6"},
        {"abort", Call(SO_ABORT, {ABORT_INPUT}), "SOAbort code=9"},
        {"char", Call(SO_EMIT_CHAR, {65}), "SOEmitChar code=65 char=\"A\""},
        {"font", font, "SOFontTableEntry font=13 family=1 name=\"Zapf \\\"Dingbats\\\"\""},
        {"palette", Call(SO_PALETTE_ENTRY, {255, 0, 17}), "SOPaletteEntry red=255 green=0 blue=17"},
        {"scan line", row, "SOEmitScanLine bytes=1 fnv=af63dc4c8601ec8c"},
        {"vector header", WithRecord(Call(SO_EMIT_VECTOR_HEADER), header),
         "SOEmitVectorHeader left=0 top=0 right=16 bottom=16 unitsX=72 unitsY=72 "
         "flags=0x10000001 color=#FFFFFF bkStyle=BS_SOLID bkColor=#FFFFFF bkPattern=0"},
        {"embed begin", Call(SO_EMBED_BEGIN, {static_cast<uint32_t>(EMBED_BITMAP), 3, 0}),
         "SOEmbedBegin type=EMBED_BITMAP index=3"},
        {"embed place", placeEvent, "SOEmbedPlace index=3 left=-5 top=7 width=30 height=20"},
        {"embed place, stray word", placeOddEvent,
         "SOEmbedPlace index=3 left=-5 top=7 width=30 height=20 nonzero@20=0x77"},
        {"define pattern without a record", pattern, "SODefinePattern id=4 record=null"},
        {"define pattern", patternRows,
         "SODefinePattern id=1 rows=00ff10ff20ff30ff40ff50ff60ff70ff"},
        {"define pattern, odd header", patternWide,
         "SODefinePattern id=2 p.width=16 rows=00ff10ff20ff30ff40ff50ff60ff70ff"},
        {"open", Answered(open, 0),
         "VwStreamOpen fileId=5004 status=0 kind=6 flags=0x20100 typeName=\"Macintosh Picture\""},
        {"read", read, "VwStreamRead number=2 position=522"},
    };
}

// EXPECT_EQ lets the loop go on after a mismatch, and the name tells which case failed.
TEST(Trace, TextLinesMatchTheGoldenForms) {
    for (const Golden& g : Goldens()) EXPECT_EQ(FormatEvent(g.event), g.text) << g.name;
}

// The records of the extended report, every field set to a value of its own.
TEST(Trace, ExtendedRecordsShowEveryField) {
    VoRegionBegin region{RAZORI_REGION_MASK, {1, 2, 30, 40}, 3, RAZORI_REGION_APPROXIMATED};
    VoRect rects[2] = {{1, 2, 3, 4}, {-5, 6, 7, 8}};
    Event regionRects = Call(SO_EMIT_VECTOR_OBJECT, {VO_REGION_RECTS, sizeof rects});
    regionRects.record.resize(sizeof rects);
    std::memcpy(regionRects.record.data(), rects, sizeof rects);
    VaResolution resolution{0x00480000, 0x00908000};
    VaDitherPattern dither{7, 0x00CC8844};
    VaBitmapSource source{2,
                          0x9A,
                          {0, 0, 8, 4},
                          {1, 1, 7, 3},
                          {10, 20, 70, 40},
                          RAZORI_MODE_BLEND | RAZORI_MODE_DITHER,
                          0x00112233,
                          1};
    QtImageDescription image{0x6A706567, 64, 48, 24, 999, 100, 86, 186, 813};
    VaQuickTime compressed{};
    compressed.index = 4;
    compressed.opcode = RAZORI_OP_COMPRESSED_QUICKTIME;
    const int32_t matrix[9] = {0x10000, 0, 0, 0, 0x8000, 0, -0x28000, 0x10000, 0x40000000};
    std::memcpy(compressed.matrix, matrix, sizeof matrix);
    compressed.srcRect = {0, 0, 64, 48};
    compressed.mode = RAZORI_MODE_SRC_COPY;
    compressed.image = image;
    compressed.hasMatte = 1;
    compressed.matteRect = {0, 0, 32, 24};
    compressed.matte = image;
    compressed.matte.codecType = 0x01020304;
    compressed.hasMask = 1;
    VaQuickTime uncompressed{};
    uncompressed.index = 5;
    uncompressed.opcode = RAZORI_OP_UNCOMPRESSED_QUICKTIME;
    uncompressed.matrix[8] = 0x40000000;

    const Golden cases[] = {
        {"region begin", Item(SO_EMIT_VECTOR_OBJECT, VO_REGION_BEGIN, region),
         "SOEmitVectorObject VO_REGION_BEGIN use=mask left=1 top=2 right=30 bottom=40 rectCount=3 "
         "flags=approximated"},
        {"region rects", regionRects,
         "SOEmitVectorObject VO_REGION_RECTS size=32 count=2 rects=1,2,3,4 -5,6,7,8"},
        {"resolution", Item(SO_EMIT_VECTOR_ATTRIBUTE, VA_RESOLUTION, resolution),
         "SOEmitVectorAttribute VA_RESOLUTION hRes=72 vRes=144.5"},
        {"dither pattern", Item(SO_EMIT_VECTOR_ATTRIBUTE, VA_DITHER_PATTERN, dither),
         "SOEmitVectorAttribute VA_DITHER_PATTERN pattern=7 color=#4488CC"},
        {"bitmap source", Item(SO_EMIT_VECTOR_ATTRIBUTE, VA_BITMAP_SOURCE, source),
         "SOEmitVectorAttribute VA_BITMAP_SOURCE index=2 opcode=0x9A bounds=0,0,8,4 src=1,1,7,3 "
         "dst=10,20,70,40 mode=blend+dither opColor=#332211 maskFollows=1"},
        {"compressed QuickTime", Item(SO_EMIT_VECTOR_ATTRIBUTE, VA_QUICKTIME, compressed),
         "SOEmitVectorAttribute VA_QUICKTIME index=4 opcode=0x8200 matrix=1,0,0;0,0.5,0;-2.5,1,1 "
         "src=0,0,64,48 mode=srcCopy codec=\"jpeg\" width=64 height=48 depth=24 dataSize=999 "
         "descriptionOffset=100 descriptionLength=86 dataOffset=186 dataLength=813 hasMatte=1 "
         "matteRect=0,0,32,24 matte.codec=\"0x1020304\" matte.width=64 matte.height=48 "
         "matte.depth=24 "
         "matte.dataSize=999 matte.descriptionOffset=100 matte.descriptionLength=86 "
         "matte.dataOffset=186 matte.dataLength=813 hasMask=1"},
        {"uncompressed QuickTime", Item(SO_EMIT_VECTOR_ATTRIBUTE, VA_QUICKTIME, uncompressed),
         "SOEmitVectorAttribute VA_QUICKTIME index=5 opcode=0x8201 matrix=0,0,0;0,0,0;0,0,1 "
         "hasMatte=0 hasMask=0"},
    };
    for (const Golden& g : cases) EXPECT_EQ(FormatEvent(g.event), g.text) << g.name;
}

TEST(Trace, JsonLinesNameEveryField) {
    VoRect rect{10, 20, 30, 40};
    EXPECT_EQ(
        FormatEvent(Item(SO_EMIT_VECTOR_OBJECT, VO_RECT, rect), true),
        R"({"call":"SOEmitVectorObject","item":"VO_RECT","left":10,"top":20,"right":30,"bottom":40})");
    EXPECT_EQ(FormatEvent(Answered(Call(SO_EMIT_BREAK, {10, 0}), 1), true),
              R"({"call":"SOEmitBreak","kind":10,"answer":1})");
    Event font = Call(SO_FONT_TABLE_ENTRY, {2, 2});
    font.text = "Caf\x8E \"x\"\\";
    EXPECT_EQ(FormatEvent(font, true),
              R"({"call":"SOFontTableEntry","font":2,"family":2,"name":"Caf\u008e \"x\"\\"})");
}

TEST(Trace, ATraceIsOneLinePerEvent) {
    std::vector<Event> events = {Call(SO_FONT_TABLE_BEGIN), Call(SO_ABORT, {ABORT_INPUT})};
    // The last line ends in a newline too, so traces can be joined as they are.
    EXPECT_EQ(FormatTrace(events), "SOFontTableBegin\nSOAbort code=9\n");
    EXPECT_EQ(FormatTrace(events, true),
              "{\"call\":\"SOFontTableBegin\"}\n{\"call\":\"SOAbort\",\"code\":9}\n");
}

TEST(Trace, HelpersNameCodesAndColours) {
    // Low byte first again: 00, 80, FF.
    EXPECT_EQ(ColorText(0x00FF8000), "#0080FF");
    EXPECT_EQ(ObjectName(VO_ROUNDRECT), "VO_ROUNDRECT");
    EXPECT_EQ(AttributeName(VA_TRANSFORM), "VA_TRANSFORM");
    EXPECT_EQ(ObjectName(0x1234), "0x1234");
    // With no input nothing is mixed in, so the result is the FNV offset basis itself.
    EXPECT_EQ(Fnv1a64({}), 0xcbf29ce484222325ull);
}

}  // namespace
}  // namespace razori::host
