// The section start of a 5015 stream: one bitmap opcode (or full colour
// pattern) read again from its first byte, its header and palette sent, and
// the input left at the first row of pixel data.
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/picture/picture.h"
#include "razori/picture/pixmap.h"
#include "razori/stream/stream.h"

namespace razori {

namespace {

constexpr uint32_t kMaxBitsPerPixel = 32;

// Every PixMap field but the sizes and resolutions is read.
constexpr PixMapFields kSectionFields =
    Field(PixMapField::PmVersion) | Field(PixMapField::PackType) | Field(PixMapField::PixelType) |
    Field(PixMapField::PixelSize) | Field(PixMapField::CmpCount);
constexpr PixMapFields kColorTableHead =
    Field(PixMapField::CtSeed) | Field(PixMapField::CtFlags) | Field(PixMapField::CtSize);

void SendPalette(FilterProc* p) {
    uint16_t entries = ReadColorTableHead<kColorTableHead>(p);
    PaletteBegin(p);
    for (uint32_t i = 0; i < entries; ++i) {
        ReadWord(p);  // the entry's value
        const ColorValue color = ReadRGBColor(p);
        PaletteEntry(p, color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF);
    }
    PaletteEnd(p);
}

}  // namespace

uint16_t StartBitmapSection(FilterProc* p) {
    FilterState& s = State(p);
    BitmapHeader& h = s.bitmapHeader;
    // The graphic is read again from its first byte: a read that failed in
    // the open (reported there) says nothing about the rows.
    Save(p).inputFailed = 0;
    EmitSectionKind(p, SECTION_BITMAP);
    h.size = sizeof(BitmapHeader);
    h.one1 = 1;
    h.one2 = 1;
    h.pixelsPerInchX = 72;
    h.pixelsPerInchY = 72;

    uint16_t op = ReadOpcode(p);
    s.opcode = op;
    // An opcode that carries no pixels still has its rowBytes, bounds,
    // dstRect and mode read.
    const PixelForm* form = PixelFormOf(op);
    const bool indexed = form != nullptr && HasColorTable(*form);
    const bool direct = form != nullptr && HasBaseAddr(*form);
    const bool pattern = form != nullptr && form->pattern;
    if (direct) ReadLong(p);  // baseAddr
    if (pattern) {
        ReadWord(p);                    // patType
        SkipForward(p, kPatternBytes);  // the one-bit pattern
    }
    const PixMapHeader header = ReadPixMapHeader<kSectionFields>(p, 0x7FFF, false);
    s.bitmapRowBytes = header.rowBytes;
    SetBitmapRect(p, header.bounds);
    s.bitmapPackType = header.packType;
    if (header.pixMap) {
        s.bitmapPixelSize = header.pixelSize;
        s.bitmapCmpCount = header.cmpCount;
    }
    s.bitmapPackType = EffectivePackType(s.bitmapPackType, s.bitmapRowBytes);

    if (indexed) {
        if (!header.pixMap) {
            s.bitmapPixelSize = 1;
            h.bitsPerPixel = 1;
            h.format = BITMAP_FORMAT_ONE_BIT;
        } else {
            // Two-bit pixels reach the host widened to four bits. QuickDraw
            // has no pixels wider than 32 bits: a larger size is reported as
            // 32, so that the row the host reads stays one the row buffer
            // can hold.
            h.bitsPerPixel = s.bitmapPixelSize == 2 ? 4 : s.bitmapPixelSize;
            if (h.bitsPerPixel > kMaxBitsPerPixel) h.bitsPerPixel = kMaxBitsPerPixel;
            h.format = BITMAP_FORMAT_INDEXED;
        }
    } else if (direct) {
        s.bitmapPackType = DirectPackType(s.bitmapPackType, s.bitmapPixelSize);
        h.format = BITMAP_FORMAT_DIRECT;
        h.bitsPerPixel = 24;
        // The source rectangle gives the size; with the extended report the
        // host crops it from the whole of bounds, which the rows then are.
        int32_t source[4];
        ReadRect(p, source);
        if (!s.extended) SetBitmapRect(p, source);
    }

    uint32_t width = static_cast<uint32_t>(s.bitmapRect[2] >= s.bitmapRect[0]
                                               ? s.bitmapRect[2] - s.bitmapRect[0]
                                               : s.bitmapRect[0] - s.bitmapRect[2]);
    int16_t rows = static_cast<int16_t>(s.bitmapRect[3] - s.bitmapRect[1]);
    uint16_t height = static_cast<uint16_t>(rows < 0 ? -rows : rows);
    h.width = width;
    h.width2 = width;
    h.height = height;
    Save(p).bitmapRowsLeft = height;
    if (width == 0 || height == 0) Abort(p);
    EmitBitmapHeader(p, &h);

    if (indexed && header.pixMap) SendPalette(p);
    if (indexed && !pattern) SkipForward(p, kRectBytes);  // srcRect
    if (!pattern) {
        SkipForward(p, kRectBytes);  // dstRect
        ReadWord(p);                 // mode
    }
    // A mask region shorter than its own size word is malformed: the input is
    // not moved back; the stream is marked as failed, so its rows are then
    // delivered as zeros without reading (see the scan-line reader).
    if (form != nullptr && form->maskRegion) SkipRemainder(p, ReadWord(p), kSizeWordBytes);

    SetBitmapRect(p, header.bounds);
    return RAZORI_OK;
}

}  // namespace razori
