// Pixels checked against an independent PICT reader: pictures written by
// ImageMagick and netpbm (and by our own builder, for the pixel forms those
// tools do not write) are decoded by the filter, bitmap section and palette
// applied, and compared pixel for pixel with what ImageMagick decodes from the
// same file.
//
// ImageMagick's colours are taken at 16 bits per component, so that a palette
// entry arrives exactly as the file holds it; the filter hands over the high
// byte of each. Where the filter has a rule of its own the comparison applies
// it: 16-bit pixels have the low 3 bits of every component zero.
//
// The fixtures in tests/bitmap/fixtures (made by make_fixtures.sh) carry
// ImageMagick's decoding with them and run everywhere; the other cases need
// `convert` at test time and are skipped without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <ostream>
#include <vector>

#include "host/host_file.h"
#include "tests/bitmap/bitmap_stream.h"
#include "tests/bitmap/test_images.h"

namespace razori::test {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ PPM files

struct Image16 {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::array<uint16_t, 3>> pixels;
};

// P6 with a maximum of 255 or 65535; 8-bit samples are widened to 16 bits.
std::optional<Image16> ParsePpm(const Bytes& data) {
    size_t at = 0;
    auto skipSpace = [&] {
        while (at < data.size()) {
            if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n') ++at;
            } else if (std::isspace(data[at])) {
                ++at;
            } else {
                break;
            }
        }
    };
    auto number = [&]() -> std::optional<uint32_t> {
        skipSpace();
        if (at >= data.size() || !std::isdigit(data[at])) return std::nullopt;
        uint32_t n = 0;
        while (at < data.size() && std::isdigit(data[at])) n = n * 10 + (data[at++] - '0');
        return n;
    };
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return std::nullopt;
    at = 2;
    auto w = number(), h = number(), max = number();
    if (!w || !h || !max || (*max != 255 && *max != 65535)) return std::nullopt;
    ++at;  // the one whitespace byte before the samples
    const uint32_t sampleBytes = *max == 255 ? 1 : 2;
    if (data.size() - at < uint64_t{*w} * *h * 3 * sampleBytes) return std::nullopt;
    Image16 image{*w, *h, {}};
    for (uint64_t i = 0; i < uint64_t{*w} * *h; ++i) {
        std::array<uint16_t, 3> px{};
        for (uint16_t& c : px) {
            c = sampleBytes == 1 ? static_cast<uint16_t>(data[at] * 257)
                                 : static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
            at += sampleBytes;
        }
        image.pixels.push_back(px);
    }
    return image;
}

std::optional<Bytes> ReadFile(const fs::path& path) { return host::ReadWholeFile(path.string()); }

bool WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

using PixelAt = std::function<Rgb(uint32_t x, uint32_t y)>;

Bytes Ppm(uint32_t w, uint32_t h, const PixelAt& at) {
    std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes b(head.begin(), head.end());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c : at(x, y)) b.push_back(static_cast<uint8_t>(c));
    return b;
}

// ---------------------------------------------------------- the two sides

enum class Rule { kExact, kFiveBitComponents };

// The filter's reading: the picture's one embedded graphic, read as a 5015
// stream on a window of the same bytes, with the extended report or without.
std::optional<RgbImage> DecodeWithFilter(const Bytes& file, uint16_t fileId,
                                         bool extended = false) {
    std::vector<EmbedDescription> found = EmbeddedGraphics(file, fileId, extended);
    EXPECT_EQ(found.size(), 1u) << "embedded graphics in the picture";
    if (found.size() != 1) return std::nullopt;
    auto window = host::WindowFile(host::MemorySource(file), found[0].offset, found[0].length);
    BitmapRun run = RunBitmap(std::shared_ptr<host::FileObject>(std::move(window)),
                              host::BreakPolicy::Never(), 1000, extended);
    EXPECT_EQ(run.aborts, 0u) << "the bitmap stream ran out of data";
    EXPECT_EQ(run.end, host::ReadEnd::EndBreak);
    return ToRgb(run);
}

void ExpectSamePixels(const RgbImage& ours, const Image16& theirs, Rule rule) {
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    ASSERT_EQ(ours.pixels.size(), theirs.pixels.size());
    const uint32_t mask = rule == Rule::kFiveBitComponents ? 0xF8 : 0xFF;
    size_t compared = 0, differing = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
        Rgb expected{};
        for (int c = 0; c < 3; ++c) expected[c] = (theirs.pixels[i][c] >> 8) & mask;
        ++compared;
        if (ours.pixels[i] == expected) continue;
        if (++differing <= 5)
            ADD_FAILURE() << "pixel " << i % ours.width << ", " << i / ours.width << ": ours "
                          << ours.pixels[i][0] << " " << ours.pixels[i][1] << " "
                          << ours.pixels[i][2] << ", reference " << expected[0] << " "
                          << expected[1] << " " << expected[2];
    }
    EXPECT_EQ(differing, 0u) << "of " << compared << " pixels";
    EXPECT_GT(compared, 0u);
    EXPECT_EQ(compared, size_t{ours.width} * ours.height);
}

// ------------------------------------------------------------- the tools

bool ToolAvailable(const char* probe) {
#ifdef _WIN32
    (void)probe;
    return false;  // the Windows build runs under wine, out of the tools' reach
#else
    return std::system(probe) == 0;
#endif
}

bool ConvertAvailable() {
    static const bool available = ToolAvailable("convert -version >/dev/null 2>&1");
    return available;
}

bool PpmtopictAvailable() {
    static const bool available = ToolAvailable("command -v ppmtopict >/dev/null 2>&1");
    return available;
}

#define SKIP_WITHOUT_CONVERT()                                                               \
    if (!ConvertAvailable())                                                                 \
    GTEST_SKIP() << "ImageMagick's convert cannot be run here (not installed, or a Windows " \
                    "build under wine); the committed fixtures still compare"

// A directory of its own for one test, removed afterwards.
class ToolTest : public testing::Test {
protected:
    void SetUp() override {
        if (!ConvertAvailable()) return;
        std::string pattern = (fs::temp_directory_path() / "razori-bitmap-XXXXXX").string();
#ifndef _WIN32
        if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
#endif
        ASSERT_FALSE(dir_.empty()) << "no temporary directory";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }

    // Runs a shell command in the directory; its messages go to a log shown
    // on failure.
    bool Run(const std::string& command) {
        const std::string line = "cd '" + dir_.string() + "' && " + command + " 2>>tool.log";
        if (std::system(line.c_str()) == 0) return true;
        auto log = ReadFile(dir_ / "tool.log");
        ADD_FAILURE() << "failed: " << command << "\n"
                      << (log ? std::string(log->begin(), log->end()) : std::string());
        return false;
    }

    // ImageMagick's decoding of a picture in the directory.
    std::optional<Image16> Reference(const std::string& pict) {
        if (!Run("convert 'PICT:" + pict + "' -depth 16 'ppm:" + pict + ".ppm'"))
            return std::nullopt;
        auto bytes = ReadFile(dir_ / (pict + ".ppm"));
        if (!bytes) return std::nullopt;
        auto image = ParsePpm(*bytes);
        EXPECT_TRUE(image) << "ImageMagick's PPM could not be read";
        return image;
    }

    // The filter's pixels of one picture against ImageMagick's of another
    // (or the same).
    void CompareFiles(const std::string& pict, uint16_t fileId, const std::string& reference,
                      Rule rule) {
        auto file = ReadFile(dir_ / pict);
        ASSERT_TRUE(file) << pict;
        std::optional<RgbImage> ours = DecodeWithFilter(*file, fileId);
        ASSERT_TRUE(ours) << "the filter delivered no complete image";
        std::optional<Image16> theirs = Reference(reference);
        ASSERT_TRUE(theirs);
        ExpectSamePixels(*ours, *theirs, rule);
    }
    void CompareFile(const std::string& pict, uint16_t fileId, Rule rule) {
        CompareFiles(pict, fileId, pict, rule);
    }

    fs::path dir_;
};

// The source images handed to the tools.
Rgb ManyColors(uint32_t x, uint32_t y) {
    return {(x * 7 + y * 3) & 0xFF, (x * y * 5 + 11) & 0xFF, (255 - x * 4 - y) & 0xFF};
}
PixelAt FewColors(uint32_t colors) {
    return [colors](uint32_t x, uint32_t y) -> Rgb {
        uint32_t i = (x * 3 + y * 5 + x * y) % colors;
        return {(i * 53 + 17) & 0xFF, (i * 101 + 5) & 0xFF, (i * 29 + 200) & 0xFF};
    };
}
Rgb TwoColors(uint32_t x, uint32_t y) {
    uint32_t level = (x * y + x) % 3 == 0 ? 0 : 255;
    return {level, level, level};
}

// ------------------------------------------- pictures written by the tools

struct ToolCase {
    const char* name;
    uint32_t width, height;
    PixelAt source;
    const char* command;  // makes out.pict from source.ppm
};
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

const ToolCase kToolCases[] = {
    {"ImageMagick 32-bit direct 37x23", 37, 23, ManyColors,
     "convert source.ppm -type TrueColor PICT:out.pict"},
    {"ImageMagick 32-bit direct wide rows 301x7", 301, 7, ManyColors,
     "convert source.ppm -type TrueColor PICT:out.pict"},
    {"ImageMagick 32-bit direct with alpha 37x23", 37, 23, ManyColors,
     "convert source.ppm -alpha set -channel A -evaluate set 100% +channel "
     "-type TrueColorAlpha PICT:out.pict"},
    {"ImageMagick 8-bit indexed 37x23", 37, 23, FewColors(200),
     "convert source.ppm -type Palette PICT:out.pict"},
    {"ImageMagick 8-bit indexed wide rows 263x5", 263, 5, FewColors(256),
     "convert source.ppm -type Palette PICT:out.pict"},
    {"ImageMagick 8-bit indexed 16 colours 37x23", 37, 23, FewColors(16),
     "convert source.ppm -type Palette PICT:out.pict"},
    {"ImageMagick two colours 41x17", 41, 17, TwoColors,
     "convert source.ppm -type Palette PICT:out.pict"},
    {"netpbm 8-bit indexed 23x29", 23, 29, FewColors(40), "ppmtopict source.ppm > out.pict"},
    {"netpbm two colours 37x23", 37, 23, TwoColors, "ppmtopict source.ppm > out.pict"},
    // Rows of 201 to 250 bytes, whose counts these two write as words (netpbm
    // from 202 bytes on; ImageMagick reads its 201-byte rows wrongly).
    {"ImageMagick 8-bit indexed 201x6", 201, 6, FewColors(200),
     "convert source.ppm -type Palette PICT:out.pict"},
    {"ImageMagick 8-bit indexed 227x9", 227, 9, FewColors(40),
     "convert source.ppm -type Palette PICT:out.pict"},
    {"ImageMagick 8-bit indexed 250x5", 250, 5, FewColors(256),
     "convert source.ppm -type Palette PICT:out.pict"},
    {"ImageMagick 32-bit direct 51x7", 51, 7, ManyColors,
     "convert source.ppm -type TrueColor PICT:out.pict"},
    {"ImageMagick 32-bit direct 62x5", 62, 5, ManyColors,
     "convert source.ppm -type TrueColor PICT:out.pict"},
    {"netpbm 8-bit indexed 202x6", 202, 6, FewColors(40), "ppmtopict source.ppm > out.pict"},
    {"netpbm 8-bit indexed 250x4", 250, 4, FewColors(200), "ppmtopict source.ppm > out.pict"},
    // Direct rows of 252 to 264 bytes, whose counts are words, packed as
    // planes of at most 200 bytes, whose counts ImageMagick writes as bytes.
    {"ImageMagick 32-bit direct byte counts 63x49", 63, 49, ManyColors,
     "convert source.ppm -type TrueColor PICT:out.pict"},
    {"ImageMagick 32-bit direct byte counts 64x20", 64, 20, ManyColors,
     "convert source.ppm -type TrueColor PICT:out.pict"},
    {"ImageMagick 32-bit direct byte counts 66x110", 66, 110, ManyColors,
     "convert source.ppm -type TrueColor PICT:out.pict"},
    {"ImageMagick grey byte counts 63x49", 63, 49, ManyColors,
     "convert source.ppm -colorspace Gray -type Grayscale PICT:out.pict"},
    {"ImageMagick grey byte counts 66x110", 66, 110, ManyColors,
     "convert source.ppm -colorspace Gray -type Grayscale PICT:out.pict"},
};

class ToolWritten : public ToolTest, public testing::WithParamInterface<ToolCase> {};

TEST_P(ToolWritten, FilterPixelsEqualImageMagicksDecoding) {
    SKIP_WITHOUT_CONVERT();
    const ToolCase& c = GetParam();
    if (std::string(c.command).rfind("ppmtopict", 0) == 0 && !PpmtopictAvailable())
        GTEST_SKIP() << "netpbm's ppmtopict is not installed";
    ASSERT_TRUE(WriteFile(dir_ / "source.ppm", Ppm(c.width, c.height, c.source)));
    ASSERT_TRUE(Run(c.command));
    CompareFile("out.pict", RAZORI_FILE_PICT2, Rule::kExact);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolWritten, testing::ValuesIn(kToolCases),
                         [](const testing::TestParamInfo<ToolCase>& info) {
                             return CaseName(info.param.name);
                         });

// ------------------------------------- pixel forms the tools do not write

struct BuiltCase {
    ImageSpec spec;
    Rule rule;
};
void PrintTo(const BuiltCase& c, std::ostream* os) { *os << c.spec.name; }

// ImageMagick decodes every BitMap (a one-bit image without pixmap fields)
// as black. A BitMap's bits mean what a one-bit PixMap with the table white,
// black means, so the BitMap cases are compared with ImageMagick's decoding
// of the same rows stored that way.
const BuiltCase kBuiltCases[] = {
    {{"v1 BitsRect BitMap 37x23", 1, FileHeader::k512, kBitsRect, PixelForm::kOneBit, 1, 37, 23,
      false},
     Rule::kExact},
    {{"v2 PackBitsRect BitMap 71x9", 2, FileHeader::k512, kPackBitsRect, PixelForm::kOneBit, 1, 71,
      9, true},
     Rule::kExact},
    {{"v1 PackBitsRgn BitMap 75x5", 1, FileHeader::k512, kPackBitsRgn, PixelForm::kOneBit, 1, 75, 5,
      true},
     Rule::kExact},
    {{"v2 1-bit PixMap 71x9", 2, FileHeader::k512, kPackBitsRect, PixelForm::kIndexed, 1, 71, 9,
      true},
     Rule::kExact},
    {{"v2 2-bit 37x23", 2, FileHeader::k512, kPackBitsRect, PixelForm::kIndexed, 2, 37, 23, true},
     Rule::kExact},
    {{"v2 4-bit 37x23", 2, FileHeader::k512, kPackBitsRect, PixelForm::kIndexed, 4, 37, 23, true},
     Rule::kExact},
    {{"v2 4-bit rows under 8 bytes 11x9", 2, FileHeader::k512, kPackBitsRgn, PixelForm::kIndexed, 4,
      11, 9, true},
     Rule::kExact},
    {{"v2 16-bit direct 37x23", 2, FileHeader::k512, kDirectBitsRect, PixelForm::kDirect16, 16, 37,
      23, true},
     Rule::kFiveBitComponents},
    {{"v2 32-bit direct 4 planes 37x23", 2, FileHeader::k512, kDirectBitsRgn, PixelForm::kDirect32,
      32, 37, 23, true, 4},
     Rule::kExact},
};

class BuilderWritten : public ToolTest, public testing::WithParamInterface<BuiltCase> {};

TEST_P(BuilderWritten, FilterPixelsEqualImageMagicksDecoding) {
    SKIP_WITHOUT_CONVERT();
    const BuiltCase& c = GetParam();
    TestPicture t = MakePicture(c.spec);
    ASSERT_TRUE(WriteFile(dir_ / "built.pict", t.file));
    if (c.spec.form != PixelForm::kOneBit) {
        CompareFile("built.pict", t.fileId, c.rule);
        return;
    }
    ImageSpec pixMap = c.spec;
    pixMap.version = 2;
    pixMap.opcode = kPackBitsRect;
    pixMap.form = PixelForm::kIndexed;
    ASSERT_TRUE(WriteFile(dir_ / "pixmap.pict", MakePicture(pixMap).file));
    CompareFiles("built.pict", t.fileId, "pixmap.pict", c.rule);
}

INSTANTIATE_TEST_SUITE_P(Builder, BuilderWritten, testing::ValuesIn(kBuiltCases),
                         [](const testing::TestParamInfo<BuiltCase>& info) {
                             return CaseName(info.param.spec.name);
                         });

// ----------------------------------------- samples and committed fixtures

std::vector<fs::path> PicturesIn(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored))
        if (entry.path().extension() == ".pict") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The generated samples of the shared corpus, decoded by ImageMagick now.
TEST_F(ToolTest, CorpusSamplesEqualImageMagicksDecoding) {
    SKIP_WITHOUT_CONVERT();
    const std::vector<fs::path> samples = PicturesIn(fs::path(RAZORI_CORPUS_DIR) / "generated");
    if (samples.empty()) GTEST_SKIP() << "no generated samples in " << RAZORI_CORPUS_DIR;
    for (const fs::path& sample : samples) {
        SCOPED_TRACE(sample.filename().string());
        fs::copy_file(sample, dir_ / sample.filename(), fs::copy_options::overwrite_existing);
        CompareFile(sample.filename().string(), RAZORI_FILE_PICT2, Rule::kExact);
    }
}

// Each fixture x.pict comes with x.pict.ppm, ImageMagick's decoding of it;
// the filter's pixels are the same with its extended report and without.
TEST(Fixtures, PixelsEqualImageMagicksDecoding) {
    const fs::path dir = fs::path(RAZORI_SOURCE_DIR) / "tests" / "bitmap" / "fixtures";
    const std::vector<fs::path> pictures = PicturesIn(dir);
    ASSERT_FALSE(pictures.empty()) << "no fixtures in " << dir.string();
    for (const fs::path& pict : pictures) {
        SCOPED_TRACE(pict.filename().string());
        auto file = ReadFile(pict);
        auto reference = ReadFile(pict.string() + ".ppm");
        ASSERT_TRUE(file && reference);
        std::optional<Image16> theirs = ParsePpm(*reference);
        ASSERT_TRUE(theirs);
        for (bool extended : {false, true}) {
            SCOPED_TRACE(extended ? "extended report" : "plain report");
            std::optional<RgbImage> ours = DecodeWithFilter(*file, RAZORI_FILE_PICT2, extended);
            ASSERT_TRUE(ours);
            ExpectSamePixels(*ours, *theirs, Rule::kExact);
        }
    }
}

}  // namespace
}  // namespace razori::test
