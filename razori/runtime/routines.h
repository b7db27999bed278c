// Calls to the host's output routines, each through its exact prototype,
// with the two user values last. A slot that still holds SODummy is not
// called: the no-op has a prototype of its own, and calling it through the
// routine's is undefined. The call is skipped and its result taken as the
// no-op's, 0.
#ifndef RAZORI_RUNTIME_ROUTINES_H
#define RAZORI_RUNTIME_ROUTINES_H

#include "razori/internal.h"

namespace razori {

// Ids 1-118 take slots 0-117; ids 121-140 take slots 118-137. Returns -1 for
// ids without a slot.
constexpr int SlotOf(int id) {
    if (id >= 1 && id <= 118) return id - 1;
    if (id >= 121 && id <= 140) return id - 3;
    return -1;
}
static_assert(SlotOf(140) == RAZORI_ROUTINE_SLOTS - 1);

template <typename Fn, typename... Args>
inline int32_t Call(const FilterProc* proc, int id, Args... args) {
    void* routine = proc->routines[SlotOf(id)];
    if (routine == reinterpret_cast<void*>(&SODummy)) return 0;
    return reinterpret_cast<Fn>(routine)(args..., proc->user1, proc->user2);
}

// The routine of `id` for a caller that calls it many times with the user
// values in locals; null where the slot holds SODummy.
template <typename Fn>
inline Fn RoutineOf(const FilterProc* proc, int id) {
    void* routine = proc->routines[SlotOf(id)];
    return routine == reinterpret_cast<void*>(&SODummy) ? nullptr : reinterpret_cast<Fn>(routine);
}

inline void EmitChar(FilterProc* p, uint32_t code) { Call<SOEmitCharFn>(p, SO_EMIT_CHAR, code); }
inline void EmitSpecialChar(FilterProc* p, uint32_t code) {
    Call<SOEmitSpecialCharFn>(p, SO_EMIT_SPECIAL_CHAR, code);
}
// The break answer is the low 16 bits of the result, zero-extended.
inline uint16_t EmitBreak(FilterProc* p, uint32_t kind) {
    return static_cast<uint16_t>(Call<SOEmitBreakFn>(p, SO_EMIT_BREAK, kind, 0));
}
inline void EmitSectionKind(FilterProc* p, uint32_t kind) {
    Call<SOEmitSectionKindFn>(p, SO_EMIT_SECTION_KIND, kind, 0, 0);
}
inline void Abort(FilterProc* p) { Call<SOAbortFn>(p, SO_ABORT, ABORT_INPUT); }
inline void EmitBitmapHeader(FilterProc* p, const BitmapHeader* header) {
    Call<SOEmitBitmapHeaderFn>(p, SO_EMIT_BITMAP_HEADER, header);
}
inline void PaletteBegin(FilterProc* p) { Call<SOPaletteBeginFn>(p, SO_PALETTE_BEGIN); }
inline void PaletteEntry(FilterProc* p, uint32_t red, uint32_t green, uint32_t blue) {
    Call<SOPaletteEntryFn>(p, SO_PALETTE_ENTRY, red, green, blue);
}
inline void PaletteEnd(FilterProc* p) { Call<SOPaletteEndFn>(p, SO_PALETTE_END); }
inline void EmitScanLine(FilterProc* p, const uint8_t* row) {
    Call<SOEmitScanLineFn>(p, SO_EMIT_SCAN_LINE, row);
}
inline void SelectFont(FilterProc* p, uint32_t font) {
    Call<SOSelectFontFn>(p, SO_SELECT_FONT, font);
}
inline void FontTableBegin(FilterProc* p) { Call<SOFontTableBeginFn>(p, SO_FONT_TABLE_BEGIN); }
inline void FontTableEntry(FilterProc* p, uint32_t font, uint32_t family, const char* name) {
    Call<SOFontTableEntryFn>(p, SO_FONT_TABLE_ENTRY, font, family, name);
}
inline void EmitVectorHeader(FilterProc* p, const VectorHeader* header) {
    Call<SOEmitVectorHeaderFn>(p, SO_EMIT_VECTOR_HEADER, header);
}
inline void EmitObject(FilterProc* p, uint32_t code, uint32_t size, const void* data) {
    Call<SOEmitVectorObjectFn>(p, SO_EMIT_VECTOR_OBJECT, code, size, size ? data : nullptr);
}
inline void EmitAttribute(FilterProc* p, uint32_t code, uint32_t size, const void* data) {
    Call<SOEmitVectorAttributeFn>(p, SO_EMIT_VECTOR_ATTRIBUTE, code, size, data);
}
template <typename Record>
inline void EmitObject(FilterProc* p, uint32_t code, const Record& record) {
    EmitObject(p, code, sizeof(Record), &record);
}
template <typename Record>
inline void EmitAttribute(FilterProc* p, uint32_t code, const Record& record) {
    EmitAttribute(p, code, sizeof(Record), &record);
}
inline void EmbedDescribe(FilterProc* p, const EmbedDescription* description) {
    Call<SOEmbedDescribeFn>(p, SO_EMBED_DESCRIBE, description);
}
inline void EmbedBegin(FilterProc* p, uint32_t type, uint32_t index) {
    Call<SOEmbedBeginFn>(p, SO_EMBED_BEGIN, type, index, 0);
}
inline void EmbedEnd(FilterProc* p, uint32_t type, uint32_t index) {
    Call<SOEmbedEndFn>(p, SO_EMBED_END, type, index);
}
inline void EmbedPlace(FilterProc* p, uint32_t index, const EmbedPlacement* placement) {
    Call<SOEmbedPlaceFn>(p, SO_EMBED_PLACE, 0, index, placement);
}
inline void SelectCharSet(FilterProc* p, uint32_t code) {
    Call<SOSelectCharSetFn>(p, SO_SELECT_CHAR_SET, code);
}
// Returns the pattern id the host wrote; it is preset to 0.
inline uint32_t DefinePattern(FilterProc* p, const PatternRecord* record) {
    uint32_t id = 0;
    Call<SODefinePatternFn>(p, SO_DEFINE_PATTERN, 1, sizeof(PatternRecord), 1, record, &id);
    return id;
}
inline void SetTextAttribute(FilterProc* p, uint32_t selector, uint32_t a, uint32_t b, uint32_t c) {
    Call<SOSetTextAttributeFn>(p, SO_SET_TEXT_ATTRIBUTE, selector, a, b, c);
}

}  // namespace razori

#endif
