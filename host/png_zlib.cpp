// EncodePng and ReadPng over zlib's deflate, inflate and crc32, for the
// Windows build, which has no libpng: 8-bit RGB and RGBA, not interlaced.
// The encoder chooses row filters as libpng does (Small: every filter,
// the row whose bytes stray least from zero; Fast: the row above), and
// deflates as libpng does (its window for small images, its IDAT size), so
// that the files are the bytes libpng writes over the same zlib: the
// WebAssembly module's SVG holds the very PNG files of the native one's.
#include "host/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace razori::host {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Compressed data are read in pieces of this many bytes, and go out in
// IDAT chunks of libpng's size (its zlib buffer).
constexpr size_t kPiece = size_t{1} << 16;
constexpr size_t kIdatSize = 8192;
// The longest row written or read: a wider one is refused before its
// buffers are taken (a 32-bit process could not hold them).
constexpr uint64_t kMaxRowBytes = uint64_t{1} << 28;
// A chunk may be no longer than this (the format's own bound).
constexpr uint32_t kMaxChunk = 0x7FFFFFFF;

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

void PutBig32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t Big32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// What each filter type predicts a byte from: a the byte to its left (one
// pixel back), b the byte above, c the byte above a.
uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}
using Predictor = uint8_t (*)(uint8_t a, uint8_t b, uint8_t c);
constexpr Predictor kPredictors[] = {
    [](uint8_t, uint8_t, uint8_t) -> uint8_t { return 0; },                           // None
    [](uint8_t a, uint8_t, uint8_t) { return a; },                                    // Sub
    [](uint8_t, uint8_t b, uint8_t) { return b; },                                    // Up
    [](uint8_t a, uint8_t b, uint8_t) { return static_cast<uint8_t>((a + b) / 2); },  // Average
    Paeth,
};
constexpr uint8_t kFilterUp = 2;
constexpr size_t kFilters = std::size(kPredictors);

// `row` filtered by `type` against `prior` (the row above; zeros for the
// first) into out: the type byte, then the row's bytes.
void FilterRow(uint8_t type, const uint8_t* row, const uint8_t* prior, size_t size, size_t pixel,
               uint8_t* out) {
    const Predictor predict = kPredictors[type];
    out[0] = type;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t a = i >= pixel ? row[i - pixel] : 0, c = i >= pixel ? prior[i - pixel] : 0;
        out[i + 1] = static_cast<uint8_t>(row[i] - predict(a, prior[i], c));
    }
}

// The filtered row undone in place, against the row above.
void UnfilterRow(uint8_t type, uint8_t* row, const uint8_t* prior, size_t size, size_t pixel) {
    const Predictor predict = kPredictors[type];
    for (size_t i = 0; i < size; ++i) {
        const uint8_t a = i >= pixel ? row[i - pixel] : 0, c = i >= pixel ? prior[i - pixel] : 0;
        row[i] = static_cast<uint8_t>(row[i] + predict(a, prior[i], c));
    }
}

// libpng's measure of a filtered row: the sum of its bytes taken as signed.
uint64_t Stray(const uint8_t* filtered, size_t size) {
    uint64_t sum = 0;
    for (size_t i = 1; i <= size; ++i) sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
    return sum;
}

// A chunk: its length, type and data, and the CRC of type and data.
bool WriteChunk(Output& output, const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8], tail[4];
    PutBig32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    PutBig32(tail, static_cast<uint32_t>(crc));
    return output.write(head, 8) && (size == 0 || output.write(data, size)) &&
           output.write(tail, 4);
}

struct DeflateEnd {
    void operator()(z_stream* z) const { deflateEnd(z); }
};
struct InflateEnd {
    void operator()(z_stream* z) const { inflateEnd(z); }
};

// libpng's deflate window for `size` bytes of filtered rows: the smallest
// that holds them and zlib's 262 bytes of look-ahead, from 15 bits down
// where they are at most 16 KiB (zlib's deflate takes no fewer than 9).
int WindowBits(uint64_t size) {
    int bits = 15;
    if (size <= 16384)
        for (uint64_t half = uint64_t{1} << (bits - 1); size + 262 <= half; half >>= 1) --bits;
    return bits == 8 ? 9 : bits;
}

// libpng's zlib header for `size` bytes of filtered rows: the window it
// names is the smallest that holds the data (inflate needs no look-ahead),
// its check bits made again.
void NameSmallestWindow(uint8_t* header, uint64_t size) {
    if (size > 16384 || (header[0] & 0x0F) != 8 || (header[0] & 0xF0) > 0x70) return;
    unsigned info = header[0] >> 4;
    unsigned half = 1U << (info + 7);
    if (size > half) return;
    do {
        half >>= 1;
        --info;
    } while (info > 0 && size <= half);
    header[0] = static_cast<uint8_t>(info << 4 | 8);
    unsigned flags = header[1] & 0xE0U;
    flags += 0x1F - ((unsigned{header[0]} << 8) + flags) % 0x1F;
    header[1] = static_cast<uint8_t>(flags);
}

// The rows, filtered (`size` bytes in all), through deflate into IDAT chunks.
class Compressor {
public:
    Compressor(Output& output, PngEffort effort, uint64_t size)
        : output_(output), out_(kIdatSize), size_(size) {
        const bool fast = effort == PngEffort::Fast;
        if (deflateInit2(&z_, fast ? 1 : Z_DEFAULT_COMPRESSION, Z_DEFLATED, WindowBits(size), 8,
                         fast ? Z_RLE : Z_FILTERED) == Z_OK)
            ended_.reset(&z_);
        z_.next_out = out_.data();
        z_.avail_out = static_cast<uInt>(out_.size());
    }
    bool ready() const { return ended_ != nullptr; }

    bool add(const uint8_t* data, size_t size) { return run(data, size, Z_NO_FLUSH); }
    bool finish() { return run(nullptr, 0, Z_FINISH); }

private:
    bool run(const uint8_t* data, size_t size, int flush) {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        for (;;) {
            const int r = deflate(&z_, flush);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return false;
            const bool full = z_.avail_out == 0;
            if (full || (r == Z_STREAM_END && z_.avail_out < out_.size())) {
                if (first_) NameSmallestWindow(out_.data(), size_);
                first_ = false;
                if (!WriteChunk(output_, "IDAT", out_.data(), out_.size() - z_.avail_out))
                    return false;
                z_.next_out = out_.data();
                z_.avail_out = static_cast<uInt>(out_.size());
            }
            if (r == Z_STREAM_END) return true;
            if (!full && z_.avail_in == 0 && flush == Z_NO_FLUSH) return true;
        }
    }

    Output& output_;
    std::vector<uint8_t> out_;
    uint64_t size_;
    bool first_ = true;
    z_stream z_{};
    std::unique_ptr<z_stream, DeflateEnd> ended_;
};

// A PNG file read chunk by chunk, its image data inflated and unfiltered a
// row at a time.
class Reader {
public:
    explicit Reader(std::FILE* file) : file_(file), piece_(kPiece) {}

    std::optional<BitmapImage> read(std::string* error) {
        uint8_t signature[8];
        if (!take(signature, 8) || std::memcmp(signature, kSignature, 8) != 0)
            return Failed(error, "not a PNG file");
        for (bool first = true;; first = false) {
            uint8_t head[8];
            if (!take(head, 8)) return Failed(error, "the PNG file ends before its IEND chunk");
            const uint32_t length = Big32(head);
            const std::string type(reinterpret_cast<const char*>(head + 4), 4);
            if (length > kMaxChunk) return Failed(error, "a PNG chunk is longer than any can be");
            if (first != (type == "IHDR")) return Failed(error, "the PNG does not start with IHDR");
            uLong crc = crc32(0L, head + 4, 4);
            std::vector<uint8_t> header;
            for (uint32_t left = length; left > 0;) {
                const size_t n = std::min<size_t>(left, piece_.size());
                if (!take(piece_.data(), n)) return Failed(error, "the PNG file is cut short");
                crc = crc32(crc, piece_.data(), static_cast<uInt>(n));
                left -= static_cast<uint32_t>(n);
                if (type == "IHDR" && header.size() < 13)
                    header.insert(header.end(), piece_.begin(), piece_.begin() + n);
                if (type == "IDAT" && !inflateData(piece_.data(), n, error)) return std::nullopt;
            }
            uint8_t tail[4];
            if (!take(tail, 4) || Big32(tail) != static_cast<uint32_t>(crc))
                return Failed(error, "the CRC of the PNG's " + type + " chunk is wrong");
            if (type == "IHDR" && !start(header, length, error)) return std::nullopt;
            if (type == "IEND") break;
        }
        if (rows_ < image_.height) return Failed(error, "the PNG's image data end early");
        return std::move(image_);
    }

private:
    static std::optional<BitmapImage> Failed(std::string* error, std::string why) {
        Fail(error, std::move(why));
        return std::nullopt;
    }

    bool take(uint8_t* data, size_t size) { return std::fread(data, 1, size, file_) == size; }

    bool start(const std::vector<uint8_t>& h, uint32_t length, std::string* error) {
        if (length != 13) return Fail(error, "the PNG's IHDR chunk is not 13 bytes");
        const uint32_t width = Big32(h.data()), height = Big32(h.data() + 4);
        const uint8_t depth = h[8], colour = h[9];
        if (depth != 8 || (colour != 2 && colour != 6) || h[10] != 0 || h[11] != 0 || h[12] != 0)
            return Fail(error,
                        "a PNG of a kind this reader does not take (it reads 8-bit RGB and "
                        "RGBA, not interlaced)");
        if (width == 0 || height == 0) return Fail(error, "a PNG of no pixels");
        pixel_ = colour == 6 ? 4 : 3;
        if (uint64_t{width} * height > kMaxImagePixels || uint64_t{width} * pixel_ > kMaxRowBytes)
            return Fail(error, "image too large");
        if (inflateInit(&z_) != Z_OK) return Fail(error, "zlib could not start");
        ended_.reset(&z_);
        image_.width = width;
        image_.height = height;
        image_.pixels.resize(size_t{width} * height);
        row_.assign(size_t{width} * pixel_ + 1, 0);
        prior_.assign(row_.size(), 0);
        return true;
    }

    bool inflateData(const uint8_t* data, size_t size, std::string* error) {
        if (!ended_) return Fail(error, "the PNG has image data before its header");
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        while (z_.avail_in > 0 && rows_ < image_.height) {
            z_.next_out = row_.data() + filled_;
            z_.avail_out = static_cast<uInt>(row_.size() - filled_);
            const int r = inflate(&z_, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                return Fail(error, "the PNG's image data are damaged");
            filled_ = row_.size() - z_.avail_out;
            if (filled_ == row_.size() && !endRow(error)) return false;
            if (r == Z_STREAM_END) break;
        }
        return true;
    }

    bool endRow(std::string* error) {
        if (row_[0] >= kFilters) return Fail(error, "a PNG row has an unknown filter");
        const size_t size = row_.size() - 1;
        UnfilterRow(row_[0], row_.data() + 1, prior_.data() + 1, size, pixel_);
        Rgb* out = &image_.pixels[size_t{rows_} * image_.width];
        for (size_t x = 0; x < image_.width; ++x) {
            const uint8_t* p = row_.data() + 1 + x * pixel_;
            out[x] = {p[0], p[1], p[2]};
        }
        row_.swap(prior_);
        filled_ = 0;
        ++rows_;
        return true;
    }

    std::FILE* file_;
    std::vector<uint8_t> piece_;
    z_stream z_{};
    std::unique_ptr<z_stream, InflateEnd> ended_;
    BitmapImage image_;
    size_t pixel_ = 3;
    std::vector<uint8_t> row_, prior_;  // with the filter type first
    size_t filled_ = 0;
    uint32_t rows_ = 0;
};

}  // namespace

bool EncodePng(const PngPixels& pixels, PngEffort effort, Output& output, std::string* error) {
    const size_t pixel = pixels.alpha ? 4 : 3;
    if (pixels.width == 0 || pixels.height == 0 || pixels.width > 0x7FFFFFFF ||
        pixels.height > 0x7FFFFFFF || uint64_t{pixels.width} * pixel > kMaxRowBytes)
        return Fail(error, "cannot write an image of " + std::to_string(pixels.width) + "x" +
                               std::to_string(pixels.height) + " pixels");
    const size_t size = size_t{pixels.width} * pixel;
    std::vector<uint8_t> row(size), prior(size, 0), filtered(size + 1), best(size + 1);
    Compressor compressor(output, effort, (uint64_t{size} + 1) * pixels.height);
    if (!compressor.ready()) return Fail(error, "the PNG could not be written");
    uint8_t header[13];
    PutBig32(header, pixels.width);
    PutBig32(header + 4, pixels.height);
    header[8] = 8;                             // bits a sample
    header[9] = pixels.alpha ? 6 : 2;          // RGBA, RGB
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, not interlaced
    if (!output.write(kSignature, sizeof kSignature) ||
        !WriteChunk(output, "IHDR", header, sizeof header))
        return Fail(error, "the PNG could not be written");
    if (pixels.dpiX > 0 && pixels.dpiY > 0) {
        // pHYs: pixels per metre across and down, the unit being the metre.
        const auto perMetre = [](double dpi) {
            return static_cast<uint32_t>(std::min(std::round(dpi / 0.0254), double(0x7FFFFFFF)));
        };
        uint8_t density[9];
        PutBig32(density, perMetre(pixels.dpiX));
        PutBig32(density + 4, perMetre(pixels.dpiY));
        density[8] = 1;
        if (!WriteChunk(output, "pHYs", density, sizeof density))
            return Fail(error, "the PNG could not be written");
    }
    for (uint32_t y = 0; y < pixels.height; ++y) {
        pixels.row(y, row.data());
        if (effort == PngEffort::Fast) {
            FilterRow(kFilterUp, row.data(), prior.data(), size, pixel, best.data());
        } else {
            uint64_t least = UINT64_MAX;
            for (uint8_t type = 0; type < kFilters; ++type) {
                FilterRow(type, row.data(), prior.data(), size, pixel, filtered.data());
                if (const uint64_t stray = Stray(filtered.data(), size); stray < least) {
                    least = stray;
                    best.swap(filtered);
                }
            }
        }
        if (!compressor.add(best.data(), best.size()))
            return Fail(error, "the PNG could not be written");
        row.swap(prior);
    }
    if (!compressor.finish() || !WriteChunk(output, "IEND", nullptr, 0))
        return Fail(error, "the PNG could not be written");
    return true;
}

std::optional<BitmapImage> ReadPng(const std::string& path, std::string* error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        Fail(error, "cannot open '" + path + "': " + std::strerror(errno));
        return std::nullopt;
    }
    return Reader(file.get()).read(error);
}

}  // namespace razori::host
