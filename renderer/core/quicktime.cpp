#include "renderer/core/quicktime.h"

namespace razori::render {

QuickTimeSource SourceOf(const QtImageDescription& image, std::span<const uint8_t> description,
                         std::span<const uint8_t> data) {
    QuickTimeSource source;
    source.codecType = image.codecType;
    source.width = image.width;
    source.height = image.height;
    source.depth = image.depth;
    source.description = description;
    source.data = data;
    return source;
}

void ApplyMatte(Image* image, const Image& matte) {
    int w = image->width, h = image->height, mw = matte.width, mh = matte.height;
    if (w <= 0 || h <= 0 || mw <= 0 || mh <= 0) return;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = image->row(y);
        const uint32_t* m = matte.row(static_cast<int>(int64_t{y} * mh / h));
        for (int x = 0; x < w; ++x) {
            uint32_t q = m[int64_t{x} * mw / w];
            uint32_t light = ((q >> 16 & 0xFF) * 30 + (q >> 8 & 0xFF) * 59 + (q & 0xFF) * 11) / 100;
            row[x] = ScaledPixel(row[x], 255 - light);
        }
    }
    image->alpha = true;
}

}  // namespace razori::render
