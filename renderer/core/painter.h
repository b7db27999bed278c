// Where the canvas's drawing goes. The canvas works out every path, source,
// matrix and text run in types of its own (geometry.h); the painter draws
// them:
//
//   CairoPainter  with cairo onto a surface (PNG, PDF; cairo_painter.h)
//   PdfWriter     as PDF content written as it comes, its fonts embedded as
//                 subsets (cairo/pdf_writer.h)
//   SvgWriter     as SVG elements written as they come (svg.h), text as
//                 text; with no drawing library, so that it also runs
//                 where there is none (the WebAssembly module)
//   SvgGlyphWriter  the same with text as glyph outlines from cairo's fonts
//                 (svg_glyphs.h)
#ifndef RAZORI_RENDERER_CORE_PAINTER_H
#define RAZORI_RENDERER_CORE_PAINTER_H

#include <cstdint>
#include <span>

#include "renderer/core/geometry.h"
#include "renderer/core/paint.h"
#include "renderer/core/text.h"

namespace razori::render {

class Painter {
public:
    Painter() = default;
    virtual ~Painter() = default;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Covers the whole page with the colour, `alpha` (0-1) opaque.
    virtual void paintPage(Color color, double alpha) = 0;
    // Fills the path with the source (placed in the path's user space) by
    // the rule.
    virtual void fill(const Path& path, const Source& source, FillRule rule) = 0;
    // What is drawn from beginGroup to endGroup is composed on its own and
    // then combined with the page by `blend` once; `touched` holds every
    // device pixel it can reach. Groups do not nest.
    virtual void beginGroup(const DeviceBox& touched, Blend blend) = 0;
    virtual void endGroup() = 0;
    // A text run in the user space of `user`, its font as asked for.
    virtual void drawText(const TextRun& run, const FontRequest& font, const Matrix& user) = 0;
    // The image stretched over the user-space box; enlarged, its pixels
    // stay squares as QuickDraw's stretching repeats them, reduced, they are
    // averaged.
    virtual void placeImage(const ImageRef& image, const Box& box, const Matrix& user) = 0;
    // A compressed image file (a QuickTime image's JPEG, PNG or GIF data,
    // its codec's four characters in `codecType`) stretched over the
    // user-space box, for a viewer that decodes it itself; false, with
    // nothing drawn, where the painter cannot.
    virtual bool placeCompressed(std::span<const uint8_t> /*data*/, uint32_t /*codecType*/,
                                 const Box& /*box*/, const Matrix& /*user*/) {
        return false;
    }
    // A painter that writes compressed image files into its output as they
    // are, even where they could be decoded (the PDF writer's JPEG as
    // DCTDecode: smaller, and no second loss), says for which codec; the
    // canvas then offers it the data of an image drawn as it is before
    // decoding them. takesCompressed says, without drawing, whether
    // placeCompressed would draw these data (their header read and found
    // fit for its output).
    virtual bool passesThrough(uint32_t /*codecType*/) const { return false; }
    virtual bool takesCompressed(std::span<const uint8_t> /*data*/, uint32_t /*codecType*/) const {
        return false;
    }
    // Replaces the clip: the union of the user-space boxes (none: nothing
    // is drawn), or no clip at all.
    virtual void clipTo(std::span<const Box> boxes, const Matrix& user) = 0;
    virtual void resetClip() = 0;
};

}  // namespace razori::render

#endif
