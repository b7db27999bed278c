// Images as the renderer holds them: premultiplied 32-bit pixels, and the
// conversions to the straight RGBA of PNG files and of the browser's canvas.
#ifndef RAZORI_RENDERER_CORE_IMAGE_H
#define RAZORI_RENDERER_CORE_IMAGE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "renderer/core/geometry.h"

namespace razori::render {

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

// Tiles of up to this many pixels are known by their pixels (a copy of them
// in each key), larger ones by the image.
constexpr size_t kMaxPixelsInTileKey = 32 * 32;

// What tells a pattern of the writers apart: the tile's placement, its size
// and, for small tiles (the 8 x 8 patterns, made anew for every fill), its
// pixels; larger ones, which the picture's images keep, by the image
// itself, which the caller holds so that no other takes its place.
std::string TileKey(const Image& tile, const Matrix& user);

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

// The MIME type a browser knows a QuickTime image's data by, for the
// codecs whose data it reads as they are ('jpeg', 'png ', 'gif '); null
// for the others.
inline const char* BrowserMimeOf(uint32_t codecType) {
    struct Kind {
        uint32_t codec;
        const char* mime;
    };
    static constexpr Kind kKinds[] = {
        {0x6A706567, "image/jpeg"},  // 'jpeg'
        {0x706E6720, "image/png"},   // 'png '
        {0x67696620, "image/gif"},   // 'gif '
    };
    for (const Kind& k : kKinds)
        if (k.codec == codecType) return k.mime;
    return nullptr;
}

}  // namespace razori::render

#endif
