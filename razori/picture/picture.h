// The internal operations through which the read loop reaches the opcode
// families. Every handler is entered with the input just after the opcode
// (already stored in FilterState::opcode) and leaves it after the opcode's
// data.
#ifndef RAZORI_PICTURE_PICTURE_H
#define RAZORI_PICTURE_PICTURE_H

#include <cstdint>

#include "razori/internal.h"

namespace razori {

// The polygon verbs 0x70-0x74: the only opcodes a cut-off polygon resumes.
inline bool IsPolygonVerb(uint16_t opcode) { return opcode >= 0x70 && opcode <= 0x74; }

// Working state of one read call, not kept between calls.
struct ReadCall {
    uint16_t stop = 0;                // the last break answer
    PatternRecord* pattern = nullptr; // the call's pattern work record, taken at first use
    bool outOfMemory = false;         // the work record could not be had: end the call
};

// --- state opcodes (state_opcodes.cpp) -----------------------------------
void HandleClip(FilterProc* p);
void HandleTxFont(FilterProc* p);
void HandleTxFace(FilterProc* p);
void HandleSpExtra(FilterProc* p);
void HandlePnSize(FilterProc* p);
void HandlePnMode(FilterProc* p);
void HandlePnPat(FilterProc* p, ReadCall& call);
void HandleFillPat(FilterProc* p, ReadCall& call);
void HandleOvSize(FilterProc* p);
void HandleOrigin(FilterProc* p);
void HandleTxSize(FilterProc* p);
void HandleFgColor(FilterProc* p);
void HandleBkColor(FilterProc* p);
void HandleTxRatio(FilterProc* p);
void HandleRGBFgCol(FilterProc* p);
void HandleRGBBkCol(FilterProc* p);
void HandleHiliteMode(FilterProc* p);
void HandleHiliteColor(FilterProc* p);
void HandleDefHilite(FilterProc* p);
void HandleFontName(FilterProc* p);
void HandleShortComment(FilterProc* p);
void HandleLongComment(FilterProc* p);

// Colour numbers of FgColor and BkColor, and QuickDraw RGB colours.
ColorValue ColorFromNumber(uint32_t number);
// Reads a QuickDraw RGB colour: red, green, blue as big-endian u16, each
// reduced to its high byte.
ColorValue ReadRGBColor(FilterProc* p);
// Fills an 8 x 8 PatternRecord from the 8 pattern bytes (header included).
void BuildPatternRecord(PatternRecord& record, const uint8_t bytes[8]);

// --- history lists (history.cpp) -----------------------------------------
// Creates the six lists with their entry 0; false when an allocation failed.
bool CreateHistories(FilterProc* p);
// Records value v for the list from position p on (spare slot + marker).
void AppendHistory(FilterProc* p, int list, uint32_t position, int32_t v0, int32_t v1);
// The entry in force at position p.
const HistoryEntry& LookupHistory(const FilterProc* p, int list, uint32_t position);
// End of a read call: grows each marked list by its spare entry.
void CommitHistories(FilterProc* p);
// Start of a read call: clears the markers.
void ClearHistoryMarkers(FilterProc* p);

// --- attributes (attributes.cpp) -----------------------------------------
void ModeToRop(FilterProc* p, uint16_t mode);
void StateRestore(FilterProc* p);

// --- drawing (shapes.cpp, text.cpp, bitmap_opcodes.cpp) ------------------
// Lines, shapes, polygons and regions; routes text and bitmaps onwards.
void DrawOpcode(FilterProc* p);
void DrawText(FilterProc* p);
void TextSetup(FilterProc* p);
void DrawBitmapOpcode(FilterProc* p);

// --- pixmaps (pixmap_header.cpp, pixel_patterns.cpp) ---------------------
// Measures the bitmap opcode at the input; see pixmap_header.cpp. Returns the
// length in bytes, and sets *noGraphic for Rect forms with rowBytes 0.
uint32_t MeasureBitmapOpcode(FilterProc* p, bool* noGraphic);
void ReadPixPat(FilterProc* p, bool fromPreScan);

}  // namespace razori

#endif
