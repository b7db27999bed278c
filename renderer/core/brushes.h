// Brushes as fill sources: solid colours, the host patterns of
// SODefinePattern (8 x 8, one bit a pixel) and embedded pixel patterns
// (style 8), both tiled from the origin of the coordinates in force.
#ifndef RAZORI_RENDERER_CORE_BRUSHES_H
#define RAZORI_RENDERER_CORE_BRUSHES_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "renderer/core/draw_modes.h"
#include "renderer/core/images.h"
#include "renderer/core/paint.h"
#include "razori/razori.h"

namespace razori::render {

// The patterns the host defined, by the id it answered, and which of them
// are dither patterns (VA_DITHER_PATTERN), with their colours.
class PatternTable {
public:
    void define(uint32_t id, const PatternRecord& record) {
        patterns_[id] = record;
        dithers_.erase(id);  // an id the host gives again is a pattern of its own
    }
    void markDither(uint32_t id, Color color) { dithers_[id] = color; }
    const PatternRecord* find(uint32_t id) const;
    std::optional<Color> ditherColor(uint32_t id) const;

private:
    std::map<uint32_t, PatternRecord> patterns_;
    std::map<uint32_t, Color> dithers_;
};

// An 8 x 8 image of the pattern: record bits 0 take `ink`, bits 1 `paper`
// (the record holds the complement of QuickDraw's pattern, so QuickDraw's
// set bits are ink).
Image PatternImage(const PatternRecord& record, Color ink, Color paper);

struct BrushContext {
    const PatternTable* patterns = nullptr;
    EmbeddedImages* images = nullptr;
    Color backColor;                               // paper of one-bit patterns
    SourceColor mapping = SourceColor::AsIs;       // from the draw mode
    std::vector<std::string>* problems = nullptr;  // notes, each once
};

// The source for filling with the brush, in the user space in force; none
// for a hollow brush (or one the mapping draws nothing of). A pattern or
// graphic that cannot be found is drawn in the brush's colour (noted); a
// dither pattern is its colour, solid, as colour QuickDraw draws it.
std::optional<Source> BrushSource(const BrushRecord& brush, const BrushContext& context);

// A solid source of the colour after the draw mode's mapping, `back` the
// background colour in force; none when the mapping draws nothing with it
// (BackOnPaper: a solid colour is all ink).
std::optional<Source> SolidSource(Color color, SourceColor mapping, Color back);

}  // namespace razori::render

#endif
