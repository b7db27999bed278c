// VwStreamRead: the read loop over the picture's opcodes.
#include "razori/interface/routines.h"

extern "C" uint16_t VwStreamRead(InputBuffer*, FilterProc*) {
    // The translation itself comes with the picture reader.
    return 0;
}
