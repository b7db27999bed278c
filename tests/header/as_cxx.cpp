// The public header alone, in C++.
#include "razori/razori.h"

int RazoriHeaderAsCxx(FilterProc* proc) {
    RazoriSaveArea save{};
    VwGetData(&save, proc);
    return save.bytes[0];
}
