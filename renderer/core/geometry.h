// What the canvas hands its painter, in types of its own so that the
// drawing logic needs no drawing library: matrices, paths recorded as the
// calls that make them, images as premultiplied pixels, and fill sources.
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

#include "renderer/core/state.h"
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

enum class FillRule : uint8_t { Winding, EvenOdd };

// How a group or a fill is combined with what is on the page.
enum class Blend : uint8_t { Over, Multiply, Difference, Add, Lighten, Darken };

// An image as premultiplied 32-bit pixels 0xAARRGGBB, row by row. `alpha`:
// the pixels may be transparent; without it every pixel is opaque.
struct Image {
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(int w, int h, bool withAlpha)
        : width(w), height(h), alpha(withAlpha), pixels(static_cast<size_t>(w) * h) {}
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
    const uint32_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};
using ImageRef = std::shared_ptr<const Image>;

// The image as straight RGBA bytes (the premultiplication undone), as PNG
// files and the browser's canvas hold them; RgbaRow makes one row of them
// (width x 4 bytes at out).
std::vector<uint8_t> ToRgba(const Image& image);
void RgbaRow(const Image& image, int y, uint8_t* out);

// The pixel 0xAARRGGBB with each of its four components scaled by k/255,
// rounded.
inline uint32_t ScaledPixel(uint32_t p, uint32_t k) {
    auto mul = [k](uint32_t c) { return (c * k + 127) / 255; };
    return mul(p >> 24) << 24 | mul(p >> 16 & 0xFF) << 16 | mul(p >> 8 & 0xFF) << 8 | mul(p & 0xFF);
}

// The straight colour of a premultiplied pixel's components, rounded as
// cairo rounds it; none at all (black) where the pixel is transparent.
inline void Unpremultiply(unsigned alpha, unsigned& red, unsigned& green, unsigned& blue) {
    if (alpha == 0) {
        red = green = blue = 0;
    } else if (alpha != 0xFF) {
        red = (red * 255 + alpha / 2) / alpha;
        green = (green * 255 + alpha / 2) / alpha;
        blue = (blue * 255 + alpha / 2) / alpha;
    }
}

// What a fill paints: a colour, or an image tiled from the origin of the
// path's user space, a pixel a unit, its pixels kept square.
struct Source {
    Color color;
    ImageRef tile;  // null: the colour

    static Source Solid(Color c) { return Source{c, nullptr}; }
    static Source Tiled(ImageRef image) { return Source{Color{}, std::move(image)}; }
};

}  // namespace razori::render

#endif
