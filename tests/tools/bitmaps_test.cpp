// razori bitmaps and razori trace --embedded, run as a child process the way
// a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "host/bitmap_image.h"
#include "support/corpus.h"
#include "builder/hostile_pictures.h"
#include "builder/pict_builder.h"
#include "support/tool_run.h"

#if defined(RAZORI_HAVE_PNG)
#include "host/png_writer.h"
#endif

namespace {

namespace fs = std::filesystem;
using razori::host::BitmapImage;
using razori::host::Rgb;
using razori::test::FileHeader;
using razori::test::PictBuilder;
using razori::test::PixMapSpec;
using razori::test::QdRect;

using razori::test::Lines;
using razori::test::Slurp;
using razori::test::ToolRun;

// The tag becomes part of the file name: "scene.pict" is stored as razori_bitmaps_scene.pict. The
// command names its PNG files after the picture, which is why the tests below expect
// "razori_bitmaps_scene-000.png".
std::string Temp(const std::string& name) { return razori::test::TempFile("bitmaps", name); }

ToolRun RunTool(const std::vector<std::string>& args) {
    return razori::test::RunProgram(RAZORI_TOOL_PATH, args, "bitmaps");
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    return razori::test::WriteTempFile("bitmaps", name, bytes);
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// never scanned.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// --------------------------------------------------------------- pictures

QdRect Bounds(int16_t width, int16_t height) { return {0, 0, height, width}; }

// 16 x 2 one-bit: the first and last pixel of each row black.
PixMapSpec OneBit() {
    PixMapSpec m;
    // Two bytes hold the 16 one-bit pixels of a row. 0x80 sets the leftmost bit, pixel 0, and 0x01
    // the rightmost, pixel 15; a set bit is black.
    m.rowBytes = 2;
    m.bounds = m.source = m.destination = Bounds(16, 2);
    m.rows = {{0x80, 0x01}, {0x80, 0x01}};
    return m;
}

// 8 x 3 indexed, 8 bits, packed: red and blue pixels in turn.
PixMapSpec IndexedRedBlue(uint16_t packType = 0) {
    // The packing type is a parameter so that a test can ask for one that gives no rows, while the
    // rest of the bitmap stays valid.
    PixMapSpec m;
    m.rowBytes = 8;
    m.pixelSize = 8;
    m.cmpSize = 8;
    m.packType = packType;
    m.packed = true;
    m.bounds = m.source = m.destination = Bounds(8, 3);
    // An entry is an index followed by red, green and blue of 16 bits. 0xFFFF comes out as 255 in
    // the PNG and in the traced palette, so index 0 is pure red and index 1 pure blue.
    m.colors = {{0, 0xFFFF, 0, 0}, {1, 0, 0, 0xFFFF}};
    for (int y = 0; y < 3; ++y) m.rows.push_back(razori::test::PackBits({0, 1, 0, 1, 0, 1, 0, 1}));
    return m;
}

// 2 x 2 direct, 32 bits as three planes: red, then green.
PixMapSpec DirectRedGreen() {
    PixMapSpec m;
    // Two pixels of 32 bits make 8 bytes, although the packed row holds just three of the four
    // bytes of a pixel.
    m.rowBytes = 8;
    m.pixelSize = 32;
    m.pixelType = 16;
    m.cmpCount = 3;
    m.cmpSize = 8;
    m.packType = 4;
    m.packed = true;
    m.bounds = m.source = m.destination = Bounds(2, 2);
    // The leading 5 is a PackBits count for 6 literal bytes. They are the planes of one row: red
    // FF 00, green 00 FF, blue 00 00. Read down the planes, pixel 0 is FF 00 00 and pixel 1 is 00
    // FF 00.
    for (int y = 0; y < 2; ++y) m.rows.push_back({5, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00});
    return m;
}

// FillPixPat with a full colour pattern: 8 x 8, 4 bits a pixel, every pixel
// colour 1 of green and yellow, rows stored plain.
void YellowPattern(PictBuilder& pict) {
    // The fields must follow in exactly this order, since the format has no tags between them.
    // Pattern type 1 announces a pixel map, and the 8 zero bytes are the old black and white
    // pattern that comes before it.
    pict.Op(razori::test::kFillPixPat).Word(1).Bytes(std::vector<uint8_t>(8, 0));
    // The high bit marks a pixel map rather than a bitmap; the low part is the row length, 8
    // pixels of 4 bits = 4 bytes.
    pict.Word(0x8004).Rect(Bounds(8, 8));
    // Both resolutions are 16.16 fixed point, so 72 is shifted up by 16 bits. The last three words
    // give 4 bits a pixel in one component of 4 bits.
    pict.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16).Word(0).Word(4).Word(1).Word(4);
    pict.Long(0).Long(0).Long(0);
    // The colour table stores its last index, not its length: 1 means that two entries follow.
    pict.Long(0).Word(0).Word(1);
    pict.Word(0).Word(0).Word(0xFFFF).Word(0);       // green
    pict.Word(1).Word(0xFFFF).Word(0xFFFF).Word(0);  // yellow
    // 0x11 is two pixels of index 1, so four such bytes fill a row with yellow. Rows shorter than
    // 8 bytes are not packed in this format and carry no count.
    for (int y = 0; y < 8; ++y) pict.Bytes({0x11, 0x11, 0x11, 0x11});
    pict.RectOp(razori::test::kFillRect, {0, 0, 8, 8});
}

// A one-bit bitmap, an indexed one, a full colour pattern and a direct one.
std::vector<uint8_t> Scene() {
    // The order of the calls fixes the graphics' indices 0 to 3, which the file names and the
    // traces below rely on. The sizes differ (16x2, 8x3, 8x8, 2x2), so a swapped pair would show
    // up.
    PictBuilder pict(2, FileHeader::k512);
    pict.Begin({0, 0, 100, 100});
    pict.BitsOp(razori::test::kBitsRect, OneBit());
    pict.BitsOp(razori::test::kPackBitsRect, IndexedRedBlue());
    YellowPattern(pict);
    pict.BitsOp(razori::test::kDirectBitsRect, DirectRedGreen());
    return pict.End();
}

const std::vector<uint8_t> kTinyPicture = {0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x10, 0x00, 0x10, 0x11, 0x01, 0xFF};

// ----------------------------------------------------------------- bitmaps

#if defined(RAZORI_HAVE_PNG)

// A fresh, empty folder path (not created).
std::string FreshFolder(const std::string& name) {
    std::string path = Temp(name);
    std::error_code ec;
    // The temporary folder can outlive a test run, and old PNG files would hide that the command
    // wrote none. The error code form keeps a failed removal from throwing.
    fs::remove_all(path, ec);
    return path;
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};

BitmapImage Png(const std::string& path) {
    std::string error;
    std::optional<BitmapImage> image = razori::host::ReadPng(path, &error);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failed read the caller gets a default image and goes on to its own
    // checks.
    EXPECT_TRUE(image) << path << ": " << error;
    return image ? *image : BitmapImage{};
}

TEST(BitmapsCommand, WritesEveryGraphicAsAPngInPictureOrder) {
    std::string picture = WriteFile("scene.pict", Scene());
    std::string out = FreshFolder("scene");
    ToolRun run = RunTool({"bitmaps", picture, out});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Lines(run.err),
              std::vector<std::string>{"razori: " + picture + ": 4 files written into " + out});
    EXPECT_TRUE(RunTool({"bitmaps", picture, out, "-q"}).out.empty());
    EXPECT_TRUE(RunTool({"bitmaps", picture, out, "--quiet"}).err.empty());
    const std::string base = out + "/razori_bitmaps_scene-";
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{base + "000.png 16x2", base + "001.png 8x3",
                                        base + "002.png 8x8", base + "003.png 2x2"}));

    struct Expect {
        const char* file;
        uint32_t width, height;
        std::vector<std::pair<uint32_t, Rgb>> row0;  // x, colour on the first row
    } expects[] = {
        {"000.png", 16, 2, {{0, kBlack}, {1, kWhite}, {14, kWhite}, {15, kBlack}}},
        {"001.png", 8, 3, {{0, kRed}, {1, kBlue}, {7, kBlue}}},
        {"002.png", 8, 8, {{0, kYellow}, {7, kYellow}}},
        {"003.png", 2, 2, {{0, kRed}, {1, kGreen}}},
    };
    for (const Expect& e : expects) {
        BitmapImage image = Png(base + e.file);
        ASSERT_EQ(image.width, e.width) << e.file;
        ASSERT_EQ(image.height, e.height) << e.file;
        for (auto [x, colour] : e.row0) {
            EXPECT_EQ(image.at(x, 0), colour) << e.file << " x=" << x;
            EXPECT_EQ(image.at(x, e.height - 1), colour) << e.file << " x=" << x << " last row";
        }
    }
}

TEST(BitmapsCommand, WritesCorpusBitmapsAtTheirSizes) {
    RAZORI_SKIP_WITHOUT_CORPUS();
    struct Case {
        const char* picture;
        const char* line;  // after the folder
    } cases[] = {
        {"PictSharp/pal1.pict", "pal1-000.png 127x64"},
        {"PictSharp/pal8.pct", "pal8-000.png 127x64"},
        {"PictSharp/rgb16.pict", "rgb16-000.png 127x64"},
        {"PictSharp/rgb32.pict", "rgb32-000.png 127x64"},
        {"generated/im_indexed_37x23.pict", "im_indexed_37x23-000.png 37x23"},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case, so a PNG from the case before can't stand in for a
        // missing one.
        std::string out = FreshFolder("corpus");
        ToolRun run = RunTool({"bitmaps", std::string(RAZORI_CORPUS_DIR) + "/" + c.picture, out});
        ASSERT_EQ(run.exit, 0) << c.picture << ": " << run.err;
        ASSERT_EQ(Lines(run.out), std::vector<std::string>{out + "/" + c.line}) << c.picture;
        // Splits the expected line at its space: "pal1-000.png 127x64" gives a name of 12
        // characters, and the size starts at 13. These pictures are read straight from the corpus,
        // so their names have no temporary file prefix.
        std::string name = std::string(c.line).substr(0, std::string(c.line).find(' '));
        BitmapImage image = Png(out + "/" + name);
        EXPECT_EQ(std::to_string(image.width) + "x" + std::to_string(image.height),
                  std::string(c.line).substr(name.size() + 1))
            << c.picture;
        // A picture, not one colour throughout.
        ASSERT_FALSE(image.pixels.empty());
        // Counts the pixels equal to the first one; if that is all of them, the image is a single
        // flat colour.
        EXPECT_NE(std::count(image.pixels.begin(), image.pixels.end(), image.pixels.front()),
                  static_cast<std::ptrdiff_t>(image.pixels.size()))
            << c.picture;
    }
}

TEST(BitmapsCommand, CreatesAMissingFolderWithItsParents) {
    // Clearing the top folder makes all three levels missing, so the command has to create the
    // parents as well.
    std::string top = FreshFolder("nested");
    std::string out = top + "/a/b";
    ToolRun run = RunTool({"bitmaps", WriteFile("one.pict", Scene()), out});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(out + "/razori_bitmaps_one-000.png"));
}

TEST(BitmapsCommand, APictureWithoutGraphicsWritesNothing) {
    std::string out = FreshFolder("none");
    const std::string picture = WriteFile("tiny.pict", kTinyPicture);
    ToolRun run = RunTool({"bitmaps", picture, out});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{"razori: " + picture +
                                                       " holds no bitmaps or images: nothing "
                                                       "written"});
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST(BitmapsCommand, AGraphicThatCannotBeDecodedIsReportedAndSkipped) {
    PictBuilder pict(2);
    pict.Begin({0, 0, 100, 100});
    pict.BitsOp(razori::test::kPackBitsRect, IndexedRedBlue());
    pict.BitsOp(razori::test::kPackBitsRect, IndexedRedBlue(5));  // packing 5: no rows
    pict.BitsOp(razori::test::kBitsRect, OneBit());
    std::string picture = WriteFile("broken.pict", pict.End());
    std::string out = FreshFolder("broken");
    ToolRun run = RunTool({"bitmaps", picture, out});
    EXPECT_EQ(run.exit, 1);
    const std::string base = out + "/razori_bitmaps_broken-";
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{base + "000.png 8x3", base + "002.png 16x2"}));
    std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 2u) << run.err;
    EXPECT_TRUE(StartsWith(err[0], "razori: " + picture + ": bitmap 1 at offset ")) << err[0];
    EXPECT_NE(err[0].find(" skipped: no scan lines"), std::string::npos) << err[0];
    EXPECT_EQ(err[1], "razori: " + picture + ": 2 files written into " + out);
    EXPECT_FALSE(fs::exists(base + "001.png"));
}

struct Failure {
    const char* name;
    std::vector<std::string> args;
    // 1 when the files or folders can't be used, 2 when the command line itself is wrong.
    int exit;
    const char* message;  // expected start of the one stderr line
};

TEST(BitmapsCommand, FailuresAreOneLineOnStderrAndANonZeroExit) {
    std::string scene = WriteFile("scene.pict", Scene());
    std::string empty = WriteFile("empty.pict", {});
    std::string garbage = WriteFile("garbage.pict", std::vector<uint8_t>(64, 0x5A));
    std::string missing = Temp("missing.pict");
    std::string out = FreshFolder("failures");
    const Failure cases[] = {
        {"missing picture", {"bitmaps", missing, out}, 1, "razori: cannot open '"},
        {"empty picture", {"bitmaps", empty, out}, 1, "razori: cannot read '"},
        {"not a picture", {"bitmaps", garbage, out}, 1, "razori: cannot read '"},
        {"folder is a file", {"bitmaps", scene, scene}, 1, "razori: cannot create '"},
        {"folder under a file", {"bitmaps", scene, scene + "/sub"}, 1, "razori: cannot create '"},
        {"nothing given", {"bitmaps"}, 2, "razori: a picture and an output folder are needed"},
        {"no folder", {"bitmaps", scene}, 2, "razori: a picture and an output folder are needed"},
        {"three arguments", {"bitmaps", scene, out, out}, 2, "razori: too many arguments"},
        {"unknown option", {"bitmaps", scene, out, "--frobnicate"}, 2, "razori: unknown option"},
        {"bad --type",
         {"bitmaps", scene, out, "--type", "5015"},
         2,
         "razori: invalid --type '5015'"},
        {"--type without a value",
         {"bitmaps", scene, out, "--type"},
         2,
         "razori: option --type needs"},
    };
    for (const Failure& c : cases) {
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exit, c.exit) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name << ": " << run.out;
        std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << run.err;
        EXPECT_TRUE(StartsWith(lines[0], c.message)) << c.name << ": " << lines[0];
    }
    ToolRun run = RunTool({"bitmaps", missing, out});
    EXPECT_NE(run.err.find("': No such file or directory"), std::string::npos) << run.err;
    ToolRun notPicture = RunTool({"bitmaps", garbage, out});
    EXPECT_NE(notPicture.err.find("not a QuickDraw picture"), std::string::npos) << notPicture.err;
}

TEST(BitmapsCommand, TypeOverridesTheDetectedFileId) {
    std::string picture = WriteFile("scene.pict", Scene());
    std::string out = FreshFolder("typed");
    ToolRun wrong = RunTool({"bitmaps", picture, out, "--type", "5004"});
    EXPECT_EQ(wrong.exit, 1);
    EXPECT_NE(wrong.err.find("open status 9"), std::string::npos) << wrong.err;
    ToolRun right = RunTool({"bitmaps", picture, out, "--type=1506"});
    EXPECT_EQ(right.exit, 0) << right.err;
    EXPECT_EQ(Lines(right.out).size(), 4u);
}

// ------------------------------------------------------ damaged pictures

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file names razori bitmaps printed, in order.
std::vector<std::string> Written(const ToolRun& run) {
    std::vector<std::string> names;
    for (const std::string& line : Lines(run.out))
        names.push_back(fs::path(line.substr(0, line.find(' '))).filename().string());
    return names;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Runs razori bitmaps (with `extra`) on the first `size` bytes of `whole`,
// named `name` as the whole one was, and checks what it wrote against
// what the whole picture gave in `wholeDir`: every file it wrote is one of
// those, with exactly its pixels (PNG) or bytes (the --raw data); it says
// once that the picture is damaged (or that it is none), and fails.
void CheckCut(const std::vector<uint8_t>& whole, size_t size, const std::string& name,
              const std::string& wholeDir, const std::vector<std::string>& extra) {
    SCOPED_TRACE(name + " cut at " + std::to_string(size) + " of " + std::to_string(whole.size()));
    const std::string dir = FreshFolder("cut");
    fs::create_directories(dir + "/in");
    const std::string picture = dir + "/in/" + name;
    {
        std::ofstream f(picture, std::ios::binary);
        f.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(size));
    }
    std::vector<std::string> args{"bitmaps", picture, dir + "/out"};
    args.insert(args.end(), extra.begin(), extra.end());
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.exit, 1) << run.err;
    // Cut before its first drawing the filter may not take it for a picture.
    if (!StartsWith(run.err, "razori: cannot read '" + picture + "': ")) {
        EXPECT_EQ(Count(run.err, "the picture data are cut short or damaged"), 1u) << run.err;
    }
    // Nothing but what was printed, no file left half written.
    const std::vector<std::string> written = Written(run);
    std::vector<std::string> sorted = written;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Names(dir + "/out"), sorted);
    for (const std::string& file : written) {
        const std::string got = dir + "/out/" + file, want = wholeDir + "/" + file;
        ASSERT_TRUE(fs::exists(want)) << file << " is not a graphic of the whole picture";
        if (fs::path(file).extension() != ".png" || Slurp(got).substr(1, 3) != "PNG") {
            EXPECT_EQ(Slurp(got), Slurp(want)) << file;
            continue;
        }
        BitmapImage a = Png(got), b = Png(want);
        EXPECT_EQ(a.width, b.width) << file;
        EXPECT_EQ(a.height, b.height) << file;
        EXPECT_TRUE(a.pixels == b.pixels) << file << ": other pixels than the whole picture's";
    }
}

// What razori bitmaps writes for the whole picture, in a folder of its own.
std::string WriteWhole(const std::vector<uint8_t>& bytes, const std::string& name,
                       const std::vector<std::string>& extra) {
    const std::string dir = FreshFolder("whole-" + name);
    fs::create_directories(dir + "/in");
    const std::string picture = dir + "/in/" + name;
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::vector<std::string> args{"bitmaps", picture, dir + "/out"};
    args.insert(args.end(), extra.begin(), extra.end());
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.exit, 0) << name << ": " << run.err;
    return dir + "/out";
}

TEST(BitmapsCommand, APictureCutShortWritesOnlyTheGraphicsThatAreWhole) {
    const std::vector<uint8_t> whole = Scene();
    const std::string wholeDir = WriteWhole(whole, "scene.pict", {});
    ASSERT_EQ(Names(wholeDir).size(), 4u);
    // From the first opcodes to the last byte of the end opcode.
    for (size_t size = 540; size < whole.size(); size += 7)
        CheckCut(whole, size, "scene.pict", wholeDir, {});
    CheckCut(whole, whole.size() - 1, "scene.pict", wholeDir, {});
}

TEST(BitmapsCommand, SamplePicturesCutShortWriteOnlyTheGraphicsThatAreWhole) {
    RAZORI_SKIP_WITHOUT_CORPUS();
    // Many bitmaps; direct pixels; QuickTime images between bitmaps.
    for (const char* sample :
         {"TwelveMonkeys/2.pict", "PictSharp/rgb32.pict", "TwelveMonkeys/J19.pict"}) {
        std::ifstream in(std::string(RAZORI_CORPUS_DIR) + "/" + sample, std::ios::binary);
        const std::vector<uint8_t> whole{std::istreambuf_iterator<char>(in), {}};
        const std::string name = fs::path(sample).filename().string();
        const std::string wholeDir = WriteWhole(whole, name, {"--raw"});
        ASSERT_FALSE(Names(wholeDir).empty()) << sample;
        for (int part = 1; part < 12; ++part)
            CheckCut(whole, whole.size() * part / 12, name, wholeDir, {"--raw"});
        CheckCut(whole, whole.size() - 1, name, wholeDir, {"--raw"});
    }
}

TEST(BitmapsCommand, ABitmapWhoseBytesCannotHoldItsRowsIsSkippedUnread) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool damaged;  // the picture itself is cut short
    } cases[] = {
        {"empty-rows.pict", razori::test::EmptyRowsBitmapPicture(), false},
        {"no-rows.pict", razori::test::NoRowsBitmapPicture(), true},
    };
    for (const Case& c : cases) {
        const std::string out = FreshFolder(std::string(c.name) + "-out");
        const std::string picture = WriteFile(c.name, c.bytes);
        ToolRun run = RunTool({"bitmaps", picture, out});
        EXPECT_EQ(run.exit, 1) << c.name;
        EXPECT_TRUE(run.out.empty()) << run.out;
        std::vector<std::string> err = Lines(run.err);
        // The skipped bitmap, the damage, and the count of files written.
        ASSERT_EQ(err.size(), c.damaged ? 3u : 2u) << run.err;
        EXPECT_EQ(err.back(), "razori: " + picture + ": 0 files written into " + out);
        if (c.damaged) {
            EXPECT_EQ(err[0], "razori: " + picture +
                                  ": the picture data are cut short or damaged; only the graphics "
                                  "that are whole are written");
        }
        const std::string& skipped = err[err.size() - 2];
        EXPECT_TRUE(StartsWith(skipped, "razori: " + picture + ": bitmap 0 at offset ")) << skipped;
        EXPECT_NE(skipped.find(" skipped: its data are "), std::string::npos) << skipped;
        EXPECT_NE(skipped.find(", too few for 8192 rows of 1024 bytes"), std::string::npos)
            << skipped;
        EXPECT_TRUE(Names(out).empty());
    }
}

TEST(BitmapsCommand, ABitmapWhoseRowsTheFilterCannotReadIsSkipped) {
    // The second bitmap's sixth row claims 200 bytes of a 16-byte row.
    PixMapSpec bad;
    bad.rowBytes = 16;
    bad.bounds = bad.source = bad.destination = Bounds(128, 10);
    bad.packed = true;
    for (int y = 0; y < 10; ++y)
        bad.rows.push_back(
            razori::test::PackBits(std::vector<uint8_t>(16, static_cast<uint8_t>(y))));
    bad.rows[5] = std::vector<uint8_t>(200, 0x33);
    PictBuilder pict(2);
    pict.Begin({0, 0, 100, 100});
    pict.BitsOp(razori::test::kBitsRect, OneBit());
    pict.BitsOp(razori::test::kPackBitsRect, bad);
    pict.BitsOp(razori::test::kPackBitsRect, IndexedRedBlue());
    const std::string picture = WriteFile("bad-row.pict", pict.End());
    const std::string out = FreshFolder("bad-row");
    ToolRun run = RunTool({"bitmaps", picture, out});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(Written(run), (std::vector<std::string>{"razori_bitmaps_bad-row-000.png",
                                                      "razori_bitmaps_bad-row-002.png"}));
    std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 2u) << run.err;
    EXPECT_TRUE(StartsWith(err[0], "razori: " + picture + ": bitmap 1 at offset ")) << err[0];
    EXPECT_NE(err[0].find(" skipped: its data are cut short or damaged"), std::string::npos)
        << err[0];
}

#if !defined(_WIN32)
TEST(BitmapsCommand, AFolderThatCannotBeWrittenGivesTheSystemsReason) {
    std::vector<std::string> command;
    if (geteuid() == 0) {
        // Root writes into any folder: the command runs as nobody.
        if (std::system("setpriv --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "root, and no setpriv to run as another user";
        command = {"--reuid=65534", "--regid=65534", "--clear-groups", RAZORI_TOOL_PATH};
    }
    const std::string out = FreshFolder("read-only");
    fs::create_directories(out);
    const std::string picture = WriteFile("ro.pict", Scene());
    fs::permissions(picture, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    command.insert(command.end(), {"bitmaps", picture, out});
    ToolRun run = command.front() == "bitmaps"
                      ? RunTool(command)
                      : razori::test::RunProgram("setpriv", command, "bitmaps");
    fs::permissions(out, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{"razori: cannot write '" + out +
                                                       "/razori_bitmaps_ro-000.png': "
                                                       "Permission denied"});
    EXPECT_TRUE(Names(out).empty());
}
#endif

#else

TEST(BitmapsCommand, IsNotAvailableWithoutPngOutput) {
    // The arguments are valid, so the failure can come only from the lack of PNG output. Temp is
    // used because FreshFolder exists only in the other branch.
    ToolRun run = RunTool({"bitmaps", WriteFile("scene.pict", Scene()), Temp("out")});
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{
                                  "razori: bitmaps: not available in this build (no PNG output)"});
}

#endif

TEST(BitmapsCommand, HasHelp) {
    ToolRun top = RunTool({"--help"});
    // The spaces around the name match an entry in the list of commands, not the word somewhere in
    // a sentence.
    EXPECT_NE(top.out.find("  bitmaps "), std::string::npos) << top.out;
    ToolRun help = RunTool({"bitmaps", "--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_TRUE(StartsWith(help.out, "usage: razori bitmaps PICTURE OUTDIR")) << help.out;
}

// ------------------------------------------------------- trace --embedded

// The lines of the trace from the `index`-th "embedded" line up to the next.
std::vector<std::string> EmbeddedTrace(const std::vector<std::string>& lines, size_t index) {
    // The header line counts as part of its section, so element 0 is the "embedded" line. For
    // index 1, the second header raises seen to 2 and copying starts; the third raises it to 3 and
    // ends the loop. The last section runs to the end of the trace, and an index past it gives an
    // empty result.
    std::vector<std::string> out;
    size_t seen = 0;
    for (const std::string& line : lines) {
        // A header is recognised in both the text and the JSON form of the trace.
        bool header = StartsWith(line, "embedded ") || StartsWith(line, "{\"call\":\"embedded\"");
        if (header) ++seen;
        if (seen == index + 1) out.push_back(line);
        if (seen > index + 1) break;
    }
    return out;
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return StartsWith(l, prefix); }));
}

TEST(TraceEmbedded, EachGraphicIsTracedAfterThePictureFromItsOwnBytes) {
    std::string picture = WriteFile("scene.pict", Scene());
    ToolRun run = RunTool({"trace", picture, "--embedded"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);

    // The graphics the picture described, in order, with offset and length.
    std::vector<std::string> described;
    for (const std::string& line : lines) {
        if (!StartsWith(line, "SOEmbedDescribe ")) continue;
        // Keeps the tail of the line from " offset=" on, space included, so it can be appended
        // unchanged to the expected "embedded" line.
        described.push_back(line.substr(line.find(" offset=")));
    }
    ASSERT_EQ(described.size(), 4u);
    const char* types[] = {"EMBED_BITMAP", "EMBED_BITMAP", "EMBED_PATTERN", "EMBED_BITMAP"};
    for (size_t i = 0; i < 4; ++i) {
        std::vector<std::string> part = EmbeddedTrace(lines, i);
        // Guards the fixed indices 0 to 4 read below.
        ASSERT_GE(part.size(), 5u) << i;
        // Ties the two reports together: the offset and length the picture announced must be those
        // the graphic was then opened with.
        EXPECT_EQ(part[0],
                  "embedded index=" + std::to_string(i) + " type=" + types[i] + described[i]);
        EXPECT_TRUE(StartsWith(part[1], "VwStreamOpen fileId=5015 status=0 kind=4")) << part[1];
        EXPECT_EQ(part[2], "VwStreamSection status=0");
        EXPECT_EQ(part[3], "SOEmitSectionKind kind=4");
        EXPECT_TRUE(StartsWith(part[4], "SOEmitBitmapHeader ")) << part[4];
        EXPECT_EQ(part.back(), "SOEmitBreak kind=2 answer=1") << i;
    }

    std::vector<std::string> oneBit = EmbeddedTrace(lines, 0);
    EXPECT_EQ(oneBit[4],
              "SOEmitBitmapHeader format=0x44 width=16 height=2 bitsPerPixel=1 ppiX=72 ppiY=72");
    // 16 pixels of one bit are 2 bytes a row, for 2 rows. A one-bit graphic comes without a
    // palette.
    EXPECT_EQ(CountStarting(oneBit, "SOEmitScanLine bytes=2 fnv="), 2u);
    EXPECT_EQ(CountStarting(oneBit, "SOPalette"), 0u);

    std::vector<std::string> indexed = EmbeddedTrace(lines, 1);
    EXPECT_EQ(indexed[4],
              "SOEmitBitmapHeader format=0x8 width=8 height=3 bitsPerPixel=8 ppiX=72 ppiY=72");
    EXPECT_EQ(indexed[5], "SOPaletteBegin");
    EXPECT_EQ(indexed[6], "SOPaletteEntry red=255 green=0 blue=0");
    EXPECT_EQ(indexed[7], "SOPaletteEntry red=0 green=0 blue=255");
    EXPECT_EQ(indexed[8], "SOPaletteEnd");
    // Identical rows, identical digests.
    EXPECT_EQ(CountStarting(indexed, "SOEmitScanLine bytes=8 fnv="), 3u);
    std::vector<std::string> rows;
    for (const std::string& l : indexed)
        if (StartsWith(l, "SOEmitScanLine ")) rows.push_back(l);
    // Compares whole lines, digest included, with the first one; three matches mean that all three
    // rows decoded alike.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), rows[0]), 3);

    std::vector<std::string> pattern = EmbeddedTrace(lines, 2);
    EXPECT_EQ(pattern[4],
              "SOEmitBitmapHeader format=0x8 width=8 height=8 bitsPerPixel=4 ppiX=72 ppiY=72");
    // 8 pixels of 4 bits are 4 bytes a row: the pattern is not widened to a byte per pixel.
    EXPECT_EQ(CountStarting(pattern, "SOEmitScanLine bytes=4 fnv="), 8u);

    std::vector<std::string> direct = EmbeddedTrace(lines, 3);
    EXPECT_EQ(direct[4],
              "SOEmitBitmapHeader format=0x10 width=2 height=2 bitsPerPixel=24 ppiX=72 ppiY=72");
    // The 32-bit source is delivered as 24 bits a pixel, so a row of 2 pixels has 6 bytes.
    EXPECT_EQ(CountStarting(direct, "SOEmitScanLine bytes=6 fnv="), 2u);

    // Without the option the picture's trace stands alone.
    ToolRun plain = RunTool({"trace", picture});
    EXPECT_EQ(CountStarting(Lines(plain.out), "embedded "), 0u);
    // The option may only append: the plain output has to be an exact prefix of the extended one.
    EXPECT_TRUE(StartsWith(run.out, plain.out));
}

TEST(TraceEmbedded, JsonAndResumptionCoverTheGraphicsToo) {
    std::string picture = WriteFile("scene.pict", Scene());
    ToolRun json = RunTool({"trace", picture, "--embedded", "--json"});
    ASSERT_EQ(json.exit, 0) << json.err;
    std::vector<std::string> lines = Lines(json.out);
    for (const std::string& line : lines) EXPECT_TRUE(StartsWith(line, "{\"call\":\"")) << line;
    std::vector<std::string> first = EmbeddedTrace(lines, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(
        StartsWith(first[0], R"({"call":"embedded","index":0,"type":"EMBED_BITMAP","offset":)"))
        << first[0];
    // Kind 4 belongs to the graphics' own sections, so the count is 4 although the picture's
    // section is in the same trace.
    EXPECT_EQ(CountStarting(lines, R"({"call":"SOEmitSectionKind","kind":4})"), 4u);

    for (const char* breaks : {"always", "every:2"}) {
        ToolRun straight = RunTool({"trace", picture, "--embedded", "--breaks", breaks});
        ToolRun resumed = RunTool({"trace", picture, "--embedded", "--breaks", breaks, "--resume"});
        EXPECT_EQ(resumed.exit, 0) << breaks << ": " << resumed.err;
        // Resuming must leave no mark on the output, in the picture's part or in the graphics'.
        EXPECT_EQ(resumed.out, straight.out) << breaks;
    }
    // One row per read call when every break stops the call.
    ToolRun always = RunTool({"trace", picture, "--embedded", "--breaks", "always"});
    std::vector<std::string> direct = EmbeddedTrace(Lines(always.out), 3);
    // The direct graphic has two rows, hence two calls.
    EXPECT_EQ(CountStarting(direct, "VwStreamRead "), 2u);
}

TEST(TraceEmbedded, TracesTheRowsOfACorpusBitmap) {
    RAZORI_SKIP_WITHOUT_CORPUS();
    ToolRun run =
        RunTool({"trace", std::string(RAZORI_CORPUS_DIR) + "/PictSharp/pal8.pct", "--embedded"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::vector<std::string> part = EmbeddedTrace(Lines(run.out), 0);
    ASSERT_FALSE(part.empty());
    EXPECT_TRUE(StartsWith(part[0], "embedded index=0 type=EMBED_BITMAP offset=")) << part[0];
    EXPECT_EQ(
        CountStarting(part, "SOEmitBitmapHeader format=0x8 width=127 height=64 bitsPerPixel=8"),
        1u);
    // A row of 127 pixels at 8 bits is reported as 127 bytes, without padding to an even length.
    EXPECT_EQ(CountStarting(part, "SOEmitScanLine bytes=127 fnv="), 64u);
    EXPECT_EQ(CountStarting(part, "SOAbort"), 0u);
    // The picture holds a single graphic, so asking for a second section finds nothing.
    EXPECT_TRUE(EmbeddedTrace(Lines(run.out), 1).empty());
}

}  // namespace
