// The count of a packed row that a word cannot be: the look ahead that
// tells a one-byte count from it (pixel_rows.h says when).
#include "razori/picture/pixel_rows.h"

#include "razori/runtime/stack_guard.h"

namespace razori {

namespace {

// Whether `n` bytes are whole PackBits runs, in units of `unit` bytes, that
// unpack to exactly `bytes` bytes.
bool UnpacksToExactly(const uint8_t* data, uint32_t n, uint32_t unit, uint32_t bytes) {
    uint32_t at = 0, out = 0;
    while (at < n && out <= bytes) {
        uint8_t c = data[at++];
        if (c < 128) {
            at += unit * (c + 1u);
            out += unit * (c + 1u);
        } else if (c > 128) {
            at += unit;
            out += unit * (257u - c);
        }
    }
    return at == n && out == bytes;
}

uint32_t UnpackedRowBytes(const PackedRow& row) {
    return row.packType == kPackBitsComponents ? PlanesRowBytes(row.rowBytes, row.cmpCount)
                                               : row.rowBytes;
}

}  // namespace

// Guarded: the count byte's bytes are looked at on the stack.
RAZORI_STACK_GUARDED uint16_t CountOverPackBitsRoom(FilterProc* p, const PackedRow& row,
                                                    uint16_t word) {
    const RowLimit limit = PackedRowLimit(row.rowBytes, row.pixelSize);
    if (!limit.applies || word <= limit.bytes) return word;
    const uint32_t count = word >> 8;
    const uint32_t unit = row.packType == kPackBitsPixels16 ? 2 : 1;
    uint8_t data[255];
    // From the word's low byte on.
    if (PeekInput(p, 1, data, count) != count ||
        !UnpacksToExactly(data, count, unit, UnpackedRowBytes(row)))
        return word;
    SkipInput(p, -1);  // back to the low byte, the row's first control byte
    return static_cast<uint16_t>(count);
}

}  // namespace razori
