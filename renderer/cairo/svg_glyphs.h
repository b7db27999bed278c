// The SVG writer with text as glyph outlines, from the faces cairo and
// fontconfig find here: each glyph's outline once as a <path> in <defs>,
// then a <use> per glyph; outlined glyphs stroke the same outlines. The
// picture looks the same in every viewer, with the glyph widths of this
// machine's fonts, but its text is no longer text.
#ifndef RAZORI_RENDERER_CAIRO_SVG_GLYPHS_H
#define RAZORI_RENDERER_CAIRO_SVG_GLYPHS_H

#include <cairo.h>

#include <map>
#include <utility>

#include "renderer/cairo/cairo_painter.h"
#include "renderer/core/svg.h"

namespace razori::render {

class SvgGlyphWriter final : public SvgWriter, private GlyphSink {
public:
    SvgGlyphWriter(Output& output, SvgImages& images, double width, double height);
    ~SvgGlyphWriter() override;

    void drawText(const TextRun& run, const FontRequest& font, const Matrix& user) override;

private:
    void showGlyphs(std::span<const cairo_glyph_t> glyphs, Color color) override;
    void strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color color,
                      double lineWidth) override;
    void fillRect(double x, double y, double width, double height, Color color) override;
    // The id of the glyph's outline (0: it has none), written to <defs> once.
    int glyphOf(cairo_scaled_font_t* font, unsigned long index);
    void uses(std::span<const cairo_glyph_t> glyphs);
    void cairoPathData();  // the context's current path, in page units

    cairo_t* cr_;  // a path-only context: fonts and glyph outlines
    FontCatalog fonts_;
    std::map<std::pair<cairo_scaled_font_t*, unsigned long>, int> glyphs_;
};

}  // namespace razori::render

#endif
