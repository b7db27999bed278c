#include "web/canvas_commands.h"

#include <algorithm>
#include <cmath>

#include "renderer/core/font_plan.h"
#include "renderer/core/image.h"
#include "renderer/core/text.h"

namespace razori::web {

using namespace render;

namespace {

// The generic families CSS knows, unquoted; every other name quoted, as
// the SVG writer names them.
bool Generic(const std::string& family) {
    return family == "serif" || family == "sans-serif" || family == "monospace";
}

std::string FamilyList(const std::string& name) {
    std::string list;
    std::vector<std::string> seen;
    for (const std::string& family : PlanFamilies(name).families) {
        if (std::find(seen.begin(), seen.end(), family) != seen.end()) continue;
        if (!list.empty()) list += ", ";
        seen.push_back(family);
        if (Generic(family)) {
            list += family;
            continue;
        }
        list += '"';
        for (char c : family)
            if (c != '"' && c != '\\') list += c;
        list += '"';
    }
    return list;
}

// The path in surface space, a command a part.
class Sink final : public PathSink {
public:
    explicit Sink(std::vector<double>* out) : out_(out) {}
    void move(Point p) override { put(Command::Move, {p}); }
    void line(Point p) override { put(Command::Line, {p}); }
    void curve(Point c1, Point c2, Point p) override { put(Command::Curve, {c1, c2, p}); }
    void close() override { out_->push_back(static_cast<double>(Command::Close)); }

private:
    void put(Command c, std::initializer_list<Point> points) {
        out_->push_back(static_cast<double>(c));
        for (const Point& p : points) {
            out_->push_back(p.x);
            out_->push_back(p.y);
        }
    }
    std::vector<double>* out_;
};

}  // namespace

void CanvasPainter::put(const Matrix& m) {
    for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) put(v);
}
void CanvasPainter::put(const Box& b) {
    for (double v : {b.left, b.top, b.right, b.bottom}) put(v);
}
void CanvasPainter::put(Color c) {
    for (double v : {c.red, c.green, c.blue}) put(v);
}

double CanvasPainter::image(const ImageRef& image) {
    // The same image again (a pattern filled many times) is one entry.
    auto& images = out_->images;
    if (!images.empty() && images.back() == image) return static_cast<double>(images.size() - 1);
    images.push_back(image);
    return static_cast<double>(images.size() - 1);
}

double CanvasPainter::string(std::string s) {
    out_->strings.push_back(std::move(s));
    return static_cast<double>(out_->strings.size() - 1);
}

void CanvasPainter::paintPage(Color color, double alpha) {
    put(Command::Page);
    put(color);
    put(alpha);
}

void CanvasPainter::fill(const Path& path, const Source& source, FillRule rule) {
    if (clipsAll_ || path.empty()) return;
    put(Command::Fill);
    put(rule == FillRule::EvenOdd ? 1.0 : 0.0);
    if (source.tile) {
        put(1.0);
        put(image(source.tile));
        put(path.matrix);
    } else {
        put(0.0);
        put(source.color);
    }
    Sink sink(&out_->numbers);
    Flatten(path, sink);
    put(Command::End);
}

void CanvasPainter::beginGroup(const DeviceBox&, Blend blend) {
    put(Command::Group);
    put(static_cast<double>(blend));
}

void CanvasPainter::endGroup() { put(Command::EndGroup); }

void CanvasPainter::drawText(const TextRun& run, const FontRequest& font, const Matrix& user) {
    if (clipsAll_ || run.utf8.empty() || run.size <= 0) return;
    put(Command::Text);
    put(string(run.utf8));
    put(string(FamilyList(font.name)));
    put(run.size);
    for (bool b :
         {run.face.bold, run.face.italic, run.face.underline, run.face.outline, run.face.shadow})
        put(b ? 1.0 : 0.0);
    put(run.spaceExtra);
    put(run.x);
    put(run.baseline);
    put(run.color);
    put(run.backColor);
    put(user);
}

void CanvasPainter::placeImage(const ImageRef& image, const Box& box, const Matrix& user) {
    if (clipsAll_ || image->width <= 0 || image->height <= 0) return;
    const bool enlarged = std::hypot(user.xx, user.yx) * box.width() >= image->width &&
                          std::hypot(user.xy, user.yy) * box.height() >= image->height;
    put(Command::Image);
    put(this->image(image));
    put(enlarged ? 1.0 : 0.0);
    put(box);
    put(user);
}

bool CanvasPainter::placeCompressed(std::span<const uint8_t> data, uint32_t codecType,
                                    const Box& box, const Matrix& user) {
    const char* mime = BrowserMimeOf(codecType);
    if (!mime || data.empty() || box.empty()) return false;
    if (clipsAll_) return true;
    out_->data.push_back({std::vector<uint8_t>(data.begin(), data.end()), mime});
    put(Command::Compressed);
    put(static_cast<double>(out_->data.size() - 1));
    put(box);
    put(user);
    return true;
}

void CanvasPainter::clipTo(std::span<const Box> boxes, const Matrix& user) {
    clipsAll_ = boxes.empty();
    put(Command::Clip);
    put(static_cast<double>(boxes.size()));
    for (const Box& b : boxes) {
        const Point p = user.apply({b.left, b.top}), q = user.apply({b.right, b.bottom});
        put(Box{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)});
    }
}

void CanvasPainter::resetClip() {
    clipsAll_ = false;
    put(Command::NoClip);
}

}  // namespace razori::web
