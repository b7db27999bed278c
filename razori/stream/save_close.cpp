// The close of a picture stream: releases what its section start allocated.
#include "platform/heap/process_heap.h"
#include "razori/runtime/routines.h"
#include "razori/stream/stream.h"

namespace razori {

void CloseStream(FilterProc* p) {
    FilterState& s = State(p);
    if (!IsPictureStream(p)) return;  // a bitmap stream allocates nothing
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

}  // namespace razori
