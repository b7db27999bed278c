// The position-keyed state histories: for each of the six values that the
// save block does not carry, the value in force from each input position on,
// so that the state at an earlier point can be rebuilt after the host seeks
// back.
//
// Every list holds uniform entries {position, value[2]}:
//   background colour  {colour, 0}       oval size   {width, height}
//   space extra        {spExtra, 0}      highlight   {colour, 0}
//   origin             {h, v}            text ratio  {numerator, denominator}
// and with the extended report two more:
//   last region        {offset, use}     OpColor     {colour, 0}
#include "platform/heap/process_heap.h"
#include "razori/runtime/routines.h"
#include "razori/picture/picture.h"

namespace razori {

namespace {

// Entry 0 of each list, in list order: the section's defaults, at position 0.
constexpr HistoryEntry kDefaults[HISTORY_LIST_COUNT] = {
    {0, {0xFFFFFF, 0}},             // background: white
    {0, {0, 0}},                    // oval size
    {0, {0, 0}},                    // space extra
    {0, {kDefaultHiliteColor, 0}},  // highlight
    {0, {0, 0}},                    // origin
    {0, {1, 1}},                    // text ratio 1/1
    {0, {0, 0}},                    // last region: none
    {0, {0, 0}},                    // OpColor: black
};

// A new list has its entry 0 and the spare slot.
constexpr uint16_t kInitialRoom = 2;

}  // namespace

bool CreateHistories(FilterProc* p) {
    const int lists = State(p).extended ? HISTORY_LIST_COUNT : HISTORY_BASIC_COUNT;
    for (int list = 0; list < lists; ++list) {
        HistoryList& h = State(p).history[list];
        heap::Release(h.entries);  // a second section start on the same open
        h.entries = static_cast<HistoryEntry*>(heap::Allocate(kInitialRoom * sizeof(HistoryEntry)));
        h.count = 0;
        h.pending = 0;
        // The lists made so far stay in the record; the close releases them.
        if (h.entries == nullptr) return false;
        h.entries[0] = kDefaults[list];
        h.count = 1;
    }
    return true;
}

void AppendHistory(FilterProc* p, int list, uint32_t position, int32_t v0, int32_t v1) {
    HistoryList& h = State(p).history[list];
    if (h.entries == nullptr || h.count == 0) return;  // no section: nothing to record into
    // Only values beyond what the list covers are recorded; re-reading a
    // stretch after a seek back leaves the list as it is.
    if (h.entries[h.count - 1].position < position) {
        h.entries[h.count] = HistoryEntry{position, {v0, v1}};
        h.pending = 1;
    } else {
        h.pending = 0;
    }
}

const HistoryEntry& LookupHistory(const FilterProc* p, int list, uint32_t position) {
    const HistoryList& h = State(p).history[list];
    // A stream whose section start failed has no lists; it still reads as the defaults.
    if (h.entries == nullptr || h.count == 0) return kDefaults[list];
    // An entry exactly at the position is not yet in force: it carries the
    // position of its opcode's data, which comes after the opcode itself.
    for (uint16_t i = h.count - 1; i >= 1; --i)
        if (h.entries[i].position < position) return h.entries[i];
    return h.entries[0];
}

void CommitHistories(FilterProc* p) {
    for (HistoryList& h : State(p).history) {
        if (!h.pending) continue;
        h.pending = 0;
        // A count at its 16-bit limit cannot take another entry: the pending one is dropped.
        if (h.count == UINT16_MAX) continue;
        // The spare slot becomes entry `count`; the block grows to keep a new
        // spare. When the growth fails the pending entry is dropped and the
        // list stays as it was, still with its spare slot, so it remains
        // usable; only the state at later positions is lost to seeks back.
        auto* grown = static_cast<HistoryEntry*>(heap::Reallocate(
            h.entries, (static_cast<std::size_t>(h.count) + 2) * sizeof(HistoryEntry)));
        if (grown == nullptr) continue;
        h.entries = grown;
        ++h.count;
    }
}

void ClearHistoryMarkers(FilterProc* p) {
    for (HistoryList& h : State(p).history) h.pending = 0;
}

}  // namespace razori
