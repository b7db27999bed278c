// The opcodes that carry pixels (the six bitmap opcodes and the three pixel
// patterns) and the BitMap or PixMap header they share: one row per opcode,
// one reader of the header. A picture measures them (pixmap_header.cpp) and
// reports each as an embedded graphic (bitmap_opcodes.cpp,
// pixel_patterns.cpp); a 5015 stream reads one again to decode it
// (stream/bitmap_section.cpp, bitmap/scan_lines.cpp).
#ifndef RAZORI_PICTURE_PIXMAP_H
#define RAZORI_PICTURE_PIXMAP_H

#include <cstdint>
#include <utility>

#include "razori/runtime/routines.h"
#include "razori/picture/pixel_rows.h"
#include "razori/razori.h"

namespace razori {

// --- the opcodes -----------------------------------------------------------

// BitsRect and PackBitsRect are measured by slightly different rules from
// the Rgn and the direct forms.
struct MeasureRules {
    uint16_t rowBytesMask;     // bits of rowBytes that count bytes per row
    bool zeroRowBytesIsEmpty;  // rowBytes 0: no graphic, the measurement stops after the mode
    bool narrowRowsUnpacked;   // narrow rows are unpacked whatever packType says
    bool signedRowCount;       // the packed walk takes bottom - top as signed
    // An implausible row count ends the walk; the graphic keeps the bytes
    // consumed and dstRect, where the other forms report length 0 at bounds.
    bool overLimitKeepsLength;
};

enum class PixelKind : uint8_t {
    Indexed,  // a colour table follows the PixMap fields
    Direct,   // a base address leads the opcode's data; no colour table
};

struct PixelForm {
    uint16_t opcode;
    PixelKind pixels;
    bool pattern;                 // a pixel pattern: patType and the one-bit pattern lead, and
                                  // no rectangles, mode or mask follow the colour table
    bool maskRegion;              // the Rgn forms end their header with a region
    bool checksDataEnd;           // a graphic running past dataEnd is not reported
    const MeasureRules* measure;  // bitmap opcodes: how the picture measures them
};

inline constexpr MeasureRules kRectRules{0x3FFF, true, true, true, true};
inline constexpr MeasureRules kOtherRules{0x7FFF, false, false, false, false};

// One row per opcode that carries pixels; the opcode table checks at compile
// time that it sends exactly these opcodes to their handlers.
inline constexpr PixelForm kPixelForms[] = {
    // opcode, pixels, pattern, maskRegion, checksDataEnd, measure
    {0x12, PixelKind::Indexed, true, false, false, nullptr},       // BkPixPat
    {0x13, PixelKind::Indexed, true, false, false, nullptr},       // PnPixPat
    {0x14, PixelKind::Indexed, true, false, false, nullptr},       // FillPixPat
    {0x90, PixelKind::Indexed, false, false, false, &kRectRules},  // BitsRect
    {0x91, PixelKind::Indexed, false, true, true, &kOtherRules},   // BitsRgn
    {0x98, PixelKind::Indexed, false, false, false, &kRectRules},  // PackBitsRect
    {0x99, PixelKind::Indexed, false, true, true, &kOtherRules},   // PackBitsRgn
    {0x9A, PixelKind::Direct, false, false, true, &kOtherRules},   // DirectBitsRect
    {0x9B, PixelKind::Direct, false, true, true, &kOtherRules},    // DirectBitsRgn
};

// The row of an opcode that carries pixels, or null.
const PixelForm* PixelFormOf(uint16_t opcode);

inline bool HasBaseAddr(const PixelForm& form) { return form.pixels == PixelKind::Direct; }
inline bool HasColorTable(const PixelForm& form) { return form.pixels == PixelKind::Indexed; }

// --- the header ------------------------------------------------------------

// The fields after bounds when bit 15 of rowBytes marks a PixMap, then the
// head of the colour table, in file order.
enum class PixMapField : uint8_t {
    PmVersion,
    PackType,
    PackSize,
    HRes,
    VRes,
    PixelType,
    PixelSize,
    CmpCount,
    CmpSize,
    PlaneBytes,
    PmTable,
    PmReserved,
    CtSeed,  // the colour table
    CtFlags,
    CtSize,
    Count
};

// Which fields a reader takes; the others it passes over unread.
using PixMapFields = uint32_t;
constexpr PixMapFields Field(PixMapField f) { return PixMapFields{1} << static_cast<int>(f); }

// What the readers use of the header; a field not taken reads 0.
struct PixMapHeader {
    uint16_t rowBytes;  // masked as the reading asks
    bool pixMap;        // the PixMap fields were there
    int32_t bounds[4];  // left, top, right, bottom
    uint16_t packType;
    uint16_t pixelSize;
    uint16_t cmpCount;
};

namespace pixmap_fields {

// Sizes of the fields, in file order.
inline constexpr uint8_t kSizes[] = {2, 2, 4, 4, 4, 2, 2, 2, 2, 4, 4, 4, 4, 2, 2};
static_assert(sizeof kSizes == static_cast<int>(PixMapField::Count));

template <PixMapFields kTaken, int kField>
inline void ReadOrPass(FilterProc* p, uint32_t values[], int32_t& pending) {
    if constexpr ((kTaken & (PixMapFields{1} << kField)) != 0) {
        if (pending != 0) SkipInput(p, pending);
        pending = 0;
        values[kField] = kSizes[kField] == 4 ? ReadLong(p) : ReadWord(p);
    } else {
        pending += kSizes[kField];
    }
}

// Reads the fields from kFirst to kLast that kTaken names into `values` and
// passes over the others, each run of them in one skip. Unrolled at compile
// time: every reader's walk is a fixed sequence of reads and skips.
template <PixMapFields kTaken, PixMapField kFirst, PixMapField kLast>
inline void Walk(FilterProc* p, uint32_t values[]) {
    constexpr int first = static_cast<int>(kFirst);
    int32_t pending = 0;
    [&]<int... kI>(std::integer_sequence<int, kI...>) {
        (ReadOrPass<kTaken, first + kI>(p, values, pending), ...);
    }
    (std::make_integer_sequence<int, static_cast<int>(kLast) - first + 1>{});
    if (pending != 0) SkipInput(p, pending);
}

}  // namespace pixmap_fields

// Reads rowBytes and bounds and, when a PixMap follows (in version 2 only,
// bit 15 of rowBytes set, or always), its fields up to pmReserved, taking
// kFields and passing over the others unread. The input stands at rowBytes.
template <PixMapFields kFields>
PixMapHeader ReadPixMapHeader(FilterProc* p, uint16_t rowBytesMask, bool alwaysPixMap) {
    PixMapHeader h{};
    uint16_t rowBytes = ReadWord(p);
    h.rowBytes = rowBytes & rowBytesMask;
    ReadRect(p, h.bounds);
    // Version 1 has BitMaps only, whatever the flag bit says.
    h.pixMap = alwaysPixMap || (State(p).picVersion == 2 && (rowBytes & 0x8000) != 0);
    if (!h.pixMap) return h;
    uint32_t values[static_cast<int>(PixMapField::Count)] = {};
    pixmap_fields::Walk<kFields, PixMapField::PmVersion, PixMapField::PmReserved>(p, values);
    h.packType = static_cast<uint16_t>(values[static_cast<int>(PixMapField::PackType)]);
    h.pixelSize = static_cast<uint16_t>(values[static_cast<int>(PixMapField::PixelSize)]);
    h.cmpCount = static_cast<uint16_t>(values[static_cast<int>(PixMapField::CmpCount)]);
    return h;
}

// Reads the head of the colour table (ctSeed, ctFlags, ctSize), taking
// kFields among them; returns the number of entries that follow.
template <PixMapFields kFields>
uint16_t ReadColorTableHead(FilterProc* p) {
    uint32_t values[static_cast<int>(PixMapField::Count)] = {};
    pixmap_fields::Walk<kFields | Field(PixMapField::CtSize), PixMapField::CtSeed,
                        PixMapField::CtSize>(p, values);
    // ctSize is the number of entries minus one: 0xFFFF wraps to none.
    return static_cast<uint16_t>(values[static_cast<int>(PixMapField::CtSize)] + 1);
}

// Walks past `rows` rows of pixel data without decoding them: plain rows as
// one skip, packed rows count by count. With overLimitFails, a count above
// the row's limit (when one applies) marks the input as failed and ends the
// walk: the result is false.
bool SkipPixelRows(FilterProc* p, const PackedRow& row, uint32_t rows, bool overLimitFails);

// Copies a rectangle (left, top, right, bottom) into bitmapRect.
void SetBitmapRect(FilterProc* p, const int32_t rect[4]);

}  // namespace razori

#endif
