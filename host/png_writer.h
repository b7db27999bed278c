// PNG files: the one encoder of the project (pages, embedded images,
// bitmaps written by razori bitmaps), to any byte sink, and a reader for
// checking them. With libpng natively (png_libpng.cpp), with zlib on
// Windows (png_zlib.cpp, 8-bit RGB and RGBA only, which is all the
// encoders write); built only where one of them is found (RAZORI_HAVE_PNG).
#ifndef RAZORI_HOST_PNG_WRITER_H
#define RAZORI_HOST_PNG_WRITER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/bitmap_image.h"
#include "host/output.h"

namespace razori::host {

// How hard the encoder works. Small: zlib's default level and libpng's
// choice of row filters, for images stored inside other files. Fast, for
// pages: chosen by what is drawn, natively a palette image where the page
// has at most 256 colours, else RGB or RGBA with adaptive row filters,
// compressed whole with libdeflate where the build has it (the Windows
// encoder: level 1, run-length deflate over the filter that takes each row
// from the one above).
enum class PngEffort : uint8_t { Small, Fast };

// An image a row at a time: `row(y, bytes)` fills width x 3 (RGB) or
// width x 4 (RGBA, straight alpha) bytes.
struct PngPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    bool alpha = false;
    std::function<void(uint32_t y, uint8_t* bytes)> row;
    // Pixels per inch, recorded as pHYs; 0: none recorded.
    double dpiX = 0;
    double dpiY = 0;
    // Threads a large page may be filtered and compressed on (Fast, with
    // libdeflate), in slices of one zlib stream: `row` is then called from
    // that many threads at once, each for rows of its own.
    int threads = 1;
};

// Encodes the pixels into `output`; false with the reason in *error.
bool EncodePng(const PngPixels& pixels, PngEffort effort, Output& output,
               std::string* error = nullptr);

// A decoded bitmap as an opaque RGB PNG into `output`, or as the file at
// `path`, which appears only when whole (see WriteWhole): a write that
// fails is reported with the system's reason.
bool WritePng(const BitmapImage& image, Output& output, std::string* error = nullptr);
bool WritePng(const BitmapImage& image, const std::string& path, std::string* error = nullptr);

// Reads a PNG back as 8-bit RGB (alpha dropped); nullopt with the reason.
std::optional<BitmapImage> ReadPng(const std::string& path, std::string* error = nullptr);

}  // namespace razori::host

#endif
