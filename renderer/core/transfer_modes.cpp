#include "renderer/core/transfer_modes.h"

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
    Blend op;
    bool readsPage;
    bool weighed;  // by the OpColor
};

constexpr std::array<ModeRule, 17> kModes{{
    {RAZORI_MODE_SRC_COPY, Paint::Colorized, Blend::Over, false, false},
    {RAZORI_MODE_SRC_OR, Paint::ForeWhereDark, Blend::Over, false, false},
    {RAZORI_MODE_SRC_XOR, Paint::WhiteWhereDark, Blend::Difference, true, false},
    {RAZORI_MODE_SRC_BIC, Paint::BackWhereDark, Blend::Over, false, false},
    {RAZORI_MODE_NOT_SRC_COPY, Paint::InvertedColorized, Blend::Over, false, false},
    {RAZORI_MODE_NOT_SRC_OR, Paint::ForeWhereLight, Blend::Over, false, false},
    {RAZORI_MODE_NOT_SRC_XOR, Paint::WhiteWhereLight, Blend::Difference, true, false},
    {RAZORI_MODE_NOT_SRC_BIC, Paint::BackWhereLight, Blend::Over, false, false},
    {RAZORI_MODE_BLEND, Paint::Plain, Blend::Over, false, true},
    {RAZORI_MODE_ADD_PIN, Paint::Plain, Blend::Add, true, false},
    {RAZORI_MODE_ADD_OVER, Paint::Plain, Blend::Add, true, false},
    {RAZORI_MODE_SUB_PIN, Paint::Plain, Blend::Difference, true, false},
    {RAZORI_MODE_TRANSPARENT, Paint::WithoutBack, Blend::Over, false, false},
    {RAZORI_MODE_ADD_MAX, Paint::Plain, Blend::Lighten, true, false},
    {RAZORI_MODE_SUB_OVER, Paint::Plain, Blend::Difference, true, false},
    {RAZORI_MODE_AD_MIN, Paint::Plain, Blend::Darken, true, false},
    {RAZORI_MODE_HILITE, Paint::Colorized, Blend::Over, false, false},
}};

const ModeRule& RuleOf(uint32_t mode) {
    uint32_t m = mode & ~uint32_t{RAZORI_MODE_DITHER};
    if (m >= 8 && m < 16) m -= 8;  // a pattern mode: its source mode
    for (const ModeRule& r : kModes)
        if (r.mode == m) return r;
    return kModes[0];
}

// A premultiplied pixel of colour c covering `cover` (0-1).
uint32_t Covering(Color c, double cover) {
    return ComponentByte(cover) << 24 | ComponentByte(c.red * cover) << 16 |
           ComponentByte(c.green * cover) << 8 | ComponentByte(c.blue * cover);
}

// The crop of the image as it is painted.
ImageRef Prepare(const Image& image, const ImagePlacement& p, Paint paint, double weight) {
    auto out = std::make_shared<Image>(p.cropWidth, p.cropHeight, true);
    const bool hasAlpha = image.alpha;
    const Color white{1, 1, 1};
    const uint32_t backPixel = Rgb24(p.back);
    for (int y = 0; y < p.cropHeight; ++y) {
        const uint32_t* in = image.row(y + p.cropY) + p.cropX;
        uint32_t* row = out->row(y);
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
            case Paint::WithoutBack: row[x] = Rgb24(c) == backPixel ? 0 : Covering(c, a); break;
            case Paint::Plain: row[x] = Covering(c, a); break;
            }
        }
    }
    return out;
}

}  // namespace

bool ShowsPixelsAsTheyAre(const ImagePlacement& p) {
    const ModeRule& rule = RuleOf(p.mode);
    if (rule.readsPage || rule.op != Blend::Over) return false;
    const auto is = [](Color c, double v) { return c.red == v && c.green == v && c.blue == v; };
    switch (rule.paint) {
    case Paint::Colorized: return is(p.fore, 0) && is(p.back, 1);
    case Paint::Plain: return !rule.weighed || is(p.opColor, 1);
    default: return false;
    }
}

void DrawImage(Painter& painter, const Image& image, const ImagePlacement& p, const Matrix& user) {
    int w = image.width, h = image.height;
    ImagePlacement crop = p;
    crop.cropX = std::clamp(p.cropX, 0, w);
    crop.cropY = std::clamp(p.cropY, 0, h);
    crop.cropWidth = std::clamp(p.cropX + p.cropWidth, 0, w) - crop.cropX;
    crop.cropHeight = std::clamp(p.cropY + p.cropHeight, 0, h) - crop.cropY;
    if (crop.cropWidth <= 0 || crop.cropHeight <= 0) return;
    // Pixels of the crop outside the image (a source rectangle past the
    // bounds) are not there to draw: the drawing keeps to what is.
    Matrix toUser = p.toUser.translated(crop.cropX - p.cropX, crop.cropY - p.cropY);

    const ModeRule& rule = RuleOf(p.mode);
    // blend weighs the pixels by the OpColor's mean.
    double weight = rule.weighed ? (p.opColor.red + p.opColor.green + p.opColor.blue) / 3 : 1;
    ImageRef prepared = Prepare(image, crop, rule.paint, weight);
    Matrix placed = user.after(toUser);
    Box box{0, 0, double(crop.cropWidth), double(crop.cropHeight)};
    if (rule.readsPage) {
        Point corners[4] = {{0, 0}, {box.right, 0}, {0, box.bottom}, {box.right, box.bottom}};
        DeviceBox touched = DeviceBox::None();
        for (Point c : corners) touched.add(placed.apply(c));
        painter.beginGroup(touched, rule.op);
        painter.placeImage(prepared, box, placed);
        painter.endGroup();
    } else {
        painter.placeImage(prepared, box, placed);
    }
}

}  // namespace razori::render
