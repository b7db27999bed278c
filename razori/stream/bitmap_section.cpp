// The section start of a 5015 stream: one bitmap opcode (or full colour
// pattern) read again from its first byte, its header and palette sent, and
// the input left at the first row of pixel data.
#include "razori/input/input_buffer.h"
#include "razori/interface/routines.h"
#include "razori/stream/stream.h"

namespace razori {

namespace {

constexpr uint32_t kMaxBitsPerPixel = 32;

bool IsPixPatOpcode(uint16_t op) { return op >= 0x12 && op <= 0x14; }
bool IsIndexedOpcode(uint16_t op) {
    return IsPixPatOpcode(op) || op == 0x90 || op == 0x91 || op == 0x98 || op == 0x99;
}
bool IsDirectOpcode(uint16_t op) { return op == 0x9A || op == 0x9B; }
bool IsRegionOpcode(uint16_t op) { return op == 0x91 || op == 0x99 || op == 0x9B; }

void SendPalette(FilterProc* p) {
    ReadLong(p);  // ctSeed
    ReadWord(p);  // ctFlags
    uint16_t entries = static_cast<uint16_t>(ReadWord(p) + 1);
    PaletteBegin(p);
    for (uint32_t i = 0; i < entries; ++i) {
        ReadWord(p);  // the entry's value
        uint16_t red = ReadWord(p);
        uint16_t green = ReadWord(p);
        uint16_t blue = ReadWord(p);
        PaletteEntry(p, red >> 8, green >> 8, blue >> 8);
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
    EmitSectionKind(p, 4);
    h.size = sizeof(BitmapHeader);
    h.one1 = 1;
    h.one2 = 1;
    h.pixelsPerInchX = 72;
    h.pixelsPerInchY = 72;

    uint16_t op = ReadOpcode(p);
    s.opcode = op;
    s.bitmapPackType = 0;
    if (IsDirectOpcode(op)) ReadLong(p);  // baseAddr
    if (IsPixPatOpcode(op)) {
        ReadWord(p);        // patType
        SkipForward(p, 8);  // the one-bit pattern
    }
    uint16_t rowBytes = ReadWord(p);
    bool isPixMap = (rowBytes & 0x8000) != 0;
    s.bitmapRowBytes = rowBytes & 0x7FFF;
    int32_t bounds[4];
    ReadRect(p, bounds);
    for (int i = 0; i < 4; ++i) s.bitmapRect[i] = bounds[i];
    bool hasPixMap = s.picVersion != 1 && isPixMap;
    if (hasPixMap) {
        ReadWord(p);  // pmVersion
        s.bitmapPackType = ReadWord(p);
        SkipForward(p, 12);  // packSize, hRes, vRes
        ReadWord(p);         // pixelType
        s.bitmapPixelSize = ReadWord(p);
        s.bitmapCmpCount = ReadWord(p);
        SkipForward(p, 14);  // cmpSize, planeBytes, pmTable, pmReserved
    }
    if (s.bitmapPackType == 0 && s.bitmapRowBytes < 8) s.bitmapPackType = 1;  // stored unpacked

    if (IsIndexedOpcode(op)) {
        if (!hasPixMap) {
            s.bitmapPixelSize = 1;
            h.bitsPerPixel = 1;
            h.format = 0x44;
        } else {
            // Two-bit pixels reach the host widened to four bits. QuickDraw
            // has no pixels wider than 32 bits: a larger size is reported as
            // 32, so that the row the host reads stays one the row buffer
            // can hold.
            h.bitsPerPixel = s.bitmapPixelSize == 2 ? 4 : s.bitmapPixelSize;
            if (h.bitsPerPixel > kMaxBitsPerPixel) h.bitsPerPixel = kMaxBitsPerPixel;
            h.format = 8;
        }
    } else if (IsDirectOpcode(op)) {
        if (s.bitmapPackType == 0) {
            if (s.bitmapPixelSize == 16)
                s.bitmapPackType = 3;
            else if (s.bitmapPixelSize == 32)
                s.bitmapPackType = 4;
        }
        h.format = 16;
        h.bitsPerPixel = 24;
        ReadRect(p, s.bitmapRect);  // the source rectangle, for the size only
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

    if (IsIndexedOpcode(op) && hasPixMap) SendPalette(p);
    if (IsIndexedOpcode(op) && !IsPixPatOpcode(op)) SkipForward(p, 8);  // srcRect
    if (!IsPixPatOpcode(op)) {
        SkipForward(p, 8);  // dstRect
        ReadWord(p);        // mode
    }
    // A mask region shorter than its own size word is malformed: the input is
    // not moved back; the stream is marked as failed, so its rows are then
    // delivered as zeros without reading (see the scan-line reader).
    if (IsRegionOpcode(op)) SkipRemainder(p, ReadWord(p), 2);

    for (int i = 0; i < 4; ++i) s.bitmapRect[i] = bounds[i];
    return RAZORI_OK;
}

}  // namespace razori
