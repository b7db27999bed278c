// The sizes of QuickDraw's fixed records as a picture stores them, and of
// the head that regions and polygons share.
#ifndef RAZORI_INPUT_RECORD_SIZES_H
#define RAZORI_INPUT_RECORD_SIZES_H

#include <cstdint>

namespace razori {

constexpr uint32_t kRectBytes = 8;       // a Rect: top, left, bottom, right
constexpr uint32_t kPatternBytes = 8;    // a Pattern: eight rows of eight one-bit pixels
constexpr uint32_t kColorSpecBytes = 8;  // a colour table entry: value, red, green, blue

// A region or a polygon starts with its size word, which counts itself, and
// its bounding box.
constexpr uint32_t kSizeWordBytes = 2;
constexpr uint32_t kRegionHeader = kSizeWordBytes + kRectBytes;

}  // namespace razori

#endif
