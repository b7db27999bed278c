// Temporary: weak stand-ins for picture-reader routines whose real versions
// are landing; a strong definition elsewhere replaces each.
#include "razori/picture/picture.h"

// Supplies default bodies that touch neither their arguments nor the stream, and return constants
// where a result is due. The linker settles each symbol separately, so weak and strong bodies can
// mix in one program. Matching is by mangled name: a strong definition with different parameter
// types is another overload, and calls using these signatures still reach the empty body without a
// link error.
#define WEAK __attribute__((weak))
namespace razori {
WEAK void HandleClip(FilterProc*) {}
WEAK void HandleTxFont(FilterProc*) {}
WEAK void HandleTxFace(FilterProc*) {}
WEAK void HandleSpExtra(FilterProc*) {}
WEAK void HandlePnSize(FilterProc*) {}
WEAK void HandlePnMode(FilterProc*) {}
WEAK void HandlePnPat(FilterProc*, ReadCall&) {}
WEAK void HandleFillPat(FilterProc*, ReadCall&) {}
WEAK void HandleOvSize(FilterProc*) {}
WEAK void HandleOrigin(FilterProc*) {}
WEAK void HandleTxSize(FilterProc*) {}
WEAK void HandleFgColor(FilterProc*) {}
WEAK void HandleBkColor(FilterProc*) {}
WEAK void HandleTxRatio(FilterProc*) {}
WEAK void HandleRGBFgCol(FilterProc*) {}
WEAK void HandleRGBBkCol(FilterProc*) {}
WEAK void HandleHiliteMode(FilterProc*) {}
WEAK void HandleHiliteColor(FilterProc*) {}
WEAK void HandleDefHilite(FilterProc*) {}
WEAK void HandleFontName(FilterProc*) {}
WEAK void HandleShortComment(FilterProc*) {}
WEAK void HandleLongComment(FilterProc*) {}
// In ColorValue's layout 0 is black, whatever number comes in.
WEAK ColorValue ColorFromNumber(uint32_t) { return 0; }
WEAK ColorValue ColorFromRGB(uint16_t, uint16_t, uint16_t) { return 0; }
WEAK void BuildPatternRecord(PatternRecord&, const uint8_t*) {}
// Reports success without allocating anything; AppendHistory and CommitHistories then discard what
// they get.
WEAK bool CreateHistories(FilterProc*) { return true; }
WEAK void AppendHistory(FilterProc*, int, uint32_t, int32_t, int32_t) {}
WEAK void CommitHistories(FilterProc*) {}
WEAK void ClearHistoryMarkers(FilterProc*) {}
WEAK void ModeToRop(FilterProc*, uint16_t) {}
WEAK void StateRestore(FilterProc*) {}
WEAK void DrawOpcode(FilterProc*) {}
WEAK void DrawText(FilterProc*) {}
WEAK void TextSetup(FilterProc*) {}
WEAK void DrawBitmapOpcode(FilterProc*) {}
// The bool is not written, so a caller must initialise it before reading it back.
WEAK uint32_t MeasureBitmapOpcode(FilterProc*, bool*) { return 0; }
WEAK void ReadPixPat(FilterProc*, bool) {}
}  // namespace razori
