// razori bitmaps on pictures with QuickTime images: each image decoded and
// written as PNG, and with --raw its compressed data as they are, named by
// the codec; an image that cannot be decoded is reported with its codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "render/quicktime_pictures.h"
#include "render/render_support.h"
#include "builder/pict_builder.h"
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
    CompressedQuickTime(p, "zzzz", std::vector<uint8_t>(40, 0x55), {0, 0, 16, 16});
    std::string picture = WriteTemp("qt.pict", p.End());
    std::string out = TempPath("qt-out");
    fs::remove_all(out);

    ToolRun run = RunProgram(RAZORI_TOOL_PATH, {"bitmaps", picture, out, "--raw"}, "bitmaps");
    EXPECT_EQ(run.exit, 1) << "the image of codec zzzz cannot be decoded";
    const std::string base = out + "/razori_render_qt-";
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                  base + "qt000.jpg " + std::to_string(jpeg.size()) + " bytes",
                                  base + "qt000.png 16x16",
                                  base + "qt001.png " + std::to_string(png.size()) + " bytes",
                                  base + "qt002.zzzz 40 bytes"}));
    std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 2u) << run.err;
    EXPECT_NE(err[0].find("QuickTime image 2"), std::string::npos) << err[0];
    EXPECT_NE(err[1].find(": 4 files written into "), std::string::npos) << err[1];
    EXPECT_NE(err[0].find("'zzzz'"), std::string::npos) << err[0];

    EXPECT_EQ(Slurp(base + "qt000.jpg"), std::string(jpeg.begin(), jpeg.end()));
    EXPECT_EQ(Slurp(base + "qt001.png"), std::string(png.begin(), png.end()));
    std::string error;
    std::optional<host::BitmapImage> image = host::ReadPng(base + "qt000.png", &error);
    ASSERT_TRUE(image) << error;
    for (auto [x, y] : {std::pair{3, 3}, {12, 3}, {3, 12}, {12, 12}}) {
        uint32_t want = Quadrant(x, y);
        host::Rgb got = image->at(x, y);
        EXPECT_NEAR(got.red, int(want >> 16 & 0xFF), 40) << x << ", " << y;
        EXPECT_NEAR(got.green, int(want >> 8 & 0xFF), 40) << x << ", " << y;
        EXPECT_NEAR(got.blue, int(want & 0xFF), 40) << x << ", " << y;
    }

    // Without --raw: the decoded images only.
    fs::remove_all(out);
    ToolRun plain = RunProgram(RAZORI_TOOL_PATH, {"bitmaps", picture, out}, "bitmaps");
    EXPECT_EQ(Lines(plain.out),
              (std::vector<std::string>{base + "qt000.png 16x16", base + "qt001.png 16x16"}));
}

// A picture cut inside a QuickTime image's description or data: the image
// is skipped before it is decoded and nothing of it is written, --raw data
// neither; the bitmap before it is whole and written.
TEST(BitmapsQuickTime, AnImageWhoseBytesLiePastTheEndOfTheFileIsSkipped) {
    std::vector<uint8_t> jpeg = EncodeQuadrants(AV_CODEC_ID_MJPEG);
    ASSERT_FALSE(jpeg.empty());
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    PixMapSpec m;
    m.rowBytes = 2;
    m.bounds = m.source = m.destination = {0, 0, 2, 16};
    m.rows = {{0x80, 0x01}, {0x80, 0x01}};
    p.BitsOp(kBitsRect, m);
    const size_t before = p.Build().size();
    CompressedQuickTime(p, "jpeg", jpeg, {0, 0, 16, 16});
    const std::vector<uint8_t> whole = p.End();
    const size_t dataStart = whole.size() - 2 - jpeg.size();  // the end opcode follows the data
    struct Cut {
        const char* name;
        size_t size;
        std::vector<std::string> why;  // one of them
    } cuts[] = {
        {"in the data", dataStart + jpeg.size() / 2, {"its data lie past the end of the file"}},
        // The filter reports no description for an image it could not read
        // to its data.
        {"in the description",
         dataStart - 40,
         {"its description lies past the end of the file",
          "the picture gives it no image description"}},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.size, before + 70);
        const std::string picture =
            WriteTemp("qt-cut.pict", std::vector<uint8_t>(whole.begin(), whole.begin() + c.size));
        const std::string out = TempPath("qt-cut-out");
        fs::remove_all(out);
        ToolRun run = RunProgram(RAZORI_TOOL_PATH, {"bitmaps", picture, out, "--raw"}, "bitmaps");
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(Lines(run.out),
                  std::vector<std::string>{out + "/razori_render_qt-cut-000.png 16x2"});
        EXPECT_NE(run.err.find("the picture data are cut short or damaged"), std::string::npos)
            << run.err;
        const std::vector<std::string> err = Lines(run.err);
        ASSERT_EQ(err.size(), 3u) << run.err;
        EXPECT_EQ(err[2], "razori: " + picture + ": 1 file written into " + out);
        EXPECT_EQ(err[1].rfind("razori: " + picture + ": QuickTime image 0 at offset ", 0), 0u)
            << err[1];
        const std::string why = err[1].substr(err[1].find(" skipped: ") + 10);
        EXPECT_NE(std::find(c.why.begin(), c.why.end(), why), c.why.end()) << why;
        std::vector<std::string> files;
        for (const fs::directory_entry& e : fs::directory_iterator(out))
            files.push_back(e.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"razori_render_qt-cut-000.png"});
    }
}

}  // namespace
}  // namespace razori::test
