// The SVG painter: every fill, glyph run and image becomes an element
// written to the file as it is drawn, so that memory does not grow with the
// picture, and the draw modes that combine with the page are SVG's own
// mix-blend-mode (difference, multiply) rather than pictures of the page.
//
//   paths     <path d="..."> in page units, fill-rule evenodd where cairo's is
//   sources   solid colours; tiled images (patterns) as <pattern>s: small
//             tiles of few colours (the 8 x 8 patterns) as squares, others as
//             the image, its pixels kept square
//   groups    <g style="mix-blend-mode:...">
//   glyphs    each glyph's outline once as a <path> in <defs>, then a <use>
//             per glyph; outlined glyphs stroke the same outlines
//   images    <image> with the PNG inline
//   clips     a <clipPath> of rectangles on every element drawn under it, so
//             that no element is moved into a group of its own (which would
//             keep blend modes from reaching the page)
//
// The context the canvas draws on is made here: a path-only cairo context
// whose device space is the SVG page, with the font options of a vector
// surface (no hinting, glyph advances unrounded).
#ifndef RAZORI_HOST_RENDER_SVG_H
#define RAZORI_HOST_RENDER_SVG_H

#include <cairo.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/render/painter.h"

namespace razori::render {

class SvgPainter final : public Painter {
public:
    // Opens the file and writes the start of the document, `width` x
    // `height` points; check ok().
    SvgPainter(const std::string& path, double width, double height);
    ~SvgPainter() override;

    bool ok() const { return file_ != nullptr; }
    // Ends the document and closes the file; false with the reason.
    bool finish(std::string* error);

    void paintPage(Color color) override;
    void fill(cairo_pattern_t* source, cairo_fill_rule_t rule, cairo_operator_t op) override;
    void beginGroup(const DeviceBox& touched, cairo_operator_t op) override;
    void endGroup() override;
    void showGlyphs(std::span<const cairo_glyph_t> glyphs, Color color) override;
    void strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color color,
                      double lineWidth) override;
    void placeImage(cairo_surface_t* image, const Box& box) override;
    void clipTo(std::span<const Box> boxes) override;
    void resetClip() override;

private:
    void put(std::string_view text) { out_.append(text); }
    void number(double value);
    void color(Color c);
    void pathData();  // the context's current path, in page units
    void clipAttribute();
    void pngData(cairo_surface_t* image);
    void flushIfFull();
    // The id of the pattern of a surface source, written to <defs> once.
    int patternOf(cairo_pattern_t* source);
    bool tileRuns(cairo_surface_t* image);
    // The id of the glyph's outline (0: it has none), written to <defs> once.
    int glyphOf(cairo_scaled_font_t* font, unsigned long index);
    void uses(std::span<const cairo_glyph_t> glyphs);

    FILE* file_ = nullptr;
    std::string path_;
    std::string out_;
    bool writeFailed_ = false;
    int nextId_ = 1;
    int clip_ = 0;                                   // the clipPath in force, 0 for none
    bool clipsAll_ = false;                          // a clip of nothing is in force
    std::unordered_map<std::string, int> patterns_;  // by the image's pixels and placement
    std::map<std::pair<cairo_scaled_font_t*, unsigned long>, int> glyphs_;
};

}  // namespace razori::render

#endif
