// The drawing state the item stream sets up: pen, brush, draw mode, colours,
// transform and the current point. Attributes replace it piece by piece;
// objects are drawn with what it holds when they arrive.
#ifndef RAZORI_RENDERER_CORE_STATE_H
#define RAZORI_RENDERER_CORE_STATE_H

#include <cstdint>

#include "razori/razori.h"

namespace razori::render {

struct DrawState {
    // Until the filter says otherwise: QuickDraw's defaults, a one-unit
    // black pen, black on white.
    PenRecord pen{RAZORI_PS_INSIDEFRAME, 1, 1, 0};
    BrushRecord brush{RAZORI_BS_HOLLOW, 0, 0};
    uint32_t drawMode = RAZORI_R2_COPYPEN;
    ColorValue foreColor = 0;
    ColorValue backColor = 0xFFFFFF;
    // VA_TRANSFORM: added to every coordinate (minus the accumulated origin).
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    VoPoint current{0, 0};  // VO_MOVE_TO, VO_LINE_TO
};

}  // namespace razori::render

#endif
