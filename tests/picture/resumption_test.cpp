// Chunked and resumed reading: for many generated pictures, whatever break
// answers cut the read into calls, and from whichever point between calls the
// host goes back to, the picture translates into the same items.
//
// The pictures are random but valid opcode sequences (state opcodes, shapes,
// lines, polygons longer than a chunk, text, comments, font names, bitmaps,
// reserved opcodes with their data); some are cut short inside a last polygon
// of more than a chunk, so that the read ends on the failed input instead of
// OpEndPic, with the polygon still ended. What the filter keeps outside the save
// block and the position-keyed histories is left out where it would show:
//  - an all-clear pen pattern: its pen takes the background colour only
//    until the next read call;
//  - text in a font that a later fontName announces: the font list only
//    grows, so after going back the font is known before its fontName;
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "razori/internal.h"
#include "tests/support/host_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

namespace op = razori::test;

constexpr size_t kOpeningAttributes = 4;  // pen, draw mode, foreground, background

// ----------------------------------------------------------- the generator

// The part of the drawing state that every read call re-sends first.
struct PenState {
    uint16_t pnSize = 1;
    uint16_t pnMode = 0;
    ColorValue fgColor = 0x000000;
    ColorValue bkColor = 0xFFFFFF;
};

// The state in force from `end` (the position after an opcode's data) on.
struct Mark {
    size_t end;
    PenState state;
};

struct Generated {
    std::vector<uint8_t> bytes;
    uint16_t fileId;
    std::vector<Mark> marks;
    bool cut = false;  // the data end inside the last polygon
};

// Transfer modes the generator uses, with the draw mode each stands for.
struct ModeRop {
    uint16_t mode;
    uint32_t rop;
};
constexpr ModeRop kModes[] = {
    {0, RAZORI_R2_COPYPEN}, {2, RAZORI_R2_XORPEN},  {4, RAZORI_R2_NOTCOPYPEN},
    {8, RAZORI_R2_COPYPEN}, {10, RAZORI_R2_XORPEN},
};

struct NumberedColour {
    uint32_t number;
    ColorValue color;
};
constexpr NumberedColour kColours[] = {
    {30, 0xFFFFFF}, {33, 0x000000}, {69, 0x05F3FC}, {205, 0x0608DD}, {409, 0xD40000},
};

class PictureGenerator {
public:
    explicit PictureGenerator(uint32_t seed) : rng_(seed) {}

    Generated Make() {
        static constexpr struct {
            uint16_t fileId;
            int version;
            FileHeader header;
        } kForms[] = {
            {RAZORI_FILE_PICT, 2, FileHeader::kNone}, {RAZORI_FILE_PICT, 2, FileHeader::kNone},
            {RAZORI_FILE_PICT2, 2, FileHeader::k512}, {RAZORI_FILE_PICT1, 1, FileHeader::k512},
            {RAZORI_FILE_PICT, 1, FileHeader::kNone},
        };
        const auto& form = kForms[Uniform(0, std::size(kForms) - 1)];
        b_ = std::make_unique<PictBuilder>(form.version, form.header);
        v2_ = form.version == 2;
        b_->Begin({0, 0, 480, 640});
        state_ = PenState{};
        marks_.clear();
        fonts_ = {0, 1, 2, 3, 4, 20, 21, 22, 77};
        nextFont_ = 300;
        highlights_ = Chance(25);

        const int opcodes = Uniform(10, 70);
        for (int i = 0; i < opcodes; ++i) {
            WriteOne();
            marks_.push_back({b_->Position(), state_});
        }
        if (!Chance(30)) return {b_->End(), form.fileId, marks_};

        // Cut after any of the points of a polygon longer than a chunk: the
        // first chunk, a later one, or the short last one runs past the end.
        const int n = Uniform(129, 300);
        std::vector<QdPoint> points;
        for (int i = 0; i < n; ++i) points.push_back({Coord(), Coord()});
        b_->PolyOp(static_cast<uint16_t>(0x70 + Uniform(0, 4)), points);
        std::vector<uint8_t> bytes = b_->Build();
        bytes.resize(bytes.size() - static_cast<size_t>(Uniform(1, 4 * n)));
        return {bytes, form.fileId, marks_, true};
    }

private:
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Uniform(1, 100) <= percent; }
    int16_t Coord() { return static_cast<int16_t>(Uniform(-100, 700)); }
    QdRect Box() { return {Coord(), Coord(), Coord(), Coord()}; }
    std::vector<uint8_t> Bytes(int n) {
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(Uniform(0, 255));
        return bytes;
    }
    std::string Text() {
        std::string text;
        for (int n = Uniform(0, 12); n > 0; --n) {
            int c = Uniform(0, 40) == 0 ? (Chance(50) ? 13 : 208) : Uniform(32, 126);
            text.push_back(static_cast<char>(c));
        }
        return text;
    }
    void Pattern(uint8_t (&pattern)[8], bool allowClear) {
        for (uint8_t& p : pattern) p = static_cast<uint8_t>(Chance(30) ? 0 : Uniform(0, 255));
        if (Chance(10)) std::fill(std::begin(pattern), std::end(pattern), Chance(50) ? 0x00 : 0xFF);
        if (!allowClear &&
            std::all_of(std::begin(pattern), std::end(pattern), [](uint8_t p) { return p == 0; }))
            pattern[Uniform(0, 7)] = 0x10;
    }

    void WriteOne() {
        const int pick = Uniform(0, 99);
        if (pick < 36) return WriteState();
        if (pick < 62) return WriteShape();
        if (pick < 68) return WriteLine();
        if (pick < 73) return WritePolygon();
        if (pick < 82) return WriteText();
        if (pick < 88) return WriteComment();
        if (pick < 92) return WriteBitmap();
        return WriteReserved();
    }

    void WriteState() {
        PictBuilder& b = *b_;
        switch (Uniform(0, 21)) {
        case 0: {
            int16_t v = static_cast<int16_t>(Uniform(0, 4));
            b.PnSize(v, v);
            state_.pnSize = static_cast<uint16_t>(v);
            break;
        }
        case 1: {
            const ModeRop& m = kModes[Uniform(0, std::size(kModes) - 1)];
            b.PnMode(m.mode);
            state_.pnMode = m.mode;
            break;
        }
        case 2: {
            const NumberedColour& c = kColours[Uniform(0, std::size(kColours) - 1)];
            b.FgColor(c.number);
            state_.fgColor = c.color;
            break;
        }
        case 3: {
            const NumberedColour& c = kColours[Uniform(0, std::size(kColours) - 1)];
            b.BkColor(c.number);
            state_.bkColor = c.color;
            break;
        }
        case 4:
            if (v2_) {
                uint16_t r = static_cast<uint16_t>(Uniform(0, 0xFFFF)),
                         g = static_cast<uint16_t>(Uniform(0, 0xFFFF)),
                         bl = static_cast<uint16_t>(Uniform(0, 0xFFFF));
                b.RGBFgCol(r, g, bl);
                state_.fgColor = static_cast<ColorValue>(r >> 8 | (g & 0xFF00) | (bl >> 8) << 16);
            }
            break;
        case 5:
            if (v2_) {
                uint16_t r = static_cast<uint16_t>(Uniform(0, 0xFFFF)),
                         g = static_cast<uint16_t>(Uniform(0, 0xFFFF)),
                         bl = static_cast<uint16_t>(Uniform(0, 0xFFFF));
                b.RGBBkCol(r, g, bl);
                state_.bkColor = static_cast<ColorValue>(r >> 8 | (g & 0xFF00) | (bl >> 8) << 16);
            }
            break;
        case 6:
            b.OvSize(static_cast<int16_t>(Uniform(0, 40)), static_cast<int16_t>(Uniform(0, 40)));
            break;
        case 7:
            b.Origin(static_cast<int16_t>(Uniform(-20, 20)),
                     static_cast<int16_t>(Uniform(-20, 20)));
            break;
        case 8: b.Op(op::kSpExtra).Long(static_cast<uint32_t>(Uniform(0, 5)) << 16); break;
        case 9:
            b.Op(op::kTxRatio)
                .Point(static_cast<int16_t>(Uniform(1, 4)), 1)
                .Point(static_cast<int16_t>(Uniform(1, 4)), 1);
            break;
        case 10: b.TxFont(fonts_[Uniform(0, static_cast<int>(fonts_.size()) - 1)]); break;
        case 11: b.TxFace(static_cast<uint8_t>(Uniform(0, 127))); break;
        case 12: b.TxSize(static_cast<uint16_t>(Uniform(0, 48))); break;
        case 13: {
            uint8_t pattern[8];
            Pattern(pattern, false);
            b.PnPat(pattern);
            break;
        }
        case 14: {
            uint8_t pattern[8];
            Pattern(pattern, true);
            b.FillPat(pattern);
            break;
        }
        case 15:
            if (v2_) b.HiliteColor(static_cast<uint16_t>(Uniform(0, 0xFFFF)), 0x1234, 0x8000);
            break;
        case 16:
            if (v2_) b.Op(op::kDefHilite);
            break;
        case 17:
            if (v2_ && highlights_) b.Op(op::kHiliteMode);
            break;
        case 18: b.ClipRect(Box()); break;
        case 19: b.Op(op::kTxMode).Word(static_cast<uint16_t>(Uniform(0, 3))); break;
        case 20:
            if (v2_) b.Op(op::kChExtra).Word(1);
            break;
        case 21:
            if (v2_) {
                b.FontName(nextFont_, "Font" + std::to_string(nextFont_));
                fonts_.push_back(nextFont_++);
            }
            break;
        }
    }

    void WriteShape() {
        PictBuilder& b = *b_;
        const uint16_t base =
            static_cast<uint16_t>(0x30 + 0x10 * Uniform(0, 3));  // rect, rrect, oval, arc
        const uint16_t verb = static_cast<uint16_t>(Uniform(0, 4));
        const bool same = Chance(25);
        const uint16_t opcode = static_cast<uint16_t>(base + verb + (same ? 8 : 0));
        if (base == 0x60) {
            if (same)
                b.Op(opcode);
            else
                b.Op(opcode).Rect(Box());
            b.Word(static_cast<uint16_t>(Uniform(-360, 360)))
                .Word(static_cast<uint16_t>(Uniform(-360, 360)));
        } else if (same) {
            b.Op(opcode);
        } else {
            b.RectOp(opcode, Box());
        }
        if (Chance(10))
            b.RgnOp(static_cast<uint16_t>(0x80 + Uniform(0, 4)), Box(), Bytes(2 * Uniform(0, 6)));
    }

    void WriteLine() {
        PictBuilder& b = *b_;
        switch (Uniform(0, 3)) {
        case 0: b.Line({Coord(), Coord()}, {Coord(), Coord()}); break;
        case 1: b.LineFrom({Coord(), Coord()}); break;
        case 2:
            b.ShortLine({Coord(), Coord()}, static_cast<int8_t>(Uniform(-128, 127)),
                        static_cast<int8_t>(Uniform(-128, 127)));
            break;
        case 3:
            b.ShortLineFrom(static_cast<int8_t>(Uniform(-128, 127)),
                            static_cast<int8_t>(Uniform(-128, 127)));
            break;
        }
    }

    void WritePolygon() {
        static constexpr int kLengths[] = {0, 1, 3, 7, 127, 128, 129, 255, 256, 300};
        int n = Chance(40) ? Uniform(2, 40) : kLengths[Uniform(0, std::size(kLengths) - 1)];
        std::vector<QdPoint> points;
        for (int i = 0; i < n; ++i) points.push_back({Coord(), Coord()});
        b_->PolyOp(static_cast<uint16_t>(0x70 + Uniform(0, 4)), points);
    }

    void WriteText() {
        PictBuilder& b = *b_;
        switch (Uniform(0, 3)) {
        case 0: b.LongText(Coord(), Coord(), Text()); break;
        case 1: b.DHText(static_cast<uint8_t>(Uniform(0, 255)), Text()); break;
        case 2: b.DVText(static_cast<uint8_t>(Uniform(0, 255)), Text()); break;
        case 3:
            b.DHDVText(static_cast<uint8_t>(Uniform(0, 255)), static_cast<uint8_t>(Uniform(0, 255)),
                       Text());
            break;
        }
    }

    void WriteComment() {
        PictBuilder& b = *b_;
        switch (Uniform(0, 4)) {
        case 0: b.ShortComment(Chance(50) ? 151 : 181); break;
        case 1: b.ShortComment(static_cast<uint16_t>(Uniform(100, 130))); break;
        case 2: {  // TextBegin: justification, flip, angle
            uint16_t angle = static_cast<uint16_t>(Chance(50) ? 0 : 90);
            b.LongComment(150,
                          {0, 0, static_cast<uint8_t>(angle >> 8), static_cast<uint8_t>(angle)});
            break;
        }
        case 3: b.LongComment(180, Bytes(Uniform(0, 5))); break;
        case 4:
            b.LongComment(static_cast<uint16_t>(Uniform(100, 130)), Bytes(Uniform(0, 40)));
            break;
        }
    }

    void WriteBitmap() {
        const int rows = Uniform(1, 4);
        PixMapSpec m;
        if (!v2_ || Chance(40)) {  // a one-bit BitMap, rows unpacked
            m.rowBytes = 2;
            m.bounds = m.source = m.destination = {0, 0, static_cast<int16_t>(rows), 16};
            for (int i = 0; i < rows; ++i) m.rows.push_back(Bytes(2));
            b_->BitsOp(op::kBitsRect, m);
            return;
        }
        if (Chance(50)) {  // 8-bit indexed, PackBits rows
            m.rowBytes = 16;
            m.bounds = m.source = m.destination = {0, 0, static_cast<int16_t>(rows), 16};
            m.pixelSize = 8;
            m.cmpCount = 1;
            m.cmpSize = 8;
            m.colors = {ColorSpec{0, 0, 0, 0}, ColorSpec{1, 0xFFFF, 0x8000, 0}};
            m.packed = true;
            for (int i = 0; i < rows; ++i) m.rows.push_back(razori::test::PackBits(Bytes(16)));
            b_->BitsOp(op::kPackBitsRect, m);
            return;
        }
        // 32-bit direct, component planes packed
        m.rowBytes = 40;
        m.bounds = m.source = m.destination = {0, 0, static_cast<int16_t>(rows), 10};
        m.pixelSize = 32;
        m.packType = 4;
        m.pixelType = 16;
        m.cmpCount = 3;
        m.cmpSize = 8;
        m.packed = true;
        for (int i = 0; i < rows; ++i) m.rows.push_back(razori::test::PackBits(Bytes(30)));
        b_->BitsOp(op::kDirectBitsRect, m);
    }

    void WriteReserved() {
        PictBuilder& b = *b_;
        switch (Uniform(0, 4)) {
        case 0: {
            int n = Uniform(0, 9);
            b.Op(0xA2).Word(static_cast<uint16_t>(n)).Bytes(Bytes(n));
            break;
        }
        case 1: b.Op(0x17); break;
        case 2: {
            int n = Uniform(0, 20);
            b.Op(0xD0).Long(static_cast<uint32_t>(n)).Bytes(Bytes(n));
            break;
        }
        case 3: {
            int n = Uniform(0, 7);
            b.Op(0x2F)
                .Word(static_cast<uint16_t>(n))
                .Bytes(Bytes(n));  // goes to the drawing handler
            break;
        }
        case 4:
            if (v2_) {
                int n = Uniform(0, 30);
                b.Op(0x8100).Long(static_cast<uint32_t>(n)).Bytes(Bytes(n));
                b.Op(0x0200).Bytes(Bytes(4));
            }
            break;
        }
    }

    std::mt19937 rng_;
    std::unique_ptr<PictBuilder> b_;
    bool v2_ = true;
    PenState state_;
    std::vector<Mark> marks_;
    std::vector<uint16_t> fonts_;
    uint16_t nextFont_ = 300;
    bool highlights_ = false;
};

// ----------------------------------------------------------- comparing

// An output call without what depends on the chunking: the call number and,
// for breaks, the host's answer (kept for pattern definitions: the id).
struct Item {
    int32_t routine;
    std::vector<uint32_t> args;
    std::vector<uint8_t> record;
    std::string text;
    int32_t answer;

    bool operator==(const Item&) const = default;
};

Item ItemOf(const Event& e) {
    return {e.routine, e.args, e.record, e.text, e.is(SO_DEFINE_PATTERN) ? e.answer : 0};
}

std::string Describe(const Item& item) {
    std::ostringstream o;
    o << host::RoutineName(item.routine) << '(';
    for (uint32_t a : item.args) o << std::hex << "0x" << a << ' ';
    o << ") " << std::dec << item.record.size() << " bytes";
    for (size_t i = 0; i < item.record.size() && i < 16; ++i) o << ' ' << int{item.record[i]};
    return o.str();
}

void ExpectSameItems(const std::vector<Item>& got, const std::vector<Item>& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    if (i == got.size() && i == want.size()) return;
    ADD_FAILURE() << "items differ at " << i << " of " << got.size() << " / " << want.size() << ": "
                  << (i < got.size() ? Describe(got[i]) : "end") << " vs "
                  << (i < want.size() ? Describe(want[i]) : "end");
}

// A read call as the host saw it: the point taken before it and its output.
struct Call {
    ResumePoint point;
    std::vector<Event> events;
};

struct Stream : HostStream {
    Stream(const Generated& g, BreakPolicy policy) : HostStream(g.bytes, std::move(policy)) {
        EXPECT_EQ(Open(g.fileId), RAZORI_OK);
        EXPECT_EQ(session.Section(), RAZORI_OK);
    }
    // Reads on until a call ends the picture (a cut one with SOAbort); false
    // when that takes too long or the read ends otherwise.
    bool ReadToEnd(std::vector<Call>& calls, bool cut, size_t limit = 20000) {
        for (size_t n = 0; n < limit; ++n) {
            Call call{session.TakePoint(), Read()};
            session.clearEvents();
            auto end = host::EndOfCall(call.events);
            calls.push_back(std::move(call));
            if (end) return *end == (cut ? ReadEnd::InputFailed : ReadEnd::EndBreak);
        }
        return false;
    }
};

// The items of the calls from `first` on: everything but the attributes that
// open each call and, when the chunking differs, the breaks.
std::vector<Item> Body(const std::vector<Call>& calls, size_t first = 0) {
    std::vector<Item> items;
    for (size_t k = first; k < calls.size(); ++k) {
        const std::vector<Event>& events = calls[k].events;
        for (size_t i = kOpeningAttributes; i < events.size(); ++i)
            if (!events[i].is(SO_EMIT_BREAK)) items.push_back(ItemOf(events[i]));
    }
    return items;
}

// Everything from call `first` on, breaks and openings included; the font
// entries only come the first time round.
std::vector<Item> Everything(const std::vector<Call>& calls, size_t first = 0) {
    std::vector<Item> items;
    for (size_t k = first; k < calls.size(); ++k)
        for (const Event& e : calls[k].events) {
            if (e.is(SO_FONT_TABLE_ENTRY)) continue;
            Item item = ItemOf(e);
            if (e.is(SO_EMIT_BREAK)) item.answer = e.answer;
            items.push_back(item);
        }
    return items;
}

// The attributes a call opens with are the pen state in force where it starts.
void ExpectOpening(const Call& call, const Generated& g) {
    PenState state;
    for (const Mark& m : g.marks)
        if (m.end <= call.point.position) state = m.state;
    ASSERT_GE(call.events.size(), kOpeningAttributes);
    const Event* opening = call.events.data();
    for (size_t i = 0; i < kOpeningAttributes; ++i)
        ASSERT_TRUE(opening[i].is(SO_EMIT_VECTOR_ATTRIBUTE)) << i;
    EXPECT_EQ(opening[0].arg(0), uint32_t{VA_PEN});
    auto pen = opening[0].recordAs<PenRecord>();
    ASSERT_TRUE(pen.has_value());
    EXPECT_EQ(pen->style,
              state.pnSize == 0 ? uint32_t{RAZORI_PS_NULL} : uint32_t{RAZORI_PS_INSIDEFRAME});
    EXPECT_EQ(pen->width, state.pnSize);
    EXPECT_EQ(pen->height, state.pnSize);
    EXPECT_EQ(pen->color, state.fgColor);
    uint32_t rop = 0;
    for (const ModeRop& m : kModes)
        if (m.mode == state.pnMode) rop = m.rop;
    EXPECT_EQ(opening[1].arg(0), uint32_t{VA_DRAW_MODE});
    EXPECT_EQ(opening[1].recordAs<uint32_t>().value_or(0), rop);
    EXPECT_EQ(opening[2].arg(0), uint32_t{VA_FORE_COLOR});
    EXPECT_EQ(opening[2].recordAs<ColorValue>().value_or(0xDEAD), state.fgColor);
    EXPECT_EQ(opening[3].arg(0), uint32_t{VA_BACK_COLOR});
    EXPECT_EQ(opening[3].recordAs<ColorValue>().value_or(0xDEAD), state.bkColor);
}

// Every n-th break stops the read; the end of the picture always does.
BreakPolicy EveryNth(unsigned n) {
    return BreakPolicy::Custom([n](uint32_t kind, uint64_t index) {
        return kind == BREAK_END || (index + 1) % n == 0 ? 1 : 0;
    });
}

constexpr unsigned kPictures = 60;
constexpr unsigned kChunkings[] = {1, 2, 3, 7};

void CheckPicture(uint32_t seed) {
    const Generated g = PictureGenerator(seed).Make();

    Stream straight(g, EveryNth(0xFFFFFFFFu));
    std::vector<Call> whole;
    ASSERT_TRUE(straight.ReadToEnd(whole, g.cut));
    ASSERT_EQ(whole.size(), 1u);
    const std::vector<Item> expected = Body(whole);

    for (unsigned n : kChunkings) {
        SCOPED_TRACE("every " + std::to_string(n) + ". break stops");
        Stream chunked(g, EveryNth(n));
        std::vector<Call> calls;
        ASSERT_TRUE(chunked.ReadToEnd(calls, g.cut));
        ExpectSameItems(Body(calls), expected);
        for (size_t k = 1; k < calls.size(); ++k) {
            SCOPED_TRACE("opening of call " + std::to_string(k + 1));
            ExpectOpening(calls[k], g);
        }

        // Back to each point, in a shuffled order, and read on from there.
        std::vector<size_t> order(calls.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::shuffle(order.begin(), order.end(), std::mt19937(seed * 31 + n));
        for (size_t k : order) {
            SCOPED_TRACE("again from call " + std::to_string(k + 1));
            chunked.session.Restore(calls[k].point);
            std::vector<Call> again;
            ASSERT_TRUE(chunked.ReadToEnd(again, g.cut));
            ExpectSameItems(Everything(again), Everything(calls, k));
        }
    }
}

TEST(ResumptionTest, EveryChunkingAndEveryResumptionPointGiveTheSameItems) {
    for (uint32_t seed = 1; seed <= kPictures; ++seed) {
        SCOPED_TRACE("picture " + std::to_string(seed));
        CheckPicture(seed);
        if (HasFatalFailure() || HasNonfatalFailure()) break;  // one picture's report is enough
    }
}

}  // namespace
}  // namespace razori::test
