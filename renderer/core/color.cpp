#include "renderer/core/color.h"

namespace razori::render {

Color ColorOf(ColorValue value) {
    return Color{(value & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                 ((value >> 16) & 0xFF) / 255.0};
}

Color Inverted(Color c) { return Color{1 - c.red, 1 - c.green, 1 - c.blue}; }

}  // namespace razori::render
