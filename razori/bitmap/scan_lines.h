// The read side of a 5015 stream: decoding an embedded bitmap's rows.
#ifndef RAZORI_BITMAP_SCAN_LINES_H
#define RAZORI_BITMAP_SCAN_LINES_H

#include "razori/internal.h"

namespace razori {

// One VwStreamRead of a bitmap stream.
void ReadScanLines(FilterProc* p);

}  // namespace razori

#endif
