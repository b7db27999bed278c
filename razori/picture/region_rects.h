// QuickDraw regions as rectangles.
//
// A region's data (after its size word) are its bounding box, top, left,
// bottom, right, and, unless the region is that rectangle, its scan lines:
// for each line a y, then the x positions where the membership of a row
// changes from the rows above it (inversion points), ended by 0x7FFF, and
// after the last line a y of 0x7FFF. A pixel (x, y) belongs to the region when
// an odd number of inversion points lie at or above and at or left of it.
//
// These functions turn the data into rectangles that do not overlap, each as
// tall as its columns stay unchanged: the rows of the region, band by band,
// with a rectangle carried down while its span stays the same. They read
// nothing beyond the `length` bytes they are given and cut everything to the
// bounding box, so malformed data give a region of what was there, and their
// memory is a work area the caller sizes from the length. They allocate
// nothing and emit nothing: every rectangle goes to the sink.
#ifndef RAZORI_PICTURE_REGION_RECTS_H
#define RAZORI_PICTURE_REGION_RECTS_H

#include <cstdint>

#include "razori/razori.h"

namespace razori {

struct RectSink {
    void* context;
    void (*take)(void* context, const VoRect& rect);
};

struct RegionRectsResult {
    uint32_t rects;  // rectangles sent to the sink
    bool tooMany;    // more than maxRects: the sink got the first maxRects only
};

// Work (points and spans handled) a region of `length` bytes may take: in
// proportion to its size, so that a small region with many points in force
// on every line cannot take time out of all proportion to its data. More is
// reported as tooMany.
constexpr uint64_t kRegionWorkPerByte = 64;
constexpr uint64_t kRegionWorkBase = 1024;
constexpr uint64_t RegionWorkLimit(uint32_t length) {
    return kRegionWorkPerByte * length + kRegionWorkBase;
}

// The bounding box of region data of `length` bytes (all 0 when shorter than
// the box).
VoRect RegionBounds(const uint8_t* data, uint32_t length);

// 32-bit words of work area that RegionRects needs for `length` bytes.
uint32_t RegionWorkWords(uint32_t length);

// The rectangles of the region.
RegionRectsResult RegionRects(const uint8_t* data, uint32_t length, int32_t* work,
                              uint32_t maxRects, RectSink sink);

// Framing draws the region less the region inset by the pen: the points of
// the region that lie within penWidth columns or penHeight rows of a point
// outside it. Besides RegionWorkWords, framing keeps the region's rows: at
// most kFrameRowSpans spans; a region with more is reported as tooMany, as is
// one whose frame would take too much work to find.
constexpr uint32_t kFrameRowSpans = 65536;
uint32_t RegionFrameWorkWords(uint32_t length);
RegionRectsResult RegionFrameRects(const uint8_t* data, uint32_t length, int32_t penWidth,
                                   int32_t penHeight, int32_t* work, uint32_t maxRects,
                                   RectSink sink);

}  // namespace razori

#endif
