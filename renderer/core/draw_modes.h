// The host's raster operations (R2_...) as compositing (Blend). Compositing
// mixes colours, it does not combine bits, so the inverting and logical modes are
// approximations; the table in draw_modes.cpp says which.
#ifndef RAZORI_RENDERER_CORE_DRAW_MODES_H
#define RAZORI_RENDERER_CORE_DRAW_MODES_H

#include <cstdint>

#include "renderer/core/color.h"
#include "renderer/core/paint.h"

namespace razori::render {

// What becomes of the colour a pen or brush brings.
enum class SourceColor : uint8_t {
    AsIs,
    Inverted,  // each component c becomes 1 - c
    White,
    // The background colour where a pattern is set (patBic), or where it is
    // clear (notPatBic), and nothing elsewhere: a solid pen or brush is all
    // set.
    BackOnInk,
    BackOnPaper
};

struct DrawMode {
    Blend op;
    SourceColor source;
    // The operator reads the destination: the shape is composed in a group
    // first so that overlapping parts of it (fill and outline) are applied
    // once, as one QuickDraw operation would.
    bool readsDestination;
    // The shape's outline is drawn. The filter sends R2_NOT and R2_MASKPEN
    // only for QuickDraw's invert verbs, which fill the shape and draw no
    // outline; the pen left in force then is not theirs.
    bool outline;
};

DrawMode DrawModeOf(uint32_t rop);
Color ApplySource(SourceColor source, Color c);

}  // namespace razori::render

#endif
