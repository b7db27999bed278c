#include "renderer/core/geometry.h"

#include <algorithm>
#include <cmath>

namespace razori::render {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    r.xx = a.xx * b.xx + a.yx * b.xy;
    r.yx = a.xx * b.yx + a.yx * b.yy;
    r.xy = a.xy * b.xx + a.yy * b.xy;
    r.yy = a.xy * b.yx + a.yy * b.yy;
    r.x0 = a.x0 * b.xx + a.y0 * b.xy + b.x0;
    r.y0 = a.x0 * b.yx + a.y0 * b.yy + b.y0;
    return r;
}

Matrix Matrix::translated(double tx, double ty) const {
    return Multiply(Translation(tx, ty), *this);
}
Matrix Matrix::scaled(double sx, double sy) const { return Multiply(Scaling(sx, sy), *this); }
Matrix Matrix::after(const Matrix& first) const { return Multiply(first, *this); }

Point Matrix::applyDistance(Point d) const {
    return Point{xx * d.x + xy * d.y, yx * d.x + yy * d.y};
}

Point Matrix::apply(Point p) const {
    Point d = applyDistance(p);
    return Point{d.x + x0, d.y + y0};
}

bool Matrix::invertible() const {
    double det = xx * yy - yx * xy;
    return std::isfinite(det) && det != 0;
}

namespace {

// Walks the path's calls in user space, handing device points to the sink.
class Walker {
public:
    Walker(const Matrix& m, PathSink& sink) : m_(m), sink_(sink) {}

    void move(Point p) {
        sink_.move(m_.apply(p));
        current_ = start_ = p;
        hasCurrent_ = true;
    }
    void line(Point p) {
        if (!hasCurrent_) return move(p);
        sink_.line(m_.apply(p));
        current_ = p;
    }
    void close() {
        if (!hasCurrent_) return;
        sink_.close();
        current_ = start_;
    }
    void newSubPath() { hasCurrent_ = false; }

    // A quarter turn or less of the ellipse at a time, each a cubic whose
    // control points lie along the tangents at 4/3 tan(t/4) of the radius.
    void arc(const PathOp& op) {
        double a = op.a1, b = op.a2;
        if (op.kind == PathOp::Arc)
            while (b < a) b += 2 * kPi;
        else
            while (b > a) b -= 2 * kPi;
        auto at = [&](double t) {
            return Point{op.x + op.rx * std::cos(t), op.y + op.ry * std::sin(t)};
        };
        line(at(a));
        double span = b - a;
        int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(span) / (kPi / 2) - 1e-9)));
        double step = span / pieces;
        double k = 4.0 / 3.0 * std::tan(step / 4);
        for (int i = 0; i < pieces; ++i) {
            double t0 = a + step * i, t1 = t0 + step;
            Point p0 = at(t0), p1 = at(t1);
            Point c1{p0.x - k * op.rx * std::sin(t0), p0.y + k * op.ry * std::cos(t0)};
            Point c2{p1.x + k * op.rx * std::sin(t1), p1.y - k * op.ry * std::cos(t1)};
            sink_.curve(m_.apply(c1), m_.apply(c2), m_.apply(p1));
            current_ = p1;
        }
    }

    void rect(const PathOp& op) {
        move({op.x, op.y});
        line({op.x + op.rx, op.y});
        line({op.x + op.rx, op.y + op.ry});
        line({op.x, op.y + op.ry});
        close();
    }

private:
    const Matrix& m_;
    PathSink& sink_;
    Point current_, start_;
    bool hasCurrent_ = false;
};

struct ExtentSink final : PathSink {
    DeviceBox box = DeviceBox::None();
    void move(Point p) override { box.add(p); }
    void line(Point p) override { box.add(p); }
    void curve(Point c1, Point c2, Point p) override {
        box.add(c1);
        box.add(c2);
        box.add(p);
    }
    void close() override {}
};

}  // namespace

void Flatten(const Path& path, PathSink& sink) {
    Walker w(path.matrix, sink);
    for (const PathOp& op : path.ops) {
        switch (op.kind) {
        case PathOp::Move: w.move({op.x, op.y}); break;
        case PathOp::Line: w.line({op.x, op.y}); break;
        case PathOp::Close: w.close(); break;
        case PathOp::NewSubPath: w.newSubPath(); break;
        case PathOp::Arc:
        case PathOp::ArcNegative: w.arc(op); break;
        case PathOp::Rect: w.rect(op); break;
        }
    }
}

DeviceBox Extents(const Path& path) {
    ExtentSink sink;
    Flatten(path, sink);
    return sink.box;
}

}  // namespace razori::render
