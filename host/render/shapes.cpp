#include "host/render/shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace razori::render {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Tenths of a degree to radians: 900 is 900 * pi / 1800, a quarter turn.
double Radians(int32_t tenths) { return tenths * kPi / 1800.0; }

struct Point {
    double x, y;
};

// Positive when o, a, b turn clockwise on the page (y down), 0 when they lie on one line: (0,0),
// (1,0), (1,1) gives 1.
double Cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Appends the convex hull of the points (Andrew's monotone chain). Every
// hull turns the same way, so that overlapping sweeps join under the
// winding rule.
void AddHull(cairo_t* cr, std::array<Point, 8> p) {
    std::sort(p.begin(), p.end(),
              [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::array<Point, 16> hull{};
    size_t k = 0;
    for (const Point& q : p) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], q) <= 0) --k;
        hull[k++] = q;
    }
    for (size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    if (k < 2) return;
    cairo_move_to(cr, hull[0].x, hull[0].y);
    for (size_t i = 1; i + 1 < k; ++i) cairo_line_to(cr, hull[i].x, hull[i].y);
    cairo_close_path(cr);
}

void AddBox(cairo_t* cr, const Box& b) {
    cairo_move_to(cr, b.left, b.top);
    cairo_line_to(cr, b.right, b.top);
    cairo_line_to(cr, b.right, b.bottom);
    cairo_line_to(cr, b.left, b.bottom);
    cairo_close_path(cr);
}

// A quarter of an ellipse of radii (rx, ry) around (cx, cy), from angle a to
// angle b in cairo's sense (clockwise on the page).
void Corner(cairo_t* cr, double cx, double cy, double rx, double ry, double a, double b) {
    if (rx <= 0 || ry <= 0) {
        cairo_line_to(cr, cx, cy);
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a, b);
    cairo_restore(cr);
}

// A rounded rectangle with corner radii (rx, ry), clockwise on the page.
void AddRoundBox(cairo_t* cr, const Box& b, double rx, double ry) {
    rx = std::clamp(rx, 0.0, b.width() / 2);
    ry = std::clamp(ry, 0.0, b.height() / 2);
    cairo_new_sub_path(cr);
    Corner(cr, b.right - rx, b.top + ry, rx, ry, -kPi / 2, 0);
    Corner(cr, b.right - rx, b.bottom - ry, rx, ry, 0, kPi / 2);
    Corner(cr, b.left + rx, b.bottom - ry, rx, ry, kPi / 2, kPi);
    Corner(cr, b.left + rx, b.top + ry, rx, ry, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void AddEllipse(cairo_t* cr, const Box& b) {
    cairo_save(cr);
    cairo_translate(cr, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
    cairo_scale(cr, b.width() / 2, b.height() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void AddPolygon(cairo_t* cr, std::span<const VoPoint> points) {
    if (points.empty()) return;
    cairo_move_to(cr, points[0].x, points[0].y);
    for (const VoPoint& p : points.subspan(1)) cairo_line_to(cr, p.x, p.y);
    cairo_close_path(cr);
}

// The band between two closed outlines of the kind: `outer` and `inner`
// boxes (inner may be empty, then the band is the whole shape).
bool AddBand(cairo_t* cr, const Shape& shape, const Box& outer, const Box& inner,
             const PenBand& pen) {
    if (outer.empty()) return false;
    switch (shape.kind) {
    case ShapeKind::Rect:
        AddBox(cr, outer);
        if (!inner.empty()) AddBox(cr, inner);
        return true;
    case ShapeKind::RoundRect: {
        double rx = shape.ovalWidth / 2 + pen.outset, ry = shape.ovalHeight / 2 + pen.outset;
        AddRoundBox(cr, outer, rx, ry);
        if (!inner.empty()) AddRoundBox(cr, inner, rx - pen.width, ry - pen.height);
        return true;
    }
    case ShapeKind::Ellipse:
        AddEllipse(cr, outer);
        if (!inner.empty()) AddEllipse(cr, inner);
        return true;
    case ShapeKind::Arc:
    case ShapeKind::Pie:
        // The band's sector: out along the outer arc, back along the inner
        // one (or through the centre when the pen fills it).
        AddArc(cr, outer, shape.firstAngle, shape.secondAngle, false);
        if (inner.empty())
            cairo_line_to(cr, (outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2);
        else
            AddArc(cr, inner, shape.firstAngle, shape.secondAngle, true);
        cairo_close_path(cr);
        return true;
    default: return false;
    }
}

}  // namespace

PenBand PenBandOf(const PenRecord& pen) {
    double w = std::max(pen.width, 1), h = std::max(pen.height, 1);
    // A solid pen of 4 x 4 gets outset 2, so its band reaches 2 units to each side of the edge.
    // Widths below 1 have been raised to 1 above.
    if (pen.style == RAZORI_PS_SOLID && (pen.width > 1 || pen.height > 1))
        return PenBand{w / 2, w, h};
    return PenBand{0, w, h};
}

bool Fillable(ShapeKind kind) { return kind != ShapeKind::Arc && kind != ShapeKind::OpenPolygon; }

cairo_fill_rule_t AreaRule(ShapeKind kind) {
    return kind == ShapeKind::ClosedPolygon ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

cairo_fill_rule_t OutlineRule(ShapeKind kind) {
    bool swept = kind == ShapeKind::OpenPolygon || kind == ShapeKind::ClosedPolygon;
    return swept ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

bool AddArea(cairo_t* cr, const Shape& shape) {
    const Box& b = shape.box;
    switch (shape.kind) {
    case ShapeKind::Rect:
        if (b.empty()) return false;
        AddBox(cr, b);
        return true;
    case ShapeKind::RoundRect:
        if (b.empty()) return false;
        AddRoundBox(cr, b, shape.ovalWidth / 2, shape.ovalHeight / 2);
        return true;
    case ShapeKind::Ellipse:
        if (b.empty()) return false;
        AddEllipse(cr, b);
        return true;
    case ShapeKind::Pie:
        if (b.empty()) return false;
        cairo_move_to(cr, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
        AddArc(cr, b, shape.firstAngle, shape.secondAngle, false);
        cairo_close_path(cr);
        return true;
    case ShapeKind::ClosedPolygon:
        if (shape.points.size() < 3) return false;
        AddPolygon(cr, shape.points);
        return true;
    case ShapeKind::Region:
        if (shape.rects.empty()) return false;
        AddRects(cr, shape.rects);
        return true;
    default: return false;
    }
}

void AddRects(cairo_t* cr, std::span<const VoRect> rects) {
    for (const VoRect& r : rects) {
        Box b = Box::Of(r);
        if (!b.empty()) AddBox(cr, b);
    }
}

bool AddOutline(cairo_t* cr, const Shape& shape, const PenBand& pen) {
    if (shape.kind == ShapeKind::OpenPolygon || shape.kind == ShapeKind::ClosedPolygon) {
        const std::vector<VoPoint>& p = shape.points;
        if (p.empty()) return false;
        if (p.size() == 1) AddSweep(cr, p[0], p[0], pen);
        for (size_t i = 1; i < p.size(); ++i) AddSweep(cr, p[i - 1], p[i], pen);
        if (shape.kind == ShapeKind::ClosedPolygon && p.size() > 2)
            AddSweep(cr, p.back(), p[0], pen);
        return true;
    }
    Box outer = shape.box.inset(-pen.outset, -pen.outset);
    Box inner = outer.inset(pen.width, pen.height);
    return AddBand(cr, shape, outer, inner, pen);
}

void AddSweep(cairo_t* cr, VoPoint from, VoPoint to, const PenBand& pen) {
    double x1 = from.x - pen.outset, y1 = from.y - pen.outset;
    double x2 = to.x - pen.outset, y2 = to.y - pen.outset;
    double w = pen.width, h = pen.height;
    AddHull(cr, {{{x1, y1},
                  {x1 + w, y1},
                  {x1 + w, y1 + h},
                  {x1, y1 + h},
                  {x2, y2},
                  {x2 + w, y2},
                  {x2 + w, y2 + h},
                  {x2, y2 + h}}});
}

void AddArc(cairo_t* cr, const Box& box, int32_t first, int32_t second, bool reverse) {
    double rx = box.width() / 2, ry = box.height() / 2;
    if (rx <= 0 || ry <= 0) return;
    // Counter-clockwise on the page is clockwise in cairo's y-down angles:
    // an angle t of the record is cairo's -t.
    double a = -Radians(first), b = -Radians(second);
    if (first == second) b = a - 2 * kPi;
    cairo_save(cr);
    cairo_translate(cr, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    cairo_scale(cr, rx, ry);
    if (reverse)
        cairo_arc(cr, 0, 0, 1, b, a);
    else
        cairo_arc_negative(cr, 0, 0, 1, a, b);
    cairo_restore(cr);
}

}  // namespace razori::render
