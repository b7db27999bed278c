// What a fill paints with and how a group meets the page: the fill rule,
// the blend, and the source (a colour or a tiled image).
#ifndef RAZORI_RENDERER_CORE_PAINT_H
#define RAZORI_RENDERER_CORE_PAINT_H

#include <cstdint>
#include <utility>

#include "renderer/core/color.h"
#include "renderer/core/image.h"

namespace razori::render {

enum class FillRule : uint8_t { Winding, EvenOdd };

// How a group or a fill is combined with what is on the page.
enum class Blend : uint8_t { Over, Multiply, Difference, Add, Lighten, Darken };

// What a fill paints: a colour, or an image tiled from the origin of the
// path's user space, a pixel a unit, its pixels kept square.
struct Source {
    Color color;
    ImageRef tile;  // null: the colour

    static Source Solid(Color c) { return Source{c, nullptr}; }
    static Source Tiled(ImageRef image) { return Source{Color{}, std::move(image)}; }
};

}  // namespace razori::render

#endif
