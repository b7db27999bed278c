// The extended report (RAZORI_OPTION_EXTENDED): what the filter sends beyond
// its plain translation when the host asks for it. Each of these reads again,
// at known positions, data that the plain translation passes over, and puts
// the input back, so that a picture is walked alike with the report on and
// off.
#ifndef RAZORI_PICTURE_EXTENDED_H
#define RAZORI_PICTURE_EXTENDED_H

#include <cstdint>

#include "razori/internal.h"

namespace razori {

inline bool Extended(const FilterProc* p) { return State(p).extended != 0; }

// Sends the region whose size word stands at `at` as VO_REGION_BEGIN,
// VO_REGION_RECTS ..., VO_REGION_END. At 0 (no region) an empty one. With
// `boxOnly` its bounding box stands for it (RAZORI_REGION_APPROXIMATED).
void SendRegion(FilterProc* p, uint32_t use, uint32_t at, bool boxOnly = false);
// Sends what framing the region at `at` draws (use RAZORI_REGION_FRAME).
void SendRegionFrame(FilterProc* p, uint32_t at, int32_t penWidth, int32_t penHeight,
                     bool boxOnly = false);
// The size word of the region at `at` (0 when there is none).
uint32_t RegionSizeAt(FilterProc* p, uint32_t at);

// VA_BITMAP_SOURCE, and the mask region of the Rgn forms, for the bitmap
// opcode just measured.
void SendBitmapSource(FilterProc* p);

struct ReadCall;
// CompressedQuickTime and UncompressedQuickTime, entered after the opcode:
// passed over by their length long, and reported with the extended report.
void HandleQuickTime(FilterProc* p, ReadCall& call);

}  // namespace razori

#endif
