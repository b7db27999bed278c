#include "renderer/core/svg_png.h"

#include <vector>

#include "host/png_writer.h"

namespace razori::render {

namespace {

bool Opaque(const Image& image) {
    if (!image.alpha) return true;
    for (uint32_t p : image.pixels)
        if (p >> 24 != 0xFF) return false;
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image) {
    // RGB where every pixel is opaque, as most bitmaps are: a quarter less to
    // compress and to carry. Row by row, so that no copy of the whole image
    // is made.
    const bool opaque = Opaque(image);
    std::vector<uint8_t> rgba(static_cast<size_t>(image.width) * 4);
    host::PngPixels pixels{static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                           !opaque, [&](uint32_t y, uint8_t* out) {
                               if (!opaque) {
                                   RgbaRow(image, static_cast<int>(y), out);
                                   return;
                               }
                               RgbaRow(image, static_cast<int>(y), rgba.data());
                               for (int x = 0; x < image.width; ++x)
                                   for (int c = 0; c < 3; ++c) *out++ = rgba[4 * size_t(x) + c];
                           }};
    host::StringOutput file;
    if (!host::EncodePng(pixels, host::PngEffort::Small, file)) return {};
    return std::vector<uint8_t>(file.text().begin(), file.text().end());
}

void PngImages::href(const Image& image, std::string* out) {
    std::vector<uint8_t> file = EncodePng(image);
    out->append("data:image/png;base64,");
    AppendBase64(out, file.data(), file.size());
}

}  // namespace razori::render
