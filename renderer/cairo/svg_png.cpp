#include "renderer/cairo/svg_png.h"

#include <png.h>

#include <algorithm>

namespace razori::render {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void Flush(png_structp) {}

bool Opaque(const Image& image) {
    if (!image.alpha) return true;
    for (uint32_t p : image.pixels)
        if (p >> 24 != 0xFF) return false;
    return true;
}

// RGB where every pixel is opaque, as most bitmaps are: a quarter less to
// compress and to carry. Row by row, so that no copy of the whole image is
// made.
bool Encode(const Image& image, bool opaque, std::vector<uint8_t>* file) {
    std::vector<uint8_t> rgba(static_cast<size_t>(image.width) * 4);
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports its failures by jumping back here; nothing set up
    // below is changed after this point.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, &Append, &Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        RgbaRow(image, y, rgba.data());
        if (!opaque) {
            png_write_row(png, rgba.data());
            continue;
        }
        for (int x = 0; x < image.width; ++x)
            std::copy(&rgba[4 * static_cast<size_t>(x)], &rgba[4 * static_cast<size_t>(x) + 3],
                      &rgb[3 * static_cast<size_t>(x)]);
        png_write_row(png, rgb.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> file;
    if (!Encode(image, Opaque(image), &file)) return {};
    return file;
}

void PngImages::href(const Image& image, std::string* out) {
    std::vector<uint8_t> file = EncodePng(image);
    out->append("data:image/png;base64,");
    AppendBase64(out, file.data(), file.size());
}

}  // namespace razori::render
