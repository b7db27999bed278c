// A host that costs next to nothing: the reference host's file object over
// bytes in memory and output routines that only count their calls. It drives one stream through
// the exported entry points from VwAllocProc to VwFreeProc.
#ifndef RAZORI_BENCH_NULL_HOST_H
#define RAZORI_BENCH_NULL_HOST_H

#include <cstdint>
#include <vector>

#include "host/host_file.h"
#include "razori/razori.h"

namespace razori::bench {

// What the output routines saw: every call counts as one item.
struct Tally {
    uint64_t items = 0;  // every call but SOEmitChar's
    uint64_t chars = 0;  // SOEmitChar calls
    uint64_t rows = 0;
    uint32_t nextPattern = 1;
    bool ended = false;
    bool aborted = false;
    uint32_t breakEvery = 0;  // kind-10 breaks: 0 never stops, n stops every n-th
    uint32_t breaks = 0;
};

namespace routines {
inline Tally& T(uintptr_t user1) { return *reinterpret_cast<Tally*>(user1); }
inline int32_t Count1(uint32_t, uintptr_t u, uintptr_t) { return ++T(u).items, 0; }
inline int32_t Char(uint32_t, uintptr_t u, uintptr_t) { return ++T(u).chars, 0; }
inline int32_t Count0(uintptr_t u, uintptr_t) { return ++T(u).items, 0; }
inline int32_t Count3(uint32_t, uint32_t, uint32_t, uintptr_t u, uintptr_t) {
    return ++T(u).items, 0;
}
inline int32_t CountItem(uint32_t, uint32_t, const void*, uintptr_t u, uintptr_t) {
    return ++T(u).items, 0;
}
inline int32_t CountRecord(const void*, uintptr_t u, uintptr_t) { return ++T(u).items, 0; }
inline int32_t Break(uint32_t kind, uint32_t, uintptr_t u, uintptr_t) {
    Tally& t = T(u);
    ++t.items;
    if (kind == BREAK_END) {
        t.ended = true;
        return 1;
    }
    if (kind == BREAK_ROW) return 0;
    return t.breakEvery != 0 && ++t.breaks % t.breakEvery == 0 ? 1 : 0;
}
inline int32_t Abort(uint32_t, uintptr_t u, uintptr_t) {
    T(u).aborted = true;
    return 0;
}
inline int32_t ScanLine(const uint8_t*, uintptr_t u, uintptr_t) {
    Tally& t = T(u);
    ++t.items;
    ++t.rows;
    return 0;
}
inline int32_t FontEntry(uint32_t, uint32_t, const char*, uintptr_t u, uintptr_t) {
    return ++T(u).items, 0;
}
inline int32_t EmbedEnd(uint32_t, uint32_t, uintptr_t u, uintptr_t) { return ++T(u).items, 0; }
inline int32_t EmbedPlace(uint32_t, uint32_t, const EmbedPlacement*, uintptr_t u, uintptr_t) {
    return ++T(u).items, 0;
}
inline int32_t Palette(uint32_t, uint32_t, uint32_t, uintptr_t u, uintptr_t) {
    return ++T(u).items, 0;
}
inline int32_t DefinePattern(uint32_t, uint32_t, uint32_t, const PatternRecord*, uint32_t* id,
                             uintptr_t u, uintptr_t) {
    Tally& t = T(u);
    ++t.items;
    *id = t.nextPattern++;
    return 0;
}
inline int32_t TextAttribute(uint32_t, uint32_t, uint32_t, uint32_t, uintptr_t u, uintptr_t) {
    return ++T(u).items, 0;
}
inline int32_t SectionKind(uint32_t, uint32_t, uint32_t, uintptr_t u, uintptr_t) {
    return ++T(u).items, 0;
}
}  // namespace routines

inline void InstallRoutines(FilterProc* proc) {
    using namespace routines;
    struct Slot {
        int32_t id;
        void* routine;
    };
    const Slot slots[] = {
        {SO_EMIT_CHAR, reinterpret_cast<void*>(&Char)},
        {SO_EMIT_SPECIAL_CHAR, reinterpret_cast<void*>(&Count1)},
        {SO_EMIT_BREAK, reinterpret_cast<void*>(&Break)},
        {SO_EMIT_SECTION_KIND, reinterpret_cast<void*>(&SectionKind)},
        {SO_ABORT, reinterpret_cast<void*>(&Abort)},
        {SO_EMIT_BITMAP_HEADER, reinterpret_cast<void*>(&CountRecord)},
        {SO_PALETTE_BEGIN, reinterpret_cast<void*>(&Count0)},
        {SO_PALETTE_ENTRY, reinterpret_cast<void*>(&Palette)},
        {SO_PALETTE_END, reinterpret_cast<void*>(&Count0)},
        {SO_EMIT_SCAN_LINE, reinterpret_cast<void*>(&ScanLine)},
        {SO_SELECT_FONT, reinterpret_cast<void*>(&Count1)},
        {SO_FONT_TABLE_BEGIN, reinterpret_cast<void*>(&Count0)},
        {SO_FONT_TABLE_ENTRY, reinterpret_cast<void*>(&FontEntry)},
        {SO_EMIT_VECTOR_HEADER, reinterpret_cast<void*>(&CountRecord)},
        {SO_EMIT_VECTOR_OBJECT, reinterpret_cast<void*>(&CountItem)},
        {SO_EMIT_VECTOR_ATTRIBUTE, reinterpret_cast<void*>(&CountItem)},
        {SO_EMBED_DESCRIBE, reinterpret_cast<void*>(&CountRecord)},
        {SO_EMBED_BEGIN, reinterpret_cast<void*>(&Count3)},
        {SO_EMBED_END, reinterpret_cast<void*>(&EmbedEnd)},
        {SO_EMBED_PLACE, reinterpret_cast<void*>(&EmbedPlace)},
        {SO_SELECT_CHAR_SET, reinterpret_cast<void*>(&Count1)},
        {SO_DEFINE_PATTERN, reinterpret_cast<void*>(&DefinePattern)},
        {SO_SET_TEXT_ATTRIBUTE, reinterpret_cast<void*>(&TextAttribute)},
    };
    for (const Slot& s : slots) VwSetSoRtn(s.id, s.routine, proc);
}

// Translates one stream from open to close; false when it did not end
// cleanly (an open or section failure, SOAbort, or no end within maxCalls).
inline bool RunStream(const std::vector<uint8_t>& bytes, uint16_t fileId, Tally& tally,
                      uint32_t maxCalls = 10000000) {
    // The reference host's file object, over the picture without a copy.
    host::FileObject file(host::BorrowedSource(bytes));
    FilterProc* proc = VwAllocProc();
    if (proc == nullptr) return false;
    InputBuffer* stream = nullptr;
    VwLocalUp(file.hostFile(), &stream, proc);
    bool ok = stream != nullptr;
    if (ok) {
        InstallRoutines(proc);
        VwSetUser(reinterpret_cast<uintptr_t>(&tally), 0, proc);
        FileInfo info{};
        ok =
            VwStreamOpen(stream, fileId, 0, &info, proc) == 0 && VwStreamSection(stream, proc) == 0;
        for (uint32_t call = 0; ok && !tally.ended && !tally.aborted && call < maxCalls; ++call) {
            uint64_t before = tally.items + tally.chars;
            VwStreamRead(stream, proc);
            if (tally.items + tally.chars == before)
                break;  // a call with no output: nothing more comes
        }
        ok = ok && tally.ended && !tally.aborted;
        VwStreamClose(stream, proc);
        HostFile* back = nullptr;
        VwLocalDown(stream, &back);
    }
    VwFreeProc(proc);
    return ok;
}

}  // namespace razori::bench

#endif
