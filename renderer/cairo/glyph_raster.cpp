#include "renderer/cairo/glyph_raster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace razori::render {

namespace {

// Glyph images kept; past this they are all let go and rendered anew.
constexpr size_t kMaxMaskBytes = 24u << 20;

// cairo's 24.8 fixed point, rounded to nearest as cairo rounds.
int32_t Fixed(double d) { return static_cast<int32_t>(std::nearbyint(d * 256)); }
int FixedFloor(int32_t f) { return f >> 8; }
int FixedCeil(int32_t f) { return (f + 255) >> 8; }
// cairo rounds glyph positions half up.
int RoundHalfUp(double d) { return static_cast<int>(std::floor(d + 0.5)); }

struct FixedBox {
    int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
};

// As cairo tells it: a glyph without ink (a space) overlaps nothing.
bool Touches(const FixedBox& box, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 || y1 == y2) return false;
    return x2 > box.x1 && x1 < box.x2 && y2 > box.y1 && y1 < box.y2;
}

uint16_t Short(double component) { return static_cast<uint16_t>(component * 65535.0 + 0.5); }

pixman_format_code_t PixmanFormat(cairo_format_t format) {
    return format == CAIRO_FORMAT_ARGB32 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
}

}  // namespace

GlyphRaster::Glyph::~Glyph() {
    if (mask) pixman_image_unref(mask);
}

GlyphRaster::~GlyphRaster() {
    clear();
    if (settled_) pixman_image_unref(settled_);
}

void GlyphRaster::clear() {
    // Runs placed before keep their generation of glyphs (Placed::images).
    glyphs_.clear();
    made_ = std::make_shared<Generation>();
    lastFont_ = nullptr;
    lastGlyphs_ = nullptr;
    maskBytes_ = 0;
}

const GlyphRaster::Glyph* GlyphRaster::glyph(cairo_scaled_font_t* font, const cairo_matrix_t& ctm,
                                             unsigned long index) {
    if (font != lastFont_) {
        lastGlyphs_ = &glyphs_[font];
        lastFont_ = font;
    }
    Glyphs& kept = *lastGlyphs_;
    if (index < kept.size() && kept[index]) return kept[index];
    // A font's glyph indices are below 65536; the table counts as images do.
    if (index > 0xFFFF) return nullptr;
    auto keep = [&](const Glyph* made) {
        if (kept.size() <= index) {
            maskBytes_ += (index + 1 - kept.size()) * sizeof(kept[0]);
            kept.resize(index + 1);
        }
        kept[index] = made;
        return made;
    };
    Glyph& g = made_->glyphs.emplace_back();

    // The ink box as cairo keeps it: the glyph's user-space extents through
    // the device matrix, in fixed point.
    cairo_glyph_t at{index, 0, 0};
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(font, &at, 1, &e);
    double xs[4] = {e.x_bearing, e.x_bearing + e.width, e.x_bearing, e.x_bearing + e.width};
    double ys[4] = {e.y_bearing, e.y_bearing, e.y_bearing + e.height, e.y_bearing + e.height};
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_distance(&ctm, &xs[i], &ys[i]);
        x1 = std::min(x1, xs[i]);
        x2 = std::max(x2, xs[i]);
        y1 = std::min(y1, ys[i]);
        y2 = std::max(y2, ys[i]);
    }
    g.x1 = Fixed(x1);
    g.y1 = Fixed(y1);
    g.x2 = Fixed(x2);
    g.y2 = Fixed(y2);
    if (e.width <= 0 || e.height <= 0) return keep(&g);

    // cairo draws the glyph once, at a whole pixel of a mask of its own,
    // with room around the box for ink that strays past it.
    int margin = 4 + (FixedCeil(g.x2) - FixedFloor(g.x1) + FixedCeil(g.y2) - FixedFloor(g.y1)) / 4;
    int left = FixedFloor(g.x1) - margin, top = FixedFloor(g.y1) - margin;
    int width = FixedCeil(g.x2) + margin - left, height = FixedCeil(g.y2) + margin - top;
    // White on a transparent colour image: a plain glyph leaves its
    // coverage in every component, one with colour does not.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS) {
        // Larger than an image can be, or no memory for it: cairo draws it.
        cairo_surface_destroy(scratch);
        return nullptr;
    }
    cairo_t* cr = cairo_create(scratch);
    cairo_matrix_t placed = ctm;
    placed.x0 = -left;
    placed.y0 = -top;
    cairo_set_matrix(cr, &placed);
    cairo_set_scaled_font(cr, font);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_show_glyphs(cr, &at, 1);
    cairo_destroy(cr);
    cairo_surface_flush(scratch);

    const unsigned char* data = cairo_image_surface_get_data(scratch);
    int stride = cairo_image_surface_get_stride(scratch);
    auto pixel = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, data + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x), 4);
        return v;
    };
    // The ink's box, row by row (most of the scratch is empty), and
    // whether any component of a pixel differs from its alpha.
    int cx1 = width, cy1 = height, cx2 = -1, cy2 = -1;
    uint32_t colour = 0;
    for (int y = 0; y < height; ++y) {
        uint32_t any = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y), a = v >> 24;
            any |= v;
            colour |= ((v >> 16 & 0xFF) ^ a) | ((v >> 8 & 0xFF) ^ a) | ((v & 0xFF) ^ a);
        }
        if (!any) continue;
        int first = 0, last = width - 1;
        while (!pixel(first, y)) ++first;
        while (!pixel(last, y)) --last;
        cx1 = std::min(cx1, first);
        cx2 = std::max(cx2, last);
        cy1 = std::min(cy1, y);
        cy2 = y;
    }
    const bool coloured = colour != 0;
    if (coloured) {
        cairo_surface_destroy(scratch);
        coloured_.insert(font);
        return nullptr;
    }
    if (cx2 >= 0) {
        int w = cx2 - cx1 + 1, h = cy2 - cy1 + 1;
        g.mask = pixman_image_create_bits(PIXMAN_a8, w, h, nullptr, 0);
        auto* bits = reinterpret_cast<unsigned char*>(pixman_image_get_data(g.mask));
        int maskStride = pixman_image_get_stride(g.mask);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bits[static_cast<size_t>(y) * maskStride + x] =
                    static_cast<unsigned char>(pixel(cx1 + x, cy1 + y) >> 24);
        g.left = left + cx1;
        g.top = top + cy1;
        g.width = w;
        g.height = h;
        const size_t bytes = static_cast<size_t>(maskStride) * h + 128;
        maskBytes_ += bytes;
        madeBytes_ += bytes;
        // pixman works out the image's properties on its first use and
        // keeps them in it: here, before another thread may compose it.
        if (!settled_) settled_ = pixman_image_create_bits(PIXMAN_a8, 1, 1, nullptr, 0);
        pixman_image_composite32(PIXMAN_OP_ADD, g.mask, nullptr, settled_, 0, 0, 0, 0, 0, 0, 1, 1);
    }
    cairo_surface_destroy(scratch);
    return keep(&g);
}

bool GlyphRaster::show(cairo_t* cr, std::span<const cairo_glyph_t> glyphs, Color color) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    if (!place(cr, glyphs, cairo_image_surface_get_width(target),
               cairo_image_surface_get_height(target), &placed_))
        return false;
    Compose(target, placed_, color, rowsTop_, rowsBottom_);
    placed_.glyphs.clear();
    return true;
}

bool GlyphRaster::place(cairo_t* cr, std::span<const cairo_glyph_t> glyphs, int width, int height,
                        Placed* placed) {
    placed->glyphs.clear();
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_get_group_target(cr) != target ||
        cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    double dx, dy, sx, sy;
    cairo_surface_get_device_offset(target, &dx, &dy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    if (dx != 0 || dy != 0 || sx != 1 || sy != 1 || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
        return false;
    cairo_matrix_t fontMatrix;
    cairo_get_font_matrix(cr, &fontMatrix);
    if (fontMatrix.x0 != 0 || fontMatrix.y0 != 0) return false;
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return false;
    if (glyphs.empty()) return true;
    // Between runs only; runs placed before keep the glyphs they use.
    if (maskBytes_ > kMaxMaskBytes) clear();
    placed->images = made_;

    cairo_matrix_t ctm, scale;
    cairo_get_matrix(cr, &ctm);
    cairo_scaled_font_get_scale_matrix(font, &scale);
    // cairo passes over glyphs whose origin lies further off the surface
    // than ten times the font's scale.
    double reach = 10 * std::max(std::abs(scale.xx) + std::abs(scale.xy),
                                 std::abs(scale.yx) + std::abs(scale.yy));

    if (coloured_.count(font)) return false;
    FixedBox box;
    bool overlap = false;
    int inkTop = INT_MAX, inkBottom = INT_MIN;
    for (const cairo_glyph_t& one : glyphs) {
        double x = one.x, y = one.y;
        cairo_matrix_transform_point(&ctm, &x, &y);
        if (!(-reach <= x && x <= width + reach && -reach <= y && y <= height + reach)) continue;
        int px = RoundHalfUp(x), py = RoundHalfUp(y);
        const Glyph* g = glyph(font, ctm, one.index);
        if (!g) {
            placed->glyphs.clear();
            return false;  // nothing is drawn yet
        }
        int32_t x1 = px * 256 + g->x1, y1 = py * 256 + g->y1, x2 = px * 256 + g->x2,
                y2 = py * 256 + g->y2;
        if (!overlap) overlap = Touches(box, x1, y1, x2, y2);
        box.x1 = std::min(box.x1, x1);
        box.y1 = std::min(box.y1, y1);
        box.x2 = std::max(box.x2, x2);
        box.y2 = std::max(box.y2, y2);
        if (g->mask) {
            placed->glyphs.push_back(Placed::One{px, py, g});
            inkTop = std::min(inkTop, py + g->top);
            inkBottom = std::max(inkBottom, py + g->top + g->height);
        }
    }
    placed->x1 = box.x1;
    placed->y1 = box.y1;
    placed->x2 = box.x2;
    placed->y2 = box.y2;
    placed->overlap = overlap;
    placed->inkTop = inkTop;
    placed->inkBottom = inkBottom;
    return true;
}

void GlyphRaster::Compose(cairo_surface_t* target, const Placed& placed, Color color, int rowsTop,
                          int rowsBottom) {
    if (placed.glyphs.empty()) return;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    const int width = cairo_image_surface_get_width(target),
              height = cairo_image_surface_get_height(target);
    cairo_surface_flush(target);
    pixman_image_t* dst =
        pixman_image_create_bits(PixmanFormat(format), width, height,
                                 reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target)),
                                 cairo_image_surface_get_stride(target));
    if (rowsBottom >= rowsTop) {
        pixman_region32_t rows;
        pixman_region32_init_rect(&rows, 0, rowsTop, static_cast<unsigned>(width),
                                  static_cast<unsigned>(rowsBottom - rowsTop));
        pixman_image_set_clip_region32(dst, &rows);
        pixman_region32_fini(&rows);
    }
    pixman_color_t ink{Short(color.red), Short(color.green), Short(color.blue), 0xFFFF};
    pixman_image_t* src = pixman_image_create_solid_fill(&ink);
    if (placed.overlap) {
        // Overlapping glyphs are added up in a mask over the run's box and
        // composed once.
        int ex1 = std::max(0, FixedFloor(placed.x1)), ey1 = std::max(0, FixedFloor(placed.y1));
        int ex2 = std::min(width, FixedCeil(placed.x2)),
            ey2 = std::min(height, FixedCeil(placed.y2));
        if (ex2 > ex1 && ey2 > ey1) {
            pixman_image_t* mask =
                pixman_image_create_bits(PIXMAN_a8, ex2 - ex1, ey2 - ey1, nullptr, -1);
            for (const Placed::One& p : placed.glyphs)
                pixman_image_composite32(PIXMAN_OP_ADD, p.glyph->mask, nullptr, mask, 0, 0, 0, 0,
                                         p.x + p.glyph->left - ex1, p.y + p.glyph->top - ey1,
                                         p.glyph->width, p.glyph->height);
            pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, ex1, ey1, 0, 0, ex1, ey1,
                                     ex2 - ex1, ey2 - ey1);
            pixman_image_unref(mask);
        }
    } else {
        for (const Placed::One& p : placed.glyphs) {
            const int x = p.x + p.glyph->left, y = p.y + p.glyph->top;
            pixman_image_composite32(PIXMAN_OP_OVER, src, p.glyph->mask, dst, x, y, 0, 0, x, y,
                                     p.glyph->width, p.glyph->height);
        }
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    cairo_surface_mark_dirty(target);
}

}  // namespace razori::render
