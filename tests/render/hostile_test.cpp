// Pictures made to hurt a reader (support/hostile_pictures.h), converted by
// razori convert as a user converts them: each ends within bounded memory
// and time, with the exit status and the one line that tell the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "render/render_support.h"
#include "builder/hostile_pictures.h"
#include "support/measured_run.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace razori::test {
namespace {

struct HostileCase {
    const char* picture;  // a name of HostilePictures()
    const char* format;   // png, svg or pdf
    int exit;
    const char* message;  // in the error output; nullptr: none at all
    double megabytes;     // the most the conversion may take
    const char* dpi = "72";
};

// Before these bounds were kept, the same conversions crashed, aborted or
// took 0.5 to 3.9 GB (under a 4 GB cap) and up to a minute.
const HostileCase kCases[] = {
    {"glyph-32767", "png", 0, nullptr, 200},
    {"glyph-32767", "svg", 0, nullptr, 200},
    {"glyph-32767", "pdf", 0, nullptr, 200},
    // At 300 dpi its glyph would be more than FreeType makes: left out.
    {"glyph-32767", "png", 1, "larger than 32768 units to the em", 200, "300"},
    {"glyphs-off-page", "png", 0, nullptr, 200},
    {"glyphs-off-page", "pdf", 0, nullptr, 200},
    // A tile of 64 Mpixels is within the limits: drawn, held once.
    {"pixpat-8192", "png", 0, nullptr, 1000},
    {"pixpat-8192", "svg", 0, nullptr, 1000},
    {"pixpat-8192", "pdf", 0, nullptr, 1000},
    {"bitmap-empty-rows", "png", 1, "too few for 8192 rows", 200},
    {"bitmap-empty-rows", "pdf", 1, "too few for 8192 rows", 200},
    {"bitmap-no-rows", "png", 1, "cut short or damaged", 200},
    {"bitmap-no-rows", "svg", 1, "cut short or damaged", 200},
    {"bitmap-no-rows", "pdf", 1, "cut short or damaged", 200},
    {"quicktime-rle-short", "png", 1, "24 bytes of data are too few for 8192 x 8192 pixels", 200},
    {"quicktime-rle-short", "pdf", 1, "24 bytes of data are too few for 8192 x 8192 pixels", 200},
    {"quicktime-png-lies", "png", 1, "16000 x 16000 pixels where its description says 16 x 16",
     200},
    {"quicktime-png-lies", "svg", 1, "16000 x 16000 pixels where its description says 16 x 16",
     200},
    {"quicktime-png-lies", "pdf", 1, "16000 x 16000 pixels where its description says 16 x 16",
     200},
    {"glyph-32767", "pdf", 0, nullptr, 200, "300"},
    {"quicktime-zero-matrix", "png", 1, "maps it onto no area", 200},
    {"quicktime-zero-matrix", "pdf", 1, "maps it onto no area", 200},
    // A page of 7000 x 7000 pixels is within the limits; the PDF's raster
    // of what it cannot express is kept to a bounded resolution.
    {"addover-7000", "png", 0, nullptr, 1000},
    {"addover-7000", "pdf", 0, nullptr, 600},
    {"clip-8080", "png", 0, nullptr, 200},
    {"clip-8080", "pdf", 0, nullptr, 300},
};

class Hostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(TempPath("hostile"));
        fs::remove_all(*dir_);
        fs::create_directories(*dir_);
        for (const HostilePicture& h : HostilePictures())
            paths_[h.name] = WriteTemp("hostile/" + h.name + ".pict", h.bytes);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }
    static std::string Path(const std::string& name) { return paths_.at(name); }
    static std::string Out(const std::string& name) { return *dir_ + "/" + name; }

    static std::string* dir_;
    static std::map<std::string, std::string> paths_;
};
std::string* Hostile::dir_ = nullptr;
std::map<std::string, std::string> Hostile::paths_;

TEST_F(Hostile, EveryPictureEndsWithinItsBoundsAndSaysWhatItLeftOut) {
    const double factor = SanitizerFactor();
    for (const HostileCase& c : kCases) {
        const std::string name = std::string(c.picture) + "-" + c.dpi + "." + c.format;
        SCOPED_TRACE(name);
        const std::string out = Out(name);
        MeasuredRun m =
            RunMeasured(RAZORI_TOOL_PATH, {"convert", Path(c.picture), out, "--dpi", c.dpi});
        EXPECT_EQ(m.run.exit, c.exit) << m.run.err;
        if (c.message) {
            EXPECT_NE(m.run.err.find(c.message), std::string::npos) << m.run.err;
            // One line says why; what else was left out follows as warnings.
            const std::vector<std::string> lines = Lines(m.run.err);
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) {
                                        return line.find(": warning: ") == std::string::npos;
                                    }),
                      1)
                << m.run.err;
        } else {
            EXPECT_EQ(m.run.err, "");
        }
        // A picture that could be read at all is drawn, also when parts of it
        // were left out.
        EXPECT_TRUE(fs::exists(out));
        EXPECT_LT(m.peakMegabytes, c.megabytes * factor);
        EXPECT_LT(m.seconds, 20 * factor);
    }
}

// The image the viewer would have decoded to gigabytes is not handed on.
TEST_F(Hostile, RefusedDataAreNotPutIntoTheSvg) {
    const std::string out = Out("lies.svg");
    ToolRun run = RunProgram(RAZORI_TOOL_PATH, {"convert", Path("quicktime-png-lies"), out});
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_EQ(Slurp(out).find("data:image/png"), std::string::npos);
}

// What comes before and after an image that cannot be drawn is drawn.
TEST_F(Hostile, AnImageOfNoAreaSpoilsOnlyItself) {
    Rendered r = RenderPicture(ZeroMatrixQuickTimePicture(), OnWhite(), RAZORI_FILE_PICT2);
    EXPECT_FALSE(r.result.ok);
    ExpectProbes(r, {{25, 25, kRed}, {75, 75, kBlue}, {50, 50, kWhite}});
}

// Twelve conversions at once, each of a picture that asks for 64 Mpixels:
// every one fails on its own with its reason, and the batch ends.
TEST_F(Hostile, ABatchOfDamagedPicturesEndsWithEveryFailureSaid) {
    std::vector<std::string> args{"convert"};
    const std::vector<uint8_t> bytes = EmptyRowsBitmapPicture();
    for (int i = 0; i < 12; ++i)
        args.push_back(WriteTemp("hostile/copy" + std::to_string(i) + ".pict", bytes));
    args.insert(args.end(), {"--to", "png", "--out-dir", Out("batch"), "-j", "8"});
    MeasuredRun m = RunMeasured(RAZORI_TOOL_PATH, args);
    EXPECT_EQ(m.run.exit, 1) << m.run.err;
    EXPECT_NE(m.run.out.find("12 files: 0 converted, 12 failed"), std::string::npos) << m.run.out;
    EXPECT_LT(m.peakMegabytes, 400 * SanitizerFactor());
}

}  // namespace
}  // namespace razori::test
