// The opcodes that carry pixels, the BitMap or PixMap header they share, and
// the measurement of a bitmap opcode (BitsRect, BitsRgn, PackBitsRect,
// PackBitsRgn, DirectBitsRect, DirectBitsRgn) in a picture: read the header
// fields the embedded bitmap needs, pass over the colour table, the
// rectangles, the mode and the mask region, and walk the pixel data without
// decoding them.
#include "razori/input/input_buffer.h"
#include "razori/interface/routines.h"
#include "razori/picture/picture.h"
#include "razori/picture/pixmap.h"

namespace razori {

namespace {

// Sizes of the PixMap fields and the colour table head, in file order.
constexpr uint8_t kFieldSizes[] = {2, 2, 4, 4, 4, 2, 2, 2, 2, 4, 4, 4, 4, 2, 2};
static_assert(sizeof kFieldSizes == static_cast<int>(PixMapField::Count));

// Reads the fields from `first` to `last` that `taken` names into `values`
// and passes over the others, each run of them in one skip.
void WalkFields(FilterProc* p, PixMapField first, PixMapField last, PixMapFields taken,
                uint32_t values[]) {
    int32_t pending = 0;  // bytes of untaken fields not yet skipped
    for (int f = static_cast<int>(first); f <= static_cast<int>(last); ++f) {
        if ((taken & Field(static_cast<PixMapField>(f))) == 0) {
            pending += kFieldSizes[f];
            continue;
        }
        if (pending != 0) SkipInput(p, pending);
        pending = 0;
        values[f] = kFieldSizes[f] == 4 ? ReadLong(p) : ReadWord(p);
    }
    if (pending != 0) SkipInput(p, pending);
}

uint16_t ValueOf(const uint32_t values[], PixMapField f) {
    return static_cast<uint16_t>(values[static_cast<int>(f)]);
}

// The row limit of a bitmap opcode: four times the pixels of a row, modulo
// 65536, but never less than what PackBits can need for a row of rowBytes
// bytes (one control byte per 128 bytes on top of the data): with 32-bit
// pixels four times the pixels is rowBytes itself, and with one-bit rows of
// 2048 bytes or more the product wraps, so the bare product would refuse
// well-formed rows. A pixelSize of 0 would divide by zero: such a row gets no
// limit at all.
RowLimit RowLimitOf(const FilterState& s) {
    if (s.bitmapPixelSize == 0) return {false, 0};
    uint32_t pixels = static_cast<uint32_t>(s.bitmapRowBytes) * 8u / s.bitmapPixelSize;
    uint32_t product = static_cast<uint16_t>(4u * pixels);
    uint32_t packBitsWorst = s.bitmapRowBytes + (s.bitmapRowBytes + 127u) / 128u;
    return {true, product > packBitsWorst ? product : packBitsWorst};
}

constexpr int32_t kRectSize = 8;
constexpr int32_t kModeSize = 2;

}  // namespace

const PixelForm* PixelFormOf(uint16_t opcode) {
    for (const PixelForm& form : kPixelForms)
        if (form.opcode == opcode) return &form;
    return nullptr;
}

PixMapHeader ReadPixMapHeader(FilterProc* p, const PixMapReading& how) {
    PixMapHeader h{};
    uint16_t rowBytes = ReadWord(p);
    h.rowBytes = rowBytes & how.rowBytesMask;
    ReadRect(p, h.bounds);
    // Version 1 has BitMaps only, whatever the flag bit says.
    h.pixMap = how.alwaysPixMap || (State(p).picVersion == 2 && (rowBytes & 0x8000) != 0);
    if (!h.pixMap) return h;
    uint32_t values[static_cast<int>(PixMapField::Count)] = {};
    WalkFields(p, PixMapField::PmVersion, PixMapField::PmReserved, how.fields, values);
    h.packType = ValueOf(values, PixMapField::PackType);
    h.pixelSize = ValueOf(values, PixMapField::PixelSize);
    h.cmpCount = ValueOf(values, PixMapField::CmpCount);
    return h;
}

uint16_t ReadColorTableHead(FilterProc* p, PixMapFields fields) {
    uint32_t values[static_cast<int>(PixMapField::Count)] = {};
    WalkFields(p, PixMapField::CtSeed, PixMapField::CtSize, fields | Field(PixMapField::CtSize),
               values);
    // ctSize is the number of entries minus one: 0xFFFF wraps to none.
    return static_cast<uint16_t>(ValueOf(values, PixMapField::CtSize) + 1);
}

bool SkipPixelRows(FilterProc* p, uint16_t rowBytes, uint16_t packType, uint32_t rows,
                   RowLimit limit) {
    if (IsPlainPacking(packType)) {
        SkipForward(p, static_cast<uint32_t>(rowBytes) * rows);
        return true;
    }
    for (; rows > 0; --rows) {
        // Once the input has failed, every count past the end reads as 0 and
        // the position stays put: stop rather than report the end once per row.
        if (Save(p).inputFailed) break;
        uint16_t count = ReadRowByteCount(p, rowBytes);
        if (limit.applies && count > limit.bytes) {
            Save(p).inputFailed = 1;
            return false;
        }
        SkipInput(p, count);  // an unsigned 16-bit count: never backwards
    }
    return true;
}

void SetBitmapRect(FilterProc* p, const int32_t rect[4]) {
    for (int i = 0; i < 4; ++i) State(p).bitmapRect[i] = rect[i];
}

uint32_t MeasureBitmapOpcode(FilterProc* p, bool* noGraphic) {
    FilterState& s = State(p);
    *noGraphic = false;
    uint32_t start = InputPosition(p);
    ReadOpcode(p);  // the value already in s.opcode
    const PixelForm* form = PixelFormOf(s.opcode);
    if (form == nullptr || form->pattern) {  // not a bitmap opcode: nothing to measure
        *noGraphic = true;
        return InputPosition(p) - start;
    }
    const MeasureRules& rules = *form->measure;

    if (HasBaseAddr(*form)) ReadLong(p);
    const PixMapHeader header = ReadPixMapHeader(
        p, {rules.rowBytesMask, false, Field(PixMapField::PackType) | Field(PixMapField::PixelSize)});
    s.bitmapRowBytes = header.rowBytes;
    SetBitmapRect(p, header.bounds);
    s.bitmapPackType = header.packType;
    s.bitmapPixelSize = header.pixMap ? header.pixelSize : 1;
    if (header.pixMap && HasColorTable(*form))
        SkipForward(p, 8u * ReadColorTableHead(p, 0));  // 8 bytes an entry

    for (int i = 0; i < 4; ++i) s.bitmapBounds[i] = header.bounds[i];
    s.bitmapSourceAt = InputPosition(p);
    s.bitmapMaskAt = 0;
    SkipInput(p, kRectSize);  // srcRect
    int32_t dstRect[4];
    ReadRect(p, dstRect);
    SkipInput(p, kModeSize);
    if (rules.zeroRowBytesIsEmpty && s.bitmapRowBytes == 0) {
        *noGraphic = true;
        return InputPosition(p) - start;
    }

    int16_t height = static_cast<int16_t>(header.bounds[3] - header.bounds[1]);
    Save(p).bitmapRowsLeft = static_cast<uint16_t>(height);

    if (form->maskRegion) {
        s.bitmapMaskAt = InputPosition(p);
        // A size below 2 would move backwards: SkipRemainder fails the input
        // instead, and the packed walk below then stops at once.
        uint16_t rgnSize = ReadWord(p);
        SkipRemainder(p, rgnSize, 2);
    }

    if (rules.narrowRowsUnpacked && RowsStoredUnpacked(s.bitmapRowBytes))
        s.bitmapPackType = kPackNone;
    s.bitmapPackType = EffectivePackType(s.bitmapPackType, s.bitmapRowBytes);

    uint32_t rows = Save(p).bitmapRowsLeft;
    if (!IsPlainPacking(s.bitmapPackType) && rules.signedRowCount)
        rows = height > 0 ? static_cast<uint32_t>(height) : 0u;
    if (!SkipPixelRows(p, s.bitmapRowBytes, s.bitmapPackType, rows, RowLimitOf(s)) &&
        !rules.overLimitKeepsLength)
        return 0;  // bitmapRect still holds bounds

    SetBitmapRect(p, dstRect);
    return InputPosition(p) - start;
}

}  // namespace razori
