// The PNG encoder and reader of the host, whichever the build has (libpng
// natively, zlib on Windows): every pixel back as written, at both efforts
// and with and without alpha, over images that take every row filter and
// many IDAT chunks; writes that fail; damaged files refused.
#include <gtest/gtest.h>

#if defined(RAZORI_HAVE_PNG)

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/full_output.h"
#include "host/output.h"
#include "host/png_writer.h"

#if !defined(_WIN32)
#include <png.h>
#endif

namespace razori::host {
namespace {

// Colour and alpha of a pixel: smooth runs, hard edges and noise, so that
// the adaptive encoder picks different filters from row to row, and enough
// noise that the data outgrow one IDAT chunk. Two pixels in three are
// opaque: the readers differ in what they make of the others (libpng's
// composes them onto black, the zlib reader drops their alpha), but a
// wrong alpha byte in the file would throw the filtered bytes after it off.
uint8_t Sample(uint32_t x, uint32_t y, int c) {
    if (c == 3) return (x + y) % 3 ? 255 : static_cast<uint8_t>(x * 7 + y);
    uint32_t noise = (x * 2654435761u) ^ (y * 40503u) ^ (c * 97u);
    noise ^= noise >> 13;
    switch ((y / 7) % 3) {
    case 0: return static_cast<uint8_t>(x * 3 + y + c * 50);  // gradients
    case 1: return (x / 5 + y / 3 + c) % 2 ? 255 : 0;         // edges
    default: return static_cast<uint8_t>(noise * (c + 1));    // noise
    }
}

PngPixels Pixels(uint32_t width, uint32_t height, bool alpha) {
    return {width, height, alpha, [=](uint32_t y, uint8_t* out) {
                for (uint32_t x = 0; x < width; ++x)
                    for (int c = 0; c < (alpha ? 4 : 3); ++c) *out++ = Sample(x, y, c);
            }};
}

std::string WriteBytes(const std::string& name, const std::string& bytes) {
    std::string path = ::testing::TempDir() + "razori_png_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(PngEncoder, EveryPixelReadsBackAtBothEffortsWithAndWithoutAlpha) {
    struct Case {
        const char* what;
        uint32_t width, height;
        bool alpha;
        PngEffort effort;
    } cases[] = {
        {"RGB, small", 301, 203, false, PngEffort::Small},
        {"RGB, fast", 301, 203, false, PngEffort::Fast},
        {"RGBA, small", 257, 190, true, PngEffort::Small},
        {"RGBA, fast", 257, 190, true, PngEffort::Fast},
        {"one pixel", 1, 1, false, PngEffort::Small},
        {"one row", 999, 1, false, PngEffort::Small},
        {"one column", 1, 777, false, PngEffort::Fast},
    };
    for (const Case& c : cases) {
        StringOutput out;
        std::string error;
        ASSERT_TRUE(EncodePng(Pixels(c.width, c.height, c.alpha), c.effort, out, &error))
            << c.what << ": " << error;
        const std::string& file = out.text();
        ASSERT_GT(file.size(), 33u) << c.what;
        EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8)) << c.what;
        EXPECT_EQ(file.substr(12, 4), "IHDR") << c.what;
        EXPECT_EQ(static_cast<uint8_t>(file[25]), c.alpha ? 6 : 2) << c.what;  // colour type
        EXPECT_EQ(file.substr(file.size() - 8, 4), "IEND") << c.what;
        std::optional<BitmapImage> back = ReadPng(WriteBytes("round.png", file), &error);
        ASSERT_TRUE(back) << c.what << ": " << error;
        ASSERT_EQ(back->width, c.width) << c.what;
        ASSERT_EQ(back->height, c.height) << c.what;
        size_t wrong = 0;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                if (c.alpha && Sample(x, y, 3) != 255) continue;
                const Rgb p = back->at(x, y);
                wrong += p != Rgb{Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2)};
            }
        EXPECT_EQ(wrong, 0u) << c.what;
    }
}

// The noise compresses poorly: the image outgrows a chunk of data (libpng
// writes 8 KiB a chunk, the zlib encoder 64 KiB), and reads back whole.
TEST(PngEncoder, LargeImagesTakeManyDataChunks) {
    StringOutput out;
    ASSERT_TRUE(EncodePng(Pixels(1024, 600, false), PngEffort::Small, out));
    size_t chunks = 0;
    for (size_t at = out.text().find("IDAT"); at != std::string::npos;
         at = out.text().find("IDAT", at + 4))
        ++chunks;
    EXPECT_GT(chunks, 1u) << out.text().size() << " bytes";
    std::string error;
    std::optional<BitmapImage> back = ReadPng(WriteBytes("large.png", out.text()), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->at(1023, 599),
              (Rgb{Sample(1023, 599, 0), Sample(1023, 599, 1), Sample(1023, 599, 2)}));
}

using razori::test::FullOutput;

TEST(PngEncoder, AWriteThatFailsFailsTheFile) {
    for (PngEffort effort : {PngEffort::Small, PngEffort::Fast})
        for (size_t room : {size_t{0}, size_t{20}, size_t{5000}}) {
            FullOutput out(room);
            std::string error;
            EXPECT_FALSE(EncodePng(Pixels(301, 203, true), effort, out, &error)) << room;
            EXPECT_FALSE(error.empty()) << room;
        }
    StringOutput out;
    std::string error;
    EXPECT_FALSE(EncodePng(Pixels(0, 10, false), PngEffort::Small, out, &error));
    EXPECT_NE(error.find("0x10"), std::string::npos) << error;
}

TEST(PngReader, RefusesDamagedFiles) {
    StringOutput out;
    ASSERT_TRUE(EncodePng(Pixels(64, 40, false), PngEffort::Small, out));
    const std::string good = out.text();
    std::string badData = good;
    badData[good.find("IDAT") + 20] ^= 0x40;  // its CRC no longer holds
    std::string badHeader = good;
    badHeader[17] ^= 0x01;  // the width, under IHDR's CRC
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a PNG", "GIF89a and then some bytes that are not a PNG file"},
        {"only the signature", good.substr(0, 8)},
        {"cut in its header", good.substr(0, 20)},
        {"cut in its data", good.substr(0, good.size() / 2)},
        {"data damaged", badData},
        {"header damaged", badHeader},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadPng(WriteBytes("damaged.png", c.bytes), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

#if !defined(_WIN32)
// libpng's encoder writes a page of at most 256 colours as a palette image
// of the fewest bits that hold them, the colours that are not opaque in
// tRNS; every pixel, alpha too, reads back as it was.
TEST(PngEncoder, FewColoursMakeAPaletteImageOfTheFewestBits) {
    const struct {
        uint32_t colours;
        bool alpha;
        int depth, type;  // as IHDR says
        bool transparency;
    } cases[] = {
        {1, false, 1, 3, false},  {2, false, 1, 3, false},   {3, false, 2, 3, false},
        {4, false, 2, 3, false},  {5, false, 4, 3, false},   {16, false, 4, 3, false},
        {17, false, 8, 3, false}, {256, false, 8, 3, false}, {257, false, 8, 2, false},
        {3, true, 2, 3, true},    {200, true, 8, 3, true},   {256, true, 8, 3, false},
        {300, true, 8, 6, false},
    };
    for (const auto& c : cases) {
        const std::string what =
            std::to_string(c.colours) + " colours" + (c.alpha ? ", alpha" : "");
        const uint32_t width = 301, height = 37;
        // Colour i: distinct for every i below 512; with alpha, every
        // third one translucent where `transparency` is asked, else opaque.
        auto pixel = [&](uint32_t x, uint32_t y) {
            const uint32_t i = (x * 7 + y * 13) % c.colours;
            const uint8_t a = c.transparency && i % 3 == 1 ? static_cast<uint8_t>(i * 5) : 255;
            return std::array<uint8_t, 4>{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                          0x5A, a};
        };
        PngPixels pixels{width, height, c.alpha, [&](uint32_t y, uint8_t* out) {
                             for (uint32_t x = 0; x < width; ++x) {
                                 const auto p = pixel(x, y);
                                 out = std::copy_n(p.begin(), c.alpha ? 4 : 3, out);
                             }
                         }};
        StringOutput out;
        std::string error;
        ASSERT_TRUE(EncodePng(pixels, PngEffort::Fast, out, &error)) << what << ": " << error;
        const std::string& file = out.text();
        EXPECT_EQ(static_cast<uint8_t>(file[24]), c.depth) << what;
        EXPECT_EQ(static_cast<uint8_t>(file[25]), c.type) << what;
        EXPECT_EQ(file.find("tRNS") != std::string::npos, c.transparency) << what;

        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&png, file.data(), file.size())) << what;
        png.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> back(PNG_IMAGE_SIZE(png));
        ASSERT_TRUE(png_image_finish_read(&png, nullptr, back.data(), 0, nullptr)) << what;
        ASSERT_EQ(png.width, width) << what;
        ASSERT_EQ(png.height, height) << what;
        size_t wrong = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const auto p = pixel(x, y);
                wrong += !std::equal(p.begin(), p.end(), back.data() + 4 * (y * width + x));
            }
        EXPECT_EQ(wrong, 0u) << what;
    }
}

// The length of the file's first IDAT chunk.
uint32_t FirstDataChunk(const std::string& file) {
    const size_t at = file.find("IDAT");
    if (at == std::string::npos || at < 4) return 0;
    uint32_t length = 0;
    for (size_t i = at - 4; i < at; ++i) length = length << 8 | static_cast<uint8_t>(file[i]);
    return length;
}

// A page compressed whole (libdeflate) comes in chunks of up to 1 MiB; one
// whose filtered rows pass 32 MiB is streamed through libpng instead, in
// its 8 KiB chunks. Either reads back pixel for pixel.
TEST(PngEncoder, PagesTooLargeToCompressWholeAreStreamed) {
    const struct {
        uint32_t width, height;
        bool streamed;
    } cases[] = {
        {1000, 2796, false},  // 3001 x 2796 bytes filtered: 8 MiB, compressed whole
        {4000, 2800, true},   // 12001 x 2800: just past 32 MiB
    };
    for (const auto& c : cases) {
        // Many colours (no palette), compressing well.
        auto sample = [](uint32_t x, uint32_t y) {
            return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8 ^ y),
                       static_cast<uint8_t>(y / 16)};
        };
        PngPixels pixels{c.width, c.height, false, [&](uint32_t y, uint8_t* out) {
                             for (uint32_t x = 0; x < c.width; ++x) {
                                 const Rgb p = sample(x, y);
                                 *out++ = p.red;
                                 *out++ = p.green;
                                 *out++ = p.blue;
                             }
                         }};
        StringOutput out;
        ASSERT_TRUE(EncodePng(pixels, PngEffort::Fast, out)) << c.width;
        const uint32_t chunk = FirstDataChunk(out.text());
#if defined(RAZORI_HAVE_LIBDEFLATE)
        if (c.streamed)
            EXPECT_EQ(chunk, 8192u) << c.width;
        else
            EXPECT_GT(chunk, 8192u) << c.width;
#endif
        EXPECT_GT(chunk, 0u) << c.width;
        std::string error;
        std::optional<BitmapImage> back = ReadPng(WriteBytes("streamed.png", out.text()), &error);
        ASSERT_TRUE(back) << error;
        size_t wrong = 0;
        for (uint32_t y = 0; y < c.height; y += 7)
            for (uint32_t x = 0; x < c.width; x += 3) wrong += back->at(x, y) != sample(x, y);
        EXPECT_EQ(wrong, 0u) << c.width;
    }
}
#endif

#if defined(RAZORI_HAVE_LIBDEFLATE)
// A large page on many threads is compressed in slices joined into one
// stream: each slice's last block ends where the next one's first begins,
// whatever bit of a byte that is (stored blocks of noise end on a byte).
// Every pixel reads back, and the file is within 1% of one stream and some
// tens of bytes a slice; a page that compresses to a few kilobytes (rows
// that repeat) is compressed whole, where the slices' own cost would show.
TEST(PngEncoder, PagesCompressedInSlicesReadBackAtTheirSize) {
    constexpr uint32_t kWidth = 1000, kHeight = 1500;  // 4.5 MB filtered: 8 slices
    const struct {
        const char* what;
        uint8_t (*sample)(uint32_t x, uint32_t y, int c);
        bool inSlices;
    } cases[] = {
        {"gradients, edges and noise", Sample, true},
        {"noise",
         [](uint32_t x, uint32_t y, int c) {
             uint32_t v = (x * 2654435761u) ^ (y * 2246822519u) ^ (c * 3266489917u);
             v ^= v >> 15;
             v *= 2246822519u;
             return static_cast<uint8_t>(v ^ v >> 13);
         },
         true},
        {"smooth",
         [](uint32_t x, uint32_t y, int c) { return static_cast<uint8_t>((x + 2 * y) / (c + 3)); },
         true},
        {"repeated rows",
         [](uint32_t x, uint32_t, int c) { return static_cast<uint8_t>(c == 0 ? x : x >> 8); },
         false},
    };
    for (const auto& c : cases) {
        auto encode = [&](int threads) {
            PngPixels pixels{kWidth, kHeight, false, [&](uint32_t y, uint8_t* out) {
                                 for (uint32_t x = 0; x < kWidth; ++x)
                                     for (int k = 0; k < 3; ++k) *out++ = c.sample(x, y, k);
                             }};
            pixels.threads = threads;
            StringOutput out;
            EXPECT_TRUE(EncodePng(pixels, PngEffort::Fast, out)) << c.what;
            return out.text();
        };
        const std::string whole = encode(1), sliced = encode(8);
        EXPECT_EQ(sliced != whole, c.inSlices) << c.what;
        EXPECT_LT(sliced.size(), whole.size() + whole.size() / 100 + 8 * 64) << c.what;
        std::string error;
        std::optional<BitmapImage> back = ReadPng(WriteBytes("sliced.png", sliced), &error);
        ASSERT_TRUE(back) << c.what << ": " << error;
        size_t wrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                wrong +=
                    back->at(x, y) != Rgb{c.sample(x, y, 0), c.sample(x, y, 1), c.sample(x, y, 2)};
        EXPECT_EQ(wrong, 0u) << c.what;
    }
}
#endif

}  // namespace
}  // namespace razori::host

#endif
