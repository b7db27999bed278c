// Text runs as a host sees them: the frame, the style, size, font and
// character-set calls, the characters and the closing items of each text
// opcode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "host/session.h"
#include "razori/internal.h"
#include "tests/support/expected_lines.h"
#include "builder/pict_builder.h"

namespace razori {
namespace {

using host::Event;
using host::Session;
using test::PictBuilder;

using Items = std::vector<std::string>;

// Recorded calls and expected ones, as the host's trace writes them.
std::string Describe(const Event& e) { return test::LineOf(e); }

std::string Frame(int32_t x, int32_t top) {
    return test::ItemLine(SO_EMIT_VECTOR_OBJECT, VO_TEXT_FRAME, {x, top, 0, 0});
}
const std::string kBegin = test::ItemLine(SO_EMIT_VECTOR_OBJECT, VO_TEXT_BEGIN, {});
const std::string kEnd = test::ItemLine(SO_EMIT_VECTOR_OBJECT, VO_TEXT_END, {});
const std::string kBreak = test::CallLine(SO_EMIT_BREAK, {BREAK_DRAWING, 0});
std::string Attr(uint32_t selector, uint32_t a, uint32_t b = 0) {
    return test::CallLine(SO_SET_TEXT_ATTRIBUTE, {selector, a, b, 0});
}
std::string Style(uint32_t style, uint32_t on) { return Attr(TEXT_ATTR_STYLE, style, on); }
std::string Char(uint32_t code) { return test::CallLine(SO_EMIT_CHAR, {code}); }
std::string Font(uint32_t font) { return test::CallLine(SO_SELECT_FONT, {font}); }
std::string CharSet(uint32_t code) { return test::CallLine(SO_SELECT_CHAR_SET, {code}); }
const std::string kReturn = test::CallLine(SO_EMIT_SPECIAL_CHAR, {13});

// The five style attributes cleared at the start of every run.
const Items kClearStyles = {Style(TEXT_STYLE_BOLD, 0), Style(TEXT_STYLE_ITALIC, 0),
                            Style(TEXT_STYLE_UNDERLINE, 0), Style(TEXT_STYLE_OUTLINE, 0),
                            Style(TEXT_STYLE_SHADOW, 0)};

Items Concat(std::initializer_list<Items> parts) {
    Items all;
    for (const Items& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A run in the section's defaults: no style, size 20 (ratio 1/1), font 0
// (not in the font table, so no font is selected), space extra 0.
Items DefaultRun(int32_t x, int32_t y, const Items& characters) {
    return Concat({{Frame(x, y - 20), kBegin},
                   kClearStyles,
                   {Attr(TEXT_ATTR_SIZE, 20), Attr(TEXT_ATTR_SPACE_EXTRA, 1, 0)},
                   characters,
                   {kReturn, kEnd, kBreak}});
}

// One stream over a picture: setup opcodes, a marker (opcode 0x2F, handed
// to the drawing handler, which sends nothing for it), then the opcodes
// under test. Items() is what follows the marker's break, up to the end.
class TextTest : public ::testing::Test {
protected:
    PictBuilder pict{2};

    PictBuilder& Marker() { return pict.Op(0x2F).Word(0); }

    PictBuilder& TxRatio(int16_t numerator, int16_t denominator) {
        return pict.Op(test::kTxRatio)
            .Word(static_cast<uint16_t>(numerator))
            .Word(static_cast<uint16_t>(numerator))
            .Word(static_cast<uint16_t>(denominator))
            .Word(static_cast<uint16_t>(denominator));
    }

    Items Run() {
        session_ = std::make_unique<Session>(&VwGetRtns);
        EXPECT_EQ(session_->Open(std::shared_ptr<host::FileObject>(host::BufferFile(pict.End())),
                                 RAZORI_FILE_PICT),
                  0);
        EXPECT_EQ(session_->Section(), 0);
        result_ = session_->ReadToEnd();
        Items items;
        bool started = false;
        for (const Event& e : session_->events()) {
            std::string d = Describe(e);
            if (!started) {
                started = d == kBreak;
                continue;
            }
            if (e.is(SO_EMIT_BREAK) && e.arg(0) == BREAK_END) break;
            items.push_back(d);
        }
        return items;
    }

    std::unique_ptr<Session> session_;
    host::ReadResult result_;
};

TEST_F(TextTest, EmptyLongTextStillSendsAWholeRun) {
    Marker().LongText(50, 30, "");
    EXPECT_EQ(Run(), DefaultRun(30, 50, {}));
}

// Macintosh codes go out unchanged, except the dash 208, which becomes the
// hyphen-minus, and the control codes and DEL, which are dropped.
TEST_F(TextTest, SingleByteTextMapsControlCodesAndTheDash) {
    Marker()
        .LongText(50, 30, "\x41\xD0\x7F\x1F\x20\xD1")
        .LongText(50, 30, std::string("\x00\x01\x7E\x80\xCF\xFF", 6));
    EXPECT_EQ(Run(), Concat({DefaultRun(30, 50, {Char(65), Char(45), Char(32), Char(209)}),
                             DefaultRun(30, 50, {Char(126), Char(128), Char(207), Char(255)})}));
}

struct CountCase {
    const char* name;
    int version;
    uint16_t opcode;
    Items characters;
};

// DHText and DVText with an odd count in a version-2 picture read their pad
// byte as text ('d' here); version 1 has no pad, and DHDVText and LongText
// leave theirs to the read loop.
const CountCase kCountCases[] = {
    {"DHText v2", 2, test::kDHText, {Char('a'), Char('b'), Char('c'), Char('d')}},
    {"DVText v2", 2, test::kDVText, {Char('a'), Char('b'), Char('c'), Char('d')}},
    {"DHText v1", 1, test::kDHText, {Char('a'), Char('b'), Char('c')}},
    {"DHDVText v2", 2, test::kDHDVText, {Char('a'), Char('b')}},
};

TEST_F(TextTest, OddCountsAndThePadByte) {
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        pict = PictBuilder(c.version);
        Marker().LongText(50, 30, "").Op(c.opcode);
        bool dh = c.opcode != test::kDVText;
        bool dv = c.opcode != test::kDHText;
        if (dh) pict.Byte(10);
        if (dv) pict.Byte(10);
        if (c.opcode == test::kDHDVText)
            pict.Byte(2).Text("ab").Byte('d');  // count 2 ends odd: 'd' is the pad
        else if (c.version == 2)
            pict.Byte(3).Text("abcd");  // 'd' in the pad byte's place
        else
            pict.Byte(3).Text("abc");
        pict.DHText(0, "");
        Items expected =
            Concat({DefaultRun(30, 50, {}), DefaultRun(dh ? 40 : 30, dv ? 60 : 50, c.characters),
                    DefaultRun(dh ? 40 : 30, dv ? 60 : 50, {})});
        EXPECT_EQ(Run(), expected);
    }
}

TEST_F(TextTest, TwoByteFontsSendBigEndianCodes) {
    pict.FontName(16384, "Osaka").TxFont(16384);
    Marker().LongText(50, 30, "ABCDE").DHText(1, "");
    Items setup = Concat({kClearStyles,
                          {Attr(TEXT_ATTR_SIZE, 20), Font(16384), CharSet(0x13A40000),
                           Attr(TEXT_ATTR_SPACE_EXTRA, 1, 0)}});
    // Five bytes: two codes; the fifth stands where the pad goes and is
    // dropped by the read loop.
    EXPECT_EQ(Run(), Concat({{Frame(30, 30), kBegin},
                             setup,
                             {Char(0x4142), Char(0x4344), kReturn, kEnd, kBreak},
                             {Frame(31, 30), kBegin},
                             setup,
                             {kReturn, kEnd, kBreak}}));
}

struct SizeCase {
    uint16_t txSize;
    int16_t numerator, denominator;
    int32_t scaled;  // 0: no size attribute
};

// The size is txSize times the vertical ratio, truncated toward zero; the
// frame's top is the baseline minus that size.
const SizeCase kSizeCases[] = {
    {12, 1, 2, 6}, {0, 1, 1, 0}, {7, 1, 2, 3}, {7, -1, 2, -3}, {9, 3, 1, 27}, {1, 1, 2, 0},
};

TEST_F(TextTest, SizeFollowsTheTextRatio) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(std::to_string(c.txSize) + " x " + std::to_string(c.numerator) + "/" +
                     std::to_string(c.denominator));
        pict = PictBuilder(2);
        pict.TxSize(c.txSize);
        TxRatio(c.numerator, c.denominator);
        Marker().LongText(100, 30, "");
        Items size;
        if (c.scaled != 0) size.push_back(Attr(TEXT_ATTR_SIZE, static_cast<uint16_t>(c.scaled)));
        EXPECT_EQ(Run(), Concat({{Frame(30, 100 - c.scaled), kBegin},
                                 kClearStyles,
                                 size,
                                 {Attr(TEXT_ATTR_SPACE_EXTRA, 1, 0), kReturn, kEnd, kBreak}}));
    }
}

struct FaceCase {
    uint8_t face;
    Items set;  // after the five clears
};

const FaceCase kFaceCases[] = {
    {96, {}},  // condense and extend have no attribute
    {0x05, {Style(TEXT_STYLE_BOLD, 1), Style(TEXT_STYLE_UNDERLINE, 1)}},
    {0x7F,
     {Style(TEXT_STYLE_BOLD, 1), Style(TEXT_STYLE_ITALIC, 1), Style(TEXT_STYLE_UNDERLINE, 1),
      Style(TEXT_STYLE_OUTLINE, 1), Style(TEXT_STYLE_SHADOW, 1)}},
    {0x18, {Style(TEXT_STYLE_OUTLINE, 1), Style(TEXT_STYLE_SHADOW, 1)}},
};

TEST_F(TextTest, FaceClearsAllStylesThenSetsItsOwn) {
    for (const FaceCase& c : kFaceCases) {
        SCOPED_TRACE(static_cast<int>(c.face));
        pict = PictBuilder(2);
        pict.TxFace(c.face).Op(test::kSpExtra).Long(0x00030000);
        Marker().LongText(50, 30, "");
        EXPECT_EQ(Run(), Concat({{Frame(30, 30), kBegin},
                                 kClearStyles,
                                 c.set,
                                 {Attr(TEXT_ATTR_SIZE, 20), Attr(TEXT_ATTR_SPACE_EXTRA, 1, 3),
                                  kReturn, kEnd, kBreak}}));
    }
}

struct FontCase {
    uint16_t font;
    bool declare;  // by a fontName opcode
    Items select;
};

// Fonts from 16384 up name their script, 512 fonts per script; a font the
// font table does not know selects nothing.
const FontCase kFontCases[] = {
    {16384, true, {Font(16384), CharSet(0x13A40000)}},  // Japanese
    {17000, true, {Font(17000), CharSet(0x13B60000)}},  // Traditional Chinese
    {17408, true, {Font(17408), CharSet(0x13B50000)}},  // Korean
    {18000, true, {Font(18000), CharSet(0x14E80100)}},  // Arabic
    {28672, true, {Font(28672), CharSet(0x13A80000)}},  // Simplified Chinese
    {20000, true, {Font(20000), CharSet(0x10000100)}},  // script 8: the default
    {3, false, {Font(3)}},                              // built in; one byte
    {1234, false, {}},
    {16384, false, {}},
};

TEST_F(TextTest, FontAndCharacterSetByScript) {
    for (const FontCase& c : kFontCases) {
        SCOPED_TRACE(c.font);
        pict = PictBuilder(2);
        if (c.declare) pict.FontName(c.font, "Font");
        pict.TxFont(c.font);
        Marker().LongText(50, 30, "");
        EXPECT_EQ(Run(), Concat({{Frame(30, 30), kBegin},
                                 kClearStyles,
                                 {Attr(TEXT_ATTR_SIZE, 20)},
                                 c.select,
                                 {Attr(TEXT_ATTR_SPACE_EXTRA, 1, 0), kReturn, kEnd, kBreak}}));
    }
}

// Every run looks its font up in the font table as it is then: among many
// declared fonts (more than the lookup compares in one step), and for a font
// declared between two runs in it.
TEST_F(TextTest, EachRunFindsItsFontInTheTableAsItIsThen) {
    for (uint16_t font = 1000; font < 1060; ++font) pict.FontName(font, "Font");
    Marker();
    for (uint16_t font : {1030, 1059, 2000, 2000}) pict.TxFont(font).LongText(50, 30, "");
    pict.FontName(2000, "Late").LongText(50, 30, "");
    Items selected;
    for (const std::string& item : Run())
        if (item == kBegin || item.rfind("SOSelectFont", 0) == 0) selected.push_back(item);
    EXPECT_EQ(selected,
              (Items{kBegin, Font(1030), kBegin, Font(1059), kBegin, kBegin, kBegin, Font(2000)}));
}

// Inside a rotated TextBegin comment text is skipped, but its place still
// moves the base of the relative opcodes.
TEST_F(TextTest, RotatedTextMovesTheLocationOnly) {
    Marker()
        .LongText(50, 30, "")
        .LongComment(150, {0, 0, 0, 90})  // TextBegin, rotated 90 degrees
        .DHText(10, "abc")
        .DVText(5, "xy")
        .ShortComment(151)  // TextEnd
        .DHText(1, "z");
    EXPECT_EQ(Run(),
              Concat({DefaultRun(30, 50, {}), {kBreak, kBreak}, DefaultRun(41, 55, {Char('z')})}));
    SaveBlock save = SaveBlockOf(session_->GetData());
    EXPECT_EQ(save.textLoc[0], 41);
    EXPECT_EQ(save.textLoc[1], 55);
}

// Text has its own location; lines do not move it.
TEST_F(TextTest, RelativeTextStartsFromTheLastTextNotThePen) {
    Marker().LongText(50, 30, "").Line({1, 2}, {100, 200}).DHDVText(5, 6, "");
    Items items = Run();
    ASSERT_GE(items.size(), 1u);
    EXPECT_EQ(std::count(items.begin(), items.end(), Frame(35, 36)), 1);
}

}  // namespace
}  // namespace razori
