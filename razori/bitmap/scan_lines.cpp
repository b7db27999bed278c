#include "razori/bitmap/scan_lines.h"

namespace razori {

void ReadScanLines(FilterProc*) {
    // Row decoding comes with the bitmap reader.
}

}  // namespace razori
