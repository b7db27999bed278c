// Geometry in types of the renderer's own, so that the drawing logic needs
// no drawing library: points, matrices, boxes, and paths recorded as the
// calls that make them.
//
// Matrices compose as cairo's do (the same formulas in the same order), and
// a path keeps the calls rather than points, so that a painter drawing with
// cairo replays them and gets what building the path on cairo itself gives.
#ifndef RAZORI_RENDERER_CORE_GEOMETRY_H
#define RAZORI_RENDERER_CORE_GEOMETRY_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "razori/razori.h"

namespace razori::render {

struct Point {
    double x = 0, y = 0;
};

// x' = xx x + xy y + x0, y' = yx x + yy y + y0.
struct Matrix {
    double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;

    static Matrix Translation(double tx, double ty) { return Matrix{1, 0, 0, 1, tx, ty}; }
    static Matrix Scaling(double sx, double sy) { return Matrix{sx, 0, 0, sy, 0, 0}; }
    // The matrix with a translation, a scale or `first` applied before it.
    Matrix translated(double tx, double ty) const;
    Matrix scaled(double sx, double sy) const;
    Matrix after(const Matrix& first) const;
    Point apply(Point p) const;
    Point applyDistance(Point d) const;
    bool invertible() const;
};
// `a` first, then `b`.
Matrix Multiply(const Matrix& a, const Matrix& b);

// A rectangle in picture or user units.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    static Box Of(const VoRect& r) {
        return Box{double(r.left), double(r.top), double(r.right), double(r.bottom)};
    }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool empty() const { return !(right > left && bottom > top); }
    Box inset(double dx, double dy) const {
        return Box{left + dx, top + dy, right - dx, bottom - dy};
    }
    Box moved(double dx, double dy) const {
        return Box{left + dx, top + dy, right + dx, bottom + dy};
    }
};

// A rectangle in device space (surface units).
struct DeviceBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    // Of no points yet: the first one added is all of it.
    static DeviceBox None() { return DeviceBox{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL}; }
    void add(Point p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
};

// The calls that build a path, in the user space of `matrix`. An arc is of
// the ellipse of radii (rx, ry) around (x, y), from angle a1 to a2 in
// radians, clockwise on a y-down page (Arc) or counter-clockwise
// (ArcNegative); it begins with a line from the current point, or a move
// when there is none. A rectangle is a closed subpath of its own.
struct PathOp {
    enum Kind : uint8_t { Move, Line, Close, NewSubPath, Arc, ArcNegative, Rect };
    Kind kind;
    double x = 0, y = 0;
    double rx = 0, ry = 0;  // Arc: radii; Rect: width and height
    double a1 = 0, a2 = 0;
};

struct Path {
    Matrix matrix;
    std::vector<PathOp> ops;

    void moveTo(double x, double y) { ops.push_back({PathOp::Move, x, y}); }
    void lineTo(double x, double y) { ops.push_back({PathOp::Line, x, y}); }
    void close() { ops.push_back({PathOp::Close}); }
    void newSubPath() { ops.push_back({PathOp::NewSubPath}); }
    void arc(double cx, double cy, double rx, double ry, double a1, double a2, bool negative) {
        ops.push_back({negative ? PathOp::ArcNegative : PathOp::Arc, cx, cy, rx, ry, a1, a2});
    }
    void rectangle(double x, double y, double w, double h) {
        ops.push_back({PathOp::Rect, x, y, w, h});
    }
    void clear() { ops.clear(); }
    bool empty() const { return ops.empty(); }
};

// The path in device space as lines and cubic curves: `move(p)`, `line(p)`,
// `curve(c1, c2, p)`, `close()`. Arcs become curves of at most a quarter
// turn each.
struct PathSink {
    virtual ~PathSink() = default;
    virtual void move(Point p) = 0;
    virtual void line(Point p) = 0;
    virtual void curve(Point c1, Point c2, Point p) = 0;
    virtual void close() = 0;
};
void Flatten(const Path& path, PathSink& sink);

// The device box of every point and control point of the paths; empty
// (left > right) for none.
DeviceBox Extents(const Path& path);

}  // namespace razori::render

#endif
