// The section starts and the pre-scan, as VwStreamSection runs them.
#ifndef RAZORI_STREAM_STREAM_H
#define RAZORI_STREAM_STREAM_H

#include "razori/internal.h"

namespace razori {

// Looks at the first opcodes for the background brush (and the frame and
// foreground colour where the first Clip or colour calls for it), then puts
// the input back exactly where it was.
void PreScan(FilterProc* p);

// The section of a 5015 stream: section kind 4, the BitmapHeader, the palette.
uint16_t StartBitmapSection(FilterProc* p);

}  // namespace razori

#endif
