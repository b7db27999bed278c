// The host's pen, brushes and draw mode derived from the QuickDraw state, and
// the restore that re-sends them at the start of every read call.
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/picture/picture.h"

namespace razori {

namespace {

// Only the low four bits of a transfer mode count: the pattern modes 8-15 map
// like the source modes 0-7, and the arithmetic, transparent, highlight and
// dither modes by their low four bits.
constexpr uint32_t kRopOfMode[16] = {
    RAZORI_R2_COPYPEN,     // srcCopy
    RAZORI_R2_COPYPEN,     // srcOr
    RAZORI_R2_XORPEN,      // srcXor
    RAZORI_R2_WHITE,       // srcBic
    RAZORI_R2_NOTCOPYPEN,  // notSrcCopy
    RAZORI_R2_COPYPEN,     // notSrcOr
    RAZORI_R2_NOTXORPEN,   // notSrcXor
    RAZORI_R2_BLACK,       // notSrcBic
    RAZORI_R2_COPYPEN,     // patCopy
    RAZORI_R2_COPYPEN,     // patOr
    RAZORI_R2_XORPEN,      // patXor
    RAZORI_R2_WHITE,       // patBic
    RAZORI_R2_NOTCOPYPEN,  // notPatCopy
    RAZORI_R2_COPYPEN,     // notPatOr
    RAZORI_R2_NOTXORPEN,   // notPatXor
    RAZORI_R2_BLACK,       // notPatBic
};

BrushRecord BrushFor(uint32_t pattern, ColorValue color) {
    return BrushRecord{pattern != 0 ? uint32_t{RAZORI_BS_PATTERN} : uint32_t{RAZORI_BS_SOLID},
                       color, pattern};
}

}  // namespace

void ModeToRop(FilterProc* p, uint16_t mode) {
    EmitAttribute(p, VA_DRAW_MODE, kRopOfMode[mode & 0xF]);
}

PenRecord PenOfSize(uint16_t size, ColorValue color) {
    const uint32_t style = size == 0 ? RAZORI_PS_NULL : RAZORI_PS_INSIDEFRAME;
    return PenRecord{style, size, size, color};
}

void StateRestore(FilterProc* p) {
    const SaveBlock& save = Save(p);
    FilterState& s = State(p);
    const uint32_t here = InputPosition(p);

    s.penRecord = PenOfSize(save.pnSize, save.penColor);
    EmitAttribute(p, VA_PEN, s.penRecord);
    ModeToRop(p, save.pnMode);
    s.penBrush = BrushFor(save.pnPatHandle, save.penColor);
    s.fillBrush = BrushFor(save.fillPatHandle, save.fgColor);
    EmitAttribute(p, VA_FORE_COLOR, save.fgColor);

    s.bkColor = static_cast<ColorValue>(LookupHistory(p, HISTORY_BK_COLOR, here).value[0]);
    EmitAttribute(p, VA_BACK_COLOR, s.bkColor);

    const HistoryEntry& oval = LookupHistory(p, HISTORY_OV_SIZE, here);
    s.ovSize[0] = oval.value[0];
    s.ovSize[1] = oval.value[1];
    s.spExtra = static_cast<uint16_t>(LookupHistory(p, HISTORY_SP_EXTRA, here).value[0]);
    s.hiliteColor = static_cast<ColorValue>(LookupHistory(p, HISTORY_HILITE_COLOR, here).value[0]);
    const HistoryEntry& origin = LookupHistory(p, HISTORY_ORIGIN, here);
    s.origin[0] = origin.value[0];
    s.origin[1] = origin.value[1];
    const HistoryEntry& ratio = LookupHistory(p, HISTORY_TX_RATIO, here);
    s.txRatio[0] = static_cast<int16_t>(ratio.value[0]);
    s.txRatio[1] = static_cast<int16_t>(ratio.value[1]);
    if (s.extended) {
        s.opColor = static_cast<ColorValue>(LookupHistory(p, HISTORY_OP_COLOR, here).value[0]);
        const HistoryEntry& region = LookupHistory(p, HISTORY_LAST_REGION, here);
        s.lastRegion = static_cast<uint32_t>(region.value[0]);
        s.lastRegionUse = static_cast<uint32_t>(region.value[1]);
    }
}

}  // namespace razori
