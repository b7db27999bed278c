// razori bitmaps on pictures with QuickTime images: each image decoded and
// written as PNG, and with --raw its compressed data as they are, named by
// the codec; an image that cannot be decoded is reported with its codec.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "render/quicktime_pictures.h"
#include "render/render_support.h"
#include "support/pict_builder.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace razori::test {
namespace {

TEST(BitmapsQuickTime, ImagesAreWrittenAsPngAndTheirDataAsTheyAreWithRaw) {
    std::vector<uint8_t> jpeg = EncodeQuadrants(AV_CODEC_ID_MJPEG),
                         png = EncodeQuadrants(AV_CODEC_ID_PNG);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(png.empty());
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    CompressedQuickTime(p, "jpeg", jpeg, {0, 0, 16, 16});
    CompressedQuickTime(p, "png ", png, {0, 0, 16, 16});
    // Forty bytes of 0x55 under a codec name that has no decoder. It comes last, so its index is 2
    // and the two good images before it keep 0 and 1.
    CompressedQuickTime(p, "zzzz", std::vector<uint8_t>(40, 0x55), {0, 0, 16, 16});
    std::string picture = WriteTemp("qt.pict", p.End());
    std::string out = TempPath("qt-out");
    // Files left by an earlier run could otherwise satisfy the checks below.
    fs::remove_all(out);

    ToolRun run = RunProgram(RAZORI_TOOL_PATH, {"bitmaps", picture, out, "--raw"}, "bitmaps");
    EXPECT_EQ(run.exit, 1) << "the image of codec zzzz cannot be decoded";
    const std::string base = out + "/razori_render_qt-";
    // Image 0 yields two lines, its raw data and then its decoded PNG. Image 1 is a PNG already,
    // so both forms would share the name qt001.png and only the raw one is listed. Image 2 has raw
    // data only, which is written although decoding fails.
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                  base + "qt000.jpg " + std::to_string(jpeg.size()) + " bytes",
                                  base + "qt000.png 16x16",
                                  base + "qt001.png " + std::to_string(png.size()) + " bytes",
                                  base + "qt002.zzzz 40 bytes"}));
    std::vector<std::string> err = Lines(run.err);
    // An assertion that stops the test, because err[0] is read next.
    ASSERT_EQ(err.size(), 1u) << run.err;
    EXPECT_NE(err[0].find("QuickTime image 2"), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("'zzzz'"), std::string::npos) << err[0];

    EXPECT_EQ(Slurp(base + "qt000.jpg"), std::string(jpeg.begin(), jpeg.end()));
    EXPECT_EQ(Slurp(base + "qt001.png"), std::string(png.begin(), png.end()));
    std::string error;
    std::optional<host::BitmapImage> image = host::ReadPng(base + "qt000.png", &error);
    ASSERT_TRUE(image) << error;
    // One point in each quarter of the 16x16 image, well away from the borders between the
    // colours. The tolerance of 40 leaves room for JPEG, which is lossy.
    for (auto [x, y] : {std::pair{3, 3}, {12, 3}, {3, 12}, {12, 12}}) {
        // The expected colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0
        // to 7.
        uint32_t want = Quadrant(x, y);
        host::Rgb got = image->at(x, y);
        EXPECT_NEAR(got.red, int(want >> 16 & 0xFF), 40) << x << ", " << y;
        EXPECT_NEAR(got.green, int(want >> 8 & 0xFF), 40) << x << ", " << y;
        EXPECT_NEAR(got.blue, int(want & 0xFF), 40) << x << ", " << y;
    }

    // Without --raw: the decoded images only.
    fs::remove_all(out);
    // The same name qt001.png now stands for the decoded image, so its line gives dimensions
    // instead of a byte count.
    ToolRun plain = RunProgram(RAZORI_TOOL_PATH, {"bitmaps", picture, out}, "bitmaps");
    EXPECT_EQ(Lines(plain.out),
              (std::vector<std::string>{base + "qt000.png 16x16", base + "qt001.png 16x16"}));
}

}  // namespace
}  // namespace razori::test
