// What the PNG files of both encoders share: bitmaps as RGB, and files
// written whole. EncodePng and ReadPng are png_libpng.cpp's natively and
// png_zlib.cpp's on Windows.
#include "host/png_writer.h"

namespace razori::host {

bool WritePng(const BitmapImage& image, Output& output, std::string* error) {
    if (image.pixels.size() != size_t{image.width} * image.height) {
        if (error) *error = "the image holds the wrong number of pixels";
        return false;
    }
    PngPixels pixels{image.width, image.height, false, [&image](uint32_t y, uint8_t* out) {
                         for (uint32_t x = 0; x < image.width; ++x) {
                             const Rgb c = image.at(x, y);
                             *out++ = c.red;
                             *out++ = c.green;
                             *out++ = c.blue;
                         }
                     }};
    return EncodePng(pixels, PngEffort::Small, output, error);
}

bool WritePng(const BitmapImage& image, const std::string& path, std::string* error) {
    std::string why;
    WriteFault fault = WriteWhole(
        path, [&image](Output& output, std::string* e) { return WritePng(image, output, e); },
        &why);
    if (fault == WriteFault::None) return true;
    if (error) *error = why;
    return false;
}

}  // namespace razori::host
