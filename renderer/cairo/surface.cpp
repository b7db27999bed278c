#include "renderer/cairo/surface.h"

#include <cairo-pdf.h>

#include <cmath>
#include <vector>

#include "host/png_writer.h"
#include "renderer/core/image.h"

namespace razori::render {

namespace {

cairo_status_t WriteToOutput(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<Output*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                              : CAIRO_STATUS_WRITE_ERROR;
}

// The page's pixels as a PNG file, quickly (PngEffort::Fast): RGB when every
// pixel is opaque, else RGBA with the premultiplied colour undone as cairo
// undoes it.
bool WritePng(cairo_surface_t* surface, Output& output, std::string* error) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    auto row = [&](uint32_t y) {
        return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    };
    bool opaque = true;
    for (int y = 0; y < height && opaque; ++y)
        for (int x = 0; x < width; ++x)
            if (row(y)[x] >> 24 != 0xFF) {
                opaque = false;
                break;
            }
    host::PngPixels pixels{static_cast<uint32_t>(width), static_cast<uint32_t>(height), !opaque,
                           [&](uint32_t y, uint8_t* out) {
                               const uint32_t* in = row(y);
                               for (int x = 0; x < width; ++x) {
                                   uint32_t p = in[x];
                                   unsigned alpha = p >> 24, red = p >> 16 & 0xFF,
                                            green = p >> 8 & 0xFF, blue = p & 0xFF;
                                   if (!opaque) Unpremultiply(alpha, red, green, blue);
                                   *out++ = static_cast<uint8_t>(red);
                                   *out++ = static_cast<uint8_t>(green);
                                   *out++ = static_cast<uint8_t>(blue);
                                   if (!opaque) *out++ = static_cast<uint8_t>(alpha);
                               }
                           }};
    return host::EncodePng(pixels, host::PngEffort::Fast, output, error);
}

}  // namespace

cairo_surface_t* CreateSurface(Format format, Output* output, const Page& page) {
    if (format == Format::Pdf)
        return cairo_pdf_surface_create_for_stream(&WriteToOutput, output, page.width, page.height);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(page.width),
                                      static_cast<int>(page.height));
}

bool FinishSurface(cairo_surface_t* surface, Format format, Output& output, std::string* error) {
    cairo_surface_flush(surface);
    if (format == Format::Png) return WritePng(surface, output, error);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    *error = std::string("the PDF could not be written: ") + cairo_status_to_string(status);
    return false;
}

}  // namespace razori::render
