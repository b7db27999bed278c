/*
 * Turns a run of host events into an RGB image. A header event starts a fresh image and, through
 * one table of formats, settles which pixel sizes are accepted and how a pixel is read. Palette
 * events collect colours, and each scan line is converted as it arrives with the colours held at
 * that moment, so the palette has to come after the header and before the rows. A refused header
 * keeps its reason until the image is asked for, and its rows are dropped.
 */
#include "host/bitmap_image.h"

#include <algorithm>
#include <cstdio>

namespace razori::host {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

struct RowView {
    std::span<const uint8_t> bytes;
    uint8_t byte(size_t at) const { return at < bytes.size() ? bytes[at] : 0; }
    // The x-th pixel of `bits` bits (1, 2, 4 or 8), leftmost in the high bits.
    uint32_t index(uint32_t x, uint32_t bits) const {
        uint64_t bit = uint64_t{x} * bits;
        // Counts from the low end of the byte. For x = 5 at 2 bits, bit is 10, so the pixel lies
        // in byte 1 with shift 8 - 2 - 2 = 4 and mask 3. The accepted sizes divide 8, so a pixel
        // stays within one byte.
        uint32_t shift = 8 - bits - static_cast<uint32_t>(bit % 8);
        return (byte(static_cast<size_t>(bit / 8)) >> shift) & ((1u << bits) - 1);
    }
};

using PixelFn = Rgb (*)(const RowView& row, uint32_t x, uint32_t bits,
                        std::span<const Rgb> palette);

Rgb OneBitPixel(const RowView& row, uint32_t x, uint32_t, std::span<const Rgb>) {
    return row.index(x, 1) ? kBlack : kWhite;
}

Rgb IndexedPixel(const RowView& row, uint32_t x, uint32_t bits, std::span<const Rgb> palette) {
    uint32_t i = row.index(x, bits);
    return i < palette.size() ? palette[i] : kBlack;
}

Rgb DirectPixel(const RowView& row, uint32_t x, uint32_t, std::span<const Rgb>) {
    size_t at = size_t{x} * 3;
    return {row.byte(at), row.byte(at + 1), row.byte(at + 2)};
}

bool OnlyOne(uint32_t bits) { return bits == 1; }
bool IndexBits(uint32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }
bool ThreeBytes(uint32_t bits) { return bits == 24; }

struct Format {
    uint32_t format;
    bool (*bitsOk)(uint32_t bitsPerPixel);
    PixelFn pixel;
};

// HeaderProblem runs bitsOk before any row is decoded, so a pixel function only meets sizes its
// row accepts. A size added here must also be one the function can read.
constexpr Format kFormats[] = {
    {BITMAP_FORMAT_ONE_BIT, OnlyOne, OneBitPixel},
    {BITMAP_FORMAT_INDEXED, IndexBits, IndexedPixel},
    {BITMAP_FORMAT_DIRECT, ThreeBytes, DirectPixel},
};

const Format* FormatOf(uint32_t format) {
    for (const Format& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

std::string HexText(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

std::string SizeText(const BitmapHeader& h) {
    return std::to_string(h.width) + "x" + std::to_string(h.height);
}

}  // namespace

std::optional<std::string> HeaderProblem(const BitmapHeader& h) {
    const Format* f = FormatOf(h.format);
    if (!f) return "format " + HexText(h.format) + " is not a bitmap";
    if (!f->bitsOk(h.bitsPerPixel))
        return std::to_string(h.bitsPerPixel) + " bits per pixel in format " + HexText(h.format);
    if (h.width == 0 || h.height == 0) return "empty image (" + SizeText(h) + ")";
    // Both limits are needed: 32767 x 32767 passes the side check but is far above 2^26 pixels,
    // while 8192 x 8192 is exactly 2^26 and passes. The product is taken in 64 bits so that it
    // cannot wrap.
    if (h.width > kMaxImageSide || h.height > kMaxImageSide ||
        uint64_t{h.width} * h.height > kMaxImagePixels)
        return "image too large (" + SizeText(h) + ")";
    return std::nullopt;
}

void BitmapDecoder::add(std::span<const Event> events) {
    for (const Event& e : events) {
        if (e.type != EventType::Call) continue;
        switch (e.routine) {
        case SO_EMIT_BITMAP_HEADER:
            if (std::optional<BitmapHeader> h = e.recordAs<BitmapHeader>()) start(*h);
            break;
        case SO_PALETTE_BEGIN:
            palette_.clear();
            paletteOpen_ = true;
            break;
        case SO_PALETTE_ENTRY:
            // Entries outside a begin and end pair are ignored, and a second begin replaces the
            // colours for later rows only.
            if (paletteOpen_)
                palette_.push_back({static_cast<uint8_t>(e.arg(0)), static_cast<uint8_t>(e.arg(1)),
                                    static_cast<uint8_t>(e.arg(2))});
            break;
        case SO_PALETTE_END: paletteOpen_ = false; break;
        case SO_EMIT_SCAN_LINE: addRow(e.record); break;
        default: break;
        }
    }
}

void BitmapDecoder::start(const BitmapHeader& header) {
    // Kept even when the header is refused, so that finish reports the reason and not a missing
    // header.
    header_ = header;
    problem_ = HeaderProblem(header);
    palette_.clear();
    rows_ = 0;
    image_ = BitmapImage{};
    if (problem_) return;
    image_.width = header.width;
    image_.height = header.height;
    image_.pixels.assign(size_t{header.width} * header.height, kBlack);
}

void BitmapDecoder::addRow(std::span<const uint8_t> bytes) {
    // These checks also guard what follows: with no problem recorded, FormatOf is sure to find the
    // format, and the row limit keeps the writes inside pixels.
    if (!header_ || problem_ || rows_ >= image_.height) return;
    const Format* f = FormatOf(header_->format);
    RowView row{bytes};
    Rgb* out = image_.pixels.data() + size_t{rows_} * image_.width;
    for (uint32_t x = 0; x < image_.width; ++x)
        out[x] = f->pixel(row, x, header_->bitsPerPixel, palette_);
    ++rows_;
}

std::optional<BitmapImage> BitmapDecoder::finish(std::string* error) {
    auto fail = [&](std::string why) -> std::optional<BitmapImage> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!header_) return fail("no bitmap header");
    if (problem_) return fail(*problem_);
    if (rows_ == 0) return fail("no scan lines");
    if (rows_ < image_.height)
        return fail("only " + std::to_string(rows_) + " of " + std::to_string(image_.height) +
                    " scan lines");
    // The move empties pixels but leaves the height as it was, so a row added afterwards still
    // fails the row limit in addRow and is not written.
    return std::move(image_);
}

std::optional<BitmapImage> DecodeBitmap(std::span<const Event> events, std::string* error) {
    BitmapDecoder decoder;
    decoder.add(events);
    return decoder.finish(error);
}

}  // namespace razori::host
