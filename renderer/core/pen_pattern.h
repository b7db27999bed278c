// The pattern of QuickDraw's pen, as far as the calls show it. The filter
// sends the pen as a VA_PEN of one colour; its pattern reaches the host only
// as a brush of the paint and invert verbs, and as the pattern defined right
// after the pen by PnPat. This follows the calls in order and keeps the pen
// brush they imply, so that frames and lines can be drawn with it:
//
//   - VA_PEN, then at once SODefinePattern: PnPat (its pen, then its
//     pattern). Not when the VA_PEN followed VA_FORE_COLOR (a colour change,
//     then a FillPat) or changed the pen's style or size (PnSize, then a
//     FillPat).
//   - SODefinePattern, then at once a VA_PEN of the same style and size:
//     a dither PnPixPat (its pattern, then its pen). Colour QuickDraw draws
//     such a pattern in its RGB colour, the VA_PEN's, solid: its one-bit
//     pattern is for one-bit ports. The pen is solid, and so is a paint
//     brush that names the pattern. With the extended report the filter
//     says so (VA_DITHER_PATTERN, between the two, passed over here).
//   - VA_BRUSH, then a VA_PEN of width 0 not in the background colour: a
//     paint verb, whose brush is the pen's (pattern, pixel pattern or solid).
//   - VA_DRAW_MODE R2_NOT or R2_MASKPEN, then VA_BRUSH: an invert verb, whose
//     brush is the pen's pattern.
// A PnSize that repeats the size in force just before a FillPat is taken for
// a PnPat; QuickDraw records PnSize only when the size changes.
#ifndef RAZORI_RENDERER_CORE_PEN_PATTERN_H
#define RAZORI_RENDERER_CORE_PEN_PATTERN_H

#include <cstdint>
#include <optional>
#include <set>

#include "host/session.h"
#include "razori/razori.h"

namespace razori::render {

class PenPattern {
public:
    // Every call of the picture, in order.
    void see(const host::Event& event);

    // The pen's brush when it is a pattern (style 3, the pattern id) or a
    // pixel pattern (style 8, the graphic); nullopt for a solid pen. The
    // brush's colour is not the pen's: draw with the pen colour in force.
    const std::optional<BrushRecord>& brush() const { return brush_; }

private:
    enum class Call : uint8_t { Other, ForeColor, Pen, SamePen, DefinePattern, Brush, InvertMode };
    void setBrush(const BrushRecord& b);

    Call last_ = Call::Other;
    PenRecord pen_{RAZORI_PS_INSIDEFRAME, 1, 1, 0};
    ColorValue backColor_ = 0xFFFFFF;
    uint32_t lastPatternId_ = 0;
    std::set<uint32_t> ditherIds_;  // patterns of dither PnPixPats
    BrushRecord lastBrush_{};
    std::optional<BrushRecord> brush_;
};

}  // namespace razori::render

#endif
