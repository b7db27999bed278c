// EncodePng and ReadPng with libpng (native builds).
#include "host/png_writer.h"

#include <png.h>
#include <zlib.h>

#if defined(RAZORI_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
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
        // Palette data, a byte a pixel, at the level ImageMagick uses, in
        // about the time level 1 takes on RGB; RGB with the matcher that
        // prefers literals to far matches, which suits filtered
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

#if defined(RAZORI_HAVE_LIBDEFLATE)
namespace {

void PutBig32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

bool WriteChunk(Output& output, const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8], tail[4];
    PutBig32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size) crc = libdeflate_crc32(crc, data, size);
    PutBig32(tail, crc);
    return output.write(head, 8) && (size == 0 || output.write(data, size)) &&
           output.write(tail, 4);
}

// GCC widens loops at -O2 only where that costs nothing (no remainder
// loop); the filters' loops are worth it (photographs in half the time).
// Clang widens them as it is.
#if defined(__GNUC__) && !defined(__clang__)
#define RAZORI_WIDENED [[gnu::optimize("tree-vectorize")]]
#else
#define RAZORI_WIDENED
#endif

// PNG's five filters, each predicting a byte from the one a pixel to its
// left (a), the one above (b) and the one above that (c).
constexpr int kFilterTypes = 5;
template <int type>
inline int Predict(int a, int b, int c) {
    if constexpr (type == 0) return 0;
    if constexpr (type == 1) return a;
    if constexpr (type == 2) return b;
    if constexpr (type == 3) return (a + b) / 2;
    // Paeth's distances, in 16 bits so that the loops take more at once.
    const auto pa = static_cast<int16_t>(std::abs(static_cast<int16_t>(b - c)));
    const auto pb = static_cast<int16_t>(std::abs(static_cast<int16_t>(a - c)));
    const auto pc = static_cast<int16_t>(std::abs(static_cast<int16_t>(a + b - 2 * c)));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The row filtered by `type` into `out`, or (not `store`) only the sum of the
// filtered bytes taken as signed, by which the filters are chosen. The first
// pixel has nothing to its left (zeros); the loop over the others, without
// that test, is one the compiler can widen.
template <int type, bool store>
RAZORI_WIDENED uint64_t Filter(const uint8_t* __restrict row, const uint8_t* __restrict prior,
                               size_t size, size_t pixel, uint8_t* __restrict out) {
    uint64_t sum = 0;
    const size_t first = std::min(pixel, size);
    for (size_t i = 0; i < first; ++i) {
        const auto v = static_cast<uint8_t>(row[i] - Predict<type>(0, prior[i], 0));
        if constexpr (store) out[i] = v;
        sum += v < 128 ? v : 256 - v;
    }
    for (size_t i = first; i < size; ++i) {
        const auto v = static_cast<uint8_t>(
            row[i] - Predict<type>(row[i - pixel], prior[i], prior[i - pixel]));
        if constexpr (store) out[i] = v;
        sum += v < 128 ? v : 256 - v;
    }
    return sum;
}

using FilterFunction = uint64_t (*)(const uint8_t*, const uint8_t*, size_t, size_t, uint8_t*);
constexpr FilterFunction kMeasures[kFilterTypes] = {
    Filter<0, false>, Filter<1, false>, Filter<2, false>, Filter<3, false>, Filter<4, false>};
constexpr FilterFunction kFilters[kFilterTypes] = {
    Filter<0, true>, Filter<1, true>, Filter<2, true>, Filter<3, true>, Filter<4, true>};

// The filter whose bytes, taken as signed, sum to the least for the row
// (libpng's choice), measured without storing.
int ChooseFilter(const uint8_t* row, const uint8_t* prior, size_t size, size_t pixel) {
    uint64_t least = UINT64_MAX;
    int best = 0;
    for (int type = 0; type < kFilterTypes; ++type)
        if (const uint64_t sum = kMeasures[type](row, prior, size, pixel, nullptr); sum < least) {
            least = sum;
            best = type;
        }
    return best;
}

// Rows a filter, once chosen, is kept for: neighbouring rows of a page
// suit the same filter, and choosing costs five passes over a row.
constexpr uint32_t kRowsAChoice = 4;

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// The largest filtered image compressed whole; a larger page goes through
// libpng's streaming instead, so that the encoder's memory (the filtered
// image and its compressed copy, at most about as large) stays within
// 64 MiB beside the page's.
constexpr size_t kMostWhole = size_t{32} << 20;

// Filtered bytes a slice compressed on a thread of its own takes at least:
// each slice starts without the window of the one before, which costs a
// little at every boundary.
constexpr size_t kLeastSlice = size_t{512} << 10;
// Slices at most, each with a compressor of its own (about a megabyte).
constexpr int kMostSlices = 8;
// The fewest compressed bytes a slice may come to on average, else the page
// is compressed whole.
constexpr size_t kLeastPerSlice = 2048;

// A slice of the filtered image as raw deflate blocks that a later slice
// can follow in one stream.
struct Slice {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t> packed;
    size_t packedSize = 0;  // 0: failed
    uint32_t check = 1;     // Adler-32 of the slice's bytes
};

// Where the last block of a raw deflate stream begins and where the stream
// ends, in bits: zlib's inflate stops at every block's end when asked
// (Z_BLOCK) and says how many bits of the last byte it took are left.
bool FindLastBlock(const uint8_t* packed, size_t size, uint64_t* header, uint64_t* end) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(packed);
    z.avail_in = static_cast<uInt>(size);
    std::vector<uint8_t> out(size_t{1} << 16);  // the bytes themselves are not wanted
    uint64_t start = 0;                         // the block being read began here
    bool found = false;
    for (;;) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&z, Z_BLOCK);
        if (result != Z_OK) break;  // Z_STREAM_END too: the end was to be seen first
        if (z.data_type & 128) {
            const uint64_t at = uint64_t{static_cast<size_t>(z.next_in - packed)} * 8 -
                                static_cast<unsigned>(z.data_type & 7);
            if (z.data_type & 64) {  // the block that ended was the last
                *header = start;
                *end = at;
                found = true;
                break;
            }
            start = at;
        } else if (z.avail_in == 0 && z.avail_out != 0) {
            break;
        }
    }
    inflateEnd(&z);
    return found;
}

// Compresses the slice; unless it is the last, its last block is no longer
// marked last and an empty stored block after it ends the slice on a byte,
// where the next slice's blocks start.
void CompressSlice(Slice& slice, bool last) {
    std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(6));
    if (!compressor) return;
    const size_t bound = libdeflate_deflate_compress_bound(compressor.get(), slice.size);
    slice.packed.resize(bound + 5);
    size_t size = libdeflate_deflate_compress(compressor.get(), slice.data, slice.size,
                                              slice.packed.data(), bound);
    if (size == 0 || last) {
        slice.packedSize = size;
        return;
    }
    uint64_t header = 0, end = 0;
    if (!FindLastBlock(slice.packed.data(), size, &header, &end)) return;
    uint8_t* bytes = slice.packed.data();
    bytes[header / 8] = static_cast<uint8_t>(bytes[header / 8] & ~(1u << (header % 8)));
    // The empty stored block: three bits of header (not last, stored) in
    // what is left of the last byte where they fit, else in one more byte,
    // then the byte boundary and its lengths, 0 and its complement.
    size = static_cast<size_t>(end / 8);
    if (const unsigned used = end % 8; used != 0) {
        bytes[size] = static_cast<uint8_t>(bytes[size] & ((1u << used) - 1));
        ++size;
        if (8 - used < 3) bytes[size++] = 0;
    } else {
        bytes[size++] = 0;
    }
    static constexpr uint8_t kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(bytes + size, kEmptyStored, sizeof kEmptyStored);
    slice.packedSize = size + sizeof kEmptyStored;
}

// How the rows of a page become its filtered bytes: each row its filter's
// type byte and the bytes filtered (RGB and RGBA) or the palette indices
// packed (palette images, unfiltered).
struct RowFilter {
    const PngPixels& pixels;
    const FewColours* colours;
    int depth;
    size_t pixel;  // bytes a pixel, as filtered
    size_t line;   // filtered bytes a row, its type byte aside

    // Rows [first, end) into `out`, the place of row `first`. RGB rows
    // chosen their filter every kRowsAChoice rows from a multiple of it,
    // so that rows filtered in slices come out as rows filtered in one go
    // wherever the slices begin at such a row.
    void Filter(uint32_t first, uint32_t end, uint8_t* out) const {
        std::vector<uint8_t> row(size_t{pixels.width} * (pixels.alpha ? 4 : 3));
        // Palette indices for whole bytes of them: Map fills the width, the
        // rest stays 0, so that packing needs no test a pixel.
        std::vector<uint8_t> prior(colours ? 0 : line, 0),
            indices(colours ? line * static_cast<size_t>(8 / depth) : 0, 0);
        if (!colours && first > 0) pixels.row(first - 1, prior.data());
        int filter = 0;
        for (uint32_t y = first; y < end; ++y, out += line + 1) {
            pixels.row(y, row.data());
            if (colours) {
                // Palette rows unfiltered, 8 / depth indices a byte, the
                // first in the high bits.
                colours->Map(row.data(), pixels.width, pixels.alpha, indices.data());
                out[0] = 0;
                const int each = 8 / depth;
                const uint8_t* index = indices.data();
                for (size_t i = 0; i < line; ++i, index += each) {
                    uint32_t byte = 0;
                    for (int k = 0; k < each; ++k) byte = byte << depth | index[k];
                    out[1 + i] = static_cast<uint8_t>(byte);
                }
            } else {
                if (y % kRowsAChoice == 0)
                    filter = ChooseFilter(row.data(), prior.data(), line, pixel);
                out[0] = static_cast<uint8_t>(filter);
                kFilters[filter](row.data(), prior.data(), line, pixel, out + 1);
                prior.swap(row);  // both `line` bytes long
            }
        }
    }
};

// Bytes of the zlib stream, in the order they are written.
struct Span {
    const uint8_t* data;
    size_t size;
};

// A zlib stream in slices: its head, the slices' blocks, its check.
struct SlicedStream {
    uint8_t head[2] = {0x78, 0x9C};  // deflate, a 32 KiB window, the default level
    std::vector<Slice> parts;
    uint8_t tail[4] = {};  // the Adler-32 of all the bytes
    size_t size = 0;       // 0: a slice failed

    std::vector<Span> Spans() const {
        std::vector<Span> spans{{head, sizeof head}};
        for (const Slice& part : parts) spans.push_back({part.packed.data(), part.packedSize});
        spans.push_back({tail, sizeof tail});
        return spans;
    }
};

// Slices of whole rows, from a multiple of kRowsAChoice, each filtered and
// compressed on a thread of its own, the last on the caller's: the filtered
// image and one zlib stream of it. The slices write apart in `filtered`,
// which is read only once every thread has ended.
SlicedStream FilterAndCompressSliced(const RowFilter& rows, uint8_t* filtered, size_t slices) {
    const uint32_t height = rows.pixels.height;
    const size_t stride = rows.line + 1;
    uint32_t each = static_cast<uint32_t>((height + slices - 1) / slices);
    each = (each + kRowsAChoice - 1) / kRowsAChoice * kRowsAChoice;
    SlicedStream stream;
    std::vector<Slice>& parts = stream.parts;
    std::vector<uint32_t> firsts;
    for (uint32_t first = 0; first < height; first += each) {
        const uint32_t end = std::min(height, first + each);
        Slice part;
        part.data = filtered + size_t{first} * stride;
        part.size = size_t{end - first} * stride;
        parts.push_back(std::move(part));
        firsts.push_back(first);
    }
    auto work = [&](size_t i) {
        try {
            const uint32_t first = firsts[i];
            rows.Filter(first, first + static_cast<uint32_t>(parts[i].size / stride),
                        filtered + size_t{first} * stride);
            CompressSlice(parts[i], i + 1 == parts.size());
            parts[i].check = libdeflate_adler32(1, parts[i].data, parts[i].size);
        } catch (...) {
            // No memory, or a row that could not be had: the page is
            // filtered and compressed again whole, on the caller's thread,
            // where what failed is seen.
            parts[i].packedSize = 0;
        }
    };
    std::vector<std::thread> workers;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        try {
            workers.emplace_back(work, i);
        } catch (const std::system_error&) {
            work(i);  // no thread to be had: here, then
        }
    }
    work(parts.size() - 1);
    for (std::thread& worker : workers) worker.join();
    size_t size = sizeof stream.head + sizeof stream.tail;
    uint32_t check = 1;
    for (const Slice& part : parts) {
        if (part.packedSize == 0) return {};
        size += part.packedSize;
        check = static_cast<uint32_t>(
            adler32_combine(check, part.check, static_cast<z_off_t>(part.size)));
    }
    PutBig32(stream.tail, check);
    stream.size = size;
    return stream;
}

// The stream as IDAT chunks of up to 1 MiB, straight from its spans.
bool WriteData(Output& output, const std::vector<Span>& spans) {
    constexpr size_t kPiece = size_t{1} << 20;  // bytes an IDAT chunk
    size_t left = 0;
    for (const Span& span : spans) left += span.size;
    size_t index = 0, at = 0;  // where in the spans the next chunk starts
    while (left > 0) {
        const size_t chunk = std::min(kPiece, left);
        uint8_t head[8], tail[4];
        PutBig32(head, static_cast<uint32_t>(chunk));
        std::memcpy(head + 4, "IDAT", 4);
        uint32_t crc = libdeflate_crc32(0, head + 4, 4);
        if (!output.write(head, 8)) return false;
        for (size_t need = chunk; need > 0;) {
            const Span& span = spans[index];
            const size_t take = std::min(need, span.size - at);
            if (take != 0) {
                crc = libdeflate_crc32(crc, span.data + at, take);
                if (!output.write(span.data + at, take)) return false;
            }
            at += take;
            need -= take;
            if (at == span.size) {
                ++index;
                at = 0;
            }
        }
        PutBig32(tail, crc);
        if (!output.write(tail, 4)) return false;
        left -= chunk;
    }
    return true;
}

// The whole image, filtered, through libdeflate at once, which at its
// level 6 writes smaller data than zlib's slowest level in the time of
// zlib's fast ones; a large page in slices on threads. False (nothing
// written) where the image is too large for it or a block cannot be had;
// `failed` when a write failed.
bool EncodeWhole(const PngPixels& pixels, const Plan& plan, Output& output, bool* failed) {
    const FewColours* colours = plan.colours.get();
    const size_t pixel = colours ? 1 : pixels.alpha ? 4 : 3;
    const size_t line =
        colours ? (size_t{pixels.width} * plan.depth + 7) / 8 : size_t{pixels.width} * pixel;
    const uint64_t total = uint64_t{line + 1} * pixels.height;
    if (total > kMostWhole) return false;
    // Every byte is written before it is read: no clearing first.
    const std::unique_ptr<uint8_t[]> filtered = std::make_unique_for_overwrite<uint8_t[]>(total);
    const RowFilter rows{pixels, colours, plan.depth, pixel, line};
    // A large page in slices, one a thread, as many as it has of kLeastSlice.
    const size_t threads = static_cast<size_t>(std::clamp(pixels.threads, 1, kMostSlices));
    const size_t slices =
        std::min<size_t>({threads, total / kLeastSlice, pixels.height / kRowsAChoice});
    SlicedStream sliced;
    std::vector<uint8_t> packed;
    size_t size = 0;
    bool filteredAll = false;
    if (slices > 1) {
        sliced = FilterAndCompressSliced(rows, filtered.get(), slices);
        size = sliced.size;
        filteredAll = size != 0;
        // Each slice costs some tens of bytes (a block's codes, matches
        // its start cannot make); a page that compresses to a few of them
        // (flat colour, rows that repeat) is compressed whole instead.
        if (size < slices * kLeastPerSlice) size = 0;
    }
    if (size == 0) {
        sliced = {};  // its memory back before the whole stream's
        if (!filteredAll) rows.Filter(0, pixels.height, filtered.get());
        std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
            libdeflate_alloc_compressor(6));
        if (!compressor) return false;
        packed.resize(libdeflate_zlib_compress_bound(compressor.get(), total));
        size = libdeflate_zlib_compress(compressor.get(), filtered.get(), total, packed.data(),
                                        packed.size());
    }
    if (size == 0) return false;

    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    PutBig32(header, pixels.width);
    PutBig32(header + 4, pixels.height);
    header[8] = static_cast<uint8_t>(plan.depth);
    header[9] = colours ? 3 : pixels.alpha ? 6 : 2;
    header[10] = header[11] = header[12] = 0;
    bool ok = output.write(kSignature, sizeof kSignature) &&
              WriteChunk(output, "IHDR", header, sizeof header);
    if (ok && colours) {
        uint8_t entries[3 * 256];
        for (uint32_t i = 0; i < colours->count(); ++i) {
            entries[3 * i] = plan.entries[i].red;
            entries[3 * i + 1] = plan.entries[i].green;
            entries[3 * i + 2] = plan.entries[i].blue;
        }
        ok = WriteChunk(output, "PLTE", entries, 3 * colours->count()) &&
             (plan.translucent == 0 || WriteChunk(output, "tRNS", plan.alphas, plan.translucent));
    }
    if (ok && pixels.dpiX > 0 && pixels.dpiY > 0) {
        uint8_t density[9];
        PutBig32(density, PixelsPerMeter(pixels.dpiX));
        PutBig32(density + 4, PixelsPerMeter(pixels.dpiY));
        density[8] = 1;  // the metre
        ok = WriteChunk(output, "pHYs", density, sizeof density);
    }
    ok = ok && WriteData(output, sliced.size != 0 ? sliced.Spans()
                                                  : std::vector<Span>{{packed.data(), size}});
    ok = ok && WriteChunk(output, "IEND", nullptr, 0);
    *failed = !ok;
    return true;
}

}  // namespace
#endif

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
    // through the filter that suits it. Compressed whole by libdeflate
    // (EncodeWhole) where the build has it and the page is not too large,
    // else streamed through libpng (WritePlanned).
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
#if defined(RAZORI_HAVE_LIBDEFLATE)
    if (plan.fast) {
        bool failed = false;
        if (EncodeWhole(pixels, plan, output, &failed)) {
            if (failed) return Fail(error, "the PNG could not be written");
            return true;
        }
    }
#endif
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
