#include "renderer/core/image.h"

#include <algorithm>

namespace razori::render {

void RgbaRow(const Image& image, int y, uint8_t* to) {
    for (const uint32_t *p = image.row(y), *end = p + image.width; p != end; ++p) {
        unsigned alpha = image.alpha ? *p >> 24 : 0xFF;
        unsigned red = *p >> 16 & 0xFF, green = *p >> 8 & 0xFF, blue = *p & 0xFF;
        Unpremultiply(alpha, red, green, blue);
        *to++ = static_cast<uint8_t>(std::min(red, 255u));
        *to++ = static_cast<uint8_t>(std::min(green, 255u));
        *to++ = static_cast<uint8_t>(std::min(blue, 255u));
        *to++ = static_cast<uint8_t>(alpha);
    }
}

std::vector<uint8_t> ToRgba(const Image& image) {
    std::vector<uint8_t> out(image.pixels.size() * 4);
    for (int y = 0; y < image.height; ++y)
        RgbaRow(image, y, out.data() + static_cast<size_t>(y) * image.width * 4);
    return out;
}

std::string TileKey(const Image& tile, const Matrix& user) {
    std::string key(reinterpret_cast<const char*>(&user), sizeof user);
    key.append(reinterpret_cast<const char*>(&tile.width), sizeof tile.width);
    key.append(reinterpret_cast<const char*>(&tile.height), sizeof tile.height);
    if (tile.pixels.size() <= kMaxPixelsInTileKey) {
        key.append(reinterpret_cast<const char*>(tile.pixels.data()), tile.pixels.size() * 4);
    } else {
        const Image* identity = &tile;
        key.append(reinterpret_cast<const char*>(&identity), sizeof identity);
    }
    return key;
}

}  // namespace razori::render
