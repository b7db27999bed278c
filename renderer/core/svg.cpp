#include "renderer/core/svg.h"
#include "renderer/core/decimal.h"
#include "renderer/core/image.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace razori::render {

namespace {

// Written out whenever this much is waiting.
constexpr size_t kFlushBytes = 1u << 20;
// Patterns remembered for reuse; past this the next ones are written anew.
constexpr size_t kMaxPatterns = 1u << 16;

// The CSS names of the blends; nullptr for plain painting. The sum is the
// newest of them: a viewer that does not know it paints plainly.
const char* BlendName(Blend blend) {
    switch (blend) {
    case Blend::Multiply: return "multiply";
    case Blend::Difference: return "difference";
    case Blend::Lighten: return "lighten";
    case Blend::Darken: return "darken";
    case Blend::Add: return "plus-lighter";
    case Blend::Over: return nullptr;
    }
    return nullptr;
}

bool Generic(std::string_view family) {
    return family == "serif" || family == "sans-serif" || family == "monospace";
}

// Text as XML character data or attribute value: markup escaped, and the
// control characters XML does not allow left out.
void AppendEscaped(std::string* out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out->append("&amp;"); break;
        case '<': out->append("&lt;"); break;
        case '>': out->append("&gt;"); break;
        case '"': out->append("&quot;"); break;
        case '\'': out->append("&apos;"); break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') break;
            out->push_back(c);
        }
    }
}

// Scale and translation only, the same scale both ways: then positions go
// to the page and sizes by the scale; else the element takes the matrix.
bool Uniform(const Matrix& m) { return m.xy == 0 && m.yx == 0 && m.xx == m.yy && m.xx > 0; }
bool Upright(const Matrix& m) { return m.xy == 0 && m.yx == 0; }

}  // namespace

void AppendBase64(std::string* out, const uint8_t* data, size_t size) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        unsigned v = unsigned{data[i]} << 16 | unsigned{data[i + 1]} << 8 | data[i + 2];
        const char quad[4] = {kDigits[v >> 18], kDigits[v >> 12 & 63], kDigits[v >> 6 & 63],
                              kDigits[v & 63]};
        out->append(quad, 4);
    }
    if (i < size) {
        unsigned v = unsigned{data[i]} << 16 | (i + 1 < size ? unsigned{data[i + 1]} << 8 : 0);
        out->push_back(kDigits[v >> 18]);
        out->push_back(kDigits[v >> 12 & 63]);
        out->push_back(i + 1 < size ? kDigits[v >> 6 & 63] : '=');
        out->push_back('=');
    }
}

void NamedImages::href(const Image& image, std::string* out) {
    out->append(kScheme);
    out->append(std::to_string(images_.size()));
    images_.push_back(std::make_shared<Image>(image));
}

SvgWriter::SvgWriter(Output& output, SvgImages& images, double width, double height)
    : output_(output), images_(images) {
    out_.reserve(kFlushBytes + (64u << 10));
    patterns_.reserve(1024);
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"");
    number(width);
    put("pt\" height=\"");
    number(height);
    put("pt\" viewBox=\"0 0 ");
    number(width);
    put(" ");
    number(height);
    put("\" version=\"1.1\">\n");
}

bool SvgWriter::finish() {
    put("</svg>\n");
    if (!output_.write(out_)) writeFailed_ = true;
    out_.clear();
    return !writeFailed_;
}

void SvgWriter::flushIfFull() {
    if (out_.size() < kFlushBytes) return;
    if (!output_.write(out_)) writeFailed_ = true;
    out_.clear();
}

void SvgWriter::number(double value) { AppendDecimal(&out_, value); }

void SvgWriter::color(Color c) {
    static constexpr char kHex[] = "0123456789abcdef";
    char text[7] = {'#'};
    uint32_t parts[3] = {ComponentByte(c.red), ComponentByte(c.green), ComponentByte(c.blue)};
    for (int i = 0; i < 3; ++i) {
        text[1 + 2 * i] = kHex[parts[i] >> 4];
        text[2 + 2 * i] = kHex[parts[i] & 15];
    }
    out_.append(text, 7);
}

void SvgWriter::spanning(Point a, Point b) {
    put("x=\"");
    number(std::min(a.x, b.x));
    put("\" y=\"");
    number(std::min(a.y, b.y));
    put("\" width=\"");
    number(std::abs(b.x - a.x));
    put("\" height=\"");
    number(std::abs(b.y - a.y));
    put("\"");
}

void SvgWriter::matrix(const Matrix& m) {
    put("matrix(");
    const double values[] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    for (size_t i = 0; i < 6; ++i) {
        if (i) put(" ");
        number(values[i]);
    }
    put(")");
}

void SvgWriter::pathData(const Path& path) {
    struct Writer final : PathSink {
        SvgWriter& w;
        explicit Writer(SvgWriter& writer) : w(writer) {}
        void point(Point p) {
            w.number(p.x);
            w.put(" ");
            w.number(p.y);
        }
        void move(Point p) override {
            w.put("M");
            point(p);
        }
        void line(Point p) override {
            w.put("L");
            point(p);
        }
        void curve(Point c1, Point c2, Point p) override {
            w.put("C");
            point(c1);
            w.put(" ");
            point(c2);
            w.put(" ");
            point(p);
        }
        void close() override { w.put("Z"); }
    } writer(*this);
    Flatten(path, writer);
}

void SvgWriter::clipAttribute() {
    if (!clip_) return;
    put(" clip-path=\"url(#c");
    put(std::to_string(clip_));
    put(")\"");
}

void SvgWriter::paintPage(Color c, double alpha) {
    opaquePage_ = opaquePage_ || alpha >= 1;
    put("<rect width=\"100%\" height=\"100%\" fill=\"");
    color(c);
    put("\"");
    if (alpha < 1) {
        put(" fill-opacity=\"");
        number(alpha);
        put("\"");
    }
    put("/>\n");
    flushIfFull();
}

int SvgWriter::patternOf(const Source& source, const Matrix& user) {
    const Image& tile = *source.tile;
    int w = tile.width, h = tile.height;
    if (w <= 0 || h <= 0) return 0;
    const bool small = tile.pixels.size() <= kMaxPixelsInTileKey;
    std::string key = TileKey(tile, user);
    if (auto it = patterns_.find(key); it != patterns_.end()) return it->second;
    if (patterns_.size() >= kMaxPatterns) patterns_.clear();
    int id = newId();
    patterns_.emplace(std::move(key), id);
    put("<defs><pattern id=\"p");
    put(std::to_string(id));
    put("\" patternUnits=\"userSpaceOnUse\" width=\"");
    number(w);
    put("\" height=\"");
    number(h);
    put("\" patternTransform=\"");
    matrix(user);
    put("\">");
    if (!tileRuns(tile)) {
        // A large tile's image is written once; the patterns of its other
        // placements use it.
        auto [kept, fresh] = small ? std::pair{tileImages_.end(), true}
                                   : tileImages_.try_emplace(&tile, source.tile, nextImageId_);
        if (!fresh) {
            put("<use xlink:href=\"#i");
            put(std::to_string(kept->second.second));
            put("\"/>");
        } else {
            put("<image");
            if (!small) {
                ++nextImageId_;
                put(" id=\"i");
                put(std::to_string(kept->second.second));
                put("\"");
            }
            put(" width=\"");
            number(w);
            put("\" height=\"");
            number(h);
            put("\" style=\"image-rendering:pixelated\" xlink:href=\"");
            images_.href(tile, &out_);
            put("\"/>");
        }
    }
    put("</pattern></defs>\n");
    return id;
}

// A small opaque tile of few colours, such as the 8 x 8 patterns, as
// squares: a path of row runs per colour, edges kept crisp so that no
// seams show.
bool SvgWriter::tileRuns(const Image& image) {
    constexpr int kMaxSide = 32;
    constexpr size_t kMaxColours = 4;
    int w = image.width, h = image.height;
    if (w > kMaxSide || h > kMaxSide || image.alpha) return false;
    auto pixel = [&](int x, int y) { return image.at(x, y) & 0xFFFFFFu; };
    uint32_t colours[kMaxColours];
    size_t count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y);
            if (std::find(colours, colours + count, v) != colours + count) continue;
            if (count == kMaxColours) return false;
            colours[count++] = v;
        }
    for (size_t c = 0; c < count; ++c) {
        put("<path shape-rendering=\"crispEdges\" fill=\"");
        uint32_t v = colours[c];
        color(Color{(v >> 16 & 0xFF) / 255.0, (v >> 8 & 0xFF) / 255.0, (v & 0xFF) / 255.0});
        put("\" d=\"");
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w;) {
                if (pixel(x, y) != v) {
                    ++x;
                    continue;
                }
                int from = x;
                while (x < w && pixel(x, y) == v) ++x;
                put("M");
                number(from);
                put(" ");
                number(y);
                put("h");
                number(x - from);
                put("v1h-");
                number(x - from);
                put("z");
            }
        put("\"/>");
    }
    return true;
}

void SvgWriter::fill(const Path& path, const Source& source, FillRule rule) {
    if (clipsAll_ || path.empty()) return;
    int pattern = source.tile ? patternOf(source, path.matrix) : 0;
    if (source.tile && !pattern) return;
    put("<path d=\"");
    pathData(path);
    put("\" fill=\"");
    if (pattern) {
        put("url(#p");
        put(std::to_string(pattern));
        put(")");
    } else {
        color(source.color);
    }
    put("\"");
    if (rule == FillRule::EvenOdd) put(" fill-rule=\"evenodd\"");
    clipAttribute();
    put("/>\n");
    flushIfFull();
}

void SvgWriter::beginGroup(const DeviceBox&, Blend blend) {
    if (BlendName(blend) && !opaquePage_) {
        const int id = newId();
        groups_.emplace_back(blend, id);
        put("<defs><g id=\"g");
        put(std::to_string(id));
        put("\">\n");
        return;
    }
    groups_.emplace_back(blend, 0);
    put("<g");
    if (const char* name = BlendName(blend)) {
        put(" style=\"mix-blend-mode:");
        put(name);
        put("\"");
    }
    put(">\n");
}

void SvgWriter::endGroup() {
    const auto [blend, id] = groups_.empty() ? std::pair{Blend::Over, 0} : groups_.back();
    if (!groups_.empty()) groups_.pop_back();
    if (!id) {
        put("</g>\n");
        return;
    }
    put("</g></defs>\n");
    if (!whiteFilter_) {
        // White wherever the group has ink, as much as it has.
        put("<defs><filter id=\"w\"><feFlood flood-color=\"#fff\"/>"
            "<feComposite in2=\"SourceAlpha\" operator=\"in\"/></filter></defs>\n");
        whiteFilter_ = true;
    }
    const std::string href = "\"#g" + std::to_string(id) + "\"";
    put("<use xlink:href=" + href + " filter=\"url(#w)\" style=\"mix-blend-mode:multiply\"/>\n");
    put("<use xlink:href=" + href + " style=\"mix-blend-mode:");
    put(BlendName(blend));
    put("\"/>\n");
    flushIfFull();
}

void SvgWriter::textElement(const TextRun& run, const FontRequest& font, const Matrix& user,
                            double dx, double dy, Color fill, const Color* stroke, bool decorated) {
    const bool uniform = Uniform(user);
    const double scale = uniform ? user.xx : 1;
    Point at{run.x + dx, run.baseline + dy};
    if (uniform) at = user.apply(at);
    put("<text x=\"");
    number(at.x);
    put("\" y=\"");
    number(at.y);
    put("\"");
    if (!uniform) {
        put(" transform=\"");
        matrix(user);
        put("\"");
    }
    put(" font-family=\"");
    std::vector<std::string> seen;
    for (const std::string& family : PlanFamilies(font.name).families) {
        if (std::find(seen.begin(), seen.end(), family) != seen.end()) continue;
        if (!seen.empty()) put(", ");
        seen.push_back(family);
        if (Generic(family)) {
            put(family);
        } else {
            put("'");
            AppendEscaped(&out_, family);
            put("'");
        }
    }
    put("\" font-size=\"");
    number(run.size * scale);
    put("\"");
    if (run.face.bold) put(" font-weight=\"bold\"");
    if (run.face.italic) put(" font-style=\"italic\"");
    if (run.spaceExtra != 0) {
        put(" word-spacing=\"");
        number(run.spaceExtra * scale);
        put("\"");
    }
    if (decorated && run.face.underline) put(" text-decoration=\"underline\"");
    if (stroke) {
        put(" fill=\"none\" stroke=\"");
        color(*stroke);
        put("\" stroke-width=\"");
        number(OutlineWidth(run.size) * scale);
        put("\" stroke-linejoin=\"round\"");
    } else {
        put(" fill=\"");
        color(fill);
        put("\"");
    }
    clipAttribute();
    put(" xml:space=\"preserve\">");
    AppendEscaped(&out_, run.utf8);
    put("</text>\n");
}

void SvgWriter::drawText(const TextRun& run, const FontRequest& font, const Matrix& user) {
    if (clipsAll_ || run.utf8.empty() || run.size <= 0) return;
    if (run.face.shadow) {
        double depth = ShadowDepth(run.size);
        textElement(run, font, user, depth, depth, run.color, nullptr, false);
        textElement(run, font, user, 0, 0, run.backColor, nullptr, false);
    }
    if (run.face.outline || run.face.shadow)
        textElement(run, font, user, 0, 0, run.color, &run.color, true);
    else
        textElement(run, font, user, 0, 0, run.color, nullptr, true);
    flushIfFull();
}

void SvgWriter::placeImage(const ImageRef& image, const Box& box, const Matrix& user) {
    if (clipsAll_ || image->width <= 0 || image->height <= 0) return;
    const bool upright = Upright(user);
    Point a{box.left, box.top}, b{box.right, box.bottom};
    if (upright) {
        a = user.apply(a);
        b = user.apply(b);
    }
    // Enlarged both ways: its pixels are drawn as squares.
    bool enlarged = std::hypot(user.xx, user.yx) * box.width() >= image->width &&
                    std::hypot(user.xy, user.yy) * box.height() >= image->height;
    put("<image ");
    spanning(a, b);
    put(" preserveAspectRatio=\"none\"");
    if (!upright) {
        put(" transform=\"");
        matrix(user);
        put("\"");
    }
    if (enlarged) put(" style=\"image-rendering:pixelated\"");
    clipAttribute();
    put(" xlink:href=\"");
    images_.href(*image, &out_);
    put("\"/>\n");
    flushIfFull();
}

bool SvgWriter::placeCompressed(std::span<const uint8_t> data, uint32_t codecType, const Box& box,
                                const Matrix& user) {
    const char* mime = BrowserMimeOf(codecType);
    if (!mime || data.empty() || box.empty()) return false;
    if (clipsAll_) return true;
    put("<image ");
    spanning({box.left, box.top}, {box.right, box.bottom});
    put(" preserveAspectRatio=\"none\" transform=\"");
    matrix(user);
    put("\"");
    clipAttribute();
    put(" xlink:href=\"data:");
    put(mime);
    put(";base64,");
    AppendBase64(&out_, data.data(), data.size());
    put("\"/>\n");
    flushIfFull();
    return true;
}

void SvgWriter::clipTo(std::span<const Box> boxes, const Matrix& user) {
    clip_ = 0;
    clipsAll_ = boxes.empty();
    if (clipsAll_) return;
    clip_ = newId();
    put("<defs><clipPath id=\"c");
    put(std::to_string(clip_));
    put("\">");
    for (const Box& b : boxes) {
        Point p = user.apply({b.left, b.top}), q = user.apply({b.right, b.bottom});
        put("<rect ");
        spanning(p, q);
        put("/>");
    }
    put("</clipPath></defs>\n");
}

void SvgWriter::resetClip() {
    clip_ = 0;
    clipsAll_ = false;
}

}  // namespace razori::render
