// Glyph runs composed onto an image surface with glyph images kept for the
// whole picture.
//
// cairo keeps the rendered glyphs of at most 512 pages of 32 glyphs for all
// its fonts together. A picture of many faces and sizes needs more than that
// and has FreeType render the same glyphs again run after run, which costs
// more than everything else of its text. Here each glyph of a scaled font is
// rendered by cairo once, onto a mask of its own, and then composed for
// every use the way cairo's image backend composes glyphs: positions
// rounded alike, the same pixman operations, a mask gathered for runs whose
// glyphs overlap and one glyph after another for the rest. The pixels are
// those cairo_show_glyphs makes. Fonts whose glyphs come with colour
// (subpixel antialiasing) are left to cairo.
#ifndef RAZORI_RENDERER_CAIRO_GLYPH_RASTER_H
#define RAZORI_RENDERER_CAIRO_GLYPH_RASTER_H

#include <cairo.h>
#include <pixman.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "renderer/core/color.h"

namespace razori::render {

class GlyphRaster {
public:
    GlyphRaster() = default;
    ~GlyphRaster();
    GlyphRaster(const GlyphRaster&) = delete;
    GlyphRaster& operator=(const GlyphRaster&) = delete;

    // Draws the glyphs (user-space positions) of the context's scaled font
    // in the colour onto the context's target, as cairo_show_glyphs would;
    // false, with nothing drawn, where it cannot stand in for it (no image
    // surface, a group or a clip in force, another operator).
    bool show(cairo_t* cr, std::span<const cairo_glyph_t> glyphs, Color color);
    // Draws on the target's rows top to bottom only, as a clip to them
    // would keep cairo (a band of a page, bands.h).
    void keepToRows(int top, int bottom) {
        rowsTop_ = top;
        rowsBottom_ = bottom;
    }

    struct Glyph {
        Glyph() = default;
        Glyph(const Glyph&) = delete;
        Glyph& operator=(const Glyph&) = delete;
        ~Glyph();
        // Device bounding box of the glyph's ink about its rounded origin,
        // in cairo's 24.8 fixed point, as cairo measures it.
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // The glyph's image (null: no ink) and where its top left lies
        // from the rounded origin. Never written once made: threads may
        // compose it at once.
        pixman_image_t* mask = nullptr;
        int left = 0, top = 0, width = 0, height = 0;
    };
    // The glyphs made between two clears of the images kept.
    struct Generation {
        std::deque<Glyph> glyphs;
    };
    // The glyphs of a run as show composes them: where each lands, and
    // whether any overlap (then they are added up in a mask over the run's
    // box first). Placed on the thread that lays the run out, composed on
    // any other (a band of the page, bands.h): the images are shared.
    struct Placed {
        struct One {
            int x, y;  // the rounded origin
            const Glyph* glyph;
        };
        std::vector<One> glyphs;
        std::shared_ptr<const Generation> images;  // keeps the glyphs alive
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;    // the run's box, 24.8 fixed point
        bool overlap = false;
        int inkTop = 0, inkBottom = 0;  // the rows the images cover
    };
    // Places the glyphs as show would on an image `width` x `height` of
    // the context's target's format and font options; false where show
    // could not stand in for cairo_show_glyphs. Glyphs not rendered yet are
    // rendered here, by cairo on this thread.
    bool place(cairo_t* cr, std::span<const cairo_glyph_t> glyphs, int width, int height,
               Placed* placed);
    // Composes placed glyphs in the colour onto the image (ARGB32 or RGB24)
    // on its rows top to bottom (all rows when bottom < top).
    static void Compose(cairo_surface_t* target, const Placed& placed, Color color, int rowsTop,
                        int rowsBottom);
    // Bytes of all the glyph images made so far.
    size_t madeBytes() const { return madeBytes_; }

private:
    int rowsTop_ = 0, rowsBottom_ = -1;  // none: all rows

    // The glyph, rendered on first use; null for a glyph of a font whose
    // glyphs have colour, or one whose image cannot be made.
    const Glyph* glyph(cairo_scaled_font_t* font, const cairo_matrix_t& ctm, unsigned long index);
    void clear();

    // Each scaled font's glyphs by their index (looked up for every glyph
    // of every run), and the font looked up last.
    using Glyphs = std::vector<const Glyph*>;
    std::shared_ptr<Generation> made_ = std::make_shared<Generation>();
    std::unordered_map<cairo_scaled_font_t*, Glyphs> glyphs_;
    cairo_scaled_font_t* lastFont_ = nullptr;
    Glyphs* lastGlyphs_ = nullptr;
    std::unordered_set<cairo_scaled_font_t*> coloured_;
    size_t maskBytes_ = 0, madeBytes_ = 0;
    // One pixel each new glyph image is composed onto first, so that pixman
    // has worked out what it keeps of the image before threads share it.
    pixman_image_t* settled_ = nullptr;
    Placed placed_;
};

}  // namespace razori::render

#endif
