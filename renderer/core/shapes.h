// The geometry of the drawing objects as paths (geometry.h), in picture units, and
// the outline QuickDraw's pen draws around them.
//
// QuickDraw draws with a rectangular pen that hangs below and to the right
// of the point it is at. Framing a shape draws the pen inside the shape's
// rectangle: the outline is the band between the shape and the same shape
// inset by the pen's width and height. A line is the area the pen sweeps
// from one end to the other.
#ifndef RAZORI_RENDERER_CORE_SHAPES_H
#define RAZORI_RENDERER_CORE_SHAPES_H

#include <cstdint>
#include <span>
#include <vector>

#include "renderer/core/geometry.h"
#include "renderer/core/paint.h"
#include "razori/razori.h"

namespace razori::render {

// A region is the rectangles the filter made of it (they do not overlap);
// framing a region reaches the host as the band already, so a region has
// an area and no outline of its own.
enum class ShapeKind : uint8_t {
    Rect,
    RoundRect,
    Ellipse,
    Arc,
    Pie,
    OpenPolygon,
    ClosedPolygon,
    Region
};

struct Shape {
    ShapeKind kind = ShapeKind::Rect;
    Box box;
    double ovalWidth = 0, ovalHeight = 0;     // RoundRect: the corner oval's full size
    int32_t firstAngle = 0, secondAngle = 0;  // Arc, Pie: tenths of a degree, see AddArc
    std::vector<VoPoint> points;              // polygons
    std::vector<VoRect> rects;                // regions
};

// How a pen draws outlines: the band starts `outset` outside the shape and
// is width x height thick.
struct PenBand {
    double outset = 0;
    double width = 1, height = 1;
};
// PS_INSIDEFRAME: QuickDraw's pen, inside the shape. PS_SOLID of width 0 or
// 1 (the host's one-pixel pen; the canvas leaves it out around fills) one
// unit inside as well; a wider PS_SOLID
// centred on the shape's edge, as the host's own pens are. PS_NULL draws
// nothing; that is the caller's test.
PenBand PenBandOf(const PenRecord& pen);

// Whether the kind has an inside to fill (arcs and open polygons do not).
bool Fillable(ShapeKind kind);
// The fill rule of the kind's area: even-odd for polygons, as QuickDraw
// makes regions of them; winding for the rest.
FillRule AreaRule(ShapeKind kind);

// Appends the rectangles to the path, each turning the same way.
void AddRects(Path& path, std::span<const VoRect> rects);

// Appends the shape's area to the path; false (nothing appended)
// when the shape is empty.
bool AddArea(Path& path, const Shape& shape);
// Appends the outline band of the pen to the path, to be filled
// with the even-odd rule for closed shapes and the winding rule for the
// swept lines of polygons (OutlineRule says which).
bool AddOutline(Path& path, const Shape& shape, const PenBand& pen);
FillRule OutlineRule(ShapeKind kind);

// The pen swept from one point to the other: the convex hull of the pen
// rectangle at both ends, always turning the same way (so that the sweeps
// of a polyline join under the winding rule).
void AddSweep(Path& path, VoPoint from, VoPoint to, const PenBand& pen);

// An arc of the ellipse in the box, from the first angle to the second,
// counter-clockwise on the page, angles in tenths of a degree from 3
// o'clock. `reverse` walks it back from the second to the first. Equal
// angles give the whole ellipse.
void AddArc(Path& path, const Box& box, int32_t first, int32_t second, bool reverse);

}  // namespace razori::render

#endif
