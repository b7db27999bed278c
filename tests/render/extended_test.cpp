// What the renderer draws of the filter's extended report, at chosen points
// of small built pictures (72 dpi, one pixel a unit): regions, clip regions,
// masks, the source rectangles and transfer modes of bitmaps, QuickTime
// images (JPEG and PNG data made here with libavcodec's encoders) with the
// placeholder they carry, and the page size the resolution gives.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "render/quicktime_pictures.h"
#include "render/render_support.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

constexpr uint16_t kInvertRgn = 0x83;
constexpr uint16_t kPaintSameRgn = 0x89;
constexpr uint16_t kOpColor = 0x1F;

// A region's scan lines: each a v, the h of its inversion points, and
// 0x7FFF; a last 0x7FFF ends the region.
std::vector<uint8_t> RegionLines(const std::vector<std::vector<int16_t>>& lines) {
    std::vector<uint8_t> out;
    auto word = [&](int v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    for (const std::vector<int16_t>& line : lines) {
        for (int16_t v : line) word(v);
        word(0x7FFF);
    }
    word(0x7FFF);
    return out;
}

// An L: the band from (10, 10) to (90, 50) and below its left part the
// band from (10, 50) to (50, 90); (70, 70) is the notch.
constexpr QdRect kLBox{10, 10, 90, 90};
std::vector<uint8_t> LLines() { return RegionLines({{10, 10, 90}, {50, 50, 90}, {90, 10, 50}}); }

// ------------------------------------------------------------- regions

// A one-bit bitmap of one row, 8 pixels from the byte, each drawn 10 units
// wide and 10 high from (10, 10).
PixMapSpec OneBitRow(uint8_t bits, uint16_t mode) {
    PixMapSpec m;
    m.rowBytes = 2;
    m.bounds = {0, 0, 1, 16};
    m.source = {0, 0, 1, 8};
    m.destination = {10, 10, 20, 90};
    m.mode = mode;
    m.rows = {{bits, 0x00}};
    return m;
}

// An 8-bit indexed bitmap of one row of four pixels: red, green, blue, white.
PixMapSpec FourColours() {
    PixMapSpec m;
    m.rowBytes = 4;
    m.bounds = {0, 0, 1, 4};
    m.pixelSize = 8;
    m.cmpCount = 1;
    m.cmpSize = 8;
    m.colors = {
        {0, 0xFFFF, 0, 0}, {1, 0, 0xFFFF, 0}, {2, 0, 0, 0xFFFF}, {3, 0xFFFF, 0xFFFF, 0xFFFF}};
    m.rows = {{0, 1, 2, 3}};
    m.source = m.bounds;
    return m;
}

const Case kCases[] = {
    {"PaintedRegionFillsItsShapeOnly",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.RgnOp(kPaintRgn, kLBox, LLines());
     },
     {{70, 30, kRed},
      {30, 70, kRed},
      {10, 10, kRed},
      {89, 49, kRed},
      {70, 70, kWhite},
      {5, 5, kWhite},
      {50, 60, kWhite},
      {30, 90, kWhite}}},
    {"FramedRegionIsOutlinedInsideByThePen",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.PnSize(3, 3).RgnOp(kFrameRgn, kLBox, LLines());
     },
     {{11, 30, kRed},
      {70, 11, kRed},
      {70, 48, kRed},
      {48, 70, kRed},
      {30, 88, kRed},
      {87, 30, kRed},
      {30, 30, kWhite},
      {70, 70, kWhite},
      {44, 70, kWhite},
      {70, 45, kWhite}}},
    {"InvertedRegionInvertsItsShape",
     [](PictBuilder& p) {
         Fore(p, kBlack);
         p.RectOp(kPaintRect, {0, 0, 100, 100}).RgnOp(kInvertRgn, kLBox, LLines());
     },
     {{70, 30, kWhite}, {30, 70, kWhite}, {70, 70, kBlack}, {5, 5, kBlack}}},
    {"SameRegionFormTakesTheLastRegion",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.RgnOp(kPaintRgn, kLBox, LLines());
         Fore(p, kBlue);
         p.Op(kPaintSameRgn);
     },
     {{70, 30, kBlue}, {30, 70, kBlue}, {70, 70, kWhite}}},
    {"ClipRegionKeepsPaintInsideItsShape",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.Op(kClip).Region(kLBox, LLines()).RectOp(kPaintRect, {0, 0, 100, 100});
     },
     {{70, 30, kRed}, {30, 70, kRed}, {70, 70, kWhite}, {5, 5, kWhite}, {95, 30, kWhite}}},
    // ------------------------------------------------------------ bitmaps
    {"MaskRegionLimitsTheBitmap",
     [](PictBuilder& p) {
         PixMapSpec m = FourColours();
         m.rows = {{0, 0, 0, 0}};
         m.destination = {0, 0, 100, 100};
         m.maskRegion = kLBox;
         m.maskLines = LLines();
         p.BitsOp(kPackBitsRgn, m);
     },
     {{70, 30, kRed}, {30, 70, kRed}, {70, 70, kWhite}, {5, 5, kWhite}}},
    {"SourceRectangleCropsTheBitmap",
     [](PictBuilder& p) {
         PixMapSpec m = FourColours();
         m.source = {0, 1, 1, 3};  // green and blue
         m.destination = {10, 10, 30, 50};
         p.BitsOp(kPackBitsRect, m);
     },
     {{15, 20, kGreen}, {28, 20, kGreen}, {32, 20, kBlue}, {48, 20, kBlue}, {52, 20, kWhite}}},
    {"OneBitSpriteKeepsItsColumnsWhenItsBoundsAreWider",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.RectOp(kPaintRect, {0, 0, 100, 100});
         Fore(p, kBlack);
         // 16 columns of bounds, 8 of source: 1 0 1 0 1 1 0 0, each 10 wide.
         p.BitsOp(kBitsRect, OneBitRow(0xAC, RAZORI_MODE_SRC_COPY));
     },
     {{15, 15, kBlack},
      {25, 15, kWhite},
      {35, 15, kBlack},
      {45, 15, kWhite},
      {55, 15, kBlack},
      {65, 15, kBlack},
      {75, 15, kWhite},
      {85, 15, kWhite},
      {95, 15, kRed}}},
};

class Extended : public ::testing::TestWithParam<Case> {};

TEST_P(Extended, DrawsWhereQuickDrawDrew) {
    const Case& c = GetParam();
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    c.draw(p);
    Rendered r = RenderPicture(p.End());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings.front();
    ExpectProbes(r, c.probes);
}

INSTANTIATE_TEST_SUITE_P(Render, Extended, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// A one-bit row (black on the left half, white on the right) drawn over red
// by each transfer mode: what QuickDraw's CopyBits leaves under a black and
// under a white pixel.
TEST(RenderTransferModes, CombineOneBitPixelsWithThePage) {
    struct Mode {
        const char* name;
        uint16_t mode;
        uint32_t fore, back;
        uint32_t underBlack, underWhite;
    };
    const Mode modes[] = {
        {"srcCopy", RAZORI_MODE_SRC_COPY, kBlack, kWhite, kBlack, kWhite},
        {"srcCopy coloured", RAZORI_MODE_SRC_COPY, kBlue, kYellow, kBlue, kYellow},
        {"srcOr", RAZORI_MODE_SRC_OR, kBlack, kWhite, kBlack, kRed},
        {"srcOr coloured", RAZORI_MODE_SRC_OR, kBlue, kWhite, kBlue, kRed},
        {"srcXor", RAZORI_MODE_SRC_XOR, kBlack, kWhite, kCyan, kRed},
        {"srcBic", RAZORI_MODE_SRC_BIC, kBlack, kWhite, kWhite, kRed},
        {"notSrcCopy", RAZORI_MODE_NOT_SRC_COPY, kBlack, kWhite, kWhite, kBlack},
        {"notSrcOr", RAZORI_MODE_NOT_SRC_OR, kBlack, kWhite, kRed, kBlack},
        {"notSrcXor", RAZORI_MODE_NOT_SRC_XOR, kBlack, kWhite, kRed, kCyan},
        {"notSrcBic", RAZORI_MODE_NOT_SRC_BIC, kBlack, kWhite, kRed, kWhite},
        {"transparent", RAZORI_MODE_TRANSPARENT, kBlack, kWhite, kBlack, kRed},
        {"ditherCopy", RAZORI_MODE_SRC_COPY | RAZORI_MODE_DITHER, kBlack, kWhite, kBlack, kWhite},
        {"adMin", RAZORI_MODE_AD_MIN, kBlack, kWhite, kBlack, kRed},
        {"addMax", RAZORI_MODE_ADD_MAX, kBlack, kWhite, kRed, kWhite},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        PictBuilder p(2);
        p.Begin({0, 0, 100, 100});
        Fore(p, kRed);
        p.RectOp(kPaintRect, {0, 0, 100, 100});
        Fore(p, m.fore);
        Back(p, m.back);
        p.BitsOp(kBitsRect, OneBitRow(0xF0, m.mode));
        Rendered r = RenderPicture(p.End());
        ASSERT_TRUE(r.result.ok) << r.result.error;
        ExpectProbes(r, {{25, 15, m.underBlack}, {65, 15, m.underWhite}, {50, 50, kRed}});
    }
}

// A row of eight direct pixels, four black and four light, drawn 10 units
// each from (10, 10). 16-bit pixels are QuickDraw's 5-bit components:
// 0x7FFF is white, the background colour transparent leaves out, and srcCopy
// draws it white. A 32-bit F8F8F8 is that grey, in either mode.
PixMapSpec DirectRow(uint16_t pixelSize, uint16_t mode) {
    PixMapSpec d;
    d.bounds = d.source = {0, 0, 1, 8};
    d.destination = {10, 10, 20, 90};
    d.pixelSize = pixelSize;
    d.pixelType = 16;
    d.cmpCount = 3;
    d.mode = mode;
    if (pixelSize == 16) {
        d.rowBytes = 16;
        d.cmpSize = 5;
        d.packType = 0;  // taken as 3: PackBits of 16-bit pixels
        d.packed = true;
        d.rows = {{0xFD, 0x00, 0x00, 0xFD, 0x7F, 0xFF}};  // four 0x0000, four 0x7FFF
    } else {
        d.rowBytes = 24;
        d.cmpSize = 8;
        d.packType = 2;  // red, green, blue bytes
        std::vector<uint8_t> row(12, 0x00);
        row.insert(row.end(), 12, 0xF8);
        d.rows = {row};
    }
    return d;
}

TEST(RenderTransferModes, DirectPixelsMeetTheBackgroundColourAtTheirDepth) {
    struct Mode {
        const char* name;
        uint16_t pixelSize, mode;
        uint32_t underLight;
    };
    const Mode modes[] = {{"16-bit transparent", 16, RAZORI_MODE_TRANSPARENT, kRed},
                          {"16-bit srcCopy", 16, RAZORI_MODE_SRC_COPY, kWhite},
                          {"32-bit transparent", 32, RAZORI_MODE_TRANSPARENT, 0xF8F8F8},
                          {"32-bit srcCopy", 32, RAZORI_MODE_SRC_COPY, 0xF8F8F8}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        PictBuilder p(2);
        p.Begin({0, 0, 100, 100});
        Fore(p, kRed);
        p.RectOp(kPaintRect, {0, 0, 100, 100});
        Fore(p, kBlack);
        p.BitsOp(kDirectBitsRect, DirectRow(m.pixelSize, m.mode));
        Rendered r = RenderPicture(p.End());
        ASSERT_TRUE(r.result.ok) << r.result.error;
        ExpectProbes(r, {{25, 15, kBlack}, {65, 15, m.underLight}}, 0);
    }
}

// blend weighs the pixels by the OpColor: half grey gives half of each.
TEST(RenderTransferModes, BlendWeighsByTheOpColor) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    Fore(p, kRed);
    p.RectOp(kPaintRect, {0, 0, 100, 100});
    Fore(p, kBlack);
    p.Op(kOpColor).Word(0x8000).Word(0x8000).Word(0x8000);
    p.BitsOp(kBitsRect, OneBitRow(0xF0, RAZORI_MODE_BLEND));
    Rendered r = RenderPicture(p.End());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    ExpectProbes(r, {{25, 15, 0x800000}, {65, 15, 0xFF8080}});
}

// srcXor reads the page: on a transparent page it reads white paper, and
// what it does not cover stays transparent.
TEST(RenderTransferModes, XorOnATransparentPageInvertsPaper) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    p.BitsOp(kBitsRect, OneBitRow(0xF0, RAZORI_MODE_SRC_XOR));
    Rendered r = RenderPicture(p.End(), render::RenderOptions{});
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(Near(r.at(25, 15), Opaque(kBlack))) << Describe(r.at(25, 15));
    EXPECT_EQ(r.at(50, 50).alpha, 0);
}

// ------------------------------------------------------------ QuickTime

// What a picture holds for readers without QuickTime: text in the image's
// rectangle (the first baseline `baseline` below its top, the next
// `leading` lower), and a black one-bit bitmap over it.
void Placeholder(PictBuilder& p, QdRect where, int baseline = 14, uint8_t leading = 14) {
    Fore(p, kBlack);
    p.TxFont(3).TxSize(12).LongText(static_cast<int16_t>(where.top + baseline),
                                    static_cast<int16_t>(where.left + 2), "QuickTime\xAA and a");
    p.DHDVText(0, leading, "Photo - JPEG decompressor");
    PixMapSpec m;
    m.rowBytes = 2;
    m.bounds = {0, 0, 1, 16};
    m.source = m.bounds;
    m.destination = where;
    m.rows = {{0xFF, 0xFF}};
    p.BitsOp(kBitsRect, m);
}

struct Codec {
    const char* name;
    AVCodecID id;
    char type[5];
    int tolerance;  // JPEG is lossy
};
const Codec kCodecs[] = {{"jpeg", AV_CODEC_ID_MJPEG, "jpeg", 40},
                         {"png", AV_CODEC_ID_PNG, "png ", 2}};

// The image scaled onto its source rectangle, and the placeholder after it
// left out: the text and the black bitmap in its rectangle are not drawn.
TEST(RenderQuickTime, ImageFillsItsSourceRectangleAndItsPlaceholderIsLeftOut) {
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        std::vector<uint8_t> data = EncodeQuadrants(codec.id);
        ASSERT_FALSE(data.empty()) << "libavcodec made no " << codec.name;
        PictBuilder p(2);
        p.Begin({0, 0, 100, 100});
        CompressedQuickTime(p, codec.type, data, {20, 20, 84, 84});
        Placeholder(p, {20, 20, 84, 84});
        Fore(p, kBlack);
        p.RectOp(kPaintRect, {90, 90, 100, 100});  // outside: drawn
        Rendered r = RenderPicture(p.End());
        ASSERT_TRUE(r.result.ok) << r.result.error;
        EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings.front();
        ExpectProbes(r,
                     {{30, 30, kRed},
                      {74, 30, kGreen},
                      {30, 74, kBlue},
                      {74, 74, kWhite},
                      {23, 30, kRed},
                      {30, 36, kRed},
                      {10, 10, kWhite},
                      {95, 95, kBlack}},
                     codec.tolerance);
    }
}

// An image lower than its placeholder's text: the first line's top lies
// above the image, its baseline inside; all of the text is left out.
TEST(RenderQuickTime, PlaceholderTextTallerThanTheImageIsLeftOut) {
    constexpr QdRect kShort{20, 20, 58, 84};  // 38 units high, as banners are
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    CompressedQuickTime(p, "png ", EncodeQuadrants(AV_CODEC_ID_PNG), kShort);
    Placeholder(p, kShort, 7, 12);
    Rendered r = RenderPicture(p.End());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    int dark = 0;
    for (int y = kShort.top - 6; y < kShort.bottom; ++y)
        for (int x = kShort.left; x < kShort.right; ++x) {
            Pixel px = r.at(x, y);
            dark += px.red + px.green + px.blue < 200;
        }
    EXPECT_EQ(dark, 0) << "pixels of the placeholder's text or bitmap drawn";
    ExpectProbes(r, {{30, 25, kRed}, {74, 50, kWhite}});
}

// An H.263 frame has one of the standard sizes; the image description says
// how much of it is the image (here 264 of the 288 rows of a CIF frame).
// The rows below are not the image's: they are not stretched into it.
TEST(RenderQuickTime, FrameRowsPastTheImageDescriptionAreNotTheImage) {
    std::vector<uint8_t> data = EncodeGrey(AV_CODEC_ID_H263, 352, 288, [](int, int y) {
        return static_cast<uint8_t>(y < 264 ? 255 : 0);
    });
    ASSERT_FALSE(data.empty()) << "libavcodec made no H.263";
    PictBuilder p(2);
    p.Begin({0, 0, 264, 352});
    CompressedQuickTime(p, "h263", data, {0, 0, 264, 352}, kIdentityMatrix, 352, 264);
    Rendered r = RenderPicture(p.End(), OnWhite());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings.front();
    ExpectProbes(r, {{100, 100, kWhite}, {100, 258, kWhite}, {300, 262, kWhite}}, 24);
}

// UncompressedQuickTime: the bitmap after it is weighed by the matte, black
// keeping it and white taking it away (here the left and right halves).
TEST(RenderQuickTime, MatteWeighsTheUncompressedImage) {
    std::vector<uint8_t> matte = EncodeGrey(
        AV_CODEC_ID_PNG, 16, 16, [](int x, int) { return static_cast<uint8_t>(x < 8 ? 0 : 255); });
    ASSERT_FALSE(matte.empty()) << "libavcodec made no PNG";
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    Fore(p, kRed);
    p.RectOp(kPaintRect, {0, 0, 100, 100});
    UncompressedQuickTime(p, DescribedImage("png ", 16, 16, 40, matte), {0, 0, 16, 16});
    Fore(p, kBlack);
    PixMapSpec black;
    black.rowBytes = 2;
    black.bounds = black.source = {0, 0, 16, 16};
    black.destination = {20, 20, 84, 84};
    black.rows.assign(16, {0xFF, 0xFF});
    p.BitsOp(kBitsRect, black);
    Rendered r = RenderPicture(p.End());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings.front();
    ExpectProbes(r, {{30, 50, kBlack}, {74, 50, kRed}, {10, 10, kRed}});
}

// The matrix maps the source rectangle onto the page: half size, moved to
// (50, 40).
TEST(RenderQuickTime, MatrixPlacesTheImage) {
    constexpr int32_t kHalfMoved[9] = {0x8000, 0, 0, 0, 0x8000, 0, 50 << 16, 40 << 16, 1 << 30};
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    CompressedQuickTime(p, "png ", EncodeQuadrants(AV_CODEC_ID_PNG), {0, 0, 64, 64}, kHalfMoved);
    Rendered r = RenderPicture(p.End());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    ExpectProbes(r, {{55, 45, kRed},
                     {78, 45, kGreen},
                     {55, 68, kBlue},
                     {78, 68, kWhite},
                     {45, 45, kWhite},
                     {55, 35, kWhite},
                     {85, 45, kWhite}});
}

// A codec that cannot be decoded is named in a warning, and the picture's
// placeholder is drawn instead.
TEST(RenderQuickTime, UndecodableCodecIsNamedAndThePlaceholderDrawn) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    CompressedQuickTime(p, "zzzz", std::vector<uint8_t>(100, 0x55), {20, 20, 84, 84});
    Placeholder(p, {20, 20, 84, 84});
    Rendered r = RenderPicture(p.End());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    ASSERT_EQ(r.result.warnings.size(), 1u);
    EXPECT_NE(r.result.warnings[0].find("'zzzz'"), std::string::npos) << r.result.warnings[0];
    ExpectProbes(r, {{50, 50, kBlack}, {10, 10, kWhite}});
}

// ------------------------------------------------------------ resolution

// 144 units to the inch: the frame of 200 x 100 units is 100 x 50 points,
// and 100 x 50 pixels at 72 dpi.
TEST(RenderResolution, PageHasThePicturesPhysicalSize) {
    PictBuilder p(2);
    p.BeginExtended({0, 0, 100, 200}, {0, 0, 100, 200}, 144u << 16, 144u << 16);
    Fore(p, kRed);
    p.RectOp(kPaintRect, {0, 0, 50, 100});
    std::vector<uint8_t> file = p.End();
    Rendered r = RenderPicture(file);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    ASSERT_EQ(r.raster.width, 100);
    ASSERT_EQ(r.raster.height, 50);
    ExpectProbes(r, {{10, 10, kRed}, {48, 23, kRed}, {52, 10, kWhite}, {10, 27, kWhite}});

    render::RenderOptions svg;
    svg.format = render::Format::Svg;
    std::string path = TempPath("resolution.svg");
    render::RenderResult written =
        render::RenderFile(Filter(), host::MemorySource(file), RAZORI_FILE_PICT, svg, path);
    ASSERT_TRUE(written.ok) << written.error;
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("width=\"100pt\" height=\"50pt\""), std::string::npos)
        << text.substr(0, 300);
}

// ------------------------------------------------------------ option off

// Without the extended report the renderer draws as it did: region verbs
// draw nothing, a bitmap is its whole bounds at its destination, and the
// frame is 72 units to the inch.
TEST(RenderExtendedOff, DrawsThePlainReport) {
    render::RenderOptions plain = OnWhite();
    plain.extended = false;
    PictBuilder p(2);
    p.BeginExtended({0, 0, 100, 100}, {0, 0, 100, 100}, 144u << 16, 144u << 16);
    Fore(p, kRed);
    p.RgnOp(kPaintRgn, kLBox, LLines());
    PixMapSpec m = FourColours();
    m.source = {0, 1, 1, 3};
    m.destination = {10, 10, 30, 50};
    p.BitsOp(kPackBitsRect, m);
    Rendered r = RenderPicture(p.End(), plain);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    ASSERT_EQ(r.raster.width, 100);
    ExpectProbes(
        r, {{70, 30, kWhite}, {15, 20, kRed}, {25, 20, kGreen}, {35, 20, kBlue}, {45, 20, kWhite}});
}

}  // namespace
}  // namespace razori::test
