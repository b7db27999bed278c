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
inline uint16_t ReadRowByteCount(FilterProc* p, uint16_t rowBytes) {
    if (RowCountIsWord(rowBytes)) return ReadWord(p);
    uint16_t count = ReadByte(p);
    if (count == 0 && ZeroCountStartsAWord(rowBytes)) count = ReadByte(p);
    return count;
}

}  // namespace razori

#endif
