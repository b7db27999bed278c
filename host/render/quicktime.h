// QuickTime images: the compressed data of a CompressedQuickTime opcode,
// decoded with FFmpeg's libavcodec by the codec type of the image
// description:
//
//   jpeg  Photo - JPEG            mjpa, mjpb  Motion JPEG A and B
//   png   PNG                     tiff        TIFF
//   WRLE  BMP (the pixels of a Windows bitmap; its file header is made here)
//   gif   GIF                     cvid        Cinepak
//   rpza  Apple Video             smc         Graphics
//   rle   Animation               8BPS        Planar RGB
//   h261  H.261                   h263        H.263
//   SVQ1  Sorenson Video          SVQ3        Sorenson Video 3
//   raw   raw pixels (1-32 bits, grey 33-40)
//   2vuy, yuv2, yuvs  raw component video (4:2:2)
//
// Indexed pixels take the description's own colour table when it has one
// (clutID 0), else QuickTime's standard table of the depth; grey depths
// (33-40) a ramp from white to black. PNG, TIFF and GIF images keep their
// transparency; the others are opaque (the alpha byte of 32-bit raw pixels
// is not QuickTime's to use).
#ifndef RAZORI_HOST_RENDER_QUICKTIME_H
#define RAZORI_HOST_RENDER_QUICKTIME_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/bitmap_image.h"
#include "host/render/geometry.h"
#include "host/render/quicktime_data.h"
#include "razori/razori.h"

namespace razori::render {

// The extension a file of the compressed data as they are gets: "jpg",
// "png", "tif", "gif" for the codecs whose data are such files; else the
// codec type, trimmed and lower-cased ("cvid", "rpza", "h263", "wrle").
std::string CompressedDataExtension(uint32_t codecType);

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

// The decoded image (opaque unless the codec keeps transparency), or null
// with the reason in *error (which names the codec by its four
// characters). The data are checked first (QuickTimeDataProblem). Builds
// without libavcodec decode nothing and say so.
std::shared_ptr<Image> DecodeQuickTime(const QuickTimeSource& source, std::string* error,
                                       QuickTimeFlaws* flaws = nullptr);

// Weighs the image by the matte pixel by pixel, as CopyDeepMask
// weighs by its mask: black matte pixels keep the image, white ones take it
// away, greys keep it in part. The matte is stretched over the image.
void ApplyMatte(Image* image, const Image& matte);

}  // namespace razori::render

#endif
