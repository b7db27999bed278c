#include "host/png_writer.h"

#include <cairo.h>

#include <cstring>
#include <memory>
#include <vector>

namespace razori::host {
namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

cairo_status_t WriteToOutput(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<Output*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                              : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool WriteSurfacePng(cairo_surface_t* surface, Output& output, std::string* error) {
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, &WriteToOutput, &output);
    if (status != CAIRO_STATUS_SUCCESS) return Fail(error, cairo_status_to_string(status));
    return true;
}

bool WritePng(const BitmapImage& image, const std::string& path, std::string* error) {
    std::string why;
    WriteFault fault = WriteWhole(
        path, [&image](Output& output, std::string* e) { return WritePng(image, output, e); },
        &why);
    return fault == WriteFault::None || Fail(error, why);
}

bool WritePng(const BitmapImage& image, Output& output, std::string* error) {
    if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide ||
        image.height > kMaxImageSide || image.pixels.size() != size_t{image.width} * image.height)
        return Fail(error, "cannot write an image of " + std::to_string(image.width) + "x" +
                               std::to_string(image.height) + " pixels");
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0) return Fail(error, "image too wide");
    // RGB24: one native-endian 32-bit word a pixel, 0x00RRGGBB.
    std::vector<uint8_t> data(static_cast<size_t>(stride) * static_cast<size_t>(height));
    for (uint32_t y = 0; y < image.height; ++y) {
        auto* row = data.data() + static_cast<size_t>(stride) * y;
        for (uint32_t x = 0; x < image.width; ++x) {
            Rgb c = image.at(x, y);
            uint32_t word = uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
            std::memcpy(row + 4 * size_t{x}, &word, 4);
        }
    }
    Surface surface(cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_RGB24, width,
                                                        height, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return Fail(error, cairo_status_to_string(cairo_surface_status(surface.get())));
    return WriteSurfacePng(surface.get(), output, error);
}

std::optional<BitmapImage> ReadPng(const std::string& path, std::string* error) {
    Surface surface(cairo_image_surface_create_from_png(path.c_str()));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        Fail(error, cairo_status_to_string(status));
        return std::nullopt;
    }
    cairo_format_t format = cairo_image_surface_get_format(surface.get());
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) {
        Fail(error, "unexpected pixel format");
        return std::nullopt;
    }
    cairo_surface_flush(surface.get());
    BitmapImage image;
    image.width = static_cast<uint32_t>(cairo_image_surface_get_width(surface.get()));
    image.height = static_cast<uint32_t>(cairo_image_surface_get_height(surface.get()));
    const int stride = cairo_image_surface_get_stride(surface.get());
    const uint8_t* data = cairo_image_surface_get_data(surface.get());
    image.pixels.reserve(size_t{image.width} * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = data + static_cast<size_t>(stride) * y;
        for (uint32_t x = 0; x < image.width; ++x) {
            uint32_t word;
            std::memcpy(&word, row + 4 * size_t{x}, 4);
            // Opaque pixels only: premultiplied ARGB32 holds the plain colour.
            image.pixels.push_back({static_cast<uint8_t>(word >> 16),
                                    static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
        }
    }
    return image;
}

}  // namespace razori::host
