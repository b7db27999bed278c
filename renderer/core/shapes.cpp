#include "renderer/core/shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace razori::render {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Radians(int32_t tenths) { return tenths * kPi / 1800.0; }

double Cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Appends the convex hull of the points (Andrew's monotone chain). Every
// hull turns the same way, so that overlapping sweeps join under the
// winding rule.
void AddHull(Path& path, std::array<Point, 8> p) {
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
    path.moveTo(hull[0].x, hull[0].y);
    for (size_t i = 1; i + 1 < k; ++i) path.lineTo(hull[i].x, hull[i].y);
    path.close();
}

void AddBox(Path& path, const Box& b) {
    path.moveTo(b.left, b.top);
    path.lineTo(b.right, b.top);
    path.lineTo(b.right, b.bottom);
    path.lineTo(b.left, b.bottom);
    path.close();
}

// A quarter of an ellipse of radii (rx, ry) around (cx, cy), from angle a to
// angle b clockwise on the page (y down).
void Corner(Path& path, double cx, double cy, double rx, double ry, double a, double b) {
    if (rx <= 0 || ry <= 0) {
        path.lineTo(cx, cy);
        return;
    }
    path.arc(cx, cy, rx, ry, a, b, false);
}

// A rounded rectangle with corner radii (rx, ry), clockwise on the page.
void AddRoundBox(Path& path, const Box& b, double rx, double ry) {
    rx = std::clamp(rx, 0.0, b.width() / 2);
    ry = std::clamp(ry, 0.0, b.height() / 2);
    path.newSubPath();
    Corner(path, b.right - rx, b.top + ry, rx, ry, -kPi / 2, 0);
    Corner(path, b.right - rx, b.bottom - ry, rx, ry, 0, kPi / 2);
    Corner(path, b.left + rx, b.bottom - ry, rx, ry, kPi / 2, kPi);
    Corner(path, b.left + rx, b.top + ry, rx, ry, kPi, 3 * kPi / 2);
    path.close();
}

void AddEllipse(Path& path, const Box& b) {
    path.newSubPath();
    path.arc((b.left + b.right) / 2, (b.top + b.bottom) / 2, b.width() / 2, b.height() / 2, 0,
             2 * kPi, false);
    path.close();
}

void AddPolygon(Path& path, std::span<const VoPoint> points) {
    if (points.empty()) return;
    path.moveTo(points[0].x, points[0].y);
    for (const VoPoint& p : points.subspan(1)) path.lineTo(p.x, p.y);
    path.close();
}

// The band between two closed outlines of the kind: `outer` and `inner`
// boxes (inner may be empty, then the band is the whole shape).
bool AddBand(Path& path, const Shape& shape, const Box& outer, const Box& inner,
             const PenBand& pen) {
    if (outer.empty()) return false;
    switch (shape.kind) {
    case ShapeKind::Rect:
        AddBox(path, outer);
        if (!inner.empty()) AddBox(path, inner);
        return true;
    case ShapeKind::RoundRect: {
        double rx = shape.ovalWidth / 2 + pen.outset, ry = shape.ovalHeight / 2 + pen.outset;
        AddRoundBox(path, outer, rx, ry);
        if (!inner.empty()) AddRoundBox(path, inner, rx - pen.width, ry - pen.height);
        return true;
    }
    case ShapeKind::Ellipse:
        AddEllipse(path, outer);
        if (!inner.empty()) AddEllipse(path, inner);
        return true;
    case ShapeKind::Arc:
    case ShapeKind::Pie:
        // The band's sector: out along the outer arc, back along the inner
        // one (or through the centre when the pen fills it).
        AddArc(path, outer, shape.firstAngle, shape.secondAngle, false);
        if (inner.empty())
            path.lineTo((outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2);
        else
            AddArc(path, inner, shape.firstAngle, shape.secondAngle, true);
        path.close();
        return true;
    default: return false;
    }
}

}  // namespace

PenBand PenBandOf(const PenRecord& pen) {
    double w = std::max(pen.width, 1), h = std::max(pen.height, 1);
    if (pen.style == RAZORI_PS_SOLID && (pen.width > 1 || pen.height > 1))
        return PenBand{w / 2, w, h};
    return PenBand{0, w, h};
}

bool Fillable(ShapeKind kind) { return kind != ShapeKind::Arc && kind != ShapeKind::OpenPolygon; }

FillRule AreaRule(ShapeKind kind) {
    return kind == ShapeKind::ClosedPolygon ? FillRule::EvenOdd : FillRule::Winding;
}

FillRule OutlineRule(ShapeKind kind) {
    bool swept = kind == ShapeKind::OpenPolygon || kind == ShapeKind::ClosedPolygon;
    return swept ? FillRule::Winding : FillRule::EvenOdd;
}

bool AddArea(Path& path, const Shape& shape) {
    const Box& b = shape.box;
    switch (shape.kind) {
    case ShapeKind::Rect:
        if (b.empty()) return false;
        AddBox(path, b);
        return true;
    case ShapeKind::RoundRect:
        if (b.empty()) return false;
        AddRoundBox(path, b, shape.ovalWidth / 2, shape.ovalHeight / 2);
        return true;
    case ShapeKind::Ellipse:
        if (b.empty()) return false;
        AddEllipse(path, b);
        return true;
    case ShapeKind::Pie:
        if (b.empty()) return false;
        path.moveTo((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        AddArc(path, b, shape.firstAngle, shape.secondAngle, false);
        path.close();
        return true;
    case ShapeKind::ClosedPolygon:
        if (shape.points.size() < 3) return false;
        AddPolygon(path, shape.points);
        return true;
    case ShapeKind::Region:
        if (shape.rects.empty()) return false;
        AddRects(path, shape.rects);
        return true;
    default: return false;
    }
}

void AddRects(Path& path, std::span<const VoRect> rects) {
    for (const VoRect& r : rects) {
        Box b = Box::Of(r);
        if (!b.empty()) AddBox(path, b);
    }
}

bool AddOutline(Path& path, const Shape& shape, const PenBand& pen) {
    if (shape.kind == ShapeKind::OpenPolygon || shape.kind == ShapeKind::ClosedPolygon) {
        const std::vector<VoPoint>& p = shape.points;
        if (p.empty()) return false;
        if (p.size() == 1) AddSweep(path, p[0], p[0], pen);
        for (size_t i = 1; i < p.size(); ++i) AddSweep(path, p[i - 1], p[i], pen);
        if (shape.kind == ShapeKind::ClosedPolygon && p.size() > 2)
            AddSweep(path, p.back(), p[0], pen);
        return true;
    }
    Box outer = shape.box.inset(-pen.outset, -pen.outset);
    Box inner = outer.inset(pen.width, pen.height);
    return AddBand(path, shape, outer, inner, pen);
}

void AddSweep(Path& path, VoPoint from, VoPoint to, const PenBand& pen) {
    double x1 = from.x - pen.outset, y1 = from.y - pen.outset;
    double x2 = to.x - pen.outset, y2 = to.y - pen.outset;
    double w = pen.width, h = pen.height;
    AddHull(path, {{{x1, y1},
                    {x1 + w, y1},
                    {x1 + w, y1 + h},
                    {x1, y1 + h},
                    {x2, y2},
                    {x2 + w, y2},
                    {x2 + w, y2 + h},
                    {x2, y2 + h}}});
}

void AddArc(Path& path, const Box& box, int32_t first, int32_t second, bool reverse) {
    double rx = box.width() / 2, ry = box.height() / 2;
    if (rx <= 0 || ry <= 0) return;
    // Counter-clockwise on the page is clockwise in y-down angles:
    // an angle t of the record is -t there.
    double a = -Radians(first), b = -Radians(second);
    if (first == second) b = a - 2 * kPi;
    double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    if (reverse)
        path.arc(cx, cy, rx, ry, b, a, false);
    else
        path.arc(cx, cy, rx, ry, a, b, true);
}

}  // namespace razori::render
