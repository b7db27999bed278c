// EncodePng and ReadPng with libpng (native builds).
#include "host/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace razori::host {
namespace {

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

void Write(png_structp png, png_bytep data, png_size_t length) {
    if (!static_cast<Output*>(png_get_io_ptr(png))->write(data, length))
        png_error(png, "the write failed");
}

void Flush(png_structp) {}

// A failure is told by the caller, in its own words: nothing goes to stderr.
[[noreturn]] void Quiet(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Unsaid(png_structp, png_const_charp) {}

png_uint_32 PixelsPerMeter(double dpi) {
    return static_cast<png_uint_32>(std::min(std::round(dpi / 0.0254), double(0x7FFFFFFF)));
}

}  // namespace

bool EncodePng(const PngPixels& pixels, PngEffort effort, Output& output, std::string* error) {
    if (pixels.width == 0 || pixels.height == 0 || pixels.width > 0x7FFFFFFF ||
        pixels.height > 0x7FFFFFFF)
        return Fail(error, "cannot write an image of " + std::to_string(pixels.width) + "x" +
                               std::to_string(pixels.height) + " pixels");
    std::vector<uint8_t> row(size_t{pixels.width} * (pixels.alpha ? 4 : 3));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &Quiet, &Unsaid);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports its failures by jumping back here; nothing set up
    // below is changed after this point.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Fail(error, "the PNG could not be written");
    }
    png_set_write_fn(png, &output, &Write, &Flush);
    png_set_IHDR(png, info, pixels.width, pixels.height, 8,
                 pixels.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (pixels.dpiX > 0 && pixels.dpiY > 0)
        png_set_pHYs(png, info, PixelsPerMeter(pixels.dpiX), PixelsPerMeter(pixels.dpiY),
                     PNG_RESOLUTION_METER);
    if (effort == PngEffort::Fast) {
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, 3);  // Z_RLE
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_write_info(png, info);
    for (uint32_t y = 0; y < pixels.height; ++y) {
        pixels.row(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::optional<BitmapImage> ReadPng(const std::string& path, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        Fail(error, png.message);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGB;
    if (uint64_t{png.width} * png.height > kMaxImagePixels) {
        png_image_free(&png);
        Fail(error, "image too large");
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        Fail(error, png.message);
        return std::nullopt;
    }
    BitmapImage image;
    image.width = png.width;
    image.height = png.height;
    image.pixels.resize(size_t{png.width} * png.height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return image;
}

}  // namespace razori::host
