// Drawing with cairo: the painter of PNG and PDF output, and the cairo
// forms of the core's paths, sources and matrices.
#ifndef RAZORI_RENDERER_CAIRO_CAIRO_PAINTER_H
#define RAZORI_RENDERER_CAIRO_CAIRO_PAINTER_H

#include <cairo.h>

#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "renderer/cairo/fonts.h"
#include "renderer/cairo/glyph_raster.h"
#include "renderer/cairo/glyph_run.h"
#include "renderer/core/painter.h"

namespace razori::render {

// Makes the path on the context: the path's matrix set, then its calls.
void SetPath(cairo_t* cr, const Path& path);
// A cairo source of the fill source, in the user space in force when it is
// set; the caller destroys it.
cairo_pattern_t* PatternOf(const Source& source);
// A cairo image surface of the image's own pixels, which it keeps alive
// for as long as cairo keeps the surface (a vector surface holds its
// sources until its page is written); the caller destroys it.
cairo_surface_t* SurfaceOf(ImageRef image);
cairo_operator_t OperatorOf(Blend blend);
void SetMatrix(cairo_t* cr, const Matrix& m);

// A text run laid out and its glyphs rendered, to be drawn later on the
// page or on any band of it (bands.h) without a font of cairo's asked
// there: the steps drawText takes, in its order.
struct PreparedText {
    struct Step {
        GlyphRaster::Placed glyphs;  // glyphs composed, or else
        bool rect = false;           // a rectangle filled (the underline)
        double x = 0, y = 0, width = 0, height = 0;
        cairo_matrix_t user{};  // the rectangle's
        Color color;
    };
    std::vector<Step> steps;
    // The device rows the ink covers.
    double top = 0, bottom = 0;
};

// Draws with cairo on the context's surface. `transparentPage`: the
// surface's undrawn pixels are transparent; a group combined with the page
// by an operator that reads it reads white there (QuickDraw's page is
// paper), and the pixels outside what the group covers stay transparent.
// On an image the page is read laid on white; on a PDF page, white is
// first multiplied into it where the group covers (which leaves what is
// drawn as it is and makes the rest white), as the SVG writer does.
//
// On a PDF page a clip of many rectangles is not given to every element
// drawn under it, which cairo copies into its record of each (gigabytes
// for a region clip under some ten thousand fills): what is drawn under
// it is gathered in a group drawn without it, and the group is painted
// through the clip once, when the clip changes or a mode that reads the
// page comes (QuickDraw's modes other than copying draw clipped, as before).
class CairoPainter final : public Painter, private GlyphSink {
public:
    // `keptGlyphs`: text on an image surface from glyph images kept here
    // (glyph_raster.h) rather than through cairo's glyph cache.
    // `aliasedShapes`: shapes cover a pixel or leave it, as QuickDraw draws
    // them on its grid; for an image whose pixels are whole picture units
    // (text keeps its antialiasing).
    CairoPainter(cairo_t* cr, bool transparentPage, bool keptGlyphs, bool aliasedShapes = false);
    ~CairoPainter() override;
    void paintPage(Color color, double alpha) override;
    void fill(const Path& path, const Source& source, FillRule rule) override;
    void beginGroup(const DeviceBox& touched, Blend blend) override;
    void endGroup() override;
    void drawText(const TextRun& run, const FontRequest& font, const Matrix& user) override;
    void placeImage(const ImageRef& image, const Box& box, const Matrix& user) override;
    void clipTo(std::span<const Box> boxes, const Matrix& user) override;
    void resetClip() override;

    // Lays the run out as drawText would draw it on an image `width` x
    // `height` like this painter's, with no clip of the picture's and no
    // group open; false where it would draw through cairo's own glyphs
    // (outlines, glyphs too large or with colour, keptGlyphs off).
    bool prepareText(const TextRun& run, const FontRequest& font, const Matrix& user, int width,
                     int height, PreparedText* prepared);
    // Draws what prepareText made, as drawText would have (no clip of the
    // picture's, no group open).
    void drawPrepared(const PreparedText& text);
    // Bytes of the glyph images this painter has made.
    size_t madeGlyphBytes() const { return glyphs_.madeBytes(); }

    // Draws on the surface's rows top to bottom only (a band of the page,
    // bands.h): a clip of whole pixels under every clip the picture sets.
    void keepToRows(int top, int bottom);
    // Whether what comes next may reach past those rows: what keeps within
    // them is drawn without their clip, as on the whole page (and faster),
    // unless a clip of the picture's is in force or a group is open.
    void mayLeaveRows(bool leaves);

private:
    void clipToRows();
    void showGlyphs(std::span<const cairo_glyph_t> glyphs, Color color) override;
    void strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color color,
                      double lineWidth) override;
    void fillRect(double x, double y, double width, double height, Color color) override;
    // Fills the path on an image with a scaled repeating source from a copy
    // of the source as the pixels it covers sample it, over the columns
    // `marked` too (MarkColumns); false (nothing done) for other sources and
    // surfaces.
    bool fillSampled(cairo_pattern_t* source, const DeviceBox& marked);
    // The fill itself; `rowsClipped`: a band's rows clip what it draws.
    void fillOnce(const Path& path, const Source& source, FillRule rule, bool rowsClipped);
    // The cairo source of a fill source; on a vector surface a tile larger
    // than the one-bit patterns is given one cairo surface for all its
    // fills, so that the document holds its image once.
    cairo_pattern_t* patternOf(const Source& source);
    // Of the glyphs, those whose ink can reach the image's clip (all of them
    // on other surfaces).
    std::span<const cairo_glyph_t> visible(std::span<const cairo_glyph_t> glyphs);
    // Of the glyphs, those whose ink can reach the device box.
    std::span<const cairo_glyph_t> within(std::span<const cairo_glyph_t> glyphs,
                                          const DeviceBox& clip);
    // Glyphs larger than a glyph image may be are filled as outlines.
    bool tooLargeForImages() const;
    // The group of what is drawn under a clip of many rectangles (see the
    // class comment): begun before drawing when such a clip is in force,
    // painted through the clip by endClipGroup.
    void beginClipGroup();
    void endClipGroup();
    // The group begun by beginGroup, pushed when the first thing is drawn
    // into it: for a fill of a colour that CoverageColor (page_modes.h)
    // takes, as an A8 coverage, else as ARGB; `source` null for anything
    // but a fill. An A8 group that something else is drawn into becomes the
    // ARGB group it stands for.
    void openGroup(const Source* source);
    // Pushes the ARGB group that a popped A8 coverage of coverageColor_
    // stands for.
    void pushArgbOf(cairo_pattern_t* coverage);

    cairo_t* cr_;
    bool transparentPage_;
    cairo_operator_t groupOp_ = CAIRO_OPERATOR_OVER;
    bool clipped_ = false;
    bool oneClipBox_ = true;  // no clip of the picture's, or one upright box
    bool keptGlyphs_;
    bool image_;
    FontCatalog fonts_;
    GlyphRaster glyphs_;  // where cairo's image backend draws
    std::vector<cairo_glyph_t> visible_;
    // While prepareText lays a run out: what it makes, the page's size,
    // and whether the run can be prepared.
    PreparedText* preparing_ = nullptr;
    int preparedWidth_ = 0, preparedHeight_ = 0;
    bool preparable_ = false;
    // Tiles and their cairo surfaces (vector surfaces only).
    std::unordered_map<const Image*, std::pair<ImageRef, cairo_surface_t*>> tiles_;
    bool manyClipBoxes_ = false;  // a clip of many rectangles is in force (vector surfaces)
    bool clipGroup_ = false;      // its group is open
    bool blendGroup_ = false;     // between beginGroup and endGroup
    Blend groupBlend_ = Blend::Over;
    bool ownCompose_ = false;            // the open group is composed by page_modes.h
    bool groupPending_ = false;          // that group is not pushed yet
    uint32_t coverageColor_ = 0;         // it is an A8 coverage of this colour; 0: ARGB
    int rowsTop_ = 0, rowsBottom_ = -1;  // keepToRows; none: all rows
    bool rowsClipped_ = false;           // their clip is in force
    DeviceBox pictureClip_;              // with rows kept to: the clip's extents without them
};

}  // namespace razori::render

#endif
