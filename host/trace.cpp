#include "host/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace razori::host {
namespace {

// One row of a lookup table for NameOf, which searches in order and takes the first row whose code
// matches.
struct Name {
    uint32_t code;
    const char* name;
};

// Names for ObjectName. The codes are the same as in kObjectDecoders, and the two tables should
// change together: a code named here but without a decoder has its record dumped as raw hex, and
// one with a decoder but no name is labelled by its hex code.
constexpr Name kObjects[] = {
    {VO_ELLIPSE, "VO_ELLIPSE"},
    {VO_LINE, "VO_LINE"},
    {VO_POLY_BEGIN, "VO_POLY_BEGIN"},
    {VO_POLY_END, "VO_POLY_END"},
    {VO_RECT, "VO_RECT"},
    {VO_PATH_BEGIN, "VO_PATH_BEGIN"},
    {VO_PATH_END, "VO_PATH_END"},
    {VO_ROUNDRECT, "VO_ROUNDRECT"},
    {VO_TEXT_FRAME, "VO_TEXT_FRAME"},
    {VO_POLY_POINTS, "VO_POLY_POINTS"},
    {VO_ARC, "VO_ARC"},
    {VO_PIE, "VO_PIE"},
    {VO_MOVE_TO, "VO_MOVE_TO"},
    {VO_LINE_TO, "VO_LINE_TO"},
    {VO_TEXT_BEGIN, "VO_TEXT_BEGIN"},
    {VO_TEXT_END, "VO_TEXT_END"},
    {VO_REGION_BEGIN, "VO_REGION_BEGIN"},
    {VO_REGION_RECTS, "VO_REGION_RECTS"},
    {VO_REGION_END, "VO_REGION_END"},
};

constexpr Name kAttributes[] = {
    {VA_PEN, "VA_PEN"},
    {VA_BRUSH, "VA_BRUSH"},
    {VA_DRAW_MODE, "VA_DRAW_MODE"},
    {VA_FORE_COLOR, "VA_FORE_COLOR"},
    {VA_BACK_COLOR, "VA_BACK_COLOR"},
    {VA_TRANSFORM, "VA_TRANSFORM"},
    {VA_CLIP, "VA_CLIP"},
    {VA_BITMAP_SOURCE, "VA_BITMAP_SOURCE"},
    {VA_QUICKTIME, "VA_QUICKTIME"},
    {VA_RESOLUTION, "VA_RESOLUTION"},
    {VA_DITHER_PATTERN, "VA_DITHER_PATTERN"},
};

constexpr Name kPenStyles[] = {{RAZORI_PS_SOLID, "PS_SOLID"},
                               {RAZORI_PS_NULL, "PS_NULL"},
                               {RAZORI_PS_INSIDEFRAME, "PS_INSIDEFRAME"}};
// Serves both the brush attribute and the background brush in the vector header.
constexpr Name kBrushStyles[] = {{RAZORI_BS_SOLID, "BS_SOLID"},
                                 {RAZORI_BS_HOLLOW, "BS_HOLLOW"},
                                 {RAZORI_BS_PATTERN, "BS_PATTERN"},
                                 {RAZORI_BS_DIBPATTERN8X8, "BS_DIBPATTERN8X8"}};
constexpr Name kRops[] = {
    {RAZORI_R2_BLACK, "R2_BLACK"},     {RAZORI_R2_NOTCOPYPEN, "R2_NOTCOPYPEN"},
    {RAZORI_R2_NOT, "R2_NOT"},         {RAZORI_R2_XORPEN, "R2_XORPEN"},
    {RAZORI_R2_MASKPEN, "R2_MASKPEN"}, {RAZORI_R2_NOTXORPEN, "R2_NOTXORPEN"},
    {RAZORI_R2_COPYPEN, "R2_COPYPEN"}, {RAZORI_R2_WHITE, "R2_WHITE"}};
constexpr Name kEmbedTypes[] = {{static_cast<uint32_t>(EMBED_BITMAP), "EMBED_BITMAP"},
                                {static_cast<uint32_t>(EMBED_PATTERN), "EMBED_PATTERN"},
                                {static_cast<uint32_t>(EMBED_QUICKTIME), "EMBED_QUICKTIME"}};
constexpr Name kRegionUses[] = {{RAZORI_REGION_FILL, "fill"},
                                {RAZORI_REGION_FRAME, "frame"},
                                {RAZORI_REGION_CLIP, "clip"},
                                {RAZORI_REGION_MASK, "mask"}};
// Base modes without the dither bit. ModeText clears that bit before it searches here.
constexpr Name kTransferModes[] = {{RAZORI_MODE_SRC_COPY, "srcCopy"},
                                   {RAZORI_MODE_SRC_OR, "srcOr"},
                                   {RAZORI_MODE_SRC_XOR, "srcXor"},
                                   {RAZORI_MODE_SRC_BIC, "srcBic"},
                                   {RAZORI_MODE_NOT_SRC_COPY, "notSrcCopy"},
                                   {RAZORI_MODE_NOT_SRC_OR, "notSrcOr"},
                                   {RAZORI_MODE_NOT_SRC_XOR, "notSrcXor"},
                                   {RAZORI_MODE_NOT_SRC_BIC, "notSrcBic"},
                                   {RAZORI_MODE_BLEND, "blend"},
                                   {RAZORI_MODE_ADD_PIN, "addPin"},
                                   {RAZORI_MODE_ADD_OVER, "addOver"},
                                   {RAZORI_MODE_SUB_PIN, "subPin"},
                                   {RAZORI_MODE_TRANSPARENT, "transparent"},
                                   {RAZORI_MODE_ADD_MAX, "addMax"},
                                   {RAZORI_MODE_SUB_OVER, "subOver"},
                                   {RAZORI_MODE_AD_MIN, "adMin"},
                                   {RAZORI_MODE_HILITE, "hilite"}};

// Upper-case digits without padding: 255 gives 0xFF and 0 gives 0x0. The longest result is 18
// characters plus the terminator, which fits the buffer.
std::string Hex(uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

// Falls back to the hex code when the table has no match, so an unknown value still shows up in
// the trace instead of being lost. N is deduced from the array, so a table can grow without a
// count to maintain.
template <size_t N>
std::string NameOf(const Name (&table)[N], uint32_t code) {
    for (const Name& n : table)
        if (n.code == code) return n.name;
    return Hex(code);
}

// Two lower-case digits per byte, high half first: the bytes 0x0A 0xFF give 0aff. Empty input
// gives an empty string, which Item replaces with "-" before it reaches a line.
std::string HexBytes(std::span<const uint8_t> bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The record as R, field by field: the whole 32-bit words the call passed
// from `offset` on (every field of the records is one), 0 for the rest.
template <typename R>
R Fields(const Event& e, size_t offset = 0) {
    // Zeroing first is what makes a short record readable: fields the call did not pass stay 0.
    R r{};
    // The comparison comes first because the subtraction is unsigned and would wrap if offset lay
    // beyond the record. The division drops a partial last word: a 10-byte record read from offset
    // 4 has 6 bytes left, which is 1 word, so 4 bytes are copied.
    size_t words = offset < e.record.size() ? (e.record.size() - offset) / 4 : 0;
    // The smaller of the two sizes wins, so a record longer than R cannot overrun r. The surplus
    // is ignored here; decoders that care about it call ReservedWords.
    std::memcpy(&r, e.record.data() + offset, std::min(sizeof(R), words * 4));
    return r;
}

// A contract constant: shown only when the filter passed something else.
void Expect(TraceLine& line, const char* name, uint32_t value, uint32_t expected) {
    // Callers with signed fields cast them first, so an unexpected -1 is printed as 4294967295.
    if (value != expected) line.addUnsigned(name, value);
}

// The words of one reserved field of `record` that are not 0, as
// nonzero@<offset>=0x...
template <typename R, typename F>
void NonzeroWords(TraceLine& line, const R& record, const F& field) {
    static_assert(sizeof(F) % 4 == 0, "reserved fields are whole words");
    // The offset comes from the two addresses, so field must be a member of this very record
    // object. Passing a copy of the field would give a meaningless offset, which is why both are
    // taken by reference.
    const size_t at = static_cast<size_t>(reinterpret_cast<const uint8_t*>(&field) -
                                          reinterpret_cast<const uint8_t*>(&record));
    for (size_t i = 0; i < sizeof field; i += 4) {
        uint32_t word;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(&field) + i, 4);
        // The label counts from the start of the record, not of the field: if a reserved field
        // starts at byte 16 and its second word is 5, the line gets nonzero@20=0x5.
        if (word != 0) line.addHex("nonzero@" + std::to_string(at + i), word);
    }
}

// The words that are not 0 of the record's reserved fields (given in
// order), then of whatever the call passed beyond the record.
template <typename R, typename... F>
void ReservedWords(TraceLine& line, const Event& e, const R& record, const F&... reserved) {
    (NonzeroWords(line, record, reserved), ...);
    // Starts right after R, so words the caller passed beyond the known layout are reported under
    // their record offset. One to three leftover bytes at the end do not form a word and are not
    // shown.
    for (size_t offset = sizeof(R); offset + 4 <= e.record.size(); offset += 4) {
        uint32_t word = Fields<uint32_t>(e, offset);
        if (word != 0) line.addHex("nonzero@" + std::to_string(offset), word);
    }
}

// Whether the call passed a record; record=null is shown when it did not.
bool HasRecord(TraceLine& line, const Event& e) {
    // Decoders return when this is false. Otherwise Fields would produce a record of zeros that
    // looks like real data.
    if (e.nullPointer) line.addSymbol("record", "null");
    return !e.nullPointer;
}

// --------------------------------------------------------- item decoders

void Rect(TraceLine& line, const VoRect& r) {
    line.add("left", r.left).add("top", r.top).add("right", r.right).add("bottom", r.bottom);
}

// The count comes from the record's length, since the record is a bare array of points. Bytes that
// do not fill a whole point at the end are dropped.
void Points(TraceLine& line, const Event& e) {
    std::string text;
    size_t count = e.record.size() / sizeof(VoPoint);
    for (size_t i = 0; i < count; ++i) {
        VoPoint p = Fields<VoPoint>(e, i * sizeof(VoPoint));
        if (i) text += ' ';
        text += std::to_string(p.x) + "," + std::to_string(p.y);
    }
    // With no points the list is written as "-", so the text line does not end in a bare
    // "points=". Two points look like "1,2 3,4".
    line.addUnsigned("count", count).addSymbol("points", text.empty() ? "-" : text);
}

void RectItem(TraceLine& l, const Event& e) { Rect(l, Fields<VoRect>(e)); }

void PointItem(TraceLine& l, const Event& e) {
    VoPoint p = Fields<VoPoint>(e);
    l.add("x", p.x).add("y", p.y);
}

void LineItem(TraceLine& l, const Event& e) {
    VoLine line = Fields<VoLine>(e);
    l.add("x1", line.x1).add("y1", line.y1).add("x2", line.x2).add("y2", line.y2);
}

void PolyBegin(TraceLine& l, const Event& e) {
    VoPolyBegin p = Fields<VoPolyBegin>(e);
    // A kind that is neither open nor closed is printed as its decimal number.
    l.addSymbol("kind", p.kind == RAZORI_POLY_OPEN     ? "open"
                        : p.kind == RAZORI_POLY_CLOSED ? "closed"
                                                       : std::to_string(p.kind))
        .addUnsigned("pointCount", p.pointCount);
}

void PathBegin(TraceLine& l, const Event& e) {
    VoPathBegin p = Fields<VoPathBegin>(e);
    // The record carries its own size. It is compared with the size of the struct used to read it,
    // so a caller with a different layout stands out.
    Expect(l, "recordSize", p.size, sizeof(VoPathBegin));
    Rect(l, p.bounds);
    Expect(l, "zero", p.zero, 0);
}

void RoundRect(TraceLine& l, const Event& e) {
    VoRoundRect r = Fields<VoRoundRect>(e);
    Rect(l, r.rect);
    l.add("ovalWidth", r.ovalWidth).add("ovalHeight", r.ovalHeight);
}

void TextFrame(TraceLine& l, const Event& e) {
    VoTextFrame f = Fields<VoTextFrame>(e);
    l.add("left", f.left).add("top", f.top);
    // The casts are there because these fields are signed and Expect compares unsigned words; zero
    // is the same either way.
    Expect(l, "zero1", static_cast<uint32_t>(f.zero1), 0);
    Expect(l, "zero2", static_cast<uint32_t>(f.zero2), 0);
}

// VO_ARC and VO_PIE.
void Arc(TraceLine& l, const Event& e) {
    VoArc a = Fields<VoArc>(e);
    Rect(l, a.rect);
    l.add("firstAngle", a.firstAngle).add("secondAngle", a.secondAngle);
}

// left,top,right,bottom.
std::string RectText(const VoRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Works like Points: the count follows from the record's length, commas separate the sides within
// a rectangle and spaces separate the rectangles, as in "0,0,10,20 10,0,30,20".
void Rects(TraceLine& line, const Event& e) {
    std::string text;
    size_t count = e.record.size() / sizeof(VoRect);
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += RectText(Fields<VoRect>(e, i * sizeof(VoRect)));
    }
    line.addUnsigned("count", count).addSymbol("rects", text.empty() ? "-" : text);
}

// A Fixed number as decimals: 72, 72.5, -0.25 (to 1/65536, trailing zeros cut).
std::string FixedText(int64_t value, int fractionBits) {
    // The sign is kept apart because the whole part alone can lose it. For -0.25 with 16 fraction
    // bits the value is -16384: the whole part is 0, the fraction 16384 of 65536 becomes
    // 250000000, and the result is -0.25.
    std::string sign = value < 0 ? "-" : "";
    // Working in 64 bits lets even the most negative 32-bit value be negated without overflow.
    uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
    uint64_t unit = uint64_t{1} << fractionBits;
    std::string out = sign + std::to_string(magnitude / unit);
    uint64_t fraction = magnitude % unit;
    if (fraction == 0) return out;
    // Nine decimal places hold a 2.30 fraction exactly enough to tell values apart.
    char digits[24];  // room for any 64-bit value: GCC cannot see that this one is below 1e9
    // The padding to nine digits keeps leading zeros: 1/65536 scales to 15258 and must read
    // .000015258, not .15258. With up to 30 fraction bits the product stays below about 1.1e18 and
    // fits 64 bits. The division truncates, it does not round.
    std::snprintf(digits, sizeof digits, "%09llu",
                  static_cast<unsigned long long>(fraction * 1000000000ull / unit));
    std::string text = digits;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // A fraction too small for nine places, such as 1 with 30 fraction bits, has had all its
    // digits stripped by now. It prints as 0.0, which still differs from the plain 0 of an exact
    // zero.
    return out + "." + (text.empty() ? "0" : text);
}

std::string ModeText(uint32_t mode) {
    // The dither bit is cleared for the lookup and put back as a suffix, as in srcCopy+dither. An
    // unknown base mode gives its hex code with the same suffix.
    std::string name = NameOf(kTransferModes, mode & ~uint32_t{RAZORI_MODE_DITHER});
    return (mode & RAZORI_MODE_DITHER) ? name + "+dither" : name;
}

// A four-character code as its characters when they are printable.
std::string FourCC(uint32_t code) {
    std::string text;
    // Reads from the high byte down, so 0x6A706567 gives jpeg.
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((code >> shift) & 0xFF);
        // One unprintable byte turns the whole code into hex. Where char is signed, bytes from
        // 0x80 up are negative and fail the first test; where it is unsigned, they fail the
        // second.
        if (c < 0x20 || c > 0x7E) return Hex(code);
        text += c;
    }
    return text;
}

void RegionBegin(TraceLine& l, const Event& e) {
    VoRegionBegin r = Fields<VoRegionBegin>(e);
    l.addSymbol("use", NameOf(kRegionUses, r.use));
    Rect(l, r.bounds);
    l.addUnsigned("rectCount", r.rectCount);
    // An equality test, not a bit test: the approximated flag combined with another bit is printed
    // as hex, so the extra bit is not hidden. Zero flags are left out.
    if (r.flags == RAZORI_REGION_APPROXIMATED)
        l.addSymbol("flags", "approximated");
    else if (r.flags != 0)
        l.addHex("flags", r.flags);
}

void Resolution(TraceLine& l, const Event& e) {
    VaResolution r = Fields<VaResolution>(e);
    // Both values have 16 fraction bits: 4718592 is 72 * 65536 and prints as 72.
    l.addSymbol("hRes", FixedText(r.hRes, 16)).addSymbol("vRes", FixedText(r.vRes, 16));
}

void DitherPattern(TraceLine& l, const Event& e) {
    VaDitherPattern d = Fields<VaDitherPattern>(e);
    l.addUnsigned("pattern", d.pattern).addColor("color", d.color);
}

void BitmapSource(TraceLine& l, const Event& e) {
    VaBitmapSource b = Fields<VaBitmapSource>(e);
    // Each rectangle is one comma-joined field here, because three of them spread out through Rect
    // would repeat the names left, top, right and bottom on one line.
    l.addUnsigned("index", b.index)
        .addHex("opcode", b.opcode)
        .addSymbol("bounds", RectText(b.bounds))
        .addSymbol("src", RectText(b.srcRect))
        .addSymbol("dst", RectText(b.dstRect))
        .addSymbol("mode", ModeText(b.mode))
        .addColor("opColor", b.opColor)
        .addUnsigned("maskFollows", b.maskFollows);
}

// The fields of a QtImageDescription, names prefixed.
void ImageDescription(TraceLine& l, const QtImageDescription& d, const std::string& prefix) {
    // QuickTime can call this twice for one line, and the prefix keeps the two sets of names
    // apart. The codec is a text field and so is quoted, even when FourCC falls back to hex.
    l.addText(prefix + "codec", FourCC(d.codecType))
        .add(prefix + "width", d.width)
        .add(prefix + "height", d.height)
        .addUnsigned(prefix + "depth", d.depth)
        .addUnsigned(prefix + "dataSize", d.dataSize)
        .addUnsigned(prefix + "descriptionOffset", d.descriptionOffset)
        .addUnsigned(prefix + "descriptionLength", d.descriptionLength)
        .addUnsigned(prefix + "dataOffset", d.dataOffset)
        .addUnsigned(prefix + "dataLength", d.dataLength);
}

void QuickTime(TraceLine& l, const Event& e) {
    VaQuickTime q = Fields<VaQuickTime>(e);
    l.addUnsigned("index", q.index).addHex("opcode", q.opcode);
    std::string matrix;
    // Nine values in rows of three, with commas inside a row and semicolons between rows. The
    // third column has 30 fraction bits and the other two have 16, so an identity matrix, with
    // 65536, 65536 and 1073741824 on its diagonal, prints as 1,0,0;0,1,0;0,0,1.
    for (size_t i = 0; i < 9; ++i) {
        if (i) matrix += i % 3 == 0 ? ";" : ",";
        matrix += FixedText(q.matrix[i], i % 3 == 2 ? 30 : 16);
    }
    l.addSymbol("matrix", matrix);
    // The source rectangle, mode and image description are printed for this opcode alone. The
    // matte below depends on its own flag, whatever the opcode.
    if (q.opcode == RAZORI_OP_COMPRESSED_QUICKTIME) {
        l.addSymbol("src", RectText(q.srcRect)).addSymbol("mode", ModeText(q.mode));
        ImageDescription(l, q.image, "");
    }
    l.addUnsigned("hasMatte", q.hasMatte);
    if (q.hasMatte) {
        l.addSymbol("matteRect", RectText(q.matteRect));
        ImageDescription(l, q.matte, "matte.");
    }
    l.addUnsigned("hasMask", q.hasMask);
}

// How Item handles one code. For variable items the size is printed each time, since there is no
// fixed value to compare it with; for the others it is printed when it differs from the catalogue.
struct ItemDecoder {
    uint32_t code;
    uint32_t size;  // the record's size by the catalogue; 0 for variable items
    bool variable;
    // Null for items that are complete with their name and have no record to decode.
    void (*decode)(TraceLine&, const Event&);
};

// Items with the same record layout share a decoder: rectangles with ellipses, arcs with pies, and
// moves with lines-to.
constexpr ItemDecoder kObjectDecoders[] = {
    {VO_ELLIPSE, sizeof(VoRect), false, RectItem},
    {VO_LINE, sizeof(VoLine), false, LineItem},
    {VO_POLY_BEGIN, sizeof(VoPolyBegin), false, PolyBegin},
    {VO_POLY_END, 0, false, nullptr},
    {VO_RECT, sizeof(VoRect), false, RectItem},
    {VO_PATH_BEGIN, sizeof(VoPathBegin), false, PathBegin},
    {VO_PATH_END, 0, false, nullptr},
    {VO_ROUNDRECT, sizeof(VoRoundRect), false, RoundRect},
    {VO_TEXT_FRAME, sizeof(VoTextFrame), false, TextFrame},
    {VO_POLY_POINTS, 0, true, Points},
    {VO_ARC, sizeof(VoArc), false, Arc},
    {VO_PIE, sizeof(VoArc), false, Arc},
    {VO_MOVE_TO, sizeof(VoPoint), false, PointItem},
    {VO_LINE_TO, sizeof(VoPoint), false, PointItem},
    {VO_TEXT_BEGIN, 0, false, nullptr},
    {VO_TEXT_END, 0, false, nullptr},
    {VO_REGION_BEGIN, sizeof(VoRegionBegin), false, RegionBegin},
    {VO_REGION_RECTS, 0, true, Rects},
    {VO_REGION_END, 0, false, nullptr},
};

void Pen(TraceLine& l, const Event& e) {
    PenRecord p = Fields<PenRecord>(e);
    l.addSymbol("style", NameOf(kPenStyles, p.style))
        .add("width", p.width)
        .add("height", p.height)
        .addColor("color", p.color);
}

// The pattern number is printed for every style, not just the pattern ones.
void Brush(TraceLine& l, const Event& e) {
    BrushRecord b = Fields<BrushRecord>(e);
    l.addSymbol("style", NameOf(kBrushStyles, b.style))
        .addColor("color", b.color)
        .addUnsigned("pattern", b.pattern);
}

void DrawMode(TraceLine& l, const Event& e) {
    l.addSymbol("rop", NameOf(kRops, Fields<uint32_t>(e)));
}

// VA_FORE_COLOR and VA_BACK_COLOR.
void Color(TraceLine& l, const Event& e) { l.addColor("color", Fields<ColorValue>(e)); }

void Transform(TraceLine& l, const Event& e) {
    VaTransform t = Fields<VaTransform>(e);
    Expect(l, "one", t.one, 1);
    Expect(l, "twelve", t.twelve, 12);
    l.add("offsetX", t.offsetX).add("offsetY", t.offsetY);
    // The zero fields go here and not through Expect, so a wrong word is named by its offset in
    // the record. They are listed in record order because the output follows the argument order.
    ReservedWords(l, e, t, t.zero1, t.zero2, t.zero);
}

void Clip(TraceLine& l, const Event& e) { l.addUnsigned("value", Fields<uint32_t>(e)); }

constexpr ItemDecoder kAttributeDecoders[] = {
    {VA_PEN, sizeof(PenRecord), false, Pen},
    {VA_BRUSH, sizeof(BrushRecord), false, Brush},
    {VA_DRAW_MODE, sizeof(uint32_t), false, DrawMode},
    {VA_FORE_COLOR, sizeof(ColorValue), false, Color},
    {VA_BACK_COLOR, sizeof(ColorValue), false, Color},
    {VA_TRANSFORM, sizeof(VaTransform), false, Transform},
    {VA_CLIP, sizeof(uint32_t), false, Clip},
    {VA_BITMAP_SOURCE, sizeof(VaBitmapSource), false, BitmapSource},
    {VA_QUICKTIME, sizeof(VaQuickTime), false, QuickTime},
    {VA_RESOLUTION, sizeof(VaResolution), false, Resolution},
    {VA_DITHER_PATTERN, sizeof(VaDitherPattern), false, DitherPattern},
};

// Decodes a vector item, whose first argument is the item code and whose second is the record size
// the caller claimed. The name is passed in because objects and attributes have separate name
// tables.
template <size_t N>
void Item(TraceLine& line, const Event& e, const ItemDecoder (&table)[N], std::string name) {
    uint32_t code = e.arg(0), size = e.arg(1);
    // The empty field name marks the item code: TextLine then prints the bare name and JsonLine
    // uses the key "item".
    line.addSymbol("", std::move(name));
    const ItemDecoder* decoder = nullptr;
    for (const ItemDecoder& d : table)
        if (d.code == code) decoder = &d;
    // With no known layout the record is dumped in full as hex. A null pointer is written as null
    // and an empty record as "-", so the two can be told apart.
    if (!decoder) {
        line.addUnsigned("size", size);
        if (e.nullPointer)
            line.addSymbol("data", "null");
        else
            line.addSymbol("data", e.record.empty() ? "-" : HexBytes(e.record));
        return;
    }
    // This checks the size argument, not the number of bytes recorded. A fixed item with the right
    // size gets no size field.
    if (decoder->variable || size != decoder->size) line.addUnsigned("size", size);
    // A pointer passed along with size 0 is noted, but decoding goes on; Fields supplies zeros for
    // whatever the record lacks.
    if (size == 0 && !e.nullPointer) line.addSymbol("data", "non-null");
    // A size without a pointer leaves nothing to decode, so the line ends here instead of showing
    // made-up zeros.
    if (size != 0 && e.nullPointer) {
        line.addSymbol("data", "null");
        return;
    }
    if (decoder->decode) decoder->decode(line, e);
}

// ------------------------------------------------------ routine decoders

using Decoder = void (*)(TraceLine&, const Event&);

void SectionKind(TraceLine& l, const Event& e) {
    l.addUnsigned("kind", e.arg(0));
    Expect(l, "zero", e.arg(1), 0);
    Expect(l, "zero2", e.arg(2), 0);
}

void Char(TraceLine& l, const Event& e) {
    uint32_t code = e.arg(0);
    l.addUnsigned("code", code);
    // Printable ASCII is shown next to the number, so 65 gives code=65 char="A". Other codes have
    // the number alone.
    if (code >= 0x20 && code < 0x7F) l.addText("char", std::string(1, static_cast<char>(code)));
}

void Break(TraceLine& l, const Event& e) {
    l.addUnsigned("kind", e.arg(0));
    Expect(l, "zero", e.arg(1), 0);
    l.add("answer", e.answer);
}

void BitmapHeaderLine(TraceLine& l, const Event& e) {
    if (!HasRecord(l, e)) return;
    BitmapHeader h = Fields<BitmapHeader>(e);
    Expect(l, "recordSize", h.size, sizeof(BitmapHeader));
    l.addHex("format", h.format).addUnsigned("width", h.width).addUnsigned("height", h.height);
    // The expected value is the record's own width, not a constant, so width2 appears when the two
    // widths disagree.
    Expect(l, "width2", h.width2, h.width);
    Expect(l, "one1", h.one1, 1);
    l.addUnsigned("bitsPerPixel", h.bitsPerPixel);
    Expect(l, "one2", h.one2, 1);
    l.addUnsigned("ppiX", h.pixelsPerInchX).addUnsigned("ppiY", h.pixelsPerInchY);
    ReservedWords(l, e, h, h.reserved);
}

void PaletteEntry(TraceLine& l, const Event& e) {
    l.addUnsigned("red", e.arg(0)).addUnsigned("green", e.arg(1)).addUnsigned("blue", e.arg(2));
}

// The scan line's bytes are reduced to a count and a hash. This keeps the trace short while
// changed pixels still change the line.
void ScanLine(TraceLine& l, const Event& e) {
    if (!HasRecord(l, e)) return;
    char digest[20];
    // Padded to 16 digits so that digests have equal width; with the terminator that takes 17 of
    // the 20 bytes. A non-null but empty record gives cbf29ce484222325, the hash's starting value.
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(Fnv1a64(e.record)));
    l.addUnsigned("bytes", e.record.size()).addSymbol("fnv", digest);
}

void FontEntry(TraceLine& l, const Event& e) {
    l.addUnsigned("font", e.arg(0)).addUnsigned("family", e.arg(1));
    // A null name is a symbol and a real one is text, so in a text line null has no quotes and a
    // font actually called null has them.
    if (e.nullPointer)
        l.addSymbol("name", "null");
    else
        l.addText("name", e.text);
}

void VectorHeaderLine(TraceLine& l, const Event& e) {
    if (!HasRecord(l, e)) return;
    VectorHeader h = Fields<VectorHeader>(e);
    Expect(l, "recordSize", h.size, sizeof(VectorHeader));
    // The braces fill a temporary VoRect in its member order, so that the frame can go through the
    // shared Rect helper.
    Rect(l, {h.frameLeft, h.frameTop, h.frameRight, h.frameBottom});
    l.addUnsigned("unitsX", h.unitsPerInchX)
        .addUnsigned("unitsY", h.unitsPerInchY)
        .addHex("flags", h.flags)
        .addColor("color", h.color)
        .addSymbol("bkStyle", NameOf(kBrushStyles, h.bkBrush.style))
        .addColor("bkColor", h.bkBrush.color)
        .addUnsigned("bkPattern", h.bkBrush.pattern);
}

void VectorObject(TraceLine& l, const Event& e) {
    Item(l, e, kObjectDecoders, ObjectName(e.arg(0)));
}
void VectorAttribute(TraceLine& l, const Event& e) {
    Item(l, e, kAttributeDecoders, AttributeName(e.arg(0)));
}

void EmbedDescribe(TraceLine& l, const Event& e) {
    if (!HasRecord(l, e)) return;
    EmbedDescription d = Fields<EmbedDescription>(e);
    Expect(l, "recordSize", d.size, sizeof(EmbedDescription));
    Expect(l, "one", d.one, 1);
    l.addUnsigned("fileId", d.fileId).add("width", d.width).add("height", d.height);
    // The second width and height are compared with the first pair, so they appear only on a
    // mismatch. Both sides are cast alike because the fields are signed.
    Expect(l, "height2", static_cast<uint32_t>(d.height2), static_cast<uint32_t>(d.height));
    Expect(l, "width2", static_cast<uint32_t>(d.width2), static_cast<uint32_t>(d.width));
    l.addUnsigned("kindFlags", d.kindFlags);
    Expect(l, "four", d.four, 4);
    l.addUnsigned("offset", d.offset).addUnsigned("length", d.length);
    ReservedWords(l, e, d, d.reserved4, d.reserved24, d.reserved48, d.reserved132, d.reserved152,
                  d.reserved672);
}

void EmbedBegin(TraceLine& l, const Event& e) {
    l.addSymbol("type", NameOf(kEmbedTypes, e.arg(0))).addUnsigned("index", e.arg(1));
    Expect(l, "zero", e.arg(2), 0);
}

void EmbedEnd(TraceLine& l, const Event& e) {
    l.addSymbol("type", NameOf(kEmbedTypes, e.arg(0))).addUnsigned("index", e.arg(1));
}

void EmbedPlace(TraceLine& l, const Event& e) {
    // The arguments are decoded before the record is checked, so the index is still printed when
    // the record is null.
    Expect(l, "zero", e.arg(0), 0);
    l.addUnsigned("index", e.arg(1));
    if (!HasRecord(l, e)) return;
    EmbedPlacement p = Fields<EmbedPlacement>(e);
    Expect(l, "one", p.one, 1);
    Expect(l, "two", p.two, 2);
    l.add("left", p.left).add("top", p.top).add("width", p.width).add("height", p.height);
    Expect(l, "one2", p.one2, 1);
    ReservedWords(l, e, p, p.reserved16, p.reserved84, p.reserved180);
}

void DefinePattern(TraceLine& l, const Event& e) {
    Expect(l, "one", e.arg(0), 1);
    Expect(l, "recordSize", e.arg(1), sizeof(PatternRecord));
    Expect(l, "one2", e.arg(2), 1);
    // The id is the value the call returned, not something the caller passed. It comes before the
    // record check so that a call with a null record still shows its answer.
    l.add("id", e.answer);
    if (!HasRecord(l, e)) return;
    PatternRecord p = Fields<PatternRecord>(e);
    // The "p." prefix marks fields of the record, since the arguments above already use names such
    // as "one".
    Expect(l, "p.one", p.one, 1);
    Expect(l, "p.width", p.width, 8);
    Expect(l, "p.height", p.height, 8);
    Expect(l, "p.bytesPerRow", p.bytesPerRow, 2);
    Expect(l, "p.planes", p.planes, 1);
    Expect(l, "p.bitsPerPixel", p.bitsPerPixel, 1);
    // The rows lie next to each other in memory, so the two-dimensional array can be dumped as one
    // run of bytes.
    l.addSymbol("rows", HexBytes(std::span(&p.rows[0][0], sizeof p.rows)));
}

void TextAttribute(TraceLine& l, const Event& e) {
    l.addUnsigned("selector", e.arg(0))
        .addUnsigned("a", e.arg(1))
        .addUnsigned("b", e.arg(2))
        .addUnsigned("c", e.arg(3));
}

// Ties a routine id to its decoder. A null decoder means that the call is known and its name says
// everything; an id missing from the table gets the generic dump in DecodeEvent instead.
struct RoutineDecoder {
    int32_t id;
    Decoder decode;
};

// The short decoders are lambdas without captures, which convert to plain function pointers and so
// keep the table constexpr.
constexpr RoutineDecoder kDecoders[] = {
    {SO_EMIT_CHAR, Char},
    {SO_EMIT_SPECIAL_CHAR, [](TraceLine& l, const Event& e) { l.addUnsigned("code", e.arg(0)); }},
    {SO_EMIT_BREAK, Break},
    {SO_EMIT_SECTION_KIND, SectionKind},
    {SO_ABORT, [](TraceLine& l, const Event& e) { l.addUnsigned("code", e.arg(0)); }},
    {SO_EMIT_BITMAP_HEADER, BitmapHeaderLine},
    {SO_PALETTE_BEGIN, nullptr},
    {SO_PALETTE_ENTRY, PaletteEntry},
    {SO_PALETTE_END, nullptr},
    {SO_EMIT_SCAN_LINE, ScanLine},
    {SO_SELECT_FONT, [](TraceLine& l, const Event& e) { l.addUnsigned("font", e.arg(0)); }},
    {SO_FONT_TABLE_BEGIN, nullptr},
    {SO_FONT_TABLE_ENTRY, FontEntry},
    {SO_EMIT_VECTOR_HEADER, VectorHeaderLine},
    {SO_EMIT_VECTOR_OBJECT, VectorObject},
    {SO_EMIT_VECTOR_ATTRIBUTE, VectorAttribute},
    {SO_EMBED_DESCRIBE, EmbedDescribe},
    {SO_EMBED_BEGIN, EmbedBegin},
    {SO_EMBED_END, EmbedEnd},
    {SO_EMBED_PLACE, EmbedPlace},
    {SO_SELECT_CHAR_SET, [](TraceLine& l, const Event& e) { l.addHex("code", e.arg(0)); }},
    {SO_DEFINE_PATTERN, DefinePattern},
    {SO_SET_TEXT_ATTRIBUTE, TextAttribute},
};

void OpenLine(TraceLine& l, const Event& e) {
    l.addUnsigned("fileId", e.arg(0)).addUnsigned("status", static_cast<uint32_t>(e.answer));
    std::optional<FileInfo> info = e.recordAs<FileInfo>();
    // Without file information the line stops after the status.
    if (!info) return;
    l.addUnsigned("kind", info->kind).addHex("flags", info->flags);
    // The name may fill its array without a terminator, so strnlen bounds the search to the
    // array's size.
    l.addText("typeName",
              std::string(info->typeName, strnlen(info->typeName, sizeof info->typeName)));
}

// Writes text as a quoted string, for JSON and also for text fields in the plain format, so quotes
// and line breaks in a name cannot split a trace line.
void JsonEscape(std::string& out, const std::string& text) {
    out += '"';
    // The bytes must be unsigned here: a negative char would pass to the format below as a large
    // number and not as two hex digits after 00.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                // Font names are 8-bit Mac text: bytes above 0x7E are shown as
                // \u00XX so that every line is plain ASCII.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

std::string FieldValue(const TraceField& f) {
    switch (f.kind) {
    case TraceField::Kind::Signed: return std::to_string(f.number);
    // The cast undoes the one in addUnsigned, so values above the signed range come back intact.
    case TraceField::Kind::Unsigned: return std::to_string(static_cast<uint64_t>(f.number));
    case TraceField::Kind::Hex:
    case TraceField::Kind::Color:
    // These three kinds got their text when the field was added, so nothing is formatted here.
    case TraceField::Kind::Symbol: return f.text;
    case TraceField::Kind::Text: {
        std::string out;
        JsonEscape(out, f.text);
        return out;
    }
    }
    // The switch returns for each of the five kinds it lists; this covers a value outside them.
    return {};
}

}  // namespace

// Like the other add functions, it returns the line itself, so that calls can be chained in output
// order.
TraceLine& TraceLine::add(std::string name, int64_t value) {
    fields.push_back({std::move(name), TraceField::Kind::Signed, value, {}});
    return *this;
}
// The field stores one signed 64-bit number for every kind. The kind records that this one must be
// read back as unsigned.
TraceLine& TraceLine::addUnsigned(std::string name, uint64_t value) {
    fields.push_back(
        {std::move(name), TraceField::Kind::Unsigned, static_cast<int64_t>(value), {}});
    return *this;
}
// Keeps the number beside its formatted text; the renderers in use here print the text.
TraceLine& TraceLine::addHex(std::string name, uint64_t value) {
    fields.push_back(
        {std::move(name), TraceField::Kind::Hex, static_cast<int64_t>(value), Hex(value)});
    return *this;
}
TraceLine& TraceLine::addColor(std::string name, ColorValue value) {
    fields.push_back({std::move(name), TraceField::Kind::Color, value, ColorText(value)});
    return *this;
}
// For words the trace itself chooses, such as names and joined numbers. They appear unquoted in
// text lines and are not escaped there, so a string from outside belongs in addText.
TraceLine& TraceLine::addSymbol(std::string name, std::string symbol) {
    fields.push_back({std::move(name), TraceField::Kind::Symbol, 0, std::move(symbol)});
    return *this;
}
TraceLine& TraceLine::addText(std::string name, std::string text) {
    fields.push_back({std::move(name), TraceField::Kind::Text, 0, std::move(text)});
    return *this;
}

// Describes a graphic found in the file, not a call, so the call name is a fixed word instead of
// one taken from an event.
TraceLine EmbeddedLine(const EmbeddedGraphic& g) {
    TraceLine line;
    line.call = "embedded";
    line.addUnsigned("index", g.number)
        .addSymbol("type", NameOf(kEmbedTypes, g.type))
        .addUnsigned("offset", g.offset)
        .addUnsigned("length", g.length);
    return line;
}

TraceLine QuickTimeLine(ByteSource& file, const EmbeddedGraphic& g) {
    TraceLine line = EmbeddedLine(g);
    std::vector<uint8_t> data(g.length);
    uint32_t got = 0;
    // A graphic of length 0 is not read at all. A failed read counts as no bytes, whatever number
    // it reported.
    if (!data.empty() && !file.readAt(g.offset, data.data(), g.length, &got)) got = 0;
    // Cut to what was really read, so neither the count nor the hash covers the zeros the buffer
    // started with. A short read shows as bytes being less than length.
    data.resize(got);
    char digest[20];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Fnv1a64(data)));
    line.addUnsigned("bytes", data.size()).addSymbol("fnv", digest);
    return line;
}

std::string ColorText(ColorValue color) {
    // A value with anything in its top byte is not a plain color, so it is printed whole, as eight
    // hex digits.
    if (color >> 24) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%08X", color);
        return buffer;
    }
    char buffer[8];
    // The low byte comes first: 0x00332211 prints as #112233. Seven characters and the terminator
    // fill the buffer exactly.
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    return buffer;
}

std::string ObjectName(uint32_t code) { return NameOf(kObjects, code); }
std::string AttributeName(uint32_t code) { return NameOf(kAttributes, code); }

// The 64-bit FNV-1a hash. Each byte is mixed in before the multiplication, and the product wraps
// modulo 2^64 by design. Changing the order or either constant would change the digests and break
// comparison with earlier traces.
uint64_t Fnv1a64(std::span<const uint8_t> bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Turns one event into a line. Open, section and read events are finished inside the switch; calls
// go on to the routine table.
TraceLine DecodeEvent(const Event& e) {
    TraceLine line;
    line.call = e.name();
    switch (e.type) {
    case EventType::Open: OpenLine(line, e); return line;
    case EventType::Section:
        line.addUnsigned("status", static_cast<uint32_t>(e.answer));
        return line;
    case EventType::Read:
        line.addUnsigned("number", e.arg(0)).addUnsigned("position", e.arg(1));
        // The result appears when the read returned something other than 0.
        Expect(line, "result", static_cast<uint32_t>(e.answer), 0);
        return line;
    case EventType::Call: break;
    }
    for (const RoutineDecoder& d : kDecoders) {
        if (d.id != e.routine) continue;
        if (d.decode) d.decode(line, e);
        return line;
    }
    // A routine without a table entry is still traced: its id and its raw arguments are printed as
    // arg0, arg1 and so on.
    line.add("id", e.routine);
    for (size_t i = 0; i < e.args.size(); ++i)
        line.addUnsigned("arg" + std::to_string(i), e.args[i]);
    return line;
}

// Joins the fields with single spaces, for example: embedded index=1 type=EMBED_BITMAP offset=512
// length=40.
std::string TextLine(const TraceLine& line) {
    std::string out = line.call;
    for (const TraceField& f : line.fields) {
        out += ' ';
        if (!f.name.empty()) {
            out += f.name;
            out += '=';
        }
        out += FieldValue(f);
    }
    return out;
}

// Writes one object per line, with the keys in the order the fields were added.
std::string JsonLine(const TraceLine& line) {
    std::string out = "{\"call\":";
    JsonEscape(out, line.call);
    for (const TraceField& f : line.fields) {
        out += ',';
        // The bare item code of a vector item is named "item" in JSON.
        JsonEscape(out, f.name.empty() ? std::string("item") : f.name);
        out += ':';
        switch (f.kind) {
        case TraceField::Kind::Signed:
        case TraceField::Kind::Unsigned: out += FieldValue(f); break;
        // FieldValue has already quoted and escaped text. Sending it through JsonEscape again
        // would escape it twice.
        case TraceField::Kind::Text: out += FieldValue(f); break;
        // Hex, color and symbol values become JSON strings; signed and unsigned numbers above stay
        // bare.
        default: JsonEscape(out, f.text); break;
        }
    }
    out += '}';
    return out;
}

std::string FormatEvent(const Event& event, bool json) {
    TraceLine line = DecodeEvent(event);
    return json ? JsonLine(line) : TextLine(line);
}

// Every line ends in a newline, the last one included, and an empty list gives an empty string.
std::string FormatTrace(std::span<const Event> events, bool json) {
    std::string out;
    for (const Event& e : events) {
        out += FormatEvent(e, json);
        out += '\n';
    }
    return out;
}

}  // namespace razori::host
