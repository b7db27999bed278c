#include "host/render/svg_png.h"

#include <png.h>

#include <algorithm>

namespace razori::render {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void Flush(png_structp) {}

bool Opaque(const std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 0xFF) return false;
    return true;
}

// RGB where every pixel is opaque, as most bitmaps are: a quarter less to
// compress and to carry.
bool Encode(const std::vector<uint8_t>& rgba, int width, int height, bool opaque,
            std::vector<uint8_t>* file) {
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports its failures by jumping back here; nothing set up
    // below is changed after this point.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, &Append, &Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rgba.data() + static_cast<size_t>(y) * width * 4;
        if (!opaque) {
            png_write_row(png, in);
            continue;
        }
        for (int x = 0; x < width; ++x) std::copy(in + 4 * x, in + 4 * x + 3, &row[3 * x]);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image) {
    const std::vector<uint8_t> rgba = ToRgba(image);
    std::vector<uint8_t> file;
    if (!Encode(rgba, image.width, image.height, Opaque(rgba), &file)) return {};
    return file;
}

void PngImages::href(const Image& image, std::string* out) {
    std::vector<uint8_t> file = EncodePng(image);
    out->append("data:image/png;base64,");
    AppendBase64(out, file.data(), file.size());
}

}  // namespace razori::render
