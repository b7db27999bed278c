// The pixels of a bitmap section (a 5015 stream): the BitmapHeader, the
// palette and the scan lines the filter sent, turned into an RGB image.
//
//   BitmapDecoder decoder;
//   decoder.add(stream.takeEvents());   // after the section start and each read
//   std::string error;
//   std::optional<BitmapImage> image = decoder.finish(&error);
//
// Rows by the header's format:
//   0x44  one bit per pixel, leftmost pixel in the high bit: 0 white, 1 black
//   8     indexed, 1, 2, 4 or 8 bits per pixel: the palette's colour; an
//         index past the palette's end is black
//   16    direct, 24 bits: red, green, blue bytes (16-bit pixels come with
//         the low 3 bits of each component 0)
// Bytes a row lacks (a row cut to the filter's buffer) read as 0.
#ifndef RAZORI_HOST_BITMAP_IMAGE_H
#define RAZORI_HOST_BITMAP_IMAGE_H

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/session.h"
#include "razori/razori.h"

namespace razori::host {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct BitmapImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgb> pixels;  // width x height, top row first

    Rgb at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
};

// The largest image decoded: more rows and columns than this are refused
// before any row is kept (PNG output through cairo stops at 32767 anyway).
constexpr uint32_t kMaxImageSide = 32767;
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 26;

// Why an image of this header cannot be decoded, or nullopt when it can.
std::optional<std::string> HeaderProblem(const BitmapHeader& header);

class BitmapDecoder {
public:
    // Takes the events of a bitmap section in order; events of other kinds
    // are passed over. Rows past the header's height are ignored.
    void add(std::span<const Event> events);

    const std::optional<BitmapHeader>& header() const { return header_; }
    size_t paletteSize() const { return palette_.size(); }
    uint32_t rows() const { return rows_; }

    // The image once the header and every row have arrived; nullopt with the
    // reason in *error otherwise. The image is moved out: call it once.
    std::optional<BitmapImage> finish(std::string* error = nullptr);

private:
    void start(const BitmapHeader& header);
    void addRow(std::span<const uint8_t> row);

    std::optional<BitmapHeader> header_;
    std::optional<std::string> problem_;
    std::vector<Rgb> palette_;
    bool paletteOpen_ = false;
    BitmapImage image_;
    uint32_t rows_ = 0;
};

// All at once: the events of a whole bitmap section.
std::optional<BitmapImage> DecodeBitmap(std::span<const Event> events,
                                        std::string* error = nullptr);

}  // namespace razori::host

#endif
