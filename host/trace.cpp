#include "host/trace.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace razori::host {
namespace {

struct Name {
    uint32_t code;
    const char* name;
};

constexpr Name kObjects[] = {
    {VO_ELLIPSE, "VO_ELLIPSE"},       {VO_LINE, "VO_LINE"},
    {VO_POLY_BEGIN, "VO_POLY_BEGIN"}, {VO_POLY_END, "VO_POLY_END"},
    {VO_RECT, "VO_RECT"},             {VO_PATH_BEGIN, "VO_PATH_BEGIN"},
    {VO_PATH_END, "VO_PATH_END"},     {VO_ROUNDRECT, "VO_ROUNDRECT"},
    {VO_TEXT_FRAME, "VO_TEXT_FRAME"}, {VO_POLY_POINTS, "VO_POLY_POINTS"},
    {VO_ARC, "VO_ARC"},               {VO_PIE, "VO_PIE"},
    {VO_MOVE_TO, "VO_MOVE_TO"},       {VO_LINE_TO, "VO_LINE_TO"},
    {VO_TEXT_BEGIN, "VO_TEXT_BEGIN"}, {VO_TEXT_END, "VO_TEXT_END"},
    {VO_REGION_BEGIN, "VO_REGION_BEGIN"}, {VO_REGION_RECTS, "VO_REGION_RECTS"},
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
};

constexpr Name kPenStyles[] = {{RAZORI_PS_SOLID, "PS_SOLID"},
                               {RAZORI_PS_NULL, "PS_NULL"},
                               {RAZORI_PS_INSIDEFRAME, "PS_INSIDEFRAME"}};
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
constexpr Name kTransferModes[] = {
    {RAZORI_MODE_SRC_COPY, "srcCopy"},       {RAZORI_MODE_SRC_OR, "srcOr"},
    {RAZORI_MODE_SRC_XOR, "srcXor"},         {RAZORI_MODE_SRC_BIC, "srcBic"},
    {RAZORI_MODE_NOT_SRC_COPY, "notSrcCopy"}, {RAZORI_MODE_NOT_SRC_OR, "notSrcOr"},
    {RAZORI_MODE_NOT_SRC_XOR, "notSrcXor"},   {RAZORI_MODE_NOT_SRC_BIC, "notSrcBic"},
    {RAZORI_MODE_BLEND, "blend"},             {RAZORI_MODE_ADD_PIN, "addPin"},
    {RAZORI_MODE_ADD_OVER, "addOver"},        {RAZORI_MODE_SUB_PIN, "subPin"},
    {RAZORI_MODE_TRANSPARENT, "transparent"}, {RAZORI_MODE_ADD_MAX, "addMax"},
    {RAZORI_MODE_SUB_OVER, "subOver"},        {RAZORI_MODE_AD_MIN, "adMin"},
    {RAZORI_MODE_HILITE, "hilite"}};

std::string Hex(uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

template <size_t N>
std::string NameOf(const Name (&table)[N], uint32_t code) {
    for (const Name& n : table)
        if (n.code == code) return n.name;
    return Hex(code);
}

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

// Reads the i-th 32-bit little-endian word of a record (0 past its end).
uint32_t Word(const Event& e, size_t i) {
    uint32_t w = 0;
    if ((i + 1) * 4 <= e.record.size()) std::memcpy(&w, e.record.data() + i * 4, 4);
    return w;
}
int32_t SignedWord(const Event& e, size_t i) { return static_cast<int32_t>(Word(e, i)); }

// A contract constant: shown only when the filter passed something else.
void Expect(TraceLine& line, const char* name, uint32_t value, uint32_t expected) {
    if (value != expected) line.addUnsigned(name, value);
}

// Every 32-bit word of the record that no field names and that is not 0,
// as nonzero@<offset>=0x...; `named` holds the byte offsets of named words.
void UnnamedWords(TraceLine& line, const Event& e, std::initializer_list<size_t> named) {
    for (size_t offset = 0; offset + 4 <= e.record.size(); offset += 4) {
        bool isNamed = false;
        for (size_t n : named) isNamed = isNamed || n == offset;
        uint32_t w = Word(e, offset / 4);
        if (!isNamed && w != 0) line.addHex("nonzero@" + std::to_string(offset), w);
    }
}

void NullRecord(TraceLine& line, const Event& e) {
    if (e.nullPointer) line.addSymbol("record", "null");
}

// --------------------------------------------------------- item decoders

void Rect(TraceLine& line, const Event& e, size_t first) {
    line.add("left", SignedWord(e, first))
        .add("top", SignedWord(e, first + 1))
        .add("right", SignedWord(e, first + 2))
        .add("bottom", SignedWord(e, first + 3));
}

void Point(TraceLine& line, const Event& e, size_t first) {
    line.add("x", SignedWord(e, first)).add("y", SignedWord(e, first + 1));
}

void Points(TraceLine& line, const Event& e) {
    std::string text;
    for (size_t i = 0; (i + 1) * 8 <= e.record.size(); ++i) {
        if (i) text += ' ';
        text += std::to_string(SignedWord(e, 2 * i)) + "," + std::to_string(SignedWord(e, 2 * i + 1));
    }
    line.addUnsigned("count", e.record.size() / 8).addSymbol("points", text.empty() ? "-" : text);
}

// left,top,right,bottom of the rectangle at word `first`.
std::string RectText(const Event& e, size_t first) {
    return std::to_string(SignedWord(e, first)) + "," + std::to_string(SignedWord(e, first + 1)) +
           "," + std::to_string(SignedWord(e, first + 2)) + "," +
           std::to_string(SignedWord(e, first + 3));
}

void Rects(TraceLine& line, const Event& e) {
    std::string text;
    for (size_t i = 0; (i + 1) * 16 <= e.record.size(); ++i) {
        if (i) text += ' ';
        text += RectText(e, 4 * i);
    }
    line.addUnsigned("count", e.record.size() / 16).addSymbol("rects", text.empty() ? "-" : text);
}

// A Fixed number as decimals: 72, 72.5, -0.25 (to 1/65536, trailing zeros cut).
std::string FixedText(int64_t value, int fractionBits) {
    std::string sign = value < 0 ? "-" : "";
    uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
    uint64_t unit = uint64_t{1} << fractionBits;
    std::string out = sign + std::to_string(magnitude / unit);
    uint64_t fraction = magnitude % unit;
    if (fraction == 0) return out;
    // Nine decimal places hold a 2.30 fraction exactly enough to tell values apart.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09llu",
                  static_cast<unsigned long long>(fraction * 1000000000ull / unit));
    std::string text = digits;
    while (!text.empty() && text.back() == '0') text.pop_back();
    return out + "." + (text.empty() ? "0" : text);
}

std::string ModeText(uint32_t mode) {
    std::string name = NameOf(kTransferModes, mode & ~uint32_t{RAZORI_MODE_DITHER});
    return (mode & RAZORI_MODE_DITHER) ? name + "+dither" : name;
}

// A four-character code as its characters when they are printable.
std::string FourCC(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((code >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) return Hex(code);
        text += c;
    }
    return text;
}

void RegionBegin(TraceLine& l, const Event& e) {
    l.addSymbol("use", NameOf(kRegionUses, Word(e, 0)));
    Rect(l, e, 1);
    l.addUnsigned("rectCount", Word(e, 5));
    if (Word(e, 6) == RAZORI_REGION_APPROXIMATED)
        l.addSymbol("flags", "approximated");
    else if (Word(e, 6) != 0)
        l.addHex("flags", Word(e, 6));
}

void Resolution(TraceLine& l, const Event& e) {
    l.addSymbol("hRes", FixedText(Word(e, 0), 16)).addSymbol("vRes", FixedText(Word(e, 1), 16));
}

void BitmapSource(TraceLine& l, const Event& e) {
    l.addUnsigned("index", Word(e, 0))
        .addHex("opcode", Word(e, 1))
        .addSymbol("bounds", RectText(e, 2))
        .addSymbol("src", RectText(e, 6))
        .addSymbol("dst", RectText(e, 10))
        .addSymbol("mode", ModeText(Word(e, 14)))
        .addColor("opColor", Word(e, 15))
        .addUnsigned("maskFollows", Word(e, 16));
}

// The fields of a QtImageDescription at word `first`, names prefixed.
void ImageDescription(TraceLine& l, const Event& e, size_t first, const std::string& prefix) {
    l.addText(prefix + "codec", FourCC(Word(e, first)))
        .add(prefix + "width", SignedWord(e, first + 1))
        .add(prefix + "height", SignedWord(e, first + 2))
        .addUnsigned(prefix + "depth", Word(e, first + 3))
        .addUnsigned(prefix + "dataSize", Word(e, first + 4))
        .addUnsigned(prefix + "descriptionOffset", Word(e, first + 5))
        .addUnsigned(prefix + "descriptionLength", Word(e, first + 6))
        .addUnsigned(prefix + "dataOffset", Word(e, first + 7))
        .addUnsigned(prefix + "dataLength", Word(e, first + 8));
}

void QuickTime(TraceLine& l, const Event& e) {
    l.addUnsigned("index", Word(e, 0)).addHex("opcode", Word(e, 1));
    std::string matrix;
    for (size_t i = 0; i < 9; ++i) {
        if (i) matrix += i % 3 == 0 ? ";" : ",";
        matrix += FixedText(SignedWord(e, 2 + i), i % 3 == 2 ? 30 : 16);
    }
    l.addSymbol("matrix", matrix);
    if (Word(e, 1) == 0x8200) {
        l.addSymbol("src", RectText(e, 11)).addSymbol("mode", ModeText(Word(e, 15)));
        ImageDescription(l, e, 16, "");
    }
    l.addUnsigned("hasMatte", Word(e, 25));
    if (Word(e, 25)) {
        l.addSymbol("matteRect", RectText(e, 26));
        ImageDescription(l, e, 30, "matte.");
    }
    l.addUnsigned("hasMask", Word(e, 39));
}

struct ItemDecoder {
    uint32_t code;
    uint32_t size; // the record's size by the catalogue; 0 for variable items
    bool variable;
    void (*decode)(TraceLine&, const Event&);
};

constexpr ItemDecoder kObjectDecoders[] = {
    {VO_ELLIPSE, 16, false, [](TraceLine& l, const Event& e) { Rect(l, e, 0); }},
    {VO_LINE, 16, false,
     [](TraceLine& l, const Event& e) {
         l.add("x1", SignedWord(e, 0))
             .add("y1", SignedWord(e, 1))
             .add("x2", SignedWord(e, 2))
             .add("y2", SignedWord(e, 3));
     }},
    {VO_POLY_BEGIN, 8, false,
     [](TraceLine& l, const Event& e) {
         uint32_t kind = Word(e, 0);
         l.addSymbol("kind", kind == 1 ? "open" : kind == 2 ? "closed" : std::to_string(kind))
             .addUnsigned("pointCount", Word(e, 1));
     }},
    {VO_POLY_END, 0, false, nullptr},
    {VO_RECT, 16, false, [](TraceLine& l, const Event& e) { Rect(l, e, 0); }},
    {VO_PATH_BEGIN, 24, false,
     [](TraceLine& l, const Event& e) {
         Expect(l, "recordSize", Word(e, 0), 24);
         Rect(l, e, 1);
         Expect(l, "zero", Word(e, 5), 0);
     }},
    {VO_PATH_END, 0, false, nullptr},
    {VO_ROUNDRECT, 24, false,
     [](TraceLine& l, const Event& e) {
         Rect(l, e, 0);
         l.add("ovalWidth", SignedWord(e, 4)).add("ovalHeight", SignedWord(e, 5));
     }},
    {VO_TEXT_FRAME, 16, false,
     [](TraceLine& l, const Event& e) {
         l.add("left", SignedWord(e, 0)).add("top", SignedWord(e, 1));
         Expect(l, "zero1", Word(e, 2), 0);
         Expect(l, "zero2", Word(e, 3), 0);
     }},
    {VO_POLY_POINTS, 0, true, Points},
    {VO_ARC, 24, false,
     [](TraceLine& l, const Event& e) {
         Rect(l, e, 0);
         l.add("firstAngle", SignedWord(e, 4)).add("secondAngle", SignedWord(e, 5));
     }},
    {VO_PIE, 24, false,
     [](TraceLine& l, const Event& e) {
         Rect(l, e, 0);
         l.add("firstAngle", SignedWord(e, 4)).add("secondAngle", SignedWord(e, 5));
     }},
    {VO_MOVE_TO, 8, false, [](TraceLine& l, const Event& e) { Point(l, e, 0); }},
    {VO_LINE_TO, 8, false, [](TraceLine& l, const Event& e) { Point(l, e, 0); }},
    {VO_TEXT_BEGIN, 0, false, nullptr},
    {VO_TEXT_END, 0, false, nullptr},
    {VO_REGION_BEGIN, sizeof(VoRegionBegin), false, RegionBegin},
    {VO_REGION_RECTS, 0, true, Rects},
    {VO_REGION_END, 0, false, nullptr},
};

constexpr ItemDecoder kAttributeDecoders[] = {
    {VA_PEN, 16, false,
     [](TraceLine& l, const Event& e) {
         l.addSymbol("style", NameOf(kPenStyles, Word(e, 0)))
             .add("width", SignedWord(e, 1))
             .add("height", SignedWord(e, 2))
             .addColor("color", Word(e, 3));
     }},
    {VA_BRUSH, 12, false,
     [](TraceLine& l, const Event& e) {
         l.addSymbol("style", NameOf(kBrushStyles, Word(e, 0)))
             .addColor("color", Word(e, 1))
             .addUnsigned("pattern", Word(e, 2));
     }},
    {VA_DRAW_MODE, 4, false,
     [](TraceLine& l, const Event& e) { l.addSymbol("rop", NameOf(kRops, Word(e, 0))); }},
    {VA_FORE_COLOR, 4, false,
     [](TraceLine& l, const Event& e) { l.addColor("color", Word(e, 0)); }},
    {VA_BACK_COLOR, 4, false,
     [](TraceLine& l, const Event& e) { l.addColor("color", Word(e, 0)); }},
    {VA_TRANSFORM, 44, false,
     [](TraceLine& l, const Event& e) {
         Expect(l, "one", Word(e, 0), 1);
         Expect(l, "twelve", Word(e, 1), 12);
         l.add("offsetX", SignedWord(e, 4)).add("offsetY", SignedWord(e, 5));
         UnnamedWords(l, e, {0, 4, 16, 20});
     }},
    {VA_CLIP, 4, false,
     [](TraceLine& l, const Event& e) { l.addUnsigned("value", Word(e, 0)); }},
    {VA_BITMAP_SOURCE, sizeof(VaBitmapSource), false, BitmapSource},
    {VA_QUICKTIME, sizeof(VaQuickTime), false, QuickTime},
    {VA_RESOLUTION, sizeof(VaResolution), false, Resolution},
};

template <size_t N>
void Item(TraceLine& line, const Event& e, const ItemDecoder (&table)[N], std::string name) {
    uint32_t code = e.arg(0), size = e.arg(1);
    line.addSymbol("", std::move(name));
    const ItemDecoder* decoder = nullptr;
    for (const ItemDecoder& d : table)
        if (d.code == code) decoder = &d;
    if (!decoder) {
        line.addUnsigned("size", size);
        if (e.nullPointer)
            line.addSymbol("data", "null");
        else
            line.addSymbol("data", e.record.empty() ? "-" : HexBytes(e.record));
        return;
    }
    if (decoder->variable || size != decoder->size) line.addUnsigned("size", size);
    if (size == 0 && !e.nullPointer) line.addSymbol("data", "non-null");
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
    if (code >= 0x20 && code < 0x7F) l.addText("char", std::string(1, static_cast<char>(code)));
}

void Break(TraceLine& l, const Event& e) {
    l.addUnsigned("kind", e.arg(0));
    Expect(l, "zero", e.arg(1), 0);
    l.add("answer", e.answer);
}

void BitmapHeaderLine(TraceLine& l, const Event& e) {
    NullRecord(l, e);
    if (e.nullPointer) return;
    Expect(l, "recordSize", Word(e, 0), 52);
    l.addHex("format", Word(e, 1))
        .addUnsigned("width", Word(e, 2))
        .addUnsigned("height", Word(e, 3));
    Expect(l, "width2", Word(e, 4), Word(e, 2));
    Expect(l, "one1", Word(e, 5), 1);
    l.addUnsigned("bitsPerPixel", Word(e, 6));
    Expect(l, "one2", Word(e, 7), 1);
    l.addUnsigned("ppiX", Word(e, 8)).addUnsigned("ppiY", Word(e, 9));
    UnnamedWords(l, e, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36});
}

void PaletteEntry(TraceLine& l, const Event& e) {
    l.addUnsigned("red", e.arg(0)).addUnsigned("green", e.arg(1)).addUnsigned("blue", e.arg(2));
}

void ScanLine(TraceLine& l, const Event& e) {
    NullRecord(l, e);
    if (e.nullPointer) return;
    char digest[20];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(Fnv1a64(e.record)));
    l.addUnsigned("bytes", e.record.size()).addSymbol("fnv", digest);
}

void FontEntry(TraceLine& l, const Event& e) {
    l.addUnsigned("font", e.arg(0)).addUnsigned("family", e.arg(1));
    if (e.nullPointer)
        l.addSymbol("name", "null");
    else
        l.addText("name", e.text);
}

void VectorHeaderLine(TraceLine& l, const Event& e) {
    NullRecord(l, e);
    if (e.nullPointer) return;
    Expect(l, "recordSize", Word(e, 0), 48);
    Rect(l, e, 1);
    l.addUnsigned("unitsX", Word(e, 5))
        .addUnsigned("unitsY", Word(e, 6))
        .addHex("flags", Word(e, 7))
        .addColor("color", Word(e, 8))
        .addSymbol("bkStyle", NameOf(kBrushStyles, Word(e, 9)))
        .addColor("bkColor", Word(e, 10))
        .addUnsigned("bkPattern", Word(e, 11));
}

void VectorObject(TraceLine& l, const Event& e) {
    Item(l, e, kObjectDecoders, ObjectName(e.arg(0)));
}
void VectorAttribute(TraceLine& l, const Event& e) {
    Item(l, e, kAttributeDecoders, AttributeName(e.arg(0)));
}

void EmbedDescribe(TraceLine& l, const Event& e) {
    NullRecord(l, e);
    if (e.nullPointer) return;
    Expect(l, "recordSize", Word(e, 0), 1200);
    Expect(l, "one", Word(e, 2), 1);
    l.addUnsigned("fileId", Word(e, 3))
        .add("width", SignedWord(e, 5))
        .add("height", SignedWord(e, 4));
    Expect(l, "height2", Word(e, 10), Word(e, 4));
    Expect(l, "width2", Word(e, 11), Word(e, 5));
    l.addUnsigned("kindFlags", Word(e, 32));
    Expect(l, "four", Word(e, 37), 4);
    l.addUnsigned("offset", Word(e, 166)).addUnsigned("length", Word(e, 167));
    UnnamedWords(l, e, {0, 8, 12, 16, 20, 40, 44, 128, 148, 664, 668});
}

void EmbedBegin(TraceLine& l, const Event& e) {
    l.addSymbol("type", NameOf(kEmbedTypes, e.arg(0))).addUnsigned("index", e.arg(1));
    Expect(l, "zero", e.arg(2), 0);
}

void EmbedEnd(TraceLine& l, const Event& e) {
    l.addSymbol("type", NameOf(kEmbedTypes, e.arg(0))).addUnsigned("index", e.arg(1));
}

void EmbedPlace(TraceLine& l, const Event& e) {
    Expect(l, "zero", e.arg(0), 0);
    l.addUnsigned("index", e.arg(1));
    NullRecord(l, e);
    if (e.nullPointer) return;
    Expect(l, "one", Word(e, 0), 1);
    Expect(l, "two", Word(e, 1), 2);
    l.add("left", SignedWord(e, 2))
        .add("top", SignedWord(e, 3))
        .add("width", SignedWord(e, 19))
        .add("height", SignedWord(e, 20));
    Expect(l, "one2", Word(e, 44), 1);
    UnnamedWords(l, e, {0, 4, 8, 12, 76, 80, 176});
}

void DefinePattern(TraceLine& l, const Event& e) {
    Expect(l, "one", e.arg(0), 1);
    Expect(l, "recordSize", e.arg(1), 40);
    Expect(l, "one2", e.arg(2), 1);
    l.add("id", e.answer);
    NullRecord(l, e);
    if (e.nullPointer) return;
    static constexpr uint32_t kHeader[] = {1, 8, 8, 2, 1, 1};
    static const char* const kNames[] = {"p.one",   "p.width",  "p.height",
                                         "p.bytesPerRow", "p.planes", "p.bitsPerPixel"};
    for (size_t i = 0; i < 6; ++i) Expect(l, kNames[i], Word(e, i), kHeader[i]);
    l.addSymbol("rows", HexBytes(std::span(e.record).subspan(24, 16)));
}

void TextAttribute(TraceLine& l, const Event& e) {
    l.addUnsigned("selector", e.arg(0))
        .addUnsigned("a", e.arg(1))
        .addUnsigned("b", e.arg(2))
        .addUnsigned("c", e.arg(3));
}

struct RoutineDecoder {
    int32_t id;
    Decoder decode;
};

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
    if (!info) return;
    l.addUnsigned("kind", info->kind).addHex("flags", info->flags);
    l.addText("typeName", std::string(info->typeName, strnlen(info->typeName, sizeof info->typeName)));
}

void JsonEscape(std::string& out, const std::string& text) {
    out += '"';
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
    case TraceField::Kind::Unsigned: return std::to_string(static_cast<uint64_t>(f.number));
    case TraceField::Kind::Hex:
    case TraceField::Kind::Color:
    case TraceField::Kind::Symbol: return f.text;
    case TraceField::Kind::Text: {
        std::string out;
        JsonEscape(out, f.text);
        return out;
    }
    }
    return {};
}

} // namespace

TraceLine& TraceLine::add(std::string name, int64_t value) {
    fields.push_back({std::move(name), TraceField::Kind::Signed, value, {}});
    return *this;
}
TraceLine& TraceLine::addUnsigned(std::string name, uint64_t value) {
    fields.push_back({std::move(name), TraceField::Kind::Unsigned, static_cast<int64_t>(value), {}});
    return *this;
}
TraceLine& TraceLine::addHex(std::string name, uint64_t value) {
    fields.push_back({std::move(name), TraceField::Kind::Hex, static_cast<int64_t>(value), Hex(value)});
    return *this;
}
TraceLine& TraceLine::addColor(std::string name, ColorValue value) {
    fields.push_back({std::move(name), TraceField::Kind::Color, value, ColorText(value)});
    return *this;
}
TraceLine& TraceLine::addSymbol(std::string name, std::string symbol) {
    fields.push_back({std::move(name), TraceField::Kind::Symbol, 0, std::move(symbol)});
    return *this;
}
TraceLine& TraceLine::addText(std::string name, std::string text) {
    fields.push_back({std::move(name), TraceField::Kind::Text, 0, std::move(text)});
    return *this;
}

std::string ColorText(ColorValue color) {
    if (color >> 24) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%08X", color);
        return buffer;
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    return buffer;
}

std::string ObjectName(uint32_t code) { return NameOf(kObjects, code); }
std::string AttributeName(uint32_t code) { return NameOf(kAttributes, code); }

uint64_t Fnv1a64(std::span<const uint8_t> bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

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
        Expect(line, "result", static_cast<uint32_t>(e.answer), 0);
        return line;
    case EventType::Call: break;
    }
    for (const RoutineDecoder& d : kDecoders) {
        if (d.id != e.routine) continue;
        if (d.decode) d.decode(line, e);
        return line;
    }
    line.add("id", e.routine);
    for (size_t i = 0; i < e.args.size(); ++i) line.addUnsigned("arg" + std::to_string(i), e.args[i]);
    return line;
}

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
        case TraceField::Kind::Text: out += FieldValue(f); break;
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

std::string FormatTrace(std::span<const Event> events, bool json) {
    std::string out;
    for (const Event& e : events) {
        out += FormatEvent(e, json);
        out += '\n';
    }
    return out;
}

} // namespace razori::host
