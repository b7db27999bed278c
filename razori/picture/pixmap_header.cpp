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

constexpr int32_t kModeSize = 2;

}  // namespace

const PixelForm* PixelFormOf(uint16_t opcode) {
    for (const PixelForm& form : kPixelForms)
        if (form.opcode == opcode) return &form;
    return nullptr;
}

bool SkipPixelRows(FilterProc* p, const PackedRow& row, uint32_t rows, bool overLimitFails) {
    if (IsPlainPacking(row.packType)) {
        SkipForward(p, static_cast<uint32_t>(row.rowBytes) * rows);
        return true;
    }
    const RowLimit limit = PackedRowLimit(row.rowBytes, row.pixelSize);
    for (; rows > 0; --rows) {
        // Once the input has failed, every count past the end reads as 0 and
        // the position stays put: stop rather than report the end once per row.
        if (Save(p).inputFailed) break;
        uint16_t count = ReadRowByteCount(p, row);
        if (overLimitFails && limit.applies && count > limit.bytes) {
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
        ReadPixMapHeader<Field(PixMapField::PackType) | Field(PixMapField::PixelSize) |
                         Field(PixMapField::CmpCount)>(p, rules.rowBytesMask, false);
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
    // The rows as the 5015 stream decodes them, which takes the same counts.
    const uint16_t decodedPackType =
        HasBaseAddr(*form) ? DirectPackType(s.bitmapPackType, s.bitmapPixelSize) : s.bitmapPackType;
    const PackedRow row{s.bitmapRowBytes, decodedPackType, s.bitmapPixelSize, header.cmpCount};
    if (!SkipPixelRows(p, row, rows, true) && !rules.overLimitKeepsLength)
        return 0;  // bitmapRect still holds bounds

    SetBitmapRect(p, dstRect);
    return InputPosition(p) - start;
}

}  // namespace razori
