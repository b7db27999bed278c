// Colours as the renderer computes with them: components from 0 to 1, the
// host's ColorValue turned into them, and back into bytes.
#ifndef RAZORI_RENDERER_CORE_COLOR_H
#define RAZORI_RENDERER_CORE_COLOR_H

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

}  // namespace razori::render

#endif
