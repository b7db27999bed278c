// The opcode table: for every 16-bit opcode value its handler, its kind and
// the length of its data.
#include "razori/picture/opcode_table.h"

#include <array>

#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/picture/extended.h"
#include "razori/picture/picture.h"
#include "razori/picture/pixmap.h"

namespace razori {

namespace {

struct OpcodeRange {
    uint16_t first;
    uint16_t last;
    OpcodeRule rule;
};

constexpr OpcodeRule Nothing() { return {nullptr, OpcodeKind::Data, Length::None, 0}; }
constexpr OpcodeRule Skip(Length length, uint16_t bytes = 0) {
    return {nullptr, OpcodeKind::Data, length, bytes};
}
constexpr OpcodeRule SkipFixed(uint16_t bytes) { return Skip(Length::Fixed, bytes); }
// A handler whose data a reader that passes over them skips by `length`.
constexpr OpcodeRule Read(OpcodeHandler handler, Length length, uint16_t bytes = 0) {
    return {handler, OpcodeKind::Data, length, bytes};
}
constexpr OpcodeRule ReadFixed(OpcodeHandler handler, uint16_t bytes) {
    return Read(handler, Length::Fixed, bytes);
}
constexpr OpcodeRule Draw(OpcodeHandler handler) {
    return {handler, OpcodeKind::Drawing, Length::AsRead, 0};
}
constexpr OpcodeRule Inert(Length length = Length::None) {
    return {nullptr, OpcodeKind::Inert, length, 0};
}
// Inert but for the extended report, which the handler alone knows of; it
// reads nothing.
constexpr OpcodeRule InertDrawnWhenExtended(OpcodeHandler handler) {
    return {handler, OpcodeKind::Inert, Length::None, 0};
}

// Data the loop reads and drops rather than skips.
void ReadAndDrop(FilterProc* p, ReadCall&);
// 0xFFFF: a length long of exactly 65535 marks the input as failed.
void HandleReserved(FilterProc* p, ReadCall&);

// Every opcode value falls in exactly one range; the ranges are in order.
// This is the one list of where each opcode is handled. Beyond it: the
// opcodes that carry pixels (0x12-0x14, 0x90, 0x91, 0x98-0x9B) have their
// layout in kPixelForms (pixmap.h), which the measurement, the pattern
// reader and the section start of a 5015 stream all follow; the pre-scan
// acts on a few opcodes of its own (kScanRules, stream/prescan.cpp) and
// passes over the rest by the lengths here.
constexpr OpcodeRange kRanges[] = {
    {0x0000, 0x0000, Nothing()},                         // NOP
    {0x0001, 0x0001, Read(HandleClip, Length::AsRead)},  // Clip
    {0x0002, 0x0002, SkipFixed(8)},                      // BkPat: taken by the pre-scan
    {0x0003, 0x0003, ReadFixed(HandleTxFont, 2)},
    {0x0004, 0x0004, Read(HandleTxFace, Length::ByVersion)},
    {0x0005, 0x0005, SkipFixed(2)},  // TxMode
    {0x0006, 0x0006, ReadFixed(HandleSpExtra, 4)},
    {0x0007, 0x0007, ReadFixed(HandlePnSize, 4)},
    {0x0008, 0x0008, ReadFixed(HandlePnMode, 2)},
    {0x0009, 0x0009, ReadFixed(HandlePnPat, 8)},
    {0x000A, 0x000A, ReadFixed(HandleFillPat, 8)},
    {0x000B, 0x000B, ReadFixed(HandleOvSize, 4)},
    {0x000C, 0x000C, ReadFixed(HandleOrigin, 4)},
    {0x000D, 0x000D, ReadFixed(HandleTxSize, 2)},
    {0x000E, 0x000E, ReadFixed(HandleFgColor, 4)},
    {0x000F, 0x000F, ReadFixed(HandleBkColor, 4)},
    {0x0010, 0x0010, ReadFixed(HandleTxRatio, 8)},
    {0x0011, 0x0011, Read(ReadAndDrop, Length::ByVersion)},  // VersionOp
    {0x0012, 0x0014, Read(HandlePixPat, Length::AsRead)},    // BkPixPat, PnPixPat, FillPixPat
    {0x0015, 0x0015, SkipFixed(2)},                          // PnLocHFrac
    {0x0016, 0x0016, ReadFixed(ReadAndDrop, 2)},             // ChExtra
    {0x0017, 0x0019, Nothing()},
    {0x001A, 0x001A, ReadFixed(HandleRGBFgCol, 6)},
    {0x001B, 0x001B, ReadFixed(HandleRGBBkCol, 6)},
    {0x001C, 0x001C, Read(HandleHiliteMode, Length::None)},
    {0x001D, 0x001D, ReadFixed(HandleHiliteColor, 6)},
    {0x001E, 0x001E, Read(HandleDefHilite, Length::None)},
    {0x001F, 0x001F, ReadFixed(HandleOpColor, 6)},  // OpColor
    {0x0020, 0x0023, Draw(DrawLine)},               // Line ... ShortLineFrom
    {0x0024, 0x0027, Skip(Length::Word)},
    {0x0028, 0x002B, Draw(DrawText)},  // LongText ... DHDVText
    {0x002C, 0x002C, Read(HandleFontName, Length::Word)},
    {0x002D, 0x002D, SkipFixed(10)},       // lineJustify
    {0x002E, 0x002E, Skip(Length::Word)},  // glyphState
    {0x002F, 0x002F, Inert(Length::Word)},
    {0x0030, 0x0034, Draw(DrawShape)},  // rectangles
    {0x0035, 0x0037, SkipFixed(8)},
    {0x0038, 0x003C, Draw(DrawShape)},
    {0x003D, 0x003F, Nothing()},
    {0x0040, 0x0044, Draw(DrawShape)},  // rounded rectangles
    {0x0045, 0x0047, SkipFixed(8)},
    {0x0048, 0x004C, Draw(DrawShape)},
    {0x004D, 0x004F, Nothing()},
    {0x0050, 0x0054, Draw(DrawShape)},  // ovals
    {0x0055, 0x0057, SkipFixed(8)},
    {0x0058, 0x005C, Draw(DrawShape)},
    {0x005D, 0x005F, Nothing()},
    {0x0060, 0x0064, Draw(DrawShape)},  // arcs
    {0x0065, 0x0067, SkipFixed(12)},
    {0x0068, 0x006C, Draw(DrawShape)},
    {0x006D, 0x006F, SkipFixed(4)},
    {0x0070, 0x0074, Draw(DrawShape)},  // polygons
    {0x0075, 0x0077, Skip(Length::SizeWord)},
    {0x0078, 0x007C, Inert()},  // same-polygon forms
    {0x007D, 0x007F, Nothing()},
    {0x0080, 0x0084, Draw(DrawRegion)},  // regions
    {0x0085, 0x0087, Skip(Length::SizeWord)},
    {0x0088, 0x008C, InertDrawnWhenExtended(DrawRegion)},  // same-region forms
    {0x008D, 0x008F, Nothing()},
    {0x0090, 0x0091, Draw(DrawBitmapOpcode)},  // BitsRect, BitsRgn
    {0x0092, 0x0097, Skip(Length::Word)},
    {0x0098, 0x009B, Draw(DrawBitmapOpcode)},  // PackBits..., DirectBits...
    {0x009C, 0x009F, Skip(Length::Word)},
    {0x00A0, 0x00A0, ReadFixed(HandleShortComment, 2)},
    {0x00A1, 0x00A1, Read(HandleLongComment, Length::Comment)},
    {0x00A2, 0x00AF, Skip(Length::Word)},
    {0x00B0, 0x00CF, Nothing()},
    {0x00D0, 0x00FE, Skip(Length::Long)},
    {0x00FF, 0x00FF, Read(HandleEndPic, Length::None)},  // OpEndPic
    {0x0100, 0x0BFF, Skip(Length::TwiceHigh)},
    {0x0C00, 0x0C00, SkipFixed(24)},  // HeaderOp
    {0x0C01, 0x7EFF, Skip(Length::TwiceHighIn1506)},
    {0x7F00, 0x7FFF, SkipFixed(254)},
    {0x8000, 0x80FF, Nothing()},
    {0x8100, 0x81FF, Skip(Length::Long)},
    {0x8200, 0x8201, Read(HandleQuickTime, Length::Long)},  // Compressed, UncompressedQuickTime
    {0x8202, 0xFFFE, Skip(Length::Long)},
    {0xFFFF, 0xFFFF, Read(HandleReserved, Length::Long)},
};

constexpr bool RangesCoverEveryValue() {
    uint32_t next = 0;
    for (const OpcodeRange& r : kRanges) {
        if (r.first != next || r.last < r.first) return false;
        next = uint32_t{r.last} + 1;
    }
    return next == 0x10000;
}
static_assert(RangesCoverEveryValue(), "every opcode value has exactly one rule");

constexpr const OpcodeRule& ConstantRuleOf(uint16_t opcode) {
    const OpcodeRange* r = kRanges;
    while (r->last < opcode) ++r;
    return r->rule;
}

// The opcodes that carry pixels are those of kPixelForms: the bitmap opcodes
// are its drawing opcodes, the pixel patterns the state opcodes whose data
// their handler measures.
constexpr bool PixelFormsMatchTheRanges() {
    for (const PixelForm& form : kPixelForms) {
        const OpcodeRule& rule = ConstantRuleOf(form.opcode);
        OpcodeKind kind = form.pattern ? OpcodeKind::Data : OpcodeKind::Drawing;
        if (rule.kind != kind || rule.length != Length::AsRead) return false;
    }
    for (uint16_t op = 0x90; op <= 0x9F; ++op) {
        if (ConstantRuleOf(op).kind != OpcodeKind::Drawing) continue;
        bool found = false;
        for (const PixelForm& form : kPixelForms) found = found || form.opcode == op;
        if (!found) return false;
    }
    return true;
}
static_assert(PixelFormsMatchTheRanges(), "every bitmap opcode has its row in kPixelForms");

constexpr int kDirect = 0x100;  // opcodes below this are looked up directly

constexpr std::array<uint8_t, kDirect> BuildDirectIndex() {
    std::array<uint8_t, kDirect> index{};
    for (uint8_t i = 0; i < sizeof kRanges / sizeof kRanges[0]; ++i)
        for (uint32_t op = kRanges[i].first; op <= kRanges[i].last && op < kDirect; ++op)
            index[op] = i;
    return index;
}
constexpr std::array<uint8_t, kDirect> kDirectIndex = BuildDirectIndex();

constexpr int kFirstWide = [] {
    int i = 0;
    while (kRanges[i].first < kDirect) ++i;
    return i;
}();

}  // namespace

const OpcodeRule& RuleOf(uint16_t opcode) {
    if (opcode < kDirect) return kRanges[kDirectIndex[opcode]].rule;
    // The wide ranges are few: a binary search over them.
    int low = kFirstWide;
    int high = static_cast<int>(sizeof kRanges / sizeof kRanges[0]) - 1;
    while (low < high) {
        int mid = (low + high + 1) / 2;
        if (kRanges[mid].first <= opcode)
            low = mid;
        else
            high = mid - 1;
    }
    return kRanges[low].rule;
}

namespace {

// The data size of the lengths that are fixed once the opcode and the stream
// are known.
uint32_t FixedDataSize(const FilterState& s, uint16_t opcode, const OpcodeRule& rule) {
    switch (rule.length) {
    case Length::Fixed: return rule.bytes;
    case Length::ByVersion: return s.picVersion == 1 ? 1 : 2;
    case Length::TwiceHigh: return 2u * (opcode >> 8);
    case Length::TwiceHighIn1506: return s.fileId == RAZORI_FILE_PICT2 ? 2u * (opcode >> 8) : 24u;
    default: return 0;
    }
}

void ReadAndDrop(FilterProc* p, ReadCall&) {
    const FilterState& s = State(p);
    uint32_t n = FixedDataSize(s, s.opcode, RuleOf(s.opcode));
    for (uint32_t i = 0; i < n; ++i) ReadByte(p);
}

void HandleReserved(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    SkipOpcodeData(p, s.opcode, RuleOf(s.opcode));
    if (s.dataLength == 65535) Save(p).inputFailed = 1;
}

}  // namespace

void SkipOpcodeData(FilterProc* p, uint16_t opcode, const OpcodeRule& rule) {
    FilterState& s = State(p);
    switch (rule.length) {
    case Length::None:
    case Length::AsRead: return;
    case Length::Fixed:
    case Length::ByVersion:
    case Length::TwiceHigh:
    case Length::TwiceHighIn1506: SkipForward(p, FixedDataSize(s, opcode, rule)); return;
    case Length::Word:
        s.dataLength = ReadWord(p);
        SkipForward(p, s.dataLength);
        return;
    case Length::SizeWord:
        s.dataLength = ReadWord(p);
        SkipRemainder(p, s.dataLength, kSizeWordBytes);
        return;
    case Length::Long:
        s.dataLength = ReadLong(p);
        SkipForward(p, s.dataLength);
        return;
    case Length::Comment:
        ReadWord(p);  // the kind
        s.dataLength = ReadWord(p);
        SkipForward(p, s.dataLength);
        return;
    }
}

}  // namespace razori
