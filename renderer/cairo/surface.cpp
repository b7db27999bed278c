#include "renderer/cairo/surface.h"

#include <cairo-pdf.h>
#include <png.h>

#include <cmath>
#include <vector>

#include "renderer/core/image.h"

namespace razori::render {

namespace {

// The page's pixels as a PNG file, with libpng. cairo's own writer tries
// every row filter at zlib's default level, which costs more than drawing a
// large picture; run-length deflate over the filter that takes each row
// from the row above compresses drawings and photographs about as well in a
// fraction of the time. The pixels are those cairo writes: RGB when every
// pixel is opaque, else RGBA with the premultiplied colour undone as cairo
// undoes it.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    if (!output->write(data, length)) png_error(png, "write failed");
}

void PngFlush(png_structp) {}

cairo_status_t WriteToOutput(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<Output*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                              : CAIRO_STATUS_WRITE_ERROR;
}

bool WritePng(cairo_surface_t* surface, Output& output, std::string* error) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    auto row = [&](int y) {
        return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    };
    bool opaque = true;
    for (int y = 0; y < height && opaque; ++y)
        for (int x = 0; x < width; ++x)
            if (row(y)[x] >> 24 != 0xFF) {
                opaque = false;
                break;
            }
    const int channels = opaque ? 3 : 4;
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * channels);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports its failures by jumping back here; nothing set up
    // below is changed after this point.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "the PNG could not be written";
        return false;
    }
    png_set_write_fn(png, &output, &PngWrite, &PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, 3);  // Z_RLE
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = row(y);
        unsigned char* out = bytes.data();
        for (int x = 0; x < width; ++x) {
            uint32_t p = in[x];
            unsigned alpha = p >> 24, red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
            if (!opaque) Unpremultiply(alpha, red, green, blue);
            *out++ = static_cast<unsigned char>(red);
            *out++ = static_cast<unsigned char>(green);
            *out++ = static_cast<unsigned char>(blue);
            if (!opaque) *out++ = static_cast<unsigned char>(alpha);
        }
        png_write_row(png, bytes.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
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
