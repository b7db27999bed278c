#include "host/render/transfer_modes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace razori::render {

namespace {

// What the image's pixels become before they meet the page.
enum class Paint : uint8_t {
    Colorized,          // black to the foreground colour, white to the background colour
    InvertedColorized,  // the same of the inverted pixels
    ForeWhereDark,      // the foreground colour, covering as much as the pixel is dark
    ForeWhereLight,
    BackWhereDark,  // the background colour, likewise
    BackWhereLight,
    WhiteWhereDark,  // white, likewise (to invert the page with)
    WhiteWhereLight,
    WithoutBack,  // the pixels, those of the background colour left out
    Plain         // the pixels as they are
};

struct ModeRule {
    uint32_t mode;
    Paint paint;
    cairo_operator_t op;
    bool readsPage;
    bool weighed;  // by the OpColor
};

constexpr std::array<ModeRule, 17> kModes{{
    {RAZORI_MODE_SRC_COPY, Paint::Colorized, CAIRO_OPERATOR_OVER, false, false},
    {RAZORI_MODE_SRC_OR, Paint::ForeWhereDark, CAIRO_OPERATOR_OVER, false, false},
    {RAZORI_MODE_SRC_XOR, Paint::WhiteWhereDark, CAIRO_OPERATOR_DIFFERENCE, true, false},
    {RAZORI_MODE_SRC_BIC, Paint::BackWhereDark, CAIRO_OPERATOR_OVER, false, false},
    {RAZORI_MODE_NOT_SRC_COPY, Paint::InvertedColorized, CAIRO_OPERATOR_OVER, false, false},
    {RAZORI_MODE_NOT_SRC_OR, Paint::ForeWhereLight, CAIRO_OPERATOR_OVER, false, false},
    {RAZORI_MODE_NOT_SRC_XOR, Paint::WhiteWhereLight, CAIRO_OPERATOR_DIFFERENCE, true, false},
    {RAZORI_MODE_NOT_SRC_BIC, Paint::BackWhereLight, CAIRO_OPERATOR_OVER, false, false},
    {RAZORI_MODE_BLEND, Paint::Plain, CAIRO_OPERATOR_OVER, false, true},
    {RAZORI_MODE_ADD_PIN, Paint::Plain, CAIRO_OPERATOR_ADD, true, false},
    {RAZORI_MODE_ADD_OVER, Paint::Plain, CAIRO_OPERATOR_ADD, true, false},
    {RAZORI_MODE_SUB_PIN, Paint::Plain, CAIRO_OPERATOR_DIFFERENCE, true, false},
    {RAZORI_MODE_TRANSPARENT, Paint::WithoutBack, CAIRO_OPERATOR_OVER, false, false},
    {RAZORI_MODE_ADD_MAX, Paint::Plain, CAIRO_OPERATOR_LIGHTEN, true, false},
    {RAZORI_MODE_SUB_OVER, Paint::Plain, CAIRO_OPERATOR_DIFFERENCE, true, false},
    {RAZORI_MODE_AD_MIN, Paint::Plain, CAIRO_OPERATOR_DARKEN, true, false},
    {RAZORI_MODE_HILITE, Paint::Colorized, CAIRO_OPERATOR_OVER, false, false},
}};

const ModeRule& RuleOf(uint32_t mode) {
    uint32_t m = mode & ~uint32_t{RAZORI_MODE_DITHER};
    if (m >= 8 && m < 16) m -= 8;  // a pattern mode: its source mode
    for (const ModeRule& r : kModes)
        if (r.mode == m) return r;
    return kModes[0];
}

uint32_t Byte(double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); }

// A premultiplied pixel of colour c covering `cover` (0-1).
uint32_t Covering(Color c, double cover) {
    return Byte(cover) << 24 | Byte(c.red * cover) << 16 | Byte(c.green * cover) << 8 |
           Byte(c.blue * cover);
}

// The crop of the image as it is painted: premultiplied ARGB32; the caller
// destroys it.
cairo_surface_t* Prepare(cairo_surface_t* image, const ImagePlacement& p, Paint paint,
                         double weight) {
    cairo_surface_t* out =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.cropWidth, p.cropHeight);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) return out;
    cairo_surface_flush(image);
    cairo_surface_flush(out);
    const bool hasAlpha = cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32;
    const unsigned char* from = cairo_image_surface_get_data(image);
    const int fromStride = cairo_image_surface_get_stride(image);
    unsigned char* to = cairo_image_surface_get_data(out);
    const int toStride = cairo_image_surface_get_stride(out);
    const Color white{1, 1, 1};
    const uint32_t backPixel = Byte(p.back.red) << 16 | Byte(p.back.green) << 8 | Byte(p.back.blue);
    for (int y = 0; y < p.cropHeight; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(from + static_cast<size_t>(y + p.cropY) *
                                                                      fromStride) +
                         p.cropX;
        auto* row = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * toStride);
        for (int x = 0; x < p.cropWidth; ++x) {
            uint32_t px = in[x];
            double own = hasAlpha ? (px >> 24) / 255.0 : 1.0;
            if (own <= 0 || weight <= 0) {
                row[x] = 0;
                continue;
            }
            // Un-premultiplied components, 0-1.
            Color c{(px >> 16 & 0xFF) / 255.0 / own, (px >> 8 & 0xFF) / 255.0 / own,
                    (px & 0xFF) / 255.0 / own};
            double a = own * weight;
            double light = 0.30 * c.red + 0.59 * c.green + 0.11 * c.blue;
            auto colorize = [&](Color s) {
                return Color{p.fore.red + (p.back.red - p.fore.red) * s.red,
                             p.fore.green + (p.back.green - p.fore.green) * s.green,
                             p.fore.blue + (p.back.blue - p.fore.blue) * s.blue};
            };
            switch (paint) {
            case Paint::Colorized: row[x] = Covering(colorize(c), a); break;
            case Paint::InvertedColorized: row[x] = Covering(colorize(Inverted(c)), a); break;
            case Paint::ForeWhereDark: row[x] = Covering(p.fore, (1 - light) * a); break;
            case Paint::ForeWhereLight: row[x] = Covering(p.fore, light * a); break;
            case Paint::BackWhereDark: row[x] = Covering(p.back, (1 - light) * a); break;
            case Paint::BackWhereLight: row[x] = Covering(p.back, light * a); break;
            case Paint::WhiteWhereDark: row[x] = Covering(white, (1 - light) * a); break;
            case Paint::WhiteWhereLight: row[x] = Covering(white, light * a); break;
            case Paint::WithoutBack:
                row[x] = (Byte(c.red) << 16 | Byte(c.green) << 8 | Byte(c.blue)) == backPixel
                             ? 0
                             : Covering(c, a);
                break;
            case Paint::Plain: row[x] = Covering(c, a); break;
            }
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
}

}  // namespace

void DrawImage(Painter& painter, cairo_surface_t* image, const ImagePlacement& p) {
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    ImagePlacement crop = p;
    crop.cropX = std::clamp(p.cropX, 0, w);
    crop.cropY = std::clamp(p.cropY, 0, h);
    crop.cropWidth = std::clamp(p.cropX + p.cropWidth, 0, w) - crop.cropX;
    crop.cropHeight = std::clamp(p.cropY + p.cropHeight, 0, h) - crop.cropY;
    if (crop.cropWidth <= 0 || crop.cropHeight <= 0) return;
    // Pixels of the crop outside the image (a source rectangle past the
    // bounds) are not there to draw: the drawing keeps to what is.
    cairo_matrix_t toUser = p.toUser;
    cairo_matrix_translate(&toUser, crop.cropX - p.cropX, crop.cropY - p.cropY);

    const ModeRule& rule = RuleOf(p.mode);
    // blend weighs the pixels by the OpColor's mean.
    double weight = rule.weighed ? (p.opColor.red + p.opColor.green + p.opColor.blue) / 3 : 1;
    cairo_surface_t* prepared = Prepare(image, crop, rule.paint, weight);
    if (cairo_surface_status(prepared) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = painter.context();
        cairo_matrix_t user;
        cairo_get_matrix(cr, &user);
        cairo_transform(cr, &toUser);
        Box box{0, 0, double(crop.cropWidth), double(crop.cropHeight)};
        if (rule.readsPage) {
            double xs[4] = {0, box.right, 0, box.right}, ys[4] = {0, 0, box.bottom, box.bottom};
            DeviceBox touched{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (int i = 0; i < 4; ++i) {
                cairo_user_to_device(cr, &xs[i], &ys[i]);
                touched.left = std::min(touched.left, xs[i]);
                touched.right = std::max(touched.right, xs[i]);
                touched.top = std::min(touched.top, ys[i]);
                touched.bottom = std::max(touched.bottom, ys[i]);
            }
            painter.beginGroup(touched, rule.op);
            painter.placeImage(prepared, box);
            painter.endGroup();
        } else {
            painter.placeImage(prepared, box);
        }
        cairo_set_matrix(cr, &user);
    }
    cairo_surface_destroy(prepared);
}

}  // namespace razori::render
