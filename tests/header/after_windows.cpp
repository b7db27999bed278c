// A Windows host in C++: <windows.h> first, then the public header.
#include <windows.h>

#include "razori/razori.h"

static_assert(RAZORI_R2_COPYPEN == R2_COPYPEN && RAZORI_BS_PATTERN == BS_PATTERN &&
              RAZORI_PS_INSIDEFRAME == PS_INSIDEFRAME);

int RazoriHeaderAfterWindows(FilterProc* proc) {
    RazoriSaveArea save{};
    VwGetData(&save, proc);
    return save.bytes[0];
}
