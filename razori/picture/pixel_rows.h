// How QuickDraw stores the rows of a bitmap or pixel pattern: the packing
// types and the two rules that every reader of pixel data applies, whether it
// decodes the rows (the 5015 stream) or only walks past them (a picture).
#ifndef RAZORI_PICTURE_PIXEL_ROWS_H
#define RAZORI_PICTURE_PIXEL_ROWS_H

#include <cstdint>

#include "razori/input/input_buffer.h"

namespace razori {

// PixMap packType values.
enum PackType : uint16_t {
    kPackBitsBytes = 0,       // PackBits over the row's bytes (the default)
    kPackNone = 1,            // rows stored as they are
    kPackNoPad = 2,           // 32-bit pixels stored without their pad byte
    kPackBitsPixels16 = 3,    // PackBits over 16-bit pixels
    kPackBitsComponents = 4,  // PackBits over component planes
};

// Rows of fewer than 8 bytes are never packed: packing 0 means packing 1 for them.
constexpr uint16_t kMinPackedRowBytes = 8;
inline bool RowsStoredUnpacked(uint16_t rowBytes) { return rowBytes < kMinPackedRowBytes; }
inline uint16_t EffectivePackType(uint16_t packType, uint16_t rowBytes) {
    return packType == kPackBitsBytes && RowsStoredUnpacked(rowBytes) ? uint16_t{kPackNone}
                                                                      : packType;
}

// Packings 1 and 2 are plain bytes, rowBytes a row with nothing between rows;
// the others give each row its byte count first.
inline bool IsPlainPacking(uint16_t packType) {
    return packType == kPackNone || packType == kPackNoPad;
}

// A packed row's byte count is one byte while rows are at most 250 bytes
// long (250, not 255), a big-endian word for longer rows.
constexpr uint16_t kMaxRowBytesWithByteCount = 250;
inline bool RowCountIsWord(uint16_t rowBytes) { return rowBytes > kMaxRowBytesWithByteCount; }
// ImageMagick before 7.1.1 and netpbm's ppmtopict write word counts from 201
// bytes per row on, and read them back so. A packed row of 201 to 250 bytes
// never takes 0 bytes, so a one-byte count of 0 there is the high byte of
// such a word: the count is the byte after it.
constexpr uint16_t kMinRowBytesOfWordCountWriters = 201;
inline bool ZeroCountStartsAWord(uint16_t rowBytes) {
    return rowBytes >= kMinRowBytesOfWordCountWriters && !RowCountIsWord(rowBytes);
}

// Direct pixels with packing 0 are PackBits over whole 16-bit pixels or over
// component planes, as QuickDraw reads them.
inline uint16_t DirectPackType(uint16_t packType, uint16_t pixelSize) {
    if (packType != kPackBitsBytes) return packType;
    if (pixelSize == 16) return kPackBitsPixels16;
    if (pixelSize == 32) return kPackBitsComponents;
    return packType;
}

// The bytes a packed row of component planes unpacks to: a plane of a byte a
// pixel for each component, the four-byte pixels of rowBytes; the alpha plane
// only with four components.
inline uint32_t PlanesRowBytes(uint16_t rowBytes, uint16_t cmpCount) {
    return (cmpCount == 4 ? 4u : 3u) * (rowBytes / 4u);
}

// What PackBits can need for a row of rowBytes bytes: a control byte per 128
// bytes on top of the data.
inline uint32_t PackBitsRoom(uint16_t rowBytes) { return rowBytes + (rowBytes + 127u) / 128u; }

// The most bytes a packed row's count may give: four times the pixels of a
// row, modulo 65536, but never less than PackBits can need for rowBytes bytes:
// with 32-bit pixels four times the pixels is rowBytes itself, and with
// one-bit rows of 2048 bytes or more the product wraps, so the bare product
// would refuse well-formed rows. A pixelSize of 0 would divide by zero: such a
// row gets no limit at all.
struct RowLimit {
    bool applies;
    uint32_t bytes;
};
inline RowLimit PackedRowLimit(uint16_t rowBytes, uint16_t pixelSize) {
    if (pixelSize == 0) return {false, 0};
    uint32_t pixels = static_cast<uint32_t>(rowBytes) * 8u / pixelSize;
    uint32_t product = static_cast<uint16_t>(4u * pixels);
    uint32_t room = PackBitsRoom(rowBytes);
    return {true, product > room ? product : room};
}

// A packed row as its readers take it: packType as the rows are decoded
// (kPackBitsBytes, kPackBitsPixels16 or kPackBitsComponents).
struct PackedRow {
    uint16_t rowBytes;
    uint16_t packType;
    uint16_t pixelSize;
    uint16_t cmpCount;
};

// A word count over the row's limit, which no row of that width can take:
// ImageMagick writes the rows of its direct pixmaps with one-byte counts
// whenever the packed planes (three bytes a pixel) fit in 200 bytes (250 in
// its later versions), though rowBytes (four a pixel) is over 250 from 63
// pixels on, so that the word read is the byte count and the row's first
// control byte. When the count byte's bytes, from that control byte on,
// unpack to exactly the row, they are the row: the count is the byte, and
// the input steps back to the control byte. Otherwise the word stands, and
// the limit refuses it. Valid rows keep their word counts, and every reader
// of packed rows takes the same count.
uint16_t CountOverPackBitsRoom(FilterProc* p, const PackedRow& row, uint16_t word);

inline uint16_t ReadRowByteCount(FilterProc* p, const PackedRow& row) {
    if (RowCountIsWord(row.rowBytes)) {
        uint16_t count = ReadWord(p);
        // Within what PackBits can need, a count is the row's: the limit's
        // division is left to the rare count above it.
        if (count <= PackBitsRoom(row.rowBytes)) return count;
        return CountOverPackBitsRoom(p, row, count);
    }
    uint16_t count = ReadByte(p);
    if (count == 0 && ZeroCountStartsAWord(row.rowBytes)) count = ReadByte(p);
    return count;
}

}  // namespace razori

#endif
