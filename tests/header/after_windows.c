/* A Windows host includes <windows.h> first; the public header still
 * compiles, and its GDI codes equal the SDK's. */
#include <windows.h>

#include "razori/razori.h"

/* Proves at compile time that the public header's pen, brush and raster codes equal those of the
   Windows SDK, and that its two records have the sizes of their GDI counterparts, with both
   headers included in one C source. The function then uses the header's types and VwGetData as a C
   host would. */
RAZORI_STATIC_ASSERT(RAZORI_PS_SOLID == PS_SOLID && RAZORI_PS_NULL == PS_NULL &&
                         RAZORI_PS_INSIDEFRAME == PS_INSIDEFRAME,
                     "pen styles");
RAZORI_STATIC_ASSERT(RAZORI_BS_SOLID == BS_SOLID && RAZORI_BS_HOLLOW == BS_HOLLOW &&
                         RAZORI_BS_PATTERN == BS_PATTERN &&
                         RAZORI_BS_DIBPATTERN8X8 == BS_DIBPATTERN8X8,
                     "brush styles");
RAZORI_STATIC_ASSERT(RAZORI_R2_BLACK == R2_BLACK && RAZORI_R2_NOTCOPYPEN == R2_NOTCOPYPEN &&
                         RAZORI_R2_NOT == R2_NOT && RAZORI_R2_XORPEN == R2_XORPEN &&
                         RAZORI_R2_MASKPEN == R2_MASKPEN && RAZORI_R2_NOTXORPEN == R2_NOTXORPEN &&
                         RAZORI_R2_COPYPEN == R2_COPYPEN && RAZORI_R2_WHITE == R2_WHITE,
                     "raster operations");
RAZORI_STATIC_ASSERT(sizeof(PenRecord) == sizeof(LOGPEN), "PenRecord has LOGPEN's layout");
RAZORI_STATIC_ASSERT(sizeof(BrushRecord) == sizeof(LOGBRUSH), "BrushRecord has LOGBRUSH's layout");

int razori_header_after_windows(FilterProc* proc) {
    /* Left uninitialised because VwGetData fills it; returning a byte makes the copied data count
       as used. */
    RazoriSaveArea save;
    VwGetData(&save, proc);
    return save.bytes[0];
}
