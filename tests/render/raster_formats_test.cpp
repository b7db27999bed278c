// JPEG, WebP and TIFF beside PNG: the same pixels (read back by
// ImageMagick), the density each records, what the quality does, the
// limits of each encoder, and failures that leave no file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/full_output.h"
#include "builder/pict_builder.h"
#include "render/render_support.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace razori::test {
namespace {

using render::Format;

// Colours, an oval and text, drawn at a resolution whose pixels are not
// whole units, so that edges are antialiased: on a transparent page they
// are pixels of every opacity.
std::vector<uint8_t> Colours() {
    PictBuilder p(2);
    p.Begin({0, 0, 120, 200});
    p.RGBFgCol(0xFFFF, 0, 0).RectOp(kPaintRect, {10, 10, 50, 90});
    p.RGBFgCol(0, 0x8000, 0xFFFF).RectOp(kPaintOval, {30, 60, 110, 190});
    p.RGBFgCol(0, 0x9999, 0x3333).TxFont(20).TxSize(18).LongText(100, 12, "Quality");
    return p.End();
}

render::RenderOptions At(Format format, double dpi = 100) {
    render::RenderOptions o;
    o.format = format;
    o.dpi = dpi;
    return o;
}

bool HaveImageMagick() {
    static const bool have = std::system("convert -version >/dev/null 2>&1") == 0 &&
                             std::system("identify -version >/dev/null 2>&1") == 0;
    return have;
}

#define SKIP_WITHOUT_IMAGEMAGICK() \
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert and identify are not installed"

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // straight
};

// The file as ImageMagick reads it, RGBA 8 bits a sample (opaque where the
// file has no alpha); nullopt with the reason added to the test's record.
std::optional<Decoded> ReadBack(const std::string& path) {
    ToolRun size = RunProgram("identify", {"-format", "%w %h", path}, "raster");
    const std::string raw = path + ".rgba";
    ToolRun pixels = RunProgram("convert", {path, "-depth", "8", "rgba:" + raw}, "raster");
    Decoded d;
    std::istringstream(size.out) >> d.width >> d.height;
    const std::string bytes = Slurp(raw);
    fs::remove(raw);
    if (size.exit != 0 || pixels.exit != 0 ||
        bytes.size() != static_cast<size_t>(d.width) * d.height * 4) {
        ADD_FAILURE() << "ImageMagick cannot read " << path << ": " << size.err << pixels.err;
        return std::nullopt;
    }
    d.rgba.assign(bytes.begin(), bytes.end());
    return d;
}

std::string Render(const std::vector<uint8_t>& picture, const render::RenderOptions& o,
                   const std::string& name, render::RenderResult* result = nullptr) {
    const std::string path = TempPath(name);
    render::RenderResult r =
        render::RenderFile(Filter(), host::MemorySource(picture), RAZORI_FILE_PICT, o, path);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    if (result) *result = r;
    return path;
}

// How a file's pixels must stand to the PNG's.
enum class Expect {
    Exact,         // every sample, alpha too
    Close,         // alpha exact, the colour (premultiplied) near
    OverOpaqueBg,  // no alpha: the PNG laid on the background's colour, opaque, or white
};

struct Case {
    const char* name;
    Format format;
    int quality;
    std::optional<render::Background> background;
    Expect expect;
};

TEST(RasterFormats, EachFileHoldsThePngsPixels) {
    SKIP_WITHOUT_IMAGEMAGICK();
    const render::Background translucent{0x336699, 128};
    const Case cases[] = {
        {"tiff_transparent", Format::Tiff, 0, std::nullopt, Expect::Exact},
        {"tiff_translucent", Format::Tiff, 0, translucent, Expect::Exact},
        {"tiff_white", Format::Tiff, 0, render::Background{}, Expect::Exact},
        {"webp_lossless", Format::Webp, 0, std::nullopt, Expect::Exact},
        {"webp_lossless_translucent", Format::Webp, 0, translucent, Expect::Exact},
        {"webp_lossy", Format::Webp, 80, std::nullopt, Expect::Close},
        {"jpeg_transparent", Format::Jpeg, 0, std::nullopt, Expect::OverOpaqueBg},
        {"jpeg_translucent", Format::Jpeg, 0, translucent, Expect::OverOpaqueBg},
        {"jpeg_white", Format::Jpeg, 0, render::Background{}, Expect::OverOpaqueBg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render::RenderOptions o = At(Format::Png);
        o.background = c.background;
        std::optional<Decoded> png = ReadBack(Render(Colours(), o, std::string(c.name) + ".png"));
        o.format = c.format;
        o.quality = c.quality;
        render::RenderResult result;
        const std::string path =
            Render(Colours(), o, std::string(c.name) + "." + FormatExtension(c.format), &result);
        std::optional<Decoded> file = ReadBack(path);
        ASSERT_TRUE(png && file);
        ASSERT_EQ(file->width, png->width);
        ASSERT_EQ(file->height, png->height);
        EXPECT_EQ(result.pixelWidth, 278);  // 200 units at 100 dpi
        EXPECT_EQ(result.pixelHeight, 167);
        size_t translucentPixels = 0;
        for (size_t i = 3; i < png->rgba.size(); i += 4)
            translucentPixels += png->rgba[i] != 0 && png->rgba[i] != 255;
        if (!c.background) {
            EXPECT_GT(translucentPixels, 100u) << "the fixture lost its edges";
        }

        if (c.expect == Expect::Exact) {
            EXPECT_TRUE(file->rgba == png->rgba);
            continue;
        }
        const uint32_t rgb = c.background ? c.background->rgb : 0xFFFFFF;
        const int ground[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
        double total = 0;
        int worst = 0, alphaOff = 0;
        for (size_t i = 0; i < png->rgba.size(); i += 4) {
            const int alpha = png->rgba[i + 3];
            for (int k = 0; k < 3; ++k) {
                int expected = 0, got = 0;
                if (c.expect == Expect::OverOpaqueBg) {
                    expected = (png->rgba[i + k] * alpha + ground[k] * (255 - alpha) + 127) / 255;
                    got = file->rgba[i + k];
                } else {
                    expected = png->rgba[i + k] * alpha / 255;
                    got = file->rgba[i + k] * file->rgba[i + 3] / 255;
                }
                total += std::abs(expected - got);
                worst = std::max(worst, std::abs(expected - got));
            }
            const int wantAlpha = c.expect == Expect::OverOpaqueBg ? 255 : alpha;
            alphaOff += file->rgba[i + 3] != wantAlpha;
        }
        const double mean = total / (png->rgba.size() / 4 * 3);
        EXPECT_EQ(alphaOff, 0);
        // A lossy codec keeps a drawing's flat colours within a few levels
        // on average; a wrong ground or channel order is a hundred off.
        EXPECT_LT(mean, 2.0) << "worst " << worst;
        EXPECT_GT(worst, 0) << "lossy, yet exact: was the quality used?";
    }
}

// The options that size a raster size every raster alike.
TEST(RasterFormats, SizesAreThePngs) {
    SKIP_WITHOUT_IMAGEMAGICK();
    struct Sizing {
        double dpi, scale;
        int width, height;
        int expectW, expectH;
    };
    const Sizing sizings[] = {
        {50, 1.5, 0, 0, 208, 125},  // 200 x 120 units at 75 dpi
        {72, 1, 77, 0, 77, 46},
        {72, 1, 0, 33, 55, 33},
        {72, 1, 10, 20, 10, 20},
    };
    for (const Sizing& s : sizings)
        for (Format f : {Format::Png, Format::Jpeg, Format::Webp, Format::Tiff}) {
            SCOPED_TRACE(std::string(FormatExtension(f)) + " " + std::to_string(s.expectW));
            render::RenderOptions o = At(f, s.dpi);
            o.scale = s.scale;
            o.width = s.width;
            o.height = s.height;
            render::RenderResult r;
            std::optional<Decoded> d =
                ReadBack(Render(Colours(), o, std::string("sized.") + FormatExtension(f), &r));
            ASSERT_TRUE(d);
            EXPECT_EQ(d->width, s.expectW);
            EXPECT_EQ(d->height, s.expectH);
            EXPECT_EQ(r.pixelWidth, s.expectW);
            EXPECT_EQ(r.pixelHeight, s.expectH);
        }
}

uint32_t Big32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[i]);
    return v;
}

// Each file records its pixels per inch, whichever option made them.
TEST(RasterFormats, FilesRecordTheirPixelsPerInch) {
    SKIP_WITHOUT_IMAGEMAGICK();
    struct Density {
        double dpi;
        int width;
        const char* expected;  // identify's "%x %y %U"
        uint32_t perMeter;     // PNG's pHYs
    };
    const Density densities[] = {
        {144, 0, "144 144 PixelsPerInch", 5669},
        {100, 0, "100 100 PixelsPerInch", 3937},  // as asked, not 278 pixels' 100.08
        {72, 100, "36 36 PixelsPerInch", 1417},   // 200 units in 100 pixels
    };
    for (const Density& d : densities) {
        render::RenderOptions o = At(Format::Png, d.dpi);
        o.width = d.width;
        const std::string png = Slurp(Render(Colours(), o, "density.png"));
        const size_t at = png.find("pHYs");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(Big32(png, at + 4), d.perMeter);
        EXPECT_EQ(Big32(png, at + 8), d.perMeter);
        EXPECT_EQ(png[at + 12], 1) << "the unit is the metre";
        for (Format f : {Format::Jpeg, Format::Tiff}) {
            o.format = f;
            const std::string path =
                Render(Colours(), o, std::string("density.") + FormatExtension(f));
            ToolRun run = RunProgram("identify", {"-format", "%x %y %U", path}, "raster");
            EXPECT_EQ(run.out, d.expected) << FormatExtension(f);
        }
    }
}

TEST(RasterFormats, QualityTradesSizeForFidelity) {
    auto bytes = [](Format f, int quality) {
        render::RenderOptions o = At(f, 200);
        o.quality = quality;
        host::StringOutput out;
        render::RenderResult r =
            render::RenderTo(Filter(), host::MemorySource(Colours()), RAZORI_FILE_PICT, o, out);
        EXPECT_TRUE(r.ok) << r.error;
        return out.text();
    };
    const std::string jpeg90 = bytes(Format::Jpeg, 90);
    EXPECT_EQ(bytes(Format::Jpeg, 0), jpeg90) << "the default is 90";
    EXPECT_LT(bytes(Format::Jpeg, 20).size() * 2, jpeg90.size());
    EXPECT_GT(bytes(Format::Jpeg, 100).size(), jpeg90.size());
    // WebP: lossless without a quality (the VP8L chunk), lossy with one.
    EXPECT_EQ(bytes(Format::Webp, 0).substr(12, 4), "VP8L");
    const std::string lossy = bytes(Format::Webp, 50);
    EXPECT_NE(lossy.find("VP8 "), std::string::npos);
    EXPECT_LT(bytes(Format::Webp, 10).size(), lossy.size());
    // PNG and TIFF do not use it.
    EXPECT_EQ(bytes(Format::Tiff, 10), bytes(Format::Tiff, 0));
    EXPECT_EQ(bytes(Format::Png, 10), bytes(Format::Png, 0));
}

TEST(RasterFormats, NamesAndExtensions) {
    struct Name {
        const char* name;
        Format format;
        const char* extension;
    };
    const Name names[] = {
        {"JPG", Format::Jpeg, "jpg"},   {"jpeg", Format::Jpeg, "jpg"},
        {"webp", Format::Webp, "webp"}, {"Tif", Format::Tiff, "tiff"},
        {"tiff", Format::Tiff, "tiff"}, {"png", Format::Png, "png"},
    };
    for (const Name& n : names) {
        EXPECT_EQ(render::FormatFromName(n.name), n.format) << n.name;
        EXPECT_EQ(render::FormatFromPath(std::string("dir.pdf/out.") + n.name), n.format);
        EXPECT_STREQ(render::FormatExtension(n.format), n.extension);
        EXPECT_TRUE(render::IsRaster(n.format));
    }
    EXPECT_FALSE(render::IsRaster(Format::Svg));
    EXPECT_FALSE(render::IsRaster(Format::Pdf));
    EXPECT_EQ(render::FormatFromName("jpe"), std::nullopt);
    EXPECT_EQ(render::FormatFromPath("out.tiff/picture"), std::nullopt);
}

// A page its format cannot hold, or whose encoder would pass the memory
// limit, is refused before anything is drawn, and no file appears.
TEST(RasterFormats, AFormatsOwnLimitsRefuseThePageUpFront) {
    struct Limit {
        const char* name;
        QdRect frame;
        uint64_t maxMemory;
        std::vector<Format> fit, refused;
        const char* why;
    };
    const Limit limits[] = {
        // 20000 pixels wide: WebP stops at 16383.
        {"side",
         {0, 0, 20, 20000},
         uint64_t{1} << 30,
         {Format::Png, Format::Jpeg, Format::Tiff},
         {Format::Webp},
         "too large for WebP (at most 16383 pixels a side)"},
        // A megapixel in 30 MB: the page alone takes 16, the WebP encoder
        // 36 more, the TIFF 6.
        {"memory",
         {0, 0, 1000, 1000},
         30'000'000,
         {Format::Png, Format::Jpeg, Format::Tiff},
         {Format::Webp},
         "too large to draw and encode as WebP within the memory limit"},
        {"memory_tiff",
         {0, 0, 1000, 1000},
         20'000'000,
         {Format::Png, Format::Jpeg},
         {Format::Tiff, Format::Webp},
         "within the memory limit"},
    };
    for (const Limit& l : limits) {
        PictBuilder p(2);
        p.Begin(l.frame);
        p.RectOp(kPaintRect, {0, 0, 10, 10});
        const std::vector<uint8_t> picture = p.End();
        for (bool refused : {false, true})
            for (Format f : refused ? l.refused : l.fit) {
                SCOPED_TRACE(std::string(l.name) + " " + FormatExtension(f));
                render::RenderOptions o = At(f, 72);
                o.limits.maxMemory = l.maxMemory;
                const std::string path = TempPath(std::string("limit.") + FormatExtension(f));
                fs::remove(path);
                render::RenderResult r = render::RenderFile(Filter(), host::MemorySource(picture),
                                                            RAZORI_FILE_PICT, o, path);
                EXPECT_EQ(r.ok, !refused) << r.error;
                EXPECT_EQ(fs::exists(path), !refused);
                if (!refused) continue;
                EXPECT_EQ(r.failure, render::Failure::TooLarge);
                EXPECT_NE(r.error.find(l.why), std::string::npos) << r.error;
                if (f == Format::Tiff) {
                    EXPECT_NE(r.error.find("TIFF"), std::string::npos);
                }
            }
    }
}

using razori::test::FullOutput;

TEST(RasterFormats, AWriteThatFailsFailsTheConversion) {
    for (Format f : {Format::Png, Format::Jpeg, Format::Webp, Format::Tiff})
        for (size_t room : {size_t{0}, size_t{100}, size_t{3000}}) {
            SCOPED_TRACE(std::string(FormatExtension(f)) + " after " + std::to_string(room));
            FullOutput out(room);
            render::RenderResult r = render::RenderTo(Filter(), host::MemorySource(Colours()),
                                                      RAZORI_FILE_PICT, At(f, 300), out);
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.written);
            EXPECT_EQ(r.failure, render::Failure::CannotWrite);
            EXPECT_EQ(r.error, std::string("the ") +
                                   (f == Format::Webp ? "WebP image" : FormatTitle(f)) +
                                   " could not be written");
        }
}

// In a child process, files larger than 4 KiB refused (a write past it
// fails with EFBIG): exits 0 when the conversion fails for the write.
[[noreturn]] void ConvertWithFilesCutShort(Format f, const std::string& path) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    render::RenderResult r = render::RenderFile(Filter(), host::MemorySource(Colours()),
                                                RAZORI_FILE_PICT, At(f, 600), path);
    std::fprintf(stderr, "%s\n", r.error.c_str());
    std::exit(!r.written && r.failure == render::Failure::CannotWrite ? 0 : 1);
}

// A file system that refuses the file halfway (a quota, a full disk): the
// conversion fails, the file that was there stays as it was, and nothing
// half-written is left beside it.
TEST(RasterFormats, AFileCutShortIsNeverLeftBehind) {
    const fs::path dir = TempPath("cut_short");
    for (Format f : {Format::Jpeg, Format::Webp, Format::Tiff}) {
        SCOPED_TRACE(FormatExtension(f));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string path = (dir / (std::string("out.") + FormatExtension(f))).string();
        {
            std::FILE* old = std::fopen(path.c_str(), "wb");
            std::fputs("old", old);
            std::fclose(old);
        }
        EXPECT_EXIT(ConvertWithFilesCutShort(f, path), testing::ExitedWithCode(0),
                    "File too large");
        EXPECT_EQ(Slurp(path), "old");
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
        EXPECT_EQ(files, 1u);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace razori::test
