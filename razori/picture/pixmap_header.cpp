// Measuring a bitmap opcode (BitsRect, BitsRgn, PackBitsRect, PackBitsRgn,
// DirectBitsRect, DirectBitsRgn): read the BitMap or PixMap header fields the
// embedded bitmap needs, pass over the colour table, the rectangles, the mode
// and the mask region, and walk the pixel data without decoding them.
#include "razori/input/input_buffer.h"
#include "razori/interface/routines.h"
#include "razori/picture/picture.h"

namespace razori {

namespace {

// The two indexed Rect forms are measured by slightly different rules from
// the Rgn and the direct forms.
struct MeasureRules {
    uint16_t rowBytesMask;      // bits of rowBytes that count bytes per row
    bool zeroRowBytesIsEmpty;   // rowBytes 0: no graphic, stop after the mode
    bool narrowRowsUnpacked;    // rows under 8 bytes are unpacked whatever packType says
    bool signedRowCount;        // the packed walk takes bottom - top as signed
    // An implausible row count ends the walk; the graphic keeps the bytes
    // consumed and dstRect, where the other forms report length 0 at bounds.
    bool overLimitKeepsLength;
};

constexpr MeasureRules kRectRules{0x3FFF, true, true, true, true};
constexpr MeasureRules kOtherRules{0x7FFF, false, false, false, false};

// What each opcode carries around its pixel data.
struct OpcodeLayout {
    uint16_t opcode;
    bool baseAddr;    // the direct forms start with a base address
    bool colorTable;  // the indexed forms carry one after a PixMap
    bool maskRegion;  // the Rgn forms
    const MeasureRules* rules;
};

constexpr OpcodeLayout kLayouts[] = {
    {0x90, false, true, false, &kRectRules},    // BitsRect
    {0x91, false, true, true, &kOtherRules},    // BitsRgn
    {0x98, false, true, false, &kRectRules},    // PackBitsRect
    {0x99, false, true, true, &kOtherRules},    // PackBitsRgn
    {0x9A, true, false, false, &kOtherRules},   // DirectBitsRect
    {0x9B, true, false, true, &kOtherRules},    // DirectBitsRgn
};

const OpcodeLayout* LayoutOf(uint16_t opcode) {
    for (const OpcodeLayout& layout : kLayouts)
        if (layout.opcode == opcode) return &layout;
    return nullptr;
}

// PixMap fields between packType and pixelSize (packSize, hRes, vRes,
// pixelType) and after it (cmpCount, cmpSize, planeBytes, pmTable, pmReserved).
constexpr int32_t kBeforePackType = 2;
constexpr int32_t kBeforePixelSize = 14;
constexpr int32_t kAfterPixelSize = 16;
constexpr int32_t kBeforeCtSize = 6;  // ctSeed, ctFlags
constexpr uint32_t kColorEntrySize = 8;
constexpr int32_t kRectSize = 8;
constexpr int32_t kModeSize = 2;
constexpr uint16_t kMaxOneByteCount = 250;

void StoreRect(FilterProc* p, const int32_t rect[4]) {
    for (int i = 0; i < 4; ++i) State(p).bitmapRect[i] = rect[i];
}

// Reads the PixMap fields after bounds, and the colour table of the indexed
// forms.
void ReadPixMapExtension(FilterProc* p, const OpcodeLayout& layout) {
    FilterState& s = State(p);
    SkipInput(p, kBeforePackType);
    s.bitmapPackType = ReadWord(p);
    SkipInput(p, kBeforePixelSize);
    s.bitmapPixelSize = ReadWord(p);
    SkipInput(p, kAfterPixelSize);
    if (!layout.colorTable) return;
    SkipInput(p, kBeforeCtSize);
    // ctSize 0xFFFF wraps to no entries.
    uint16_t entries = static_cast<uint16_t>(ReadWord(p) + 1);
    SkipForward(p, kColorEntrySize * entries);
}

// Four times the pixels of a row, modulo 65536, but never less than what
// PackBits can need for a row of rowBytes bytes (one control byte per 128
// bytes on top of the data): with 32-bit pixels four times the pixels is
// rowBytes itself, and with one-bit rows of 2048 bytes or more the product
// wraps, so the bare product would refuse well-formed rows. A pixelSize of 0
// would divide by zero: such a row gets no limit at all.
struct RowLimit {
    bool applies;
    uint32_t bytes;
};

RowLimit RowLimitOf(const FilterState& s) {
    if (s.bitmapPixelSize == 0) return {false, 0};
    uint32_t pixels = static_cast<uint32_t>(s.bitmapRowBytes) * 8u / s.bitmapPixelSize;
    uint32_t product = static_cast<uint16_t>(4u * pixels);
    uint32_t packBitsWorst = s.bitmapRowBytes + (s.bitmapRowBytes + 127u) / 128u;
    return {true, product > packBitsWorst ? product : packBitsWorst};
}

enum class Walk { kDone, kOverLimit };

// Walks `rows` packed rows: a byte count (one byte for narrow rows, a word
// for wide ones) and that many bytes each.
Walk WalkPackedRows(FilterProc* p, uint32_t rows) {
    FilterState& s = State(p);
    RowLimit limit = RowLimitOf(s);
    bool wide = s.bitmapRowBytes > kMaxOneByteCount;
    for (; rows > 0; --rows) {
        // Once the input has failed the read call ends after this opcode;
        // walking on would only read zeros past the end, reporting the end
        // once per row, without moving the position.
        if (Save(p).inputFailed) break;
        uint16_t count = wide ? ReadWord(p) : ReadByte(p);
        if (limit.applies && count > limit.bytes) {
            Save(p).inputFailed = 1;
            return Walk::kOverLimit;
        }
        SkipInput(p, count);  // an unsigned 16-bit count: never backwards
    }
    return Walk::kDone;
}

}  // namespace

uint32_t MeasureBitmapOpcode(FilterProc* p, bool* noGraphic) {
    FilterState& s = State(p);
    *noGraphic = false;
    uint32_t start = InputPosition(p);
    ReadOpcode(p);  // the value already in s.opcode
    const OpcodeLayout* layout = LayoutOf(s.opcode);
    if (layout == nullptr) {  // not a bitmap opcode: nothing to measure
        *noGraphic = true;
        return InputPosition(p) - start;
    }
    const MeasureRules& rules = *layout->rules;

    s.bitmapPackType = 0;
    s.bitmapPixelSize = 1;
    if (layout->baseAddr) ReadLong(p);
    uint16_t rowBytes = ReadWord(p);
    bool isPixMap = (rowBytes & 0x8000) != 0;
    s.bitmapRowBytes = rowBytes & rules.rowBytesMask;
    int32_t bounds[4];
    ReadRect(p, bounds);
    StoreRect(p, bounds);
    // Version 1 has BitMaps only, whatever the flag bit says.
    if (s.picVersion == 2 && isPixMap) ReadPixMapExtension(p, *layout);

    SkipInput(p, kRectSize);  // srcRect
    int32_t dstRect[4];
    ReadRect(p, dstRect);
    SkipInput(p, kModeSize);
    if (rules.zeroRowBytesIsEmpty && s.bitmapRowBytes == 0) {
        *noGraphic = true;
        return InputPosition(p) - start;
    }

    int16_t height = static_cast<int16_t>(bounds[3] - bounds[1]);
    Save(p).bitmapRowsLeft = static_cast<uint16_t>(height);

    if (layout->maskRegion) {
        // A size below 2 would move backwards: SkipRemainder fails the input
        // instead, and the packed walk below then stops at once.
        uint16_t rgnSize = ReadWord(p);
        SkipRemainder(p, rgnSize, 2);
    }

    bool narrow = s.bitmapRowBytes < 8;
    if (narrow && (rules.narrowRowsUnpacked || s.bitmapPackType == 0)) s.bitmapPackType = 1;

    if (s.bitmapPackType == 1 || s.bitmapPackType == 2) {
        SkipForward(p, static_cast<uint32_t>(s.bitmapRowBytes) * Save(p).bitmapRowsLeft);
    } else {
        uint32_t rows = rules.signedRowCount ? (height > 0 ? static_cast<uint32_t>(height) : 0u)
                                             : Save(p).bitmapRowsLeft;
        if (WalkPackedRows(p, rows) == Walk::kOverLimit && !rules.overLimitKeepsLength)
            return 0;  // bitmapRect still holds bounds
    }

    StoreRect(p, dstRect);
    return InputPosition(p) - start;
}

}  // namespace razori
