// What the compressed data of a QuickTime image say of themselves, read
// before anything is decoded or handed on: the size a PNG, JPEG or GIF file
// gives in its own header, and whether the data can hold the image their
// description claims at all. A reader that believed the description (or
// the file) would let 856 bytes ask for a gigabyte.
#ifndef RAZORI_RENDERER_CORE_QUICKTIME_DATA_H
#define RAZORI_RENDERER_CORE_QUICKTIME_DATA_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace razori::render {

struct QuickTimeSource;

// "jpeg", "png " ...: the four characters, first in the high byte; a byte
// that is not printable ASCII as '?'.
std::string FourCharCode(uint32_t code);

struct PixelSize {
    uint64_t width = 0, height = 0;
};

// The size in the data's own header, for the codecs whose data are image
// files of a known form ('png ', 'jpeg', 'gif '); nullopt for others or when
// the header cannot be found.
std::optional<PixelSize> CompressedImageSize(uint32_t codecType, std::span<const uint8_t> data);

// The most pixels a decoder may make of the data of an image described as
// width x height: video codecs code whole frames of their own sizes (H.263
// a CIF frame for a smaller image), so some room is left above the
// description, but never past `maxPixels`.
uint64_t DecodablePixels(int32_t width, int32_t height, uint64_t maxPixels);

// Why the data cannot be the image described (too few bytes for its
// pixels, or a file header that claims more than DecodablePixels allows),
// or nullopt.
std::optional<std::string> QuickTimeDataProblem(const QuickTimeSource& source, uint64_t maxPixels);

}  // namespace razori::render

#endif
