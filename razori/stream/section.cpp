// VwStreamSection: the start of the stream's one section.
#include "razori/interface/routines.h"

extern "C" uint16_t VwStreamSection(InputBuffer*, FilterProc*) {
    // The vector and bitmap section starts come with the picture translation.
    return RAZORI_OK;
}
