#include "host/render/svg.h"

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

// SVG's names of cairo's blend operators; nullptr for plain painting.
const char* BlendName(cairo_operator_t op) {
    switch (op) {
    case CAIRO_OPERATOR_MULTIPLY: return "multiply";
    case CAIRO_OPERATOR_SCREEN: return "screen";
    case CAIRO_OPERATOR_OVERLAY: return "overlay";
    case CAIRO_OPERATOR_DARKEN: return "darken";
    case CAIRO_OPERATOR_LIGHTEN: return "lighten";
    case CAIRO_OPERATOR_COLOR_DODGE: return "color-dodge";
    case CAIRO_OPERATOR_COLOR_BURN: return "color-burn";
    case CAIRO_OPERATOR_HARD_LIGHT: return "hard-light";
    case CAIRO_OPERATOR_SOFT_LIGHT: return "soft-light";
    case CAIRO_OPERATOR_DIFFERENCE: return "difference";
    case CAIRO_OPERATOR_EXCLUSION: return "exclusion";
    default: return nullptr;
    }
}

void AppendBase64(std::string* out, const unsigned char* data, size_t size, unsigned* carry,
                  int* held) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < size; ++i) {
        *carry = *carry << 8 | data[i];
        if (++*held == 3) {
            out->push_back(kDigits[*carry >> 18 & 63]);
            out->push_back(kDigits[*carry >> 12 & 63]);
            out->push_back(kDigits[*carry >> 6 & 63]);
            out->push_back(kDigits[*carry & 63]);
            *carry = 0;
            *held = 0;
        }
    }
}

void EndBase64(std::string* out, unsigned carry, int held) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (held == 0) return;
    carry <<= 8 * (3 - held);
    out->push_back(kDigits[carry >> 18 & 63]);
    out->push_back(kDigits[carry >> 12 & 63]);
    out->push_back(held == 2 ? kDigits[carry >> 6 & 63] : '=');
    out->push_back('=');
}

struct Base64Sink {
    std::string* out;
    unsigned carry = 0;
    int held = 0;
};

cairo_status_t WriteBase64(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<Base64Sink*>(closure);
    AppendBase64(sink->out, data, length, &sink->carry, &sink->held);
    return CAIRO_STATUS_SUCCESS;
}

// Vector surfaces' font options: outlines and advances as the font has them.
cairo_t* PathContext() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_destroy(surface);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    return cr;
}

}  // namespace

SvgPainter::SvgPainter(const std::string& path, double width, double height)
    : Painter(PathContext()), path_(path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return;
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

SvgPainter::~SvgPainter() {
    if (file_) std::fclose(file_);
    cairo_destroy(cr_);
}

bool SvgPainter::finish(std::string* error) {
    if (!file_) {
        *error = "cannot write '" + path_ + "'";
        return false;
    }
    put("</svg>\n");
    errno = 0;
    if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) writeFailed_ = true;
    out_.clear();
    if (std::fclose(file_) != 0) writeFailed_ = true;
    file_ = nullptr;
    if (writeFailed_) {
        *error = "cannot write '" + path_ + "'" +
                 (errno ? ": " + std::string(std::strerror(errno)) : "");
        return false;
    }
    return true;
}

void SvgPainter::flushIfFull() {
    if (out_.size() < kFlushBytes || !file_) return;
    if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) writeFailed_ = true;
    out_.clear();
}

// Page units to a thousandth, without trailing zeros.
void SvgPainter::number(double value) {
    double thousandths = std::round(value * 1000);
    if (!(std::abs(thousandths) < 9e15)) thousandths = 0;
    auto n = static_cast<long long>(thousandths);
    char text[32];
    char* end = text;
    if (n < 0) {
        *end++ = '-';
        n = -n;
    }
    end = std::to_chars(end, text + sizeof text, n / 1000).ptr;
    if (int fraction = static_cast<int>(n % 1000)) {
        *end++ = '.';
        for (int digit = 100; fraction; digit /= 10) {
            *end++ = static_cast<char>('0' + fraction / digit);
            fraction %= digit;
        }
    } else if (text[0] == '-' && end == text + 2 && text[1] == '0') {
        end = text;
        *end++ = '0';
    }
    out_.append(text, end);
}

void SvgPainter::color(Color c) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto byte = [](double v) { return static_cast<unsigned>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    char text[7] = {'#'};
    unsigned parts[3] = {byte(c.red), byte(c.green), byte(c.blue)};
    for (int i = 0; i < 3; ++i) {
        text[1 + 2 * i] = kHex[parts[i] >> 4];
        text[2 + 2 * i] = kHex[parts[i] & 15];
    }
    out_.append(text, 7);
}

void SvgPainter::pathData() {
    cairo_matrix_t user;
    cairo_get_matrix(cr_, &user);
    cairo_identity_matrix(cr_);
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_set_matrix(cr_, &user);
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        int next = i + d->header.length;
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            // cairo starts a new subpath after every close; one that draws
            // nothing is left out.
            if (next >= path->num_data || path->data[next].header.type == CAIRO_PATH_MOVE_TO)
                continue;
            put("M");
            break;
        case CAIRO_PATH_LINE_TO: put("L"); break;
        case CAIRO_PATH_CURVE_TO: put("C"); break;
        case CAIRO_PATH_CLOSE_PATH: put("Z"); continue;
        }
        for (int p = 1; p < d->header.length; ++p) {
            if (p > 1) put(" ");
            number(d[p].point.x);
            put(" ");
            number(d[p].point.y);
        }
    }
    cairo_path_destroy(path);
}

void SvgPainter::clipAttribute() {
    if (!clip_) return;
    put(" clip-path=\"url(#c");
    put(std::to_string(clip_));
    put(")\"");
}

void SvgPainter::pngData(cairo_surface_t* image) {
    put("data:image/png;base64,");
    Base64Sink sink{&out_};
    cairo_surface_write_to_png_stream(image, &WriteBase64, &sink);
    EndBase64(&out_, sink.carry, sink.held);
}

void SvgPainter::paintPage(Color c) {
    put("<rect width=\"100%\" height=\"100%\" fill=\"");
    color(c);
    put("\"/>\n");
    flushIfFull();
}

int SvgPainter::patternOf(cairo_pattern_t* source) {
    cairo_surface_t* surface = nullptr;
    if (cairo_pattern_get_surface(source, &surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return 0;
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Pattern space to the page: the user space in force, after the
    // pattern's own matrix (user to pattern space) undone.
    cairo_matrix_t toPattern, user, placed;
    cairo_pattern_get_matrix(source, &toPattern);
    cairo_get_matrix(cr_, &user);
    if (cairo_matrix_invert(&toPattern) != CAIRO_STATUS_SUCCESS) return 0;
    cairo_matrix_multiply(&placed, &toPattern, &user);
    std::string key(reinterpret_cast<const char*>(&placed), sizeof placed);
    key.append(reinterpret_cast<const char*>(&w), sizeof w);
    key.append(reinterpret_cast<const char*>(&h), sizeof h);
    const auto* pixels = reinterpret_cast<const char*>(cairo_image_surface_get_data(surface));
    for (int y = 0; y < h; ++y)
        key.append(pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    if (auto it = patterns_.find(key); it != patterns_.end()) return it->second;
    if (patterns_.size() >= kMaxPatterns) patterns_.clear();
    int id = nextId_++;
    patterns_.emplace(std::move(key), id);
    bool sharp = cairo_pattern_get_filter(source) == CAIRO_FILTER_NEAREST;
    put("<defs><pattern id=\"p");
    put(std::to_string(id));
    put("\" patternUnits=\"userSpaceOnUse\" width=\"");
    number(w);
    put("\" height=\"");
    number(h);
    put("\" patternTransform=\"matrix(");
    const double values[] = {placed.xx, placed.yx, placed.xy, placed.yy, placed.x0, placed.y0};
    for (size_t i = 0; i < 6; ++i) {
        if (i) put(" ");
        number(values[i]);
    }
    put(")\">");
    if (!(sharp && tileRuns(surface))) {
        put("<image width=\"");
        number(w);
        put("\" height=\"");
        number(h);
        put(sharp ? "\" style=\"image-rendering:pixelated\" xlink:href=\"" : "\" xlink:href=\"");
        pngData(surface);
        put("\"/>");
    }
    put("</pattern></defs>\n");
    return id;
}

// A small tile of few colours, such as the 8 x 8 patterns, as squares: a
// path of row runs per colour, edges kept crisp so that no seams show.
bool SvgPainter::tileRuns(cairo_surface_t* image) {
    constexpr int kMaxSide = 32;
    constexpr size_t kMaxColours = 4;
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    if (w > kMaxSide || h > kMaxSide || cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24)
        return false;
    int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    auto pixel = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, data + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x), 4);
        return v & 0xFFFFFFu;
    };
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

void SvgPainter::fill(cairo_pattern_t* source, cairo_fill_rule_t rule, cairo_operator_t op) {
    if (clipsAll_) {
        cairo_new_path(cr_);
        return;
    }
    int pattern = 0;
    double r = 0, g = 0, b = 0, a = 1;
    if (cairo_pattern_get_type(source) == CAIRO_PATTERN_TYPE_SOLID)
        cairo_pattern_get_rgba(source, &r, &g, &b, &a);
    else
        pattern = patternOf(source);
    put("<path d=\"");
    pathData();
    cairo_new_path(cr_);
    put("\" fill=\"");
    if (pattern) {
        put("url(#p");
        put(std::to_string(pattern));
        put(")");
    } else {
        color(Color{r, g, b});
    }
    put("\"");
    if (rule == CAIRO_FILL_RULE_EVEN_ODD) put(" fill-rule=\"evenodd\"");
    if (const char* blend = BlendName(op)) {
        put(" style=\"mix-blend-mode:");
        put(blend);
        put("\"");
    }
    clipAttribute();
    put("/>\n");
    flushIfFull();
}

void SvgPainter::beginGroup(const DeviceBox&, cairo_operator_t op) {
    put("<g");
    if (const char* blend = BlendName(op)) {
        put(" style=\"mix-blend-mode:");
        put(blend);
        put("\"");
    }
    put(">\n");
}

void SvgPainter::endGroup() { put("</g>\n"); }

int SvgPainter::glyphOf(cairo_scaled_font_t* font, unsigned long index) {
    auto [it, fresh] = glyphs_.try_emplace({font, index}, 0);
    if (!fresh) return it->second;
    // The outline at the page's scale about the glyph's origin: the same
    // scaled font (cairo keys them without the translation) with the origin
    // at the page's.
    cairo_matrix_t user, linear;
    cairo_get_matrix(cr_, &user);
    linear = user;
    linear.x0 = linear.y0 = 0;
    cairo_set_matrix(cr_, &linear);
    cairo_new_path(cr_);
    cairo_glyph_t glyph{index, 0, 0};
    cairo_glyph_path(cr_, &glyph, 1);
    double x1, y1, x2, y2;
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    if (x2 > x1 || y2 > y1) {
        it->second = nextId_++;
        put("<defs><path id=\"g");
        put(std::to_string(it->second));
        put("\" d=\"");
        pathData();
        put("\"/></defs>\n");
    }
    cairo_new_path(cr_);
    cairo_set_matrix(cr_, &user);
    return it->second;
}

void SvgPainter::uses(std::span<const cairo_glyph_t> glyphs) {
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    for (const cairo_glyph_t& g : glyphs) {
        int id = glyphOf(font, g.index);
        if (!id) continue;
        double x = g.x, y = g.y;
        cairo_user_to_device(cr_, &x, &y);
        put("<use xlink:href=\"#g");
        put(std::to_string(id));
        put("\" x=\"");
        number(x);
        put("\" y=\"");
        number(y);
        put("\"/>");
    }
}

void SvgPainter::showGlyphs(std::span<const cairo_glyph_t> glyphs, Color c) {
    if (clipsAll_ || glyphs.empty()) return;
    // Outlines come first: a <defs> inside the run's group would do as well,
    // but this keeps the group to its uses.
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    for (const cairo_glyph_t& g : glyphs) glyphOf(font, g.index);
    put("<g fill=\"");
    color(c);
    put("\"");
    clipAttribute();
    put(">");
    uses(glyphs);
    put("</g>\n");
    flushIfFull();
}

void SvgPainter::strokeGlyphs(std::span<const cairo_glyph_t> glyphs, Color c, double lineWidth) {
    if (clipsAll_ || glyphs.empty()) return;
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    for (const cairo_glyph_t& g : glyphs) glyphOf(font, g.index);
    double dx = lineWidth, dy = 0;
    cairo_user_to_device_distance(cr_, &dx, &dy);
    put("<g fill=\"none\" stroke=\"");
    color(c);
    put("\" stroke-width=\"");
    number(std::hypot(dx, dy));
    put("\" stroke-linejoin=\"round\"");
    clipAttribute();
    put(">");
    uses(glyphs);
    put("</g>\n");
    flushIfFull();
}

void SvgPainter::placeImage(cairo_surface_t* image, const Box& box) {
    if (clipsAll_) return;
    double x1 = box.left, y1 = box.top, x2 = box.right, y2 = box.bottom;
    cairo_user_to_device(cr_, &x1, &y1);
    cairo_user_to_device(cr_, &x2, &y2);
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    bool enlarged = std::abs(x2 - x1) >= w && std::abs(y2 - y1) >= h;
    put("<image x=\"");
    number(std::min(x1, x2));
    put("\" y=\"");
    number(std::min(y1, y2));
    put("\" width=\"");
    number(std::abs(x2 - x1));
    put("\" height=\"");
    number(std::abs(y2 - y1));
    put("\" preserveAspectRatio=\"none\"");
    if (enlarged) put(" style=\"image-rendering:pixelated\"");
    clipAttribute();
    put(" xlink:href=\"");
    pngData(image);
    put("\"/>\n");
    flushIfFull();
}

void SvgPainter::clipTo(std::span<const Box> boxes) {
    clip_ = 0;
    clipsAll_ = boxes.empty();
    if (clipsAll_) return;
    clip_ = nextId_++;
    put("<defs><clipPath id=\"c");
    put(std::to_string(clip_));
    put("\">");
    for (const Box& b : boxes) {
        double x1 = b.left, y1 = b.top, x2 = b.right, y2 = b.bottom;
        cairo_user_to_device(cr_, &x1, &y1);
        cairo_user_to_device(cr_, &x2, &y2);
        put("<rect x=\"");
        number(std::min(x1, x2));
        put("\" y=\"");
        number(std::min(y1, y2));
        put("\" width=\"");
        number(std::abs(x2 - x1));
        put("\" height=\"");
        number(std::abs(y2 - y1));
        put("\"/>");
    }
    put("</clipPath></defs>\n");
}

void SvgPainter::resetClip() {
    clip_ = 0;
    clipsAll_ = false;
}

}  // namespace razori::render
