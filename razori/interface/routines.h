// Calls to the host's output routines, each through its exact prototype,
// with the two user values last.
#ifndef RAZORI_INTERFACE_ROUTINES_H
#define RAZORI_INTERFACE_ROUTINES_H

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

template <typename Fn>
inline Fn Routine(const FilterProc* proc, int id) {
    return reinterpret_cast<Fn>(proc->routines[SlotOf(id)]);
}

inline void EmitChar(FilterProc* p, uint32_t code) {
    Routine<SOEmitCharFn>(p, SO_EMIT_CHAR)(code, p->user1, p->user2);
}
inline void EmitSpecialChar(FilterProc* p, uint32_t code) {
    Routine<SOEmitSpecialCharFn>(p, SO_EMIT_SPECIAL_CHAR)(code, p->user1, p->user2);
}
// The break answer is the low 16 bits of the result, zero-extended.
inline uint16_t EmitBreak(FilterProc* p, uint32_t kind) {
    return static_cast<uint16_t>(
        Routine<SOEmitBreakFn>(p, SO_EMIT_BREAK)(kind, 0, p->user1, p->user2));
}
inline void EmitSectionKind(FilterProc* p, uint32_t kind) {
    Routine<SOEmitSectionKindFn>(p, SO_EMIT_SECTION_KIND)(kind, 0, 0, p->user1, p->user2);
}
inline void Abort(FilterProc* p) {
    Routine<SOAbortFn>(p, SO_ABORT)(9, p->user1, p->user2);
}
inline void EmitBitmapHeader(FilterProc* p, const BitmapHeader* header) {
    Routine<SOEmitBitmapHeaderFn>(p, SO_EMIT_BITMAP_HEADER)(header, p->user1, p->user2);
}
inline void PaletteBegin(FilterProc* p) {
    Routine<SOPaletteBeginFn>(p, SO_PALETTE_BEGIN)(p->user1, p->user2);
}
inline void PaletteEntry(FilterProc* p, uint32_t red, uint32_t green, uint32_t blue) {
    Routine<SOPaletteEntryFn>(p, SO_PALETTE_ENTRY)(red, green, blue, p->user1, p->user2);
}
inline void PaletteEnd(FilterProc* p) {
    Routine<SOPaletteEndFn>(p, SO_PALETTE_END)(p->user1, p->user2);
}
inline void EmitScanLine(FilterProc* p, const uint8_t* row) {
    Routine<SOEmitScanLineFn>(p, SO_EMIT_SCAN_LINE)(row, p->user1, p->user2);
}
inline void SelectFont(FilterProc* p, uint32_t font) {
    Routine<SOSelectFontFn>(p, SO_SELECT_FONT)(font, p->user1, p->user2);
}
inline void FontTableBegin(FilterProc* p) {
    Routine<SOFontTableBeginFn>(p, SO_FONT_TABLE_BEGIN)(p->user1, p->user2);
}
inline void FontTableEntry(FilterProc* p, uint32_t font, uint32_t family, const char* name) {
    Routine<SOFontTableEntryFn>(p, SO_FONT_TABLE_ENTRY)(font, family, name, p->user1, p->user2);
}
inline void EmitVectorHeader(FilterProc* p, const VectorHeader* header) {
    Routine<SOEmitVectorHeaderFn>(p, SO_EMIT_VECTOR_HEADER)(header, p->user1, p->user2);
}
inline void EmitObject(FilterProc* p, uint32_t code, uint32_t size, const void* data) {
    Routine<SOEmitVectorObjectFn>(p, SO_EMIT_VECTOR_OBJECT)(code, size, size ? data : nullptr,
                                                           p->user1, p->user2);
}
inline void EmitAttribute(FilterProc* p, uint32_t code, uint32_t size, const void* data) {
    Routine<SOEmitVectorAttributeFn>(p, SO_EMIT_VECTOR_ATTRIBUTE)(code, size, data, p->user1,
                                                                 p->user2);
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
    Routine<SOEmbedDescribeFn>(p, SO_EMBED_DESCRIBE)(description, p->user1, p->user2);
}
inline void EmbedBegin(FilterProc* p, uint32_t type, uint32_t index) {
    Routine<SOEmbedBeginFn>(p, SO_EMBED_BEGIN)(type, index, 0, p->user1, p->user2);
}
inline void EmbedEnd(FilterProc* p, uint32_t type, uint32_t index) {
    Routine<SOEmbedEndFn>(p, SO_EMBED_END)(type, index, p->user1, p->user2);
}
inline void EmbedPlace(FilterProc* p, uint32_t index, const EmbedPlacement* placement) {
    Routine<SOEmbedPlaceFn>(p, SO_EMBED_PLACE)(0, index, placement, p->user1, p->user2);
}
inline void SelectCharSet(FilterProc* p, uint32_t code) {
    Routine<SOSelectCharSetFn>(p, SO_SELECT_CHAR_SET)(code, p->user1, p->user2);
}
// Returns the pattern id the host wrote; it is preset to 0.
inline uint32_t DefinePattern(FilterProc* p, const PatternRecord* record) {
    uint32_t id = 0;
    Routine<SODefinePatternFn>(p, SO_DEFINE_PATTERN)(1, sizeof(PatternRecord), 1, record, &id,
                                                     p->user1, p->user2);
    return id;
}
inline void SetTextAttribute(FilterProc* p, uint32_t selector, uint32_t a, uint32_t b,
                             uint32_t c) {
    Routine<SOSetTextAttributeFn>(p, SO_SET_TEXT_ATTRIBUTE)(selector, a, b, c, p->user1,
                                                            p->user2);
}

// The three picture file ids get a vector section; every other id (5015) a
// bitmap section.
inline bool IsPictureStream(const FilterProc* p) {
    uint16_t id = State(p).fileId;
    return id == RAZORI_FILE_PICT1 || id == RAZORI_FILE_PICT2 || id == RAZORI_FILE_PICT;
}

}  // namespace razori

#endif
