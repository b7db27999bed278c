/* A Windows host includes <windows.h> before the filter's header. */
#include <windows.h>

#include <razori/razori.h>

/* The filter's pen, brush and raster-operation codes are the SDK's. */
int WindowsCodesAgree(void) {
    return RAZORI_PS_SOLID == PS_SOLID && RAZORI_PS_NULL == PS_NULL &&
           RAZORI_PS_INSIDEFRAME == PS_INSIDEFRAME && RAZORI_BS_SOLID == BS_SOLID &&
           RAZORI_BS_HOLLOW == BS_HOLLOW && RAZORI_BS_PATTERN == BS_PATTERN &&
           RAZORI_BS_DIBPATTERN8X8 == BS_DIBPATTERN8X8 && RAZORI_R2_BLACK == R2_BLACK &&
           RAZORI_R2_NOTCOPYPEN == R2_NOTCOPYPEN && RAZORI_R2_NOT == R2_NOT &&
           RAZORI_R2_XORPEN == R2_XORPEN && RAZORI_R2_MASKPEN == R2_MASKPEN &&
           RAZORI_R2_NOTXORPEN == R2_NOTXORPEN && RAZORI_R2_COPYPEN == R2_COPYPEN &&
           RAZORI_R2_WHITE == R2_WHITE && sizeof(PenRecord) == sizeof(LOGPEN) &&
           sizeof(BrushRecord) == sizeof(LOGBRUSH);
}
