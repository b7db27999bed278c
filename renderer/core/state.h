// The drawing state the item stream sets up: pen, brush, draw mode, colours,
// transform and the current point. Attributes replace it piece by piece;
// objects are drawn with what it holds when they arrive.
#ifndef RAZORI_RENDERER_CORE_STATE_H
#define RAZORI_RENDERER_CORE_STATE_H

#include <algorithm>
#include <cstdint>

#include "razori/razori.h"

namespace razori::render {

struct Color {
    double red = 0, green = 0, blue = 0;
};

// A component 0-1 as a byte 0-255, rounded; outside the range, its end.
inline uint32_t ComponentByte(double v) {
    return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
}

// The colour as 0x00RRGGBB.
inline uint32_t Rgb24(Color c) {
    return ComponentByte(c.red) << 16 | ComponentByte(c.green) << 8 | ComponentByte(c.blue);
}

// A ColorValue 0x00BBGGRR as cairo's components.
Color ColorOf(ColorValue value);
Color Inverted(Color c);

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
