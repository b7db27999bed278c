// razori convert as a user runs it, in every build that has it: natively
// (cairo) and on Windows (SVG only, its images encoded with zlib), and the
// commands razori --help lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "builder/pict_builder.h"
#include "support/tool_run.h"

#if defined(RAZORI_HAVE_PNG)
#include "host/png_writer.h"
#endif

namespace {

namespace fs = std::filesystem;

using razori::test::FileHeader;
using razori::test::Lines;
using razori::test::PictBuilder;
using razori::test::PixMapSpec;
using razori::test::QdRect;
using razori::test::ToolRun;

ToolRun RunTool(const std::vector<std::string>& args) {
    return razori::test::RunProgram(RAZORI_TOOL_PATH, args, "convert");
}

std::string Temp(const std::string& name) { return razori::test::TempFile("convert", name); }

// The names razori --help lists under "commands:".
std::set<std::string> ListedCommands(const std::string& help) {
    std::set<std::string> names;
    bool listing = false;
    for (const std::string& line : Lines(help)) {
        if (line == "commands:") {
            listing = true;
        } else if (listing && line.rfind("  ", 0) == 0) {
            names.insert(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return names;
}

// razori --help lists what this build has, and each one listed works: its
// own help, and a usage error (not "not available") without arguments.
TEST(Tool, HelpListsExactlyTheCommandsOfThisBuild) {
    std::set<std::string> expected = {"help", "trace"};
#if defined(RAZORI_HAVE_PNG)
    expected.insert("bitmaps");
#endif
#if RAZORI_WITH_CONVERT
    expected.insert("convert");
    expected.insert("list");  // it reads frames through the render call
#endif
#if defined(_WIN32)
    // The shipped form has them all: PNG through zlib, convert for SVG.
    EXPECT_EQ(expected, (std::set<std::string>{"help", "trace", "bitmaps", "convert", "list"}));
#endif
    ToolRun help = RunTool({"--help"});
    ASSERT_EQ(help.exit, 0) << help.err;
    EXPECT_EQ(ListedCommands(help.out), expected) << help.out;
    for (const std::string& command : expected) {
        if (command == "help") continue;  // razori help alone is the help
        ToolRun usage = RunTool({command, "--help"});
        EXPECT_EQ(usage.exit, 0) << command;
        EXPECT_EQ(usage.out.rfind("usage: razori " + command + " ", 0), 0u) << usage.out;
        ToolRun bare = RunTool({command});
        EXPECT_EQ(bare.exit, 2) << command << ": " << bare.err;
        EXPECT_EQ(bare.err.find("not available"), std::string::npos) << bare.err;
    }
    for (const char* command : {"bitmaps", "convert"}) {
        if (expected.count(command)) continue;
        ToolRun run = RunTool({command, "--help"});
        EXPECT_EQ(run.exit, 2) << command;
        EXPECT_NE(run.err.find("unknown command"), std::string::npos) << run.err;
    }
}

#if RAZORI_WITH_CONVERT && defined(RAZORI_HAVE_PNG)

QdRect Bounds(int16_t width, int16_t height) { return {0, 0, height, width}; }

// 8 x 3 indexed, 8 bits, packed: red and blue pixels in turn.
PixMapSpec RedBlue() {
    PixMapSpec m;
    m.rowBytes = 8;
    m.pixelSize = 8;
    m.cmpSize = 8;
    m.packed = true;
    m.bounds = m.source = Bounds(8, 3);
    m.destination = {10, 20, 40, 100};  // ten page units a pixel
    m.colors = {{0, 0xFFFF, 0, 0}, {1, 0, 0, 0xFFFF}};
    for (int y = 0; y < 3; ++y) m.rows.push_back(razori::test::PackBits({0, 1, 0, 1, 0, 1, 0, 1}));
    return m;
}

// 2 x 2 direct, 32 bits as three planes: a red row, then a green one.
PixMapSpec RedOverGreen() {
    PixMapSpec m;
    m.rowBytes = 8;
    m.pixelSize = 32;
    m.pixelType = 16;
    m.cmpCount = 3;
    m.cmpSize = 8;
    m.packType = 4;
    m.packed = true;
    m.bounds = m.source = Bounds(2, 2);
    m.destination = {50, 120, 70, 140};
    m.rows = {{5, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, {5, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}};
    return m;
}

// A page of 160 x 100 units with two bitmaps on it.
std::vector<uint8_t> TwoBitmaps() {
    PictBuilder pict(2, FileHeader::k512);
    pict.Begin({0, 0, 100, 160});
    pict.RectOp(razori::test::kFrameRect, {5, 5, 95, 155});
    pict.BitsOp(razori::test::kPackBitsRect, RedBlue());
    pict.BitsOp(razori::test::kDirectBitsRect, RedOverGreen());
    return pict.End();
}

std::vector<uint8_t> Base64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const size_t v = alphabet.find(c);
        if (v == std::string::npos) break;  // '=' ends it
        bits = bits << 6 | static_cast<uint32_t>(v);
        if ((count += 6) >= 8) out.push_back(static_cast<uint8_t>(bits >> (count -= 8)));
    }
    return out;
}

uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The inline PNG files of the document's <image> elements.
std::vector<std::vector<uint8_t>> InlinePngs(const std::string& svg) {
    std::vector<std::vector<uint8_t>> files;
    const std::string prefix = "xlink:href=\"data:image/png;base64,";
    for (size_t at = svg.find("<image"); at != std::string::npos; at = svg.find("<image", at + 1)) {
        const size_t end = svg.find("/>", at);
        const size_t href = svg.find(prefix, at);
        if (href == std::string::npos || href > end) continue;
        const size_t start = href + prefix.size();
        files.push_back(Base64(svg.substr(start, svg.find('"', start) - start)));
    }
    return files;
}

// Each bitmap becomes an <image> whose data are a PNG file of the bitmap's
// own pixels: its signature, its IHDR's size and, read back, its colours;
// the page is the frame in points.
TEST(ConvertCommand, SvgHoldsThePageAndEveryBitmapAsAPng) {
    const std::string picture = razori::test::WriteTempFile("convert", "two.pict", TwoBitmaps());
    const std::string out = Temp("two.svg");
    std::error_code ec;
    fs::remove(out, ec);
    ToolRun run = RunTool({"convert", picture, out});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    const std::string svg = razori::test::Slurp(out);
    EXPECT_NE(svg.find("<svg "), std::string::npos);
    EXPECT_NE(svg.find(" width=\"160pt\" height=\"100pt\" viewBox=\"0 0 160 100\""),
              std::string::npos)
        << svg.substr(0, 300);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);

    struct Expected {
        uint32_t width, height;
        std::vector<std::pair<uint32_t, uint32_t>> at;  // x, y
        std::vector<razori::host::Rgb> colours;
    };
    const razori::host::Rgb red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0};
    const Expected expected[] = {
        {8, 3, {{0, 0}, {1, 0}, {6, 2}, {7, 2}}, {red, blue, red, blue}},
        {2, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {red, red, green, green}},
    };
    const std::vector<std::vector<uint8_t>> pngs = InlinePngs(svg);
    ASSERT_EQ(pngs.size(), std::size(expected)) << svg;
    for (size_t i = 0; i < pngs.size(); ++i) {
        const std::vector<uint8_t>& png = pngs[i];
        ASSERT_GT(png.size(), 33u) << i;
        EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
                  (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
            << i;
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR") << i;
        EXPECT_EQ(Big32(png, 16), expected[i].width) << i;
        EXPECT_EQ(Big32(png, 20), expected[i].height) << i;
        const std::string file = Temp("inline-" + std::to_string(i) + ".png");
        razori::test::WriteTempFile("convert", "inline-" + std::to_string(i) + ".png", png);
        std::string error;
        std::optional<razori::host::BitmapImage> image = razori::host::ReadPng(file, &error);
        ASSERT_TRUE(image) << i << ": " << error;
        for (size_t p = 0; p < expected[i].at.size(); ++p) {
            auto [x, y] = expected[i].at[p];
            EXPECT_EQ(image->at(x, y), expected[i].colours[p]) << i << " at " << x << "," << y;
        }
    }
}

// A format the build cannot write is refused with one line and exit 2
// before the picture is even opened (the Windows build writes SVG only);
// the native build writes them all.
TEST(ConvertCommand, WritesTheFormatsOfItsBuildAndRefusesTheOthersFirst) {
    const std::string picture = razori::test::WriteTempFile("convert", "format.pict", TwoBitmaps());
    const std::string missing = Temp("no-such-picture.pict");
    const std::string folder = Temp("formats");
    struct Case {
        const char* what;
        std::vector<std::string> options;  // after the input
        std::string output;                // what would be written
        const char* refusal;               // Windows' line, after "razori: "
    };
    const char* kRaster =
        "PNG, PDF, JPEG, WebP and TIFF need the native build of razori (with cairo); this build "
        "writes SVG";
    const Case cases[] = {
        {"PNG", {Temp("format.png")}, Temp("format.png"), kRaster},
        {"PDF", {Temp("format.pdf")}, Temp("format.pdf"), kRaster},
        {"JPEG", {Temp("format.jpg")}, Temp("format.jpg"), kRaster},
        {"a book", {picture, "-o", Temp("book.pdf")}, Temp("book.pdf"), kRaster},
        {"a folder of PNG",
         {"--to", "png", "--out-dir", folder},
         folder + "/" + fs::path(picture).stem().string() + ".png",
         kRaster},
        {"SVG as glyph outlines",
         {Temp("glyphs.svg"), "--svg", "cairo"},
         Temp("glyphs.svg"),
         "SVG with glyph outlines needs the native build of razori (with cairo); this build "
         "writes SVG with text as text"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove(c.output, ec);
#if defined(_WIN32)
        (void)picture;
        std::vector<std::string> args = {"convert", missing};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.exit, 2) << c.what << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.what << ": " << run.out;
        EXPECT_EQ(Lines(run.err), std::vector<std::string>{std::string("razori: ") + c.refusal})
            << c.what;
        EXPECT_FALSE(fs::exists(c.output)) << c.what;
        EXPECT_FALSE(fs::exists(folder)) << c.what;
#else
        (void)missing;
        std::vector<std::string> args = {"convert", picture};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.exit, 0) << c.what << ": " << run.err;
        EXPECT_GT(fs::file_size(c.output, ec), 100u) << c.what;
#endif
    }
}

#endif

#if RAZORI_WITH_CONVERT && defined(RAZORI_HAVE_PNG) && !defined(_WIN32)
// FFmpeg's libraries come with the first QuickTime image, not with the
// program: the dynamic loader's log (LD_DEBUG=files) names libavcodec for
// a picture that holds one, which is still drawn, and not for one without.
TEST(Tool, ConvertLoadsLibavcodecOnlyForQuickTimeImages) {
    const std::string corpus = RAZORI_CORPUS_DIR;
    if (!fs::exists(corpus + "/TwelveMonkeys/qt_png.pict")) GTEST_SKIP() << "no sample pictures";
    const struct {
        const char* picture;
        bool loads;
    } cases[] = {
        {"TwelveMonkeys/VENUS.PCT", false},
        {"TwelveMonkeys/FLAG_B24.PCT", false},
        {"TwelveMonkeys/qt_png.pict", true},
        {"TwelveMonkeys/qt_jpeg.pict", true},
    };
    for (const auto& c : cases) {
        const std::string out = Temp("loads.png");
        std::error_code ec;
        fs::remove(out, ec);
        ToolRun run = razori::test::RunProgram(
            "env", {"LD_DEBUG=files", RAZORI_TOOL_PATH, "convert", corpus + "/" + c.picture, out},
            "convert");
        EXPECT_EQ(run.exit, 0) << c.picture;
        EXPECT_GT(fs::file_size(out, ec), 100u) << c.picture;
        EXPECT_EQ(run.err.find("file=libavcodec") != std::string::npos, c.loads) << c.picture;
    }
}

// The files of a batch are drawn on threads of one process; text in many
// faces and sizes on all of them at once crashed in FreeType under cairo,
// to PNG and PDF alike, until the fonts took turns.
TEST(ConvertCommand, ABatchOfTextOnThreadsConvertsEveryFile) {
    const std::vector<uint8_t> text = razori::bench::TextPicture(24 << 10);
    std::vector<std::string> args = {"convert"};
    for (int i = 0; i < 12; ++i)
        args.push_back(
            razori::test::WriteTempFile("convert", "text" + std::to_string(i) + ".pict", text));
    for (const char* format : {"png", "pdf"}) {
        const std::string folder = Temp(std::string("text-batch-") + format);
        std::vector<std::string> run = args;
        run.insert(run.end(), {"--out-dir", folder, "--format", format, "-j", "8"});
        ToolRun result = razori::test::RunProgram(RAZORI_TOOL_PATH, run, "convert");
        EXPECT_EQ(result.exit, 0) << format << ": " << result.err;
        for (size_t i = 1; i < args.size(); ++i)
            EXPECT_TRUE(fs::exists(folder + "/" + fs::path(args[i]).stem().string() + "." + format))
                << format << " " << args[i];
    }
}
#endif

}  // namespace
