#include "host/render/surface.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/render/geometry.h"

namespace razori::render {

namespace {

// The page's pixels as a PNG file, with libpng. cairo's own writer tries
// every row filter at zlib's default level, which costs more than drawing a
// large picture; run-length deflate over the filter that takes each row
// from the row above compresses drawings and photographs about as well in a
// fraction of the time. The pixels are those cairo writes: RGB when every
// pixel is opaque, else RGBA with the premultiplied colour undone as cairo
// undoes it.
bool WritePng(cairo_surface_t* surface, const std::string& path, std::string* error) {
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
    errno = 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const int channels = opaque ? 3 : 4;
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * channels);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports its failures by jumping back here; nothing set up
    // below is changed after this point.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        *error = "cannot write '" + path + "': the PNG encoder failed";
        return false;
    }
    png_init_io(png, file);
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
    if (std::fclose(file) != 0) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

cairo_surface_t* CreateSurface(Format format, const std::string& path, const Page& page) {
    switch (format) {
    case Format::Svg: return cairo_svg_surface_create(path.c_str(), page.width, page.height);
    case Format::Pdf: return cairo_pdf_surface_create(path.c_str(), page.width, page.height);
    case Format::Png: break;
    }
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(page.width),
                                      static_cast<int>(page.height));
}

bool FinishSurface(cairo_surface_t* surface, Format format, const std::string& path,
                   std::string* error) {
    cairo_surface_flush(surface);
    if (format == Format::Png) return WritePng(surface, path, error);
    errno = 0;
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    *error = "cannot write '" + path + "': " + cairo_status_to_string(status);
    if (status == CAIRO_STATUS_WRITE_ERROR && errno != 0)
        *error += " (" + std::string(std::strerror(errno)) + ")";
    return false;
}

}  // namespace razori::render
