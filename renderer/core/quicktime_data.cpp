#include "renderer/core/quicktime_data.h"

#include <algorithm>

#include "renderer/core/quicktime.h"

namespace razori::render {

namespace {

constexpr uint32_t Code(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 |
           uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

uint32_t Big16(std::span<const uint8_t> b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }
uint32_t Big32(std::span<const uint8_t> b, size_t at) {
    return Big16(b, at) << 16 | Big16(b, at + 2);
}

// PNG: the signature, then IHDR's width and height.
std::optional<PixelSize> PngSize(std::span<const uint8_t> d) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (d.size() < 24 || !std::equal(kSignature, kSignature + 8, d.begin())) return std::nullopt;
    return PixelSize{Big32(d, 16), Big32(d, 20)};
}

// JPEG: the first start-of-frame segment's lines and samples per line,
// found by walking the segments from the start of the image.
std::optional<PixelSize> JpegSize(std::span<const uint8_t> d) {
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 4 <= d.size()) {
        if (d[at] != 0xFF) return std::nullopt;
        uint8_t marker = d[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > d.size()) return std::nullopt;
            return PixelSize{Big16(d, at + 7), Big16(d, at + 5)};
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or scan data
        at += 2 + Big16(d, at + 2);
    }
    return std::nullopt;
}

// GIF: the logical screen, which the decoder makes its frame.
std::optional<PixelSize> GifSize(std::span<const uint8_t> d) {
    if (d.size() < 10 || d[0] != 'G' || d[1] != 'I' || d[2] != 'F') return std::nullopt;
    return PixelSize{uint64_t{d[6]} | uint64_t{d[7]} << 8, uint64_t{d[8]} | uint64_t{d[9]} << 8};
}

// A frame of this many pixels is allowed whatever the description says:
// 16CIF, H.263's largest.
constexpr uint64_t kAnyFramePixels = 1408 * 1152;
// And any frame up to this many times the description's pixels.
constexpr uint64_t kFrameOverDescription = 16;
// No codec QuickTime has makes more pixels than this of one byte: deflate
// stops at about 1032:1, eight pixels a byte at one bit a pixel.
constexpr uint64_t kMaxPixelsPerByte = 16384;

}  // namespace

std::string FourCharCode(uint32_t code) {
    std::string s(4, '?');
    for (int i = 0; i < 4; ++i) {
        auto c = static_cast<unsigned char>(code >> (24 - 8 * i));
        if (c >= 0x20 && c < 0x7F) s[i] = static_cast<char>(c);
    }
    return s;
}

std::optional<PixelSize> CompressedImageSize(uint32_t codecType, std::span<const uint8_t> data) {
    if (codecType == Code("png ")) return PngSize(data);
    if (codecType == Code("jpeg")) return JpegSize(data);
    if (codecType == Code("gif ")) return GifSize(data);
    return std::nullopt;
}

uint64_t DecodablePixels(int32_t width, int32_t height, uint64_t maxPixels) {
    uint64_t described =
        uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * kFrameOverDescription;
    return std::min(maxPixels, std::max(described, kAnyFramePixels));
}

std::optional<std::string> QuickTimeDataProblem(const QuickTimeSource& s, uint64_t maxPixels) {
    const uint64_t pixels = uint64_t(std::max(s.width, 0)) * uint64_t(std::max(s.height, 0));
    if (pixels / kMaxPixelsPerByte > s.data.size())
        return "its " + std::to_string(s.data.size()) + " bytes of data are too few for " +
               std::to_string(s.width) + " x " + std::to_string(s.height) + " pixels";
    if (std::optional<PixelSize> own = CompressedImageSize(s.codecType, s.data)) {
        const uint64_t allowed = DecodablePixels(s.width, s.height, maxPixels);
        if (own->width > allowed || own->height > allowed || own->width * own->height > allowed)
            return "its data are an image of " + std::to_string(own->width) + " x " +
                   std::to_string(own->height) + " pixels where its description says " +
                   std::to_string(s.width) + " x " + std::to_string(s.height);
    }
    return std::nullopt;
}

}  // namespace razori::render
