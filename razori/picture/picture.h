// The picture's read call, the opcode handlers the opcode table leads to,
// and what the opcode families share.
#ifndef RAZORI_PICTURE_PICTURE_H
#define RAZORI_PICTURE_PICTURE_H

#include <cstdint>

#include "razori/input/record_sizes.h"
#include "razori/internal.h"

namespace razori {

// The polygon verbs 0x70-0x74: the only opcodes a cut-off polygon resumes.
inline bool IsPolygonVerb(uint16_t opcode) { return opcode >= 0x70 && opcode <= 0x74; }

// Coordinates, origins and text locations move by 32-bit two's-complement
// wrap-around, so that a long run of relative opcodes cannot overflow.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSubtract(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapNegate(int32_t a) { return WrapSubtract(0, a); }

// Font numbers from here up belong to a non-Roman script: their text is two
// bytes per character, and the font table gives them family code 1 (the
// others 2).
constexpr uint16_t kFirstScriptFont = 0x4000;
inline bool IsScriptFont(uint16_t font) { return font >= kFirstScriptFont; }

// The highlight colour until a HiliteColor, and again after DefHilite: red
// 255, green 255, blue 128.
constexpr ColorValue kDefaultHiliteColor = 0x80FFFF;

// One VwStreamRead of a picture stream (read_loop.cpp).
void ReadPicture(FilterProc* p);

// Working state of one read call, not kept between calls.
struct ReadCall {
    uint16_t stop = 0;                 // the last break answer
    PatternRecord* pattern = nullptr;  // the call's pattern work record, taken at first use
    bool outOfMemory = false;          // the work record could not be had: end the call
};

// --- opcode handlers, one per opcode family ------------------------------
// Each is entered with the input just after the opcode (already in
// FilterState::opcode) and leaves it after the opcode's data; the opcode
// table (opcode_table.cpp) says which handler takes which opcode.

// State opcodes (state_opcodes.cpp).
void HandleClip(FilterProc* p, ReadCall& call);
void HandleTxFont(FilterProc* p, ReadCall& call);
void HandleTxFace(FilterProc* p, ReadCall& call);
void HandleSpExtra(FilterProc* p, ReadCall& call);
void HandlePnSize(FilterProc* p, ReadCall& call);
void HandlePnMode(FilterProc* p, ReadCall& call);
void HandlePnPat(FilterProc* p, ReadCall& call);
void HandleFillPat(FilterProc* p, ReadCall& call);
void HandleOvSize(FilterProc* p, ReadCall& call);
void HandleOrigin(FilterProc* p, ReadCall& call);
void HandleTxSize(FilterProc* p, ReadCall& call);
void HandleFgColor(FilterProc* p, ReadCall& call);
void HandleBkColor(FilterProc* p, ReadCall& call);
void HandleTxRatio(FilterProc* p, ReadCall& call);
void HandleRGBFgCol(FilterProc* p, ReadCall& call);
void HandleRGBBkCol(FilterProc* p, ReadCall& call);
void HandleHiliteMode(FilterProc* p, ReadCall& call);
void HandleHiliteColor(FilterProc* p, ReadCall& call);
void HandleDefHilite(FilterProc* p, ReadCall& call);
void HandleOpColor(FilterProc* p, ReadCall& call);
void HandleFontName(FilterProc* p, ReadCall& call);
void HandleShortComment(FilterProc* p, ReadCall& call);
void HandleLongComment(FilterProc* p, ReadCall& call);
// OpEndPic (read_loop.cpp): the end break, whose answer may end the call.
void HandleEndPic(FilterProc* p, ReadCall& call);
// BkPixPat, PnPixPat, FillPixPat in the read loop (pixel_patterns.cpp).
void HandlePixPat(FilterProc* p, ReadCall& call);

// Drawing opcodes: lines and shapes (shapes.cpp), text (text.cpp), bitmaps
// (bitmap_opcodes.cpp).
void DrawLine(FilterProc* p, ReadCall& call);
void DrawShape(FilterProc* p, ReadCall& call);
// The region verbs and their same-region forms: passed over, and drawn with
// the extended report.
void DrawRegion(FilterProc* p, ReadCall& call);
void DrawText(FilterProc* p, ReadCall& call);
void DrawBitmapOpcode(FilterProc* p, ReadCall& call);

// Colour numbers of FgColor and BkColor, and QuickDraw RGB colours.
ColorValue ColorFromNumber(uint32_t number);
// Reads a QuickDraw RGB colour: red, green, blue as big-endian u16, each
// reduced to its high byte.
ColorValue ReadRGBColor(FilterProc* p);
// Fills an 8 x 8 PatternRecord from the 8 pattern bytes (header included).
void BuildPatternRecord(PatternRecord& record, const uint8_t bytes[kPatternBytes]);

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
// The pen of a pnSize: square, drawn inside the frame, none at size 0.
PenRecord PenOfSize(uint16_t size, ColorValue color);
void StateRestore(FilterProc* p);

// --- text (text.cpp) ----------------------------------------------------
// The font and style attributes sent before every text run.
void TextSetup(FilterProc* p);
// The font's entry in fontNumbers, or -1.
int32_t FindFont(const FilterState& s, uint16_t font);

// --- embedded graphics (bitmap_opcodes.cpp) ------------------------------
// Reports the file's bytes [offset, offset + length) as an embedded graphic
// of `type`, its size that of `rect` (left, top, right, bottom), with
// SOEmbedBegin, SOEmbedDescribe and SOEmbedEnd. Returns its index,
// embedCount, which the caller advances once it has done with it.
uint32_t ReportEmbedded(FilterProc* p, uint32_t type, uint32_t kindFlags, const int32_t rect[4],
                        uint32_t offset, uint32_t length);

// --- pixmaps (pixmap_header.cpp, pixel_patterns.cpp) ---------------------
// Measures the bitmap opcode at the input; see pixmap_header.cpp. Returns the
// length in bytes, and sets *noGraphic for Rect forms with rowBytes 0.
uint32_t MeasureBitmapOpcode(FilterProc* p, bool* noGraphic);
void ReadPixPat(FilterProc* p, bool fromPreScan);

}  // namespace razori

#endif
