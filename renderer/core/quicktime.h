// QuickTime images as the core draws them: the source of an image (its
// description's codec and size, the bytes read from the file), what went
// wrong when it was decoded, and its matte. Decoding is the caller's: a
// QuickTimeDecoder in the RenderOptions (natively libavcodec's,
// cairo/quicktime_decoder.h; the WebAssembly module has none).
#ifndef RAZORI_RENDERER_CORE_QUICKTIME_H
#define RAZORI_RENDERER_CORE_QUICKTIME_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/bitmap_image.h"
#include "renderer/core/image.h"
#include "renderer/core/quicktime_data.h"
#include "razori/razori.h"

namespace razori::render {

struct QuickTimeSource {
    uint32_t codecType = 0;
    int32_t width = 0;  // of the image description
    int32_t height = 0;
    uint32_t depth = 0;
    std::span<const uint8_t> description;  // the image description, from idSize on
    std::span<const uint8_t> data;         // the compressed data
    // The most pixels the decoder may make of the data (its frame), checked
    // before it takes the memory for them.
    uint64_t maxPixels = host::kMaxImagePixels;
};

// The source of an image reported by VA_QUICKTIME: its description's codec
// and size with the bytes read from the file (which the spans refer to).
QuickTimeSource SourceOf(const QtImageDescription& image, std::span<const uint8_t> description,
                         std::span<const uint8_t> data);

// What was wrong when an image was decoded, beyond the error's text.
struct QuickTimeFlaws {
    // No image, for a reason of this build's (no decoder for the codec, a
    // pixel format it cannot convert) rather than of the data.
    bool unsupported = false;
    // An image, but the data were damaged and the decoder made up for what
    // it could not read (*error says so).
    bool concealed = false;
};

// Weighs the image by the matte pixel by pixel, as CopyDeepMask
// weighs by its mask: black matte pixels keep the image, white ones take it
// away, greys keep it in part. The matte is stretched over the image.
void ApplyMatte(Image* image, const Image& matte);

}  // namespace razori::render

#endif
