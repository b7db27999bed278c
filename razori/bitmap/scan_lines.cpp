// The read side of a 5015 stream: every read call decodes rows into a row
// buffer of its own and hands each to the host, with a break after each.
#include "razori/bitmap/scan_lines.h"

#include <cstring>

#include "platform/heap/process_heap.h"
#include "razori/input/input_buffer.h"
#include "razori/picture/pixel_rows.h"
#include "razori/interface/routines.h"

namespace razori {

namespace {

// The row being decoded. Every write is bounded by the buffer's size; bytes
// whose place lies outside it are dropped.
struct Row {
    uint8_t* data;
    uint32_t size;
    uint32_t written = 0;

    void PutByte(uint8_t b) {
        if (written < size) data[written++] = b;
    }
    // Packings 0 and 1: two-bit pixels are widened to four bits, the leftmost
    // pixel in the high half.
    void PutIndexed(uint8_t b, bool twoBit) {
        if (twoBit) {
            if (written + 2 <= size) {
                data[written++] = static_cast<uint8_t>((b >> 6) << 4 | ((b >> 4) & 3));
                data[written++] = static_cast<uint8_t>(((b >> 2) & 3) << 4 | (b & 3));
            }
            return;
        }
        PutByte(b);
    }
    void PutTriple(uint8_t a, uint8_t b, uint8_t c) {
        if (written + 3 <= size) {
            data[written++] = a;
            data[written++] = b;
            data[written++] = c;
        }
    }
};

// The row byte count, as every reader of pixel rows takes it.
int16_t ReadRowCount(FilterProc* p) {
    return static_cast<int16_t>(ReadRowByteCount(p, State(p).bitmapRowBytes));
}

void DecodePackBitsBytes(FilterProc* p, Row& row) {
    bool twoBit = State(p).bitmapPixelSize == 2;
    int32_t n = ReadRowCount(p);
    while (n > 0) {
        uint8_t c = ReadByte(p);
        if (--n == 0) break;  // a final control byte is not interpreted
        if (c < 128) {
            n -= c + 1;
            for (int i = 0; i <= c; ++i) row.PutIndexed(ReadByte(p), twoBit);
        } else if (c > 128) {
            n -= 1;
            uint8_t b = ReadByte(p);
            for (int i = 0; i < 257 - c; ++i) row.PutIndexed(b, twoBit);
        }
    }
}

void DecodePlainBytes(FilterProc* p, Row& row) {
    bool twoBit = State(p).bitmapPixelSize == 2;
    int16_t count = static_cast<int16_t>(State(p).bitmapRowBytes);
    for (int i = 0; i < count; ++i) row.PutIndexed(ReadByte(p), twoBit);
}

void DecodePlainTriples(FilterProc* p, Row& row) {
    int16_t count = static_cast<int16_t>(State(p).bitmapRowBytes);
    if (count <= 0) return;
    for (int group = 0; group < (count - 1) / 3 + 1; ++group) {
        uint8_t a = ReadByte(p);
        uint8_t b = ReadByte(p);
        uint8_t c = ReadByte(p);
        row.PutTriple(a, b, c);
    }
}

// A 16-bit pixel xRRRRRGG GGGBBBBB as three bytes, each component shifted
// left by 3.
void PutPixel16(Row& row, uint8_t hi, uint8_t lo) {
    row.PutTriple(static_cast<uint8_t>((hi & 0x7C) << 1),
                  static_cast<uint8_t>((hi & 0x03) << 6 | ((lo >> 2) & 0x38)),
                  static_cast<uint8_t>(lo << 3));
}

void DecodePackBitsPixels16(FilterProc* p, Row& row) {
    int32_t n = ReadRowCount(p);
    while (n > 0) {
        uint8_t c = ReadByte(p);
        n -= 1;  // no end test here: the run after a final control byte is still read
        if (c < 128) {
            n -= 2 * (c + 1);
            for (int i = 0; i <= c; ++i) {
                uint8_t hi = ReadByte(p);
                PutPixel16(row, hi, ReadByte(p));
            }
        } else if (c > 128) {
            n -= 2;
            uint8_t hi = ReadByte(p);
            uint8_t lo = ReadByte(p);
            for (int i = 0; i < 257 - c; ++i) PutPixel16(row, hi, lo);
        }
    }
}

// Component planes: each plane fills every third place, the first from 0,
// the second from 1, the third from 2; an alpha plane comes first and is
// overwritten by the red one.
struct PlanePlacer {
    Row& row;
    uint16_t limit;  // places one plane fills, stepping by 3
    uint16_t place = 0;
    uint16_t plane = 1;
    bool skipAlpha;
    bool done = false;

    void Place(uint8_t b) {
        if (place < row.size) row.data[place] = b;
        place = static_cast<uint16_t>(place + 3);
        if (place < limit) return;
        uint16_t finished = plane;
        place = finished;
        plane = static_cast<uint16_t>(finished + 1);
        if (finished > 2) {
            done = true;
        } else if (skipAlpha) {
            skipAlpha = false;
            place = 0;
            plane = 1;
        }
    }
};

void DecodePackBitsPlanes(FilterProc* p, Row& row) {
    const FilterState& s = State(p);
    PlanePlacer placer{row, static_cast<uint16_t>(3u * s.bitmapRowBytes / 4), 0, 1,
                       s.bitmapCmpCount == 4};
    int32_t n = ReadRowCount(p);
    while (n > 0 && !placer.done) {
        uint8_t c = ReadByte(p);
        if (--n == 0) break;
        if (c < 128) {
            n -= c + 1;
            for (int i = 0; i <= c && !placer.done; ++i) placer.Place(ReadByte(p));
        } else if (c > 128) {
            n -= 1;
            uint8_t b = ReadByte(p);
            for (int i = 0; i < 257 - c && !placer.done; ++i) placer.Place(b);
        }
    }
    // The bytes were placed out of order; the row is the whole buffer.
}

using RowDecoder = void (*)(FilterProc*, Row&);
constexpr RowDecoder kDecoders[] = {
    DecodePackBitsBytes,     // 0
    DecodePlainBytes,        // 1
    DecodePlainTriples,      // 2
    DecodePackBitsPixels16,  // 3
    DecodePackBitsPlanes,    // 4
};
constexpr uint16_t kDecoderCount = sizeof kDecoders / sizeof kDecoders[0];

// The larger of what the decoders write and what the host reads: the host
// takes each row as the BitmapHeader describes it (its width times its bits
// per pixel), and that width comes from the source rectangle for direct
// pixmaps, from the bounds otherwise. The bytes no decoder writes are 0.
uint32_t RowBufferSize(const FilterState& s) {
    int32_t width = s.bitmapRect[2] - s.bitmapRect[0];
    uint32_t pixels = static_cast<uint32_t>(width < 0 ? -width : width);
    uint32_t size = 3 * pixels;
    if (size < s.bitmapRowBytes) size = s.bitmapRowBytes;
    const BitmapHeader& h = s.bitmapHeader;
    uint64_t hostRow = (uint64_t{h.width} * h.bitsPerPixel + 7) / 8;
    return hostRow > size ? static_cast<uint32_t>(hostRow) : size;
}

}  // namespace

void ReadScanLines(FilterProc* p) {
    FilterState& s = State(p);
    SaveBlock& save = Save(p);
    // Every row has been delivered (or the image is empty): a host that reads
    // on gets no further output instead of rows decoded from whatever follows
    // the image.
    if (save.bitmapRowsLeft == 0) return;

    uint32_t size = RowBufferSize(s);
    auto* buffer = static_cast<uint8_t*>(heap::Allocate(size == 0 ? 1 : size));
    if (buffer == nullptr) {
        // No row buffer: nothing can be decoded; the host hears of it once per call.
        Abort(p);
        return;
    }
    if (s.bitmapPackType < kDecoderCount) {
        RowDecoder decode = kDecoders[s.bitmapPackType];
        bool cleared = false;  // the buffer holds nothing but zeros
        for (;;) {
            // Each row starts from a cleared buffer, so that a row whose data
            // fall short reads the same whether or not the previous row was
            // decoded in the same call (chunked and resumed reads must agree).
            if (!cleared) std::memset(buffer, 0, size);
            cleared = true;
            // Once the input has failed (its data ended, or a length was
            // implausible) the rows that follow are handed over as zeros
            // without reading: each would read a whole row past the end,
            // every byte reporting SOAbort, for up to 65535 rows of 32767
            // bytes. The row during which the input failed is completed as
            // usual, and the host still gets one row per break.
            if (save.inputFailed == 0) {
                Row row{buffer, size};
                decode(p, row);
                cleared = false;
            }
            EmitScanLine(p, buffer);
            save.bitmapRowsLeft = static_cast<uint16_t>(save.bitmapRowsLeft - 1);
            uint32_t kind = save.bitmapRowsLeft == 0 ? BREAK_END : BREAK_ROW;
            // The last row ends the call whatever the host answers: there is
            // nothing after it to decode.
            if (EmitBreak(p, kind) != 0 || save.bitmapRowsLeft == 0) break;
        }
    }
    heap::Release(buffer);
}

}  // namespace razori
