// VwSetSoRtn: installing the host's output routines.
#include "razori/runtime/routines.h"

extern "C" void* VwSetSoRtn(int32_t id, void* routine, FilterProc* proc) {
    if (routine == nullptr) routine = reinterpret_cast<void*>(&SODummy);
    int slot = razori::SlotOf(static_cast<int16_t>(id));
    if (slot >= 0) {
        proc->routines[slot] = routine;
        if (static_cast<int16_t>(id) == 121) proc->routines[razori::SlotOf(4)] = routine;
    }
    return routine;
}
