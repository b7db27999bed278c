// Text runs laid out in cairo's fonts: the glyphs of a run placed as the
// run's faces and space extra place them, and handed to a sink (the cairo
// painter composes them, the SVG glyph writer writes their outlines).
#ifndef RAZORI_RENDERER_CAIRO_GLYPH_RUN_H
#define RAZORI_RENDERER_CAIRO_GLYPH_RUN_H

#include <cairo.h>

#include <span>

#include "renderer/cairo/fonts.h"
#include "renderer/core/geometry.h"
#include "renderer/core/text.h"

namespace razori::render {

// Where the glyphs of a text run go, in the context's user space.
class GlyphSink {
public:
    virtual ~GlyphSink() = default;
    // Filled, or their outlines stroked `lineWidth` wide with round joins.
    virtual void showGlyphs(std::span<const cairo_glyph_t> glyphs, Color color) = 0;
    virtual void strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color color,
                              double lineWidth) = 0;
    // The underline.
    virtual void fillRect(double x, double y, double width, double height, Color color) = 0;
};

// Lays the run out in the font the catalog finds for the request, in the
// user space of `user` on the context, and hands its glyphs to the sink;
// the context's path is lost. The scaled font is kept in the catalog.
void DrawGlyphRun(cairo_t* cr, FontCatalog& fonts, const FontRequest& request, const TextRun& run,
                  const Matrix& user, GlyphSink& sink);

}  // namespace razori::render

#endif
