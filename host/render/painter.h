// Where the canvas's drawing goes. The canvas builds every path and sets
// every matrix, font and source on the painter's cairo context; the painter
// then draws what is there:
//
//   CairoPainter  with cairo onto the context's own surface (PNG, PDF)
//   SvgPainter    as SVG elements written to the file as they come (svg.h):
//                 nothing of the picture is kept, and the modes that combine
//                 with the page stay vectors (mix-blend-mode)
#ifndef RAZORI_HOST_RENDER_PAINTER_H
#define RAZORI_HOST_RENDER_PAINTER_H

#include <cairo.h>

#include <span>

#include "host/render/glyph_raster.h"
#include "host/render/shapes.h"
#include "host/render/state.h"

namespace razori::render {

// A rectangle in device space (surface units).
struct DeviceBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

class Painter {
public:
    explicit Painter(cairo_t* cr) : cr_(cr) {}
    virtual ~Painter() = default;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Paths, matrices and fonts are set up here.
    cairo_t* context() const { return cr_; }

    // Covers the whole page with the colour.
    virtual void paintPage(Color color) = 0;
    // Fills the current path with the source (a cairo source whose matrix is
    // in the user space in force) by the rule and operator; clears the path.
    virtual void fill(cairo_pattern_t* source, cairo_fill_rule_t rule, cairo_operator_t op) = 0;
    // What is drawn from beginGroup to endGroup is composed on its own and
    // then combined with the page by `op` once; `touched` holds every device
    // pixel it can reach. Groups do not nest.
    virtual void beginGroup(const DeviceBox& touched, cairo_operator_t op) = 0;
    virtual void endGroup() = 0;
    // The glyphs of the font in force (user-space positions), filled, or
    // their outlines stroked `lineWidth` wide with round joins.
    virtual void showGlyphs(std::span<const cairo_glyph_t> glyphs, Color color) = 0;
    virtual void strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color color,
                              double lineWidth) = 0;
    // The image stretched over the user-space box; enlarged, its pixels
    // stay squares as QuickDraw's stretching repeats them, reduced, they are
    // averaged.
    virtual void placeImage(cairo_surface_t* image, const Box& box) = 0;
    // Replaces the clip: the union of the user-space boxes (none: nothing
    // is drawn), or no clip at all.
    virtual void clipTo(std::span<const Box> boxes) = 0;
    virtual void resetClip() = 0;

protected:
    cairo_t* cr_;
};

// Draws with cairo on the context's surface. `transparentPage`: the surface
// is an image whose undrawn pixels are transparent; a group combined with
// the page by an operator that reads it reads white there (QuickDraw's page
// is paper), and the pixels outside what the group covers stay transparent.
class CairoPainter final : public Painter {
public:
    // `keptGlyphs`: text on an image surface from glyph images kept here
    // (glyph_raster.h) rather than through cairo's glyph cache.
    // `aliasedShapes`: shapes cover a pixel or leave it, as QuickDraw draws
    // them on its grid; for an image whose pixels are whole picture units
    // (text keeps its antialiasing).
    CairoPainter(cairo_t* cr, bool transparentPage, bool keptGlyphs, bool aliasedShapes = false);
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
    // Fills the path on an image with a scaled repeating source from a copy
    // of the source as the pixels it covers sample it; false (nothing done)
    // for other sources and surfaces.
    bool fillSampled(cairo_pattern_t* source);

    bool transparentPage_;
    cairo_operator_t groupOp_ = CAIRO_OPERATOR_OVER;
    bool clipped_ = false;
    bool keptGlyphs_;
    bool image_;
    GlyphRaster glyphs_;  // where cairo's image backend draws
};

}  // namespace razori::render

#endif
