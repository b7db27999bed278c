// The item interpreter: takes the filter's output calls in order and draws
// them through a painter (painter.h) whose page is the picture frame.
//
// Attributes (VA_...) change the drawing state; objects (VO_...) are drawn
// with the state in force when they arrive: a shape's inside with the brush,
// its outline with the pen, both through the draw mode; lines with the pen;
// text runs in the fore colour; embedded graphics at their placement. A path
// (VO_PATH_BEGIN ... VO_PATH_END) is collected, not drawn, and VA_CLIP
// makes it the clip. VA_TRANSFORM moves everything drawn after it.
//
// Where the drawing is an approximation of QuickDraw's:
//   - Draw modes: painters compose colours, they do not combine bits. R2_NOT
//     is DIFFERENCE with white, R2_XORPEN and R2_NOTXORPEN DIFFERENCE with
//     the colour or its inverse, R2_MASKPEN MULTIPLY; exact for black, white
//     and primaries only (draw_modes.cpp has the table). The host's R2 codes
//     are drawn as the host's vocabulary means them: QuickDraw's srcXor
//     inverts under black, the R2_XORPEN the filter makes of it does not
//     change anything under a black pen. On a transparent PNG the modes
//     that read the page read white paper where nothing was drawn, and what
//     they draw stays within what they cover (cairo_painter.h); an SVG or PDF page
//     without a background shows whatever its viewer puts under it.
//   - Pens: QuickDraw's rectangular pen, inside the shape for frames and
//     hanging below and right of the point for lines, is drawn exactly. Its
//     pattern is read from the order of the calls (pen_pattern.h) and drawn
//     as patCopy draws it, ink in the pen colour, the rest in the background
//     colour (the filter sends patOr as a copy too).
//   - Edges: on a PNG whose pixels are whole picture units (72 dpi, 144,
//     ...) shapes cover a pixel or leave it, as on QuickDraw's grid; at
//     other scales cairo antialiases them, and SVG and PDF leave it to
//     their viewer. Text is antialiased everywhere.
//   - Patterns: one-bit patterns and pixel patterns are tiled at one pixel
//     a picture unit from the origin in force; enlarged pages show their
//     pixels as squares.
//   - Fonts: installed families stand for the Macintosh faces (font_plan.h),
//     with their own glyph widths; outline and shadow are drawn from the
//     glyph outlines (text.h). Rotated text runs are not sent by the filter.
//   - Regions (the extended report, canvas_extended.cpp) are the filter's
//     rectangles of them, exact: filled, framed (the band the pen draws),
//     clips and masks. Without the report a clip is its region's bounding
//     box and region verbs are not drawn.
//   - Bitmaps: with the extended report, the part their source rectangle
//     names is scaled onto the destination, limited to the mask region of
//     the Rgn forms, and combined by the transfer mode (transfer_modes.h
//     says how exactly). Without it, the whole bitmap is placed opaque at
//     its rectangle, one-bit bitmaps black on white.
//   - QuickTime images (the extended report) are decoded with libavcodec
//     (quicktime.h) and drawn through their matrix, without perspective,
//     weighed by their matte (the uncompressed form's too);
//     the placeholder the picture carries for readers without QuickTime (a
//     bitmap in the image's rectangle, or text runs that begin with
//     "QuickTime" there) is then left out. An image that cannot be decoded
//     is noted with its codec, and its placeholder drawn.
#ifndef RAZORI_RENDERER_CORE_CANVAS_H
#define RAZORI_RENDERER_CORE_CANVAS_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "renderer/core/brushes.h"
#include "renderer/core/budget.h"
#include "renderer/core/font_plan.h"
#include "renderer/core/geometry.h"
#include "renderer/core/images.h"
#include "renderer/core/painter.h"
#include "renderer/core/pen_pattern.h"
#include "renderer/core/regions.h"
#include "renderer/core/shapes.h"
#include "renderer/core/state.h"
#include "renderer/core/text.h"
#include "renderer/core/text_codes.h"
#include "host/session.h"

namespace razori::render {

class Canvas {
public:
    // `page` maps picture units to the surface (frame origin and scale);
    // the drawing goes to the painter; what is left out, to the budget.
    Canvas(Painter& painter, const Matrix& page, EmbeddedImages* images, Budget* budget);

    void apply(const host::Event& event);

    const std::vector<std::string>& problems() const { return problems_; }

private:
    void object(uint32_t code, std::span<const uint8_t> data);
    void attribute(uint32_t code, std::span<const uint8_t> data);
    void startRun();
    void textAttribute(uint32_t selector, uint32_t a, uint32_t b);

    // Picture units, the transform in force, to the page.
    Matrix user() const { return page_.translated(state_.offsetX, state_.offsetY); }
    void drawShape(const Shape& shape, const PenRecord& pen, const BrushRecord& brush,
                   uint32_t rop);
    void drawLine(VoPoint from, VoPoint to);
    void drawRun();
    void place(uint32_t index, const EmbedPlacement& placement);
    void clip();
    // The extended report (canvas_extended.cpp).
    void region(const Region& region);
    void placeBitmap(uint32_t index, const VaBitmapSource& source);
    void placeQuickTime(uint32_t index, const EmbedPlacement& placement, const VaQuickTime& record);
    // A copy of the bitmap of an UncompressedQuickTime image weighed by its
    // matte; null when the matte cannot be decoded.
    ImageRef weighedByMatte(const Image& image, const QtImageDescription& matte, uint32_t index);
    // Runs `draw` with the clip narrowed to the mask region (none: as it is).
    void withMask(const Region* mask, const std::function<void()>& draw);
    // Whether what is about to be drawn is the placeholder of the QuickTime
    // image drawn last (then it is left out). `quickTimeText`: a text run
    // that begins with "QuickTime".
    enum class Drawing : uint8_t { Shape, Bitmap, Text };
    bool isPlaceholder(Drawing drawing, const Box& box, bool quickTimeText = false);
    BrushContext brushContext(SourceColor mapping);
    // The pen's colour, through its pattern when it has one; none when the
    // draw mode draws nothing with it.
    std::optional<Source> penSource(const PenRecord& pen, SourceColor mapping);
    void note(const std::string& text);

    Painter& painter_;
    Matrix page_;
    EmbeddedImages* images_;
    Budget* budget_;
    DrawState state_;
    PatternTable patterns_;
    PenPattern penPattern_;
    std::map<uint32_t, std::string> fontNames_;
    TextCodes codes_;
    std::vector<std::string> problems_;

    // A path being collected for a clip.
    bool inPath_ = false;
    std::vector<VoRect> pathRects_;

    // The extended report: the region being sent, and what the next
    // placement takes (its source, its mask, a QuickTime record).
    RegionCollector regions_;
    std::optional<VaBitmapSource> bitmapSource_;
    std::optional<VaQuickTime> quickTime_;
    std::optional<Region> mask_;
    // The clip in force in page units (the picture's, the transform
    // applied); nullopt for none.
    std::optional<std::vector<Box>> clipBoxes_;
    // After a QuickTime image was drawn: its box on the page (picture units,
    // the transform applied), and whether its placeholder has begun.
    enum class Placeholder : uint8_t { None, Expected, Skipping };
    Placeholder placeholder_ = Placeholder::None;
    Box placeholderBox_;

    // A polygon between VO_POLY_BEGIN and VO_POLY_END, drawn with the pen,
    // brush and mode of its beginning (attributes re-sent between chunks do
    // not change it).
    struct OpenPolygon {
        Shape shape;
        PenRecord pen;
        BrushRecord brush;
        uint32_t rop;
    };
    std::optional<OpenPolygon> polygon_;

    // Text: what the attributes set, and the run being collected.
    struct TextState {
        std::optional<uint32_t> font;
        uint32_t charSet = 0;
        TextFace face;
        int32_t spaceExtra = 0;  // also set between runs (SpExtra)
    };
    TextState text_;
    struct OpenRun {
        VoTextFrame frame{};
        int32_t sizeSent = 0;  // the size attribute of this run, 0 when none
        std::vector<uint32_t> codes;
    };
    std::optional<OpenRun> run_;
};

}  // namespace razori::render

#endif
