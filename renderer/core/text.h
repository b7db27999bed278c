// Text runs: the characters of one QuickDraw text opcode, drawn from the
// run's anchor on its baseline in the fore colour, with QuickDraw's faces:
//   bold, italic   a bold or italic face of the family (synthetic if none)
//   underline      a line under the baseline, across the run
//   outline        the glyphs' outlines only, their insides left as they were
//   shadow         the outlines over a copy of the glyphs shifted down and to
//                  the right; the insides in the back colour
// Space extra widens every space by that many units. Glyph widths are those
// of the installed font, not of the Macintosh font, so a run may come out
// wider or narrower than on the Macintosh.
#ifndef RAZORI_RENDERER_CORE_TEXT_H
#define RAZORI_RENDERER_CORE_TEXT_H

#include <algorithm>
#include <string>

#include "renderer/core/font_plan.h"
#include "renderer/core/color.h"

namespace razori::render {

struct TextFace {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool outline = false;
    bool shadow = false;
};

struct TextRun {
    double x = 0;  // start of the baseline
    double baseline = 0;
    double size = 12;  // em size in picture units
    TextFace face;
    double spaceExtra = 0;
    std::string utf8;
    Color color;      // the fore colour
    Color backColor;  // the insides of shadowed glyphs
};

// How the faces are drawn, in the run's units: the width of outlines, how
// far a shadow lies down and to the right, and how far italics lean when
// the family has no italic of its own.
inline double OutlineWidth(double size) { return std::clamp(size / 14, 0.5, 3.0); }
inline double ShadowDepth(double size) { return std::max(1.0, size / 12); }
constexpr double kSyntheticSlant = 0.2;

}  // namespace razori::render

#endif
