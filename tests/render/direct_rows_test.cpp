// ImageMagick's direct pictures 63 to 66 pixels wide, whose rows' counts it
// writes as one byte though rowBytes is over 250, drawn: every pixel of the
// PNG and of the SVG (drawn back by librsvg) is ImageMagick's own decoding of
// the picture (tests/bitmap/fixtures, made by make_fixtures.sh).
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "render/render_support.h"

namespace razori::test {
namespace {

namespace fs = std::filesystem;

struct Ppm {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> pixels;  // 8 bits a component
};

// ImageMagick's P6 at 16 bits a component, as make_fixtures.sh writes it.
std::optional<Ppm> ReadPpm16(const std::vector<uint8_t>& data) {
    size_t at = 2;
    auto number = [&]() -> int {
        while (at < data.size() && std::isspace(data[at])) ++at;
        int n = 0;
        while (at < data.size() && std::isdigit(data[at])) n = n * 10 + (data[at++] - '0');
        return n;
    };
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return std::nullopt;
    Ppm ppm;
    ppm.width = number();
    ppm.height = number();
    if (number() != 65535) return std::nullopt;
    ++at;
    if (data.size() - at < static_cast<size_t>(ppm.width) * ppm.height * 6) return std::nullopt;
    for (int i = 0; i < ppm.width * ppm.height; ++i, at += 6)
        ppm.pixels.push_back({data[at], data[at + 2], data[at + 4]});  // the high bytes
    return ppm;
}

void ExpectImageMagicksPixels(const Rendered& r, const Ppm& reference) {
    ASSERT_EQ(r.raster.width, reference.width);
    ASSERT_EQ(r.raster.height, reference.height);
    int differing = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const std::array<int, 3>& c =
                reference.pixels[static_cast<size_t>(y) * reference.width + x];
            const Pixel expected{c[0], c[1], c[2], 255};
            const Pixel got = r.at(x, y);
            if (Near(got, expected, 1)) continue;
            if (++differing <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << Describe(got)
                              << ", ImageMagick " << Describe(expected);
        }
    EXPECT_EQ(differing, 0);
}

TEST(DirectRowsWithByteCounts, DrawnAsImageMagickDecodesThem) {
    const fs::path dir = fs::path(RAZORI_SOURCE_DIR) / "tests" / "bitmap" / "fixtures";
    for (const char* name : {"im_direct32_63x7.pict", "im_direct32_64x5.pict",
                             "im_direct32_66x9.pict", "im_gray_66x9.pict"}) {
        SCOPED_TRACE(name);
        std::optional<std::vector<uint8_t>> file = host::ReadWholeFile((dir / name).string());
        std::optional<std::vector<uint8_t>> ppm =
            host::ReadWholeFile((dir / (std::string(name) + ".ppm")).string());
        ASSERT_TRUE(file && ppm);
        std::optional<Ppm> reference = ReadPpm16(*ppm);
        ASSERT_TRUE(reference);
        {
            SCOPED_TRACE("PNG");
            Rendered png = RenderPicture(*file, OnWhite(), RAZORI_FILE_PICT2);
            EXPECT_TRUE(png.result.ok) << png.result.error;
            EXPECT_TRUE(png.result.warnings.empty());
            ExpectImageMagicksPixels(png, *reference);
        }
        std::optional<Rendered> svg =
            RenderThroughSvg(*file, render::SvgText::Text, OnWhite(), RAZORI_FILE_PICT2);
        if (!svg) continue;  // no rsvg-convert: the PNG still compares
        SCOPED_TRACE("SVG");
        ExpectImageMagicksPixels(*svg, *reference);
    }
}

}  // namespace
}  // namespace razori::test
