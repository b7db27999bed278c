// The opcodes that carry pixels, the BitMap or PixMap header they share, and
// the measurement of a bitmap opcode (BitsRect, BitsRgn, PackBitsRect,
// PackBitsRgn, DirectBitsRect, DirectBitsRgn) in a picture: read the header
// fields the embedded bitmap needs, pass over the colour table, the
// rectangles, the mode and the mask region, and walk the pixel data without
// decoding them.
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/picture/picture.h"
#include "razori/picture/pixmap.h"

namespace razori {

namespace {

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

constexpr int32_t kModeSize = 2;

}  // namespace

const PixelForm* PixelFormOf(uint16_t opcode) {
    for (const PixelForm& form : kPixelForms)
        if (form.opcode == opcode) return &form;
    return nullptr;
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
    const PixMapHeader header =
        ReadPixMapHeader<Field(PixMapField::PackType) | Field(PixMapField::PixelSize)>(
            p, rules.rowBytesMask, false);
    s.bitmapRowBytes = header.rowBytes;
    SetBitmapRect(p, header.bounds);
    s.bitmapPackType = header.packType;
    s.bitmapPixelSize = header.pixMap ? header.pixelSize : 1;
    if (header.pixMap && HasColorTable(*form))
        SkipForward(p, kColorSpecBytes * ReadColorTableHead<0>(p));

    for (int i = 0; i < 4; ++i) s.bitmapBounds[i] = header.bounds[i];
    s.bitmapSourceAt = InputPosition(p);
    s.bitmapMaskAt = 0;
    SkipInput(p, kRectBytes);  // srcRect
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
        SkipRemainder(p, rgnSize, kSizeWordBytes);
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
