// Images of the SVG writer as PNG files inline (data: URLs), encoded by the
// host's PNG encoder (libpng natively, zlib on Windows; built where the
// host has one): straight RGBA (RGB when every pixel is opaque), as the
// browser's canvas would hold them.
#ifndef RAZORI_RENDERER_CORE_SVG_PNG_H
#define RAZORI_RENDERER_CORE_SVG_PNG_H

#include "renderer/core/svg.h"

namespace razori::render {

class PngImages final : public SvgImages {
public:
    void href(const Image& image, std::string* out) override;
};

// The image as a PNG file in memory; empty when the encoder failed.
std::vector<uint8_t> EncodePng(const Image& image);

}  // namespace razori::render

#endif
