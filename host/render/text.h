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
#ifndef RAZORI_HOST_RENDER_TEXT_H
#define RAZORI_HOST_RENDER_TEXT_H

#include <cairo.h>

#include <string>

#include "host/render/fonts.h"
#include "host/render/painter.h"
#include "host/render/state.h"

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

// Draws the run in the user space in force; the current path is lost. The
// scaled font it draws with is kept in `fonts`.
void DrawTextRun(Painter& painter, FontCatalog& fonts, const FontChoice& font, const TextRun& run);

}  // namespace razori::render

#endif
