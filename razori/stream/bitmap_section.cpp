// The section start of a 5015 stream.
#include "razori/interface/routines.h"
#include "razori/stream/stream.h"

namespace razori {

uint16_t StartBitmapSection(FilterProc*) {
    // The bitmap header and palette come with the bitmap reader.
    return RAZORI_OK;
}

}  // namespace razori
