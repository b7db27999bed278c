// EncodePng and ReadPng with libpng (native builds).
#include "host/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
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

// The colours of an image that has at most 256, each with its palette
// index, in a table of open addressing; Find only after Collect said yes.
class FewColours {
public:
    // Reads every row: true when the image has at most 256 colours. A page
    // of many colours (a photograph) is told within its first rows.
    bool Collect(const PngPixels& pixels, uint8_t* row) {
        const size_t pixel = pixels.alpha ? 4 : 3;
        for (uint32_t y = 0; y < pixels.height; ++y) {
            pixels.row(y, row);
            uint32_t last = 0;
            bool any = false;
            for (uint32_t x = 0; x < pixels.width; ++x) {
                const uint32_t key = Key(row + x * pixel, pixels.alpha);
                if (any && key == last) continue;  // runs of one colour, the common case
                any = true;
                last = key;
                if (!Add(key)) return false;
            }
        }
        return true;
    }

    uint32_t count() const { return count_; }

    // The palette, the colours that are not opaque first so that tRNS can
    // stop after them; the indices renumbered to match. Returns how many are
    // not opaque.
    uint32_t Order(png_color* colours, png_byte* alphas) {
        uint32_t at = 0;
        for (int opaque = 0; opaque < 2; ++opaque)
            for (uint32_t slot = 0; slot < kSlots; ++slot) {
                if (index_[slot] == 0 || (keys_[slot] >> 24 == 255) != (opaque == 1)) continue;
                const uint32_t k = keys_[slot];
                colours[at] = {static_cast<png_byte>(k), static_cast<png_byte>(k >> 8),
                               static_cast<png_byte>(k >> 16)};
                alphas[at] = static_cast<png_byte>(k >> 24);
                index_[slot] = static_cast<uint16_t>(++at);
            }
        uint32_t translucent = 0;
        while (translucent < at && alphas[translucent] != 255) ++translucent;
        return translucent;
    }

    // The row's pixels as palette indices, one a byte.
    void Map(const uint8_t* row, uint32_t width, bool alpha, uint8_t* out) const {
        const size_t pixel = alpha ? 4 : 3;
        uint32_t last = 0;
        uint8_t index = 0;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t key = Key(row + x * pixel, alpha);
            if (x == 0 || key != last) {
                last = key;
                index = static_cast<uint8_t>(index_[Slot(key)] - 1);
            }
            out[x] = index;
        }
    }

private:
    static constexpr uint32_t kSlots = 1024;  // four times the colours, few probes

    static uint32_t Key(const uint8_t* p, bool alpha) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
               uint32_t{alpha ? p[3] : uint8_t{255}} << 24;
    }
    // The slot of the key, or the empty one where it would go.
    uint32_t Slot(uint32_t key) const {
        uint32_t slot = (key * 0x9E3779B1u) >> 22;
        while (index_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) % kSlots;
        return slot;
    }
    bool Add(uint32_t key) {
        const uint32_t slot = Slot(key);
        if (index_[slot] != 0) return true;
        if (count_ == 256) return false;
        keys_[slot] = key;
        index_[slot] = static_cast<uint16_t>(++count_);
        return true;
    }

    uint32_t keys_[kSlots];
    uint16_t index_[kSlots] = {};  // the palette index + 1; 0: an empty slot
    uint32_t count_ = 0;
};

}  // namespace

namespace {

// How the image is written, settled before libpng starts.
struct Plan {
    bool fast = false;
    std::unique_ptr<FewColours> colours;  // set: a palette image
    int depth = 8;
    uint32_t translucent = 0;  // palette entries in tRNS
    png_color entries[256];
    png_byte alphas[256];
};

// Nothing here changes after the setjmp but what libpng holds and the rows.
bool WritePlanned(const PngPixels& pixels, const Plan& plan, Output& output,
                  std::vector<uint8_t>& row, std::vector<uint8_t>& indices) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &Quiet, &Unsaid);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports its failures by jumping back here.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &output, &Write, &Flush);
    const FewColours* colours = plan.colours.get();
    const int type = colours        ? PNG_COLOR_TYPE_PALETTE
                     : pixels.alpha ? PNG_COLOR_TYPE_RGB_ALPHA
                                    : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, pixels.width, pixels.height, plan.depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colours) {
        png_set_PLTE(png, info, plan.entries, static_cast<int>(colours->count()));
        if (plan.translucent != 0)
            png_set_tRNS(png, info, plan.alphas, static_cast<int>(plan.translucent), nullptr);
    }
    if (pixels.dpiX > 0 && pixels.dpiY > 0)
        png_set_pHYs(png, info, PixelsPerMeter(pixels.dpiX), PixelsPerMeter(pixels.dpiY),
                     PNG_RESOLUTION_METER);
    if (plan.fast) {
        // Palette data, a byte a pixel, deflate at the level ImageMagick
        // uses in about the time level 1 takes on RGB; RGB with the matcher
        // that prefers literals to far matches, which suits filtered
        // photographs, at the lowest level that uses it.
        png_set_compression_level(png, colours ? 7 : 4);
        png_set_compression_strategy(png, colours ? Z_DEFAULT_STRATEGY : Z_FILTERED);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, colours ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    }
    png_write_info(png, info);
    if (plan.depth < 8) png_set_packing(png);  // the indices come one a byte
    for (uint32_t y = 0; y < pixels.height; ++y) {
        pixels.row(y, row.data());
        if (colours) {
            colours->Map(row.data(), pixels.width, pixels.alpha, indices.data());
            png_write_row(png, indices.data());
        } else {
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodePng(const PngPixels& pixels, PngEffort effort, Output& output, std::string* error) {
    if (pixels.width == 0 || pixels.height == 0 || pixels.width > 0x7FFFFFFF ||
        pixels.height > 0x7FFFFFFF)
        return Fail(error, "cannot write an image of " + std::to_string(pixels.width) + "x" +
                               std::to_string(pixels.height) + " pixels");
    std::vector<uint8_t> row(size_t{pixels.width} * (pixels.alpha ? 4 : 3));
    // A page of at most 256 colours (drawings, text, bitmaps of few colours)
    // is written as a palette image, of 1, 2 or 4 bits a pixel where they
    // take no more, and its rows unfiltered, as the PNG format advises for
    // palettes; one of more colours (photographs) as RGB or RGBA, each row
    // through the filter that suits it (see WritePlanned for deflate's
    // settings). Files no larger than ImageMagick's, in less time.
    Plan plan;
    plan.fast = effort == PngEffort::Fast;
    if (plan.fast) {
        plan.colours = std::make_unique<FewColours>();
        if (!plan.colours->Collect(pixels, row.data())) plan.colours.reset();
    }
    std::vector<uint8_t> indices;
    if (plan.colours) {
        plan.translucent = plan.colours->Order(plan.entries, plan.alphas);
        const uint32_t n = plan.colours->count();
        plan.depth = n > 16 ? 8 : n > 4 ? 4 : n > 2 ? 2 : 1;
        indices.resize(pixels.width);
    }
    if (!WritePlanned(pixels, plan, output, row, indices))
        return Fail(error, "the PNG could not be written");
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
