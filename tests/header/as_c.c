/* The public header alone, in C. */
#include "razori/razori.h"

/* A host's view of the procedure record and the save area. */
RAZORI_STATIC_ASSERT(sizeof(RazoriSaveArea) == 96, "save area");
RAZORI_STATIC_ASSERT(offsetof(FilterProc, routines) == 1392, "head");
RAZORI_STATIC_ASSERT(RAZORI_R2_COPYPEN == 13 && RAZORI_PS_INSIDEFRAME == 6 &&
                         RAZORI_BS_DIBPATTERN8X8 == 8,
                     "GDI values");

int razori_header_as_c(FilterProc* proc) {
    RazoriSaveArea save;
    VwGetData(&save, proc);
    return save.bytes[0];
}
