// The save block that travels with the host between read calls, and the
// close that releases what the section start allocated.
#include <cstring>

#include "platform/heap/process_heap.h"
#include "razori/interface/routines.h"

extern "C" {

void VwGetData(void* saveArea, FilterProc* proc) {
    std::memcpy(saveArea, &razori::Save(proc), sizeof(SaveBlock));
}

void VwSetData(const void* saveArea, FilterProc* proc) {
    std::memcpy(&razori::Save(proc), saveArea, sizeof(SaveBlock));
}

void VwStreamClose(InputBuffer*, FilterProc* proc) {
    using namespace razori;
    FilterState& s = State(proc);
    if (!IsPictureStream(proc)) return;  // a bitmap stream allocates nothing
    for (HistoryList& list : s.history) {
        heap::Release(list.entries);
        list.entries = nullptr;
        list.count = 0;
    }
    heap::Release(s.fontNumbers);
    s.fontNumbers = nullptr;
    heap::Release(s.fontNamePositions);
    s.fontNamePositions = nullptr;
    s.fontCount = 0;
}

}  // extern "C"
