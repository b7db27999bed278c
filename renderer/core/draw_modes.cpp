// Raster operations as blends. The approximations:
//
//   R2_COPYPEN     OVER, the colour as is                        exact
//   R2_NOTCOPYPEN  OVER, the inverted colour                     exact
//   R2_BLACK       nothing where the pattern is set, the         exact: the filter sends it
//                  background colour where it is clear           for notPatBic alone
//   R2_WHITE       the background colour where the pattern is    exact: the filter sends it
//                  set, nothing where it is clear                for patBic alone
//   R2_NOT         DIFFERENCE with white: |d - 1| = 1 - d        exact on opaque ground
//   R2_XORPEN      DIFFERENCE with the colour: |d - s|           exact where each component
//                                                                of d or s is 0 or 1 (black,
//                                                                white, primaries); other
//                                                                colours mix, they do not XOR
//   R2_NOTXORPEN   DIFFERENCE with the inverted colour           as R2_XORPEN
//   R2_MASKPEN     MULTIPLY: d x s                               exact for components 0 and 1
//                                                                (d AND s), a darker blend
//                                                                otherwise
//
// R2_NOT and R2_MASKPEN come only from QuickDraw's invert verbs (plain and
// highlighting); they fill the shape and draw no outline, as InvertRect and
// its kin do.
//
// The destination-reading modes compose over what is there; where nothing
// was drawn yet on a transparent PNG they read white paper, as QuickDraw's
// page is (cairo_painter.h). On a transparent SVG or PDF page the blend leaves
// the source colour itself there (an inverted patch is white, not black as
// on paper); give a background to see them as QuickDraw would.
// Any other code is drawn as R2_COPYPEN.
#include "renderer/core/draw_modes.h"

#include <array>

namespace razori::render {

namespace {

struct Row {
    uint32_t rop;
    DrawMode mode;
};

constexpr std::array<Row, 8> kModes{{
    {RAZORI_R2_COPYPEN, {Blend::Over, SourceColor::AsIs, false, true}},
    {RAZORI_R2_NOTCOPYPEN, {Blend::Over, SourceColor::Inverted, false, true}},
    {RAZORI_R2_BLACK, {Blend::Over, SourceColor::BackOnPaper, false, true}},
    {RAZORI_R2_WHITE, {Blend::Over, SourceColor::BackOnInk, false, true}},
    {RAZORI_R2_NOT, {Blend::Difference, SourceColor::White, true, false}},
    {RAZORI_R2_XORPEN, {Blend::Difference, SourceColor::AsIs, true, true}},
    {RAZORI_R2_NOTXORPEN, {Blend::Difference, SourceColor::Inverted, true, true}},
    {RAZORI_R2_MASKPEN, {Blend::Multiply, SourceColor::AsIs, true, false}},
}};

}  // namespace

DrawMode DrawModeOf(uint32_t rop) {
    for (const Row& r : kModes)
        if (r.rop == rop) return r.mode;
    return kModes[0].mode;
}

Color ApplySource(SourceColor source, Color c) {
    switch (source) {
    case SourceColor::AsIs: return c;
    case SourceColor::Inverted: return Inverted(c);
    case SourceColor::White: return Color{1, 1, 1};
    case SourceColor::BackOnInk:
    case SourceColor::BackOnPaper: return c;  // the caller puts the background colour
    }
    return c;
}

}  // namespace razori::render
