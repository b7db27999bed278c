// Small built pictures rendered at 72 dpi on white (one pixel a unit), and
// the pixels at chosen points: where each shape, verb, pen, pattern, mode,
// transform and bitmap puts its paint, and where it must not.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "render/render_support.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

// Verbs without a name in the builder.
constexpr uint16_t kPaintRRect = 0x41;
constexpr uint16_t kEraseRect = 0x32;
constexpr uint16_t kFillOval = 0x54;
constexpr uint16_t kHiliteMode = 0x1C;
constexpr uint16_t kPatXor = 10;

constexpr uint8_t kGray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kDiagonal[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// A five-pointed star drawn in one stroke: its middle is inside twice.
std::vector<QdPoint> Pentagram() { return {{10, 50}, {90, 75}, {40, 10}, {40, 90}, {90, 25}}; }

// A dither pixel pattern (type 2): the one-bit pattern for one-bit ports,
// then the RGB colour a colour port draws, solid.
void DitherPixPat(PictBuilder& p, uint16_t opcode, uint32_t rgb) {
    auto component = [rgb](int shift) {
        return static_cast<uint16_t>((rgb >> shift & 0xFF) * 0x101);
    };
    p.Op(opcode).Word(2).Bytes(std::vector<uint8_t>(kGray, kGray + 8));
    p.Word(component(16)).Word(component(8)).Word(component(0));
}
constexpr uint32_t kSlate = 0x3366CC;

const Case kCases[] = {
    {"PaintedRectFillsItsInsideOnly",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.RectOp(kPaintRect, {10, 10, 50, 60});
     },
     {{30, 20, kRed},
      {10, 10, kRed},
      {59, 49, kRed},
      {60, 30, kWhite},
      {30, 50, kWhite},
      {9, 30, kWhite}}},
    {"FramedRectDrawsItsPenInsideAndLeavesTheMiddle",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.PnSize(3, 3).RectOp(kFrameRect, {10, 10, 50, 60});
     },
     {{10, 30, kRed},
      {12, 30, kRed},
      {13, 30, kWhite},
      {30, 30, kWhite},
      {57, 30, kRed},
      {59, 30, kRed},
      {60, 30, kWhite},
      {9, 30, kWhite},
      {30, 10, kRed},
      {30, 49, kRed},
      {30, 50, kWhite}}},
    {"NullPenFramesNothing",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.PnSize(0, 0).RectOp(kFrameRect, {10, 10, 50, 60});
     },
     {{10, 30, kWhite}, {30, 10, kWhite}}},
    {"OvalKeepsClearOfItsCorners",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.RectOp(kPaintOval, {10, 10, 90, 90});
     },
     {{50, 50, kRed}, {50, 12, kRed}, {12, 50, kRed}, {14, 14, kWhite}, {85, 85, kWhite}}},
    {"RoundRectCutsItsCornersByTheOval",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.OvSize(40, 40).RectOp(kPaintRRect, {10, 10, 90, 90});
     },
     {{50, 50, kRed}, {50, 11, kRed}, {11, 50, kRed}, {12, 12, kWhite}, {87, 87, kWhite}}},
    {"ArcFromTwelveToThreeCoversTheUpperRightQuadrant",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.ArcOp(kPaintArc, {10, 10, 90, 90}, 0, 90);
     },
     {{70, 30, kRed}, {30, 30, kWhite}, {70, 70, kWhite}, {30, 70, kWhite}}},
    {"ArcTurnsClockwiseFromItsStart",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.ArcOp(kPaintArc, {10, 10, 90, 90}, 90, 90);
     },
     {{70, 70, kRed}, {70, 30, kWhite}, {30, 70, kWhite}, {30, 30, kWhite}}},
    {"NegativeArcAngleTurnsAnticlockwise",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.ArcOp(kPaintArc, {10, 10, 90, 90}, 0, -90);
     },
     {{30, 30, kRed}, {70, 30, kWhite}, {30, 70, kWhite}}},
    {"FrameArcDrawsTheCurveOnly",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.PnSize(4, 4).ArcOp(kFrameArc, {10, 10, 90, 90}, 0, 180);
     },
     {{88, 50, kRed},
      {86, 50, kRed},
      {50, 88, kRed},
      {84, 50, kWhite},
      {50, 50, kWhite},
      {11, 50, kWhite}}},
    {"ClosedPolygonFillsItsInside",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.PolyOp(kPaintPoly, {{10, 10}, {10, 90}, {90, 50}});
     },
     {{50, 30, kRed}, {50, 80, kRed}, {20, 80, kWhite}, {80, 80, kWhite}}},
    {"SelfCrossingPolygonFillsByEvenOdd",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.PolyOp(kPaintPoly, Pentagram());
     },
     {{50, 50, kWhite}, {50, 20, kRed}, {20, 43, kRed}}},
    {"OpenPolygonIsNotFilled",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.PolyOp(kFramePoly, {{10, 10}, {10, 90}, {90, 50}});
     },
     {{50, 30, kWhite}, {50, 10, kRed}, {30, 50, kWhite}}},
    {"PenHangsBelowAndRightOfItsLine",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.PnSize(4, 4).Line({20, 10}, {20, 80});
     },
     {{40, 20, kRed},
      {40, 23, kRed},
      {40, 24, kWhite},
      {40, 19, kWhite},
      {83, 21, kRed},
      {84, 21, kWhite},
      {10, 21, kRed},
      {9, 21, kWhite}}},
    {"LineFromStartsAtThePenPosition",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.Line({10, 10}, {10, 50}).LineFrom({60, 50});
     },
     {{50, 30, kRed}, {30, 30, kWhite}}},
    {"PatternAlternatesForeAndBack",
     [](PictBuilder& p) {
         Fore(p, kRed);
         Back(p, kBlue);
         p.FillPat(kGray).RectOp(kFillRect, {0, 0, 20, 20});
     },
     {{0, 0, kRed},
      {1, 0, kBlue},
      {0, 1, kBlue},
      {1, 1, kRed},
      {2, 0, kRed},
      {10, 10, kRed},
      {11, 10, kBlue}}},
    {"PatternIsTiledFromThePictureOrigin",
     [](PictBuilder& p) {
         Fore(p, kBlack);
         p.FillPat(kDiagonal).RectOp(kFillRect, {3, 5, 40, 40});
     },
     {{8, 8, kBlack}, {9, 8, kWhite}, {13, 5, kBlack}, {12, 5, kWhite}, {21, 13, kBlack}}},
    {"PatternFillsOvalsToo",
     [](PictBuilder& p) {
         Fore(p, kBlack);
         p.FillPat(kGray).RectOp(kFillOval, {0, 0, 80, 80});
     },
     {{40, 40, kBlack}, {41, 40, kWhite}, {2, 2, kWhite}, {3, 2, kWhite}}},
    // The pen's pattern: ink in the pen colour, the rest in the background
    // colour, tiled from the picture's origin as fill patterns are.
    {"PatternedPenDrawsLinesWithItsPattern",
     [](PictBuilder& p) {
         Fore(p, kRed);
         Back(p, kBlue);
         p.PnPat(kGray).PnSize(4, 4).Line({20, 10}, {20, 80});
     },
     {{10, 20, kRed},
      {11, 20, kBlue},
      {10, 21, kBlue},
      {11, 21, kRed},
      {50, 22, kRed},
      {50, 24, kWhite}}},
    {"PatternedPenFramesWithItsPattern",
     [](PictBuilder& p) {
         Fore(p, kRed);
         Back(p, kBlue);
         p.PnSize(3, 3).PnPat(kGray).RectOp(kFrameRect, {10, 10, 50, 60});
     },
     {{10, 30, kRed}, {11, 30, kBlue}, {30, 12, kRed}, {30, 30, kWhite}}},
    {"PatternAfterAColourOrASizeIsTheFillsNotThePens",
     [](PictBuilder& p) {
         Back(p, kBlue);
         Fore(p, kRed);
         p.FillPat(kGray).PnSize(4, 4).FillPat(kDiagonal).Line({20, 10}, {20, 80});
     },
     {{10, 20, kRed}, {11, 20, kRed}, {10, 21, kRed}, {11, 21, kRed}}},
    {"BlackPenPatternMakesThePenSolidAgain",
     [](PictBuilder& p) {
         constexpr uint8_t kBlackPattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
         Fore(p, kRed);
         Back(p, kBlue);
         p.PnPat(kGray).PnPat(kBlackPattern).PnSize(4, 4).Line({20, 10}, {20, 80});
     },
     {{10, 20, kRed}, {11, 20, kRed}, {10, 21, kRed}}},
    {"PaintVerbShowsThatThePenIsSolid",
     [](PictBuilder& p) {
         Fore(p, kRed);
         Back(p, kBlue);
         // A PnSize that repeats the size in force, then a FillPat, looks
         // like a PnPat; the paint verb's brush is the pen's and says solid.
         p.PnSize(1, 1).FillPat(kGray).RectOp(kPaintRect, {60, 60, 70, 70});
         p.PnSize(4, 4).Line({20, 10}, {20, 80});
     },
     {{10, 20, kRed}, {11, 20, kRed}, {10, 21, kRed}, {61, 60, kRed}}},
    {"EraseUsesTheBackground",
     [](PictBuilder& p) {
         Fore(p, kBlack);
         p.RectOp(kPaintRect, {0, 0, 100, 100}).RectOp(kEraseRect, {20, 20, 40, 40});
     },
     {{30, 30, kWhite}, {50, 50, kBlack}}},
    {"InvertSwapsBlackAndWhite",
     [](PictBuilder& p) {
         Fore(p, kBlack);
         p.RectOp(kPaintRect, {0, 0, 50, 100}).RectOp(kInvertRect, {25, 0, 75, 100});
     },
     {{50, 10, kBlack}, {50, 30, kWhite}, {50, 60, kBlack}, {50, 90, kWhite}, {0, 60, kBlack}}},
    {"HiliteTurnsTheBackgroundToTheHighlightColour",
     [](PictBuilder& p) {
         Fore(p, kBlack);
         p.RectOp(kPaintRect, {0, 0, 100, 50});
         p.HiliteColor(0xFFFF, 0xFFFF, 0).Op(kHiliteMode).RectOp(kInvertRect, {20, 20, 80, 80});
     },
     {{30, 50, kBlack}, {70, 50, kYellow}, {70, 90, kWhite}, {70, 20, kYellow}}},
    {"XorPenModeCombinesByColour",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.RectOp(kPaintRect, {0, 0, 100, 50});
         Fore(p, kWhite);
         p.PnMode(kPatXor).PnSize(10, 10).Line({45, 20}, {45, 70});
     },
     {{30, 50, kCyan}, {70, 50, kBlack}, {30, 20, kRed}}},
    // patBic and notPatBic (the filter's R2_WHITE and R2_BLACK) put the
    // background colour through the pen's pattern: where it is set, or
    // where it is clear; a solid pen is all set.
    {"PatBicPaintsTheBackgroundColourWhereThePatternIsSet",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.RectOp(kPaintRect, {0, 0, 100, 100});
         Back(p, kBlue);
         p.PnMode(11).PnSize(4, 4).Line({20, 10}, {20, 80}).PnPat(kGray).Line({60, 10}, {60, 80});
     },
     {{30, 21, kBlue}, {30, 25, kRed}, {30, 60, kBlue}, {31, 60, kRed}}},
    {"NotPatBicPaintsTheBackgroundColourWhereThePatternIsClear",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.RectOp(kPaintRect, {0, 0, 100, 100});
         Back(p, kBlue);
         p.PnMode(15).PnSize(4, 4).Line({20, 10}, {20, 80}).PnPat(kGray).Line({60, 10}, {60, 80});
     },
     {{30, 21, kRed}, {30, 60, kRed}, {31, 60, kBlue}, {30, 66, kRed}}},
    // Dither patterns are their colours, solid, whatever the fore colour in
    // force and their one-bit patterns say.
    {"DitherFillPatternFillsWithItsColour",
     [](PictBuilder& p) {
         Fore(p, kBlack);
         DitherPixPat(p, kFillPixPat, kSlate);
         p.RectOp(kFillRect, {10, 10, 50, 60});
     },
     {{20, 20, kSlate}, {21, 20, kSlate}, {20, 21, kSlate}, {21, 21, kSlate}, {70, 30, kWhite}}},
    {"DitherPenPatternPaintsAndFramesWithItsColour",
     [](PictBuilder& p) {
         Fore(p, kBlack);
         DitherPixPat(p, kPnPixPat, kSlate);
         p.RectOp(kPaintRect, {10, 10, 50, 60});
         p.PnSize(4, 4).RectOp(kFrameRect, {60, 60, 90, 90});
     },
     {{20, 20, kSlate},
      {21, 20, kSlate},
      {20, 21, kSlate},
      {21, 21, kSlate},
      {60, 70, kSlate},
      {61, 70, kSlate},
      {75, 75, kWhite}}},
    {"DitherBackgroundPatternErasesWithItsColour",
     [](PictBuilder& p) {
         Fore(p, kBlack);
         DitherPixPat(p, kBkPixPat, kSlate);
         p.RectOp(kEraseRect, {10, 10, 50, 60});
     },
     {{20, 20, kSlate}, {21, 20, kSlate}, {20, 21, kSlate}, {21, 21, kSlate}, {70, 30, kWhite}}},
    {"OriginMovesWhatFollows",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.Origin(-30, -40)
             .RectOp(kPaintRect, {0, 0, 10, 10})
             .Origin(30, 40)
             .RectOp(kPaintRect, {0, 0, 5, 5});
     },
     {{35, 45, kRed}, {5, 5, kWhite}, {2, 2, kRed}}},
    {"ClipKeepsPaintInside",
     [](PictBuilder& p) {
         Fore(p, kRed);
         p.ClipRect({20, 20, 60, 60}).RectOp(kPaintRect, {0, 0, 100, 100});
         p.ClipRect({0, 0, 100, 100}).RectOp(kPaintRect, {90, 90, 100, 100});
     },
     {{40, 40, kRed}, {10, 10, kWhite}, {70, 40, kWhite}, {95, 95, kRed}}},
};

class Pixels : public ::testing::TestWithParam<Case> {};

TEST_P(Pixels, LandWhereTheShapeIs) {
    const Case& c = GetParam();
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    c.draw(p);
    Rendered r = RenderPicture(p.End());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings.front();
    ASSERT_EQ(r.raster.width, 100);
    ASSERT_EQ(r.raster.height, 100);
    ExpectProbes(r, c.probes);
}

INSTANTIATE_TEST_SUITE_P(Render, Pixels, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The same pictures drawn in bands on threads (the page of 100 rows in two
// bands, so that most shapes cross a band's edge): byte for byte the page
// drawn whole, opaque or transparent, on whole pixels (aliased) and reduced
// or enlarged (antialiased, patterns sampled), whatever the threads.
struct BandCase {
    const char* name;
    double dpi;
    bool transparent;
};
constexpr BandCase kBandCases[] = {
    {"WholePixels", 72, false},
    {"Reduced", 29, false},
    {"EnlargedTransparent", 187, true},
    {"ReducedTransparent", 41, true},
};

class PixelsInBands : public ::testing::TestWithParam<std::tuple<Case, BandCase>> {};

TEST_P(PixelsInBands, AreThePixelsOfOneBand) {
    const auto& [c, bands] = GetParam();
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    c.draw(p);
    const std::vector<uint8_t> file = p.End();
    render::RenderOptions options = OnWhite(bands.dpi);
    if (bands.transparent) options.background.reset();
    const render::Raster whole = RenderWhole(file, options);
    for (int threads : {1, 3, 7}) {
        options.threads = threads;
        Rendered banded = RenderPicture(file, options);
        ASSERT_TRUE(banded.result.ok) << banded.result.error;
        EXPECT_TRUE(banded.result.warnings.empty()) << banded.result.warnings.front();
        ASSERT_EQ(banded.raster.width, whole.width);
        ASSERT_EQ(banded.raster.height, whole.height);
        for (size_t i = 0; i < whole.pixels.size(); ++i)
            ASSERT_EQ(banded.raster.pixels[i], whole.pixels[i])
                << threads << " threads differ at (" << i % whole.width << ", " << i / whole.width
                << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Render, PixelsInBands,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kBandCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, BandCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The same pictures as SVG, by both writers, drawn back to pixels by
// librsvg: the paint must land where cairo puts it.
class PixelsThroughSvg : public ::testing::TestWithParam<std::tuple<Case, render::SvgText>> {};

TEST_P(PixelsThroughSvg, LandWhereTheShapeIs) {
    const auto& [c, text] = GetParam();
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    c.draw(p);
    std::optional<Rendered> r = RenderThroughSvg(p.End(), text);
    if (!r) GTEST_SKIP() << "no rsvg-convert (librsvg2-bin) to draw the SVG with";
    ASSERT_TRUE(r->result.ok) << r->result.error;
    ASSERT_EQ(r->raster.width, 100);
    ASSERT_EQ(r->raster.height, 100);
    ExpectProbes(*r, c.probes);
}

INSTANTIATE_TEST_SUITE_P(
    Render, PixelsThroughSvg,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(render::SvgText::Text, render::SvgText::Glyphs)),
    [](const ::testing::TestParamInfo<std::tuple<Case, render::SvgText>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == render::SvgText::Text ? "_Text" : "_Glyphs");
    });

// The same pictures as PDF, by the renderer's own writer and by cairo's,
// drawn back to pixels by poppler.
class PixelsThroughPdf : public ::testing::TestWithParam<std::tuple<Case, render::PdfWriterKind>> {
};

TEST_P(PixelsThroughPdf, LandWhereTheShapeIs) {
    const auto& [c, writer] = GetParam();
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    c.draw(p);
    render::RenderOptions options = OnWhite();
    options.pdfWriter = writer;
    std::optional<Rendered> r = RenderThroughPdf(p.End(), options);
    if (!r) GTEST_SKIP() << "no pdftocairo (poppler-utils) to draw the PDF with";
    ASSERT_TRUE(r->result.ok) << r->result.error;
    ASSERT_EQ(r->raster.width, 100);
    ASSERT_EQ(r->raster.height, 100);
    ExpectProbes(*r, c.probes);
}

INSTANTIATE_TEST_SUITE_P(
    Render, PixelsThroughPdf,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(render::PdfWriterKind::Own, render::PdfWriterKind::Cairo)),
    [](const ::testing::TestParamInfo<std::tuple<Case, render::PdfWriterKind>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == render::PdfWriterKind::Own ? "_Own" : "_Cairo");
    });

// ------------------------------------------------------------- bitmaps

// A 2 x 2 indexed bitmap (red, green / blue, white) placed at four times its
// size: each pixel becomes an 8 x 8 block of its rectangle.
std::vector<uint8_t> PlacedBitmap() {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    PixMapSpec m;
    m.rowBytes = 2;
    m.bounds = {0, 0, 2, 2};
    m.pixelSize = 8;
    m.cmpCount = 1;
    m.cmpSize = 8;
    m.colors = {
        {0, 0xFFFF, 0, 0}, {1, 0, 0xFFFF, 0}, {2, 0, 0, 0xFFFF}, {3, 0xFFFF, 0xFFFF, 0xFFFF}};
    m.rows = {{0, 1}, {2, 3}};
    m.source = m.bounds;
    m.destination = {30, 20, 46, 36};
    return p.BitsOp(kPackBitsRect, m).End();
}

TEST(RenderBitmaps, PlacedBitmapFillsItsRectangleScaled) {
    Rendered r = RenderPicture(PlacedBitmap());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    const std::vector<Probe> probes = {{21, 31, kRed},   {27, 37, kRed},   {29, 31, kGreen},
                                       {35, 37, kGreen}, {21, 39, kBlue},  {27, 45, kBlue},
                                       {29, 39, kWhite}, {19, 35, kWhite}, {36, 31, kWhite},
                                       {25, 29, kWhite}, {25, 46, kWhite}};
    ExpectProbes(r, probes);
    // The white pixel is the bitmap's, not the page's: on a transparent page
    // it is opaque.
    render::RenderOptions clear;
    Rendered transparent = RenderPicture(PlacedBitmap(), clear);
    EXPECT_EQ(transparent.at(33, 43).alpha, 255);
    EXPECT_EQ(transparent.at(10, 10).alpha, 0);
}

// Scaled, a pattern keeps its phase from the origin far from it: every
// pixel whose centre lies well inside a pattern cell shows that cell.
TEST(RenderBitmaps, ScaledPatternKeepsItsPhaseFarFromTheOrigin) {
    PictBuilder p(2);
    p.Begin({0, 0, 1000, 1000});
    Fore(p, kBlack);
    p.FillPat(kDiagonal).RectOp(kFillRect, {900, 850, 960, 990});
    p.FillPat(kDiagonal).RectOp(kFillOval, {20, 700, 120, 800});
    std::vector<uint8_t> file = p.End();
    for (double dpi : {144.0, 54.0, 29.0}) {
        Rendered r = RenderPicture(file, OnWhite(dpi));
        ASSERT_TRUE(r.result.ok) << r.result.error;
        // The image is whole pixels, the frame filling it exactly.
        const double scale = r.raster.width / 1000.0;
        EXPECT_NEAR(scale, dpi / 72, 0.5 / 1000) << dpi << " dpi";
        struct Area {
            int left, top, right, bottom;  // picture units, well inside the shape
        };
        int wrong = 0, seen = 0;
        for (const Area& a : {Area{860, 910, 980, 950}, Area{730, 50, 770, 90}}) {
            for (int y = int(a.top * scale); y < int(a.bottom * scale); ++y)
                for (int x = int(a.left * scale); x < int(a.right * scale); ++x) {
                    double u = (x + 0.5) / scale, v = (y + 0.5) / scale;
                    double fu = u - std::floor(u), fv = v - std::floor(v);
                    if (fu < 0.05 || fu > 0.95 || fv < 0.05 || fv > 0.95) continue;
                    int column = int(std::floor(u)) % 8, row = int(std::floor(v)) % 8;
                    bool ink = (kDiagonal[row] >> (7 - column) & 1) != 0;
                    ++seen;
                    if (!Near(r.at(x, y), Opaque(ink ? kBlack : kWhite))) ++wrong;
                }
        }
        EXPECT_GT(seen, 100) << dpi << " dpi";
        EXPECT_EQ(wrong, 0) << dpi << " dpi: " << wrong << " of " << seen << " pixels";
    }
}

// A full colour fill pattern (style-8 brush): 8 x 8, 4 bits a pixel, its left
// half green and its right half yellow, tiled over the rectangle.
TEST(RenderBitmaps, PixelPatternIsTiledFromTheOrigin) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    p.Op(kFillPixPat).Word(1).Bytes(std::vector<uint8_t>(8, 0));
    p.Word(0x8004).Rect({0, 0, 8, 8});
    p.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16).Word(0).Word(4).Word(1).Word(4);
    p.Long(0).Long(0).Long(0);
    p.Long(0).Word(0).Word(1);
    p.Word(0).Word(0).Word(0xFFFF).Word(0);       // green
    p.Word(1).Word(0xFFFF).Word(0xFFFF).Word(0);  // yellow
    for (int y = 0; y < 8; ++y) p.Bytes({0x00, 0x00, 0x11, 0x11});
    p.RectOp(kFillRect, {10, 10, 50, 50});
    Rendered r = RenderPicture(p.End());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings.front();
    const std::vector<Probe> probes = {{10, 12, kGreen},  {12, 12, kYellow}, {16, 12, kGreen},
                                       {20, 30, kYellow}, {27, 30, kGreen},  {60, 30, kWhite}};
    ExpectProbes(r, probes);
}

// A pixel pattern larger than the small tiles the SVG writer knows by their
// pixels, filled at two origins: the document holds its image once, and
// draws both fills as the native raster does.
TEST(RenderBitmaps, LargePixelPatternIsWrittenOnceAndTiledAtEachOrigin) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    p.Op(kFillPixPat).Word(1).Bytes(std::vector<uint8_t>(8, 0));
    p.Word(0x8000 | 24).Rect({0, 0, 48, 48});
    p.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16).Word(0).Word(4).Word(1).Word(4);
    p.Long(0).Long(0).Long(0);
    p.Long(0).Word(0).Word(1);
    p.Word(0).Word(0).Word(0xFFFF).Word(0);       // green
    p.Word(1).Word(0xFFFF).Word(0xFFFF).Word(0);  // yellow
    std::vector<uint8_t> row(12, 0x00);
    row.resize(24, 0x11);
    for (int y = 0; y < 48; ++y)
        p.Byte(static_cast<uint8_t>(PackBits(row).size())).Bytes(PackBits(row));
    p.RectOp(kFillRect, {10, 10, 50, 50});
    p.Origin(-12, 0).RectOp(kFillRect, {10, 60, 50, 95});
    const std::vector<uint8_t> file = p.End();

    render::RenderOptions svg = OnWhite();
    svg.format = render::Format::Svg;
    host::StringOutput out;
    render::RenderResult written =
        render::RenderTo(Filter(), host::MemorySource(file), RAZORI_FILE_PICT, svg, out);
    ASSERT_TRUE(written.ok) << written.error;
    size_t images = 0;
    for (size_t at = out.text().find("<image"); at != std::string::npos;
         at = out.text().find("<image", at + 1))
        ++images;
    EXPECT_EQ(images, 1u) << out.text();

    Rendered native = RenderPicture(file);
    ASSERT_TRUE(native.result.ok) << native.result.error;
    ExpectProbes(native, {{12, 30, kGreen}, {30, 30, kYellow}, {55, 30, kWhite}});
    std::optional<Rendered> drawn = RenderThroughSvg(file, render::SvgText::Text);
    if (!drawn) GTEST_SKIP() << "no rsvg-convert";
    int differ = 0, coloured = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            differ += !Near(native.at(x, y), drawn->at(x, y));
            coloured += x >= 60 && native.at(x, y).blue == 0;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(coloured, 1000);  // the second fill is there
}

// ------------------------------------------------------------- text

// The dark pixels of a text run lie between its baseline less its size and
// a little below the baseline, from its anchor on.
// The run is drawn by cairo, and by librsvg from both SVG writers' text.
TEST(RenderText, RunStandsOnItsBaselineFromItsAnchor) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 200});
    Fore(p, kBlack);
    p.TxFont(21).TxSize(24).LongText(60, 20, "HHHH");
    std::vector<uint8_t> file = p.End();
    std::vector<std::pair<const char*, std::optional<Rendered>>> drawn;
    drawn.emplace_back("cairo", RenderPicture(file));
    drawn.emplace_back("svg text", RenderThroughSvg(file, render::SvgText::Text));
    drawn.emplace_back("svg glyphs", RenderThroughSvg(file, render::SvgText::Glyphs));
    for (const auto& [name, r] : drawn) {
        if (!r) continue;  // no rsvg-convert
        SCOPED_TRACE(name);
        ASSERT_TRUE(r->result.ok) << r->result.error;
        int top = 100, bottom = -1, left = 200, right = -1;
        for (int y = 0; y < r->raster.height; ++y)
            for (int x = 0; x < r->raster.width; ++x)
                if (r->at(x, y).red < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(bottom, 0) << "no text drawn";
        EXPECT_EQ(bottom, 59);         // H sits on the baseline
        EXPECT_NEAR(top, 60 - 17, 3);  // capital height of a 24-unit font
        EXPECT_NEAR(left, 20, 3);
        EXPECT_GT(right, 20 + 4 * 12);  // four capitals of about 16 units
    }
}

// A run names its whole text state: one with a size of 0 is drawn at
// QuickDraw's default of 12, whatever the run before it had.
TEST(RenderText, RunWithoutASizeTakesTheDefaultNotThePreviousOne) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 200});
    Fore(p, kBlack);
    p.TxFont(21).TxSize(40).LongText(50, 10, "H");
    p.TxSize(0).LongText(80, 100, "H");
    Rendered r = RenderPicture(p.End());
    ASSERT_TRUE(r.result.ok) << r.result.error;
    int top = 100, bottom = -1;
    for (int y = 0; y < r.raster.height; ++y)
        for (int x = 100; x < r.raster.width; ++x)
            if (r.at(x, y).red < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, 0) << "no text drawn";
    EXPECT_EQ(bottom, 79);
    EXPECT_NEAR(bottom + 1 - top, 9, 2);  // the capital height of 12 units
}

// A tall bold "l" shows the faces in one row across its stem: bold widens
// the stem, outline hollows it, shadow adds a copy to its right, underline
// adds a line below the baseline.
struct DarkRun {
    int from, to;  // columns, inclusive
};

std::vector<DarkRun> DarkRuns(const Rendered& r, int y) {
    std::vector<DarkRun> runs;
    for (int x = 0; x < r.raster.width; ++x) {
        if (r.at(x, y).red >= 128) continue;
        if (!runs.empty() && runs.back().to == x - 1)
            runs.back().to = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

Rendered Letter(uint8_t face) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    Fore(p, kBlack);
    p.TxFont(21).TxSize(80).TxFace(face).LongText(80, 20, "l");
    Rendered r = RenderPicture(p.End());
    EXPECT_TRUE(r.result.ok) << r.result.error;
    return r;
}

TEST(RenderText, FacesShowAcrossTheStem) {
    constexpr int kRow = 60;
    std::vector<DarkRun> plain = DarkRuns(Letter(0), kRow);
    std::vector<DarkRun> bold = DarkRuns(Letter(1), kRow);
    std::vector<DarkRun> outline = DarkRuns(Letter(1 | 8), kRow);
    std::vector<DarkRun> shadow = DarkRuns(Letter(1 | 16), kRow);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(bold.size(), 1u);
    EXPECT_GT(bold[0].to - bold[0].from, plain[0].to - plain[0].from + 2) << "bold";
    ASSERT_EQ(outline.size(), 2u) << "an outlined stem is two edges";
    ASSERT_FALSE(shadow.empty());
    EXPECT_GT(shadow.back().to, bold[0].to) << "the shadow reaches right of the stem";
    EXPECT_TRUE(DarkRuns(Letter(0), 84).empty()) << "plain: nothing below the baseline";
    bool underlined = false;
    Rendered u = Letter(4);
    for (int y = 81; y < 90; ++y) underlined = underlined || !DarkRuns(u, y).empty();
    EXPECT_TRUE(underlined);
}

// ------------------------------------------------------------- modes

// An inverted shape is composed within its own pixels, never the page's:
// on black, inverting is painting white, so the two rasters agree at every
// pixel, the antialiased edges at a fractional scale and a moved origin
// included.
TEST(RenderModes, InvertingBlackIsPaintingWhiteToTheLastEdgePixel) {
    struct Shape {
        const char* name;
        std::function<void(PictBuilder&, uint16_t verb)> draw;
    };
    const Shape shapes[] = {
        {"rect",
         [](PictBuilder& p, uint16_t v) {
             p.RectOp(kPaintRect - 1 + v, {7, 9, 41, 88});
         }},
        {"oval",
         [](PictBuilder& p, uint16_t v) {
             p.RectOp(kPaintOval - 1 + v, {11, 5, 93, 61});
         }},
        {"round rect",
         [](PictBuilder& p, uint16_t v) {
             p.OvSize(30, 18).RectOp(kPaintRRect - 1 + v, {3, 40, 70, 97});
         }},
        {"arc",
         [](PictBuilder& p, uint16_t v) {
             p.ArcOp(kPaintArc - 1 + v, {20, 20, 90, 80}, 30, 200);
         }},
        {"polygon",
         [](PictBuilder& p, uint16_t v) {
             p.PolyOp(kPaintPoly - 1 + v, {{10, 50}, {90, 75}, {40, 10}, {40, 90}});
         }},
    };
    constexpr uint16_t kPaint = 1, kInvert = 3;
    render::RenderOptions onBlack = OnWhite(97);
    onBlack.background = render::Background{kBlack};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        auto picture = [&](uint16_t verb) {
            PictBuilder p(2);
            p.Begin({0, 0, 100, 100});
            Fore(p, kWhite);
            p.Origin(-3, -2);
            s.draw(p, verb);
            return p.End();
        };
        Rendered painted = RenderPicture(picture(kPaint), onBlack);
        Rendered inverted = RenderPicture(picture(kInvert), onBlack);
        ASSERT_TRUE(painted.result.ok) << painted.result.error;
        ASSERT_TRUE(inverted.result.ok) << inverted.result.error;
        ASSERT_EQ(painted.raster.pixels.size(), inverted.raster.pixels.size());
        int lit = 0, differ = 0;
        for (int y = 0; y < painted.raster.height; ++y)
            for (int x = 0; x < painted.raster.width; ++x) {
                Pixel a = painted.at(x, y), b = inverted.at(x, y);
                lit += a.red > 0;
                if (!Near(a, b, 1) && differ++ < 5)
                    ADD_FAILURE() << "at (" << x << ", " << y << "): painted " << Describe(a)
                                  << ", inverted " << Describe(b);
            }
        EXPECT_GT(lit, 500);
        EXPECT_EQ(differ, 0);
    }
}

// QuickDraw's page is white: on a transparent page, inverting where nothing
// was drawn gives opaque black, inverting black gives opaque white, and the
// pixels outside what was drawn stay transparent. An XOR line reads white
// there too. The same picture on white gives the same colours, and the SVG
// and the PDF (drawn back by librsvg and poppler) the same as the PNG.
TEST(RenderModes, PageReadingModesSeeWhitePaperOnATransparentPage) {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    Fore(p, kBlack);
    p.Origin(-3, -2);  // what follows is drawn 3 right and 2 down
    p.RectOp(kPaintRect, {0, 0, 50, 40}).RectOp(kInvertRect, {20, 20, 80, 60});
    Fore(p, kWhite);
    p.PnMode(kPatXor).PnSize(4, 4).Line({90, 10}, {90, 70});
    std::vector<uint8_t> file = p.End();
    struct Spot {
        int x, y;
        uint32_t rgb;
        int alpha;
    };
    const Spot spots[] = {
        {10, 10, kBlack, 255},                         // painted
        {30, 30, kWhite, 255},                         // painted, then inverted
        {50, 30, kBlack, 255},                         // inverted paper
        {30, 60, kBlack, 255}, {30, 90, 0, 0},         // nothing drawn
        {90, 10, 0, 0},        {40, 94, kBlack, 255},  // the XOR line on paper
        {40, 98, 0, 0},
    };
    for (double dpi : {72.0, 97.0}) {
        SCOPED_TRACE(dpi);
        double scale = dpi / 72;
        render::RenderOptions clear;
        clear.dpi = dpi;
        Rendered r = RenderPicture(file, clear);
        Rendered white = RenderPicture(file, OnWhite(dpi));
        ASSERT_TRUE(r.result.ok) << r.result.error;
        for (const Spot& s : spots) {
            int x = static_cast<int>(s.x * scale), y = static_cast<int>(s.y * scale);
            Pixel got = r.at(x, y);
            EXPECT_EQ(got.alpha, s.alpha) << "at (" << s.x << ", " << s.y << ")";
            if (s.alpha) {
                EXPECT_TRUE(Near(got, Opaque(s.rgb)))
                    << "at (" << s.x << ", " << s.y << "): " << Describe(got);
                EXPECT_TRUE(Near(white.at(x, y), Opaque(s.rgb)))
                    << "on white at (" << s.x << ", " << s.y << ")";
            }
        }
    }
    render::RenderOptions clear;
    clear.dpi = 72;
    std::optional<Rendered> svg = RenderThroughSvg(file, render::SvgText::Text, clear);
    std::optional<Rendered> pdf = RenderThroughPdf(file, clear);
    for (const auto& [what, drawn] : {std::pair{"SVG", &svg}, std::pair{"PDF", &pdf}}) {
        if (!*drawn) continue;  // no rsvg-convert or pdftocairo: the PNG still checks
        ASSERT_TRUE((*drawn)->result.ok) << what << ": " << (*drawn)->result.error;
        for (const Spot& s : spots) {
            // Away from the line's ends, which the viewers smooth each their own way.
            if (s.x == 90 || s.y == 98) continue;
            const Pixel got = (*drawn)->at(s.x, s.y);
            EXPECT_NEAR(got.alpha, s.alpha, 8) << what << " at (" << s.x << ", " << s.y << ")";
            if (s.alpha) {
                EXPECT_TRUE(Near(got, Opaque(s.rgb)))
                    << what << " at (" << s.x << ", " << s.y << "): " << Describe(got);
            }
        }
    }
}

// Text on the page is composed from glyph images the renderer keeps; the
// two rasters agree at every pixel with those of cairo drawing the glyphs
// itself: sizes, faces, italics that overlap, spaces widened, at fractional
// scales too.
TEST(RenderText, KeptGlyphsDrawWhatCairoDraws) {
    auto picture = [] {
        PictBuilder p(2);
        p.Begin({0, 0, 100, 160});
        Fore(p, kBlack);
        p.TxFont(21).TxSize(9).LongText(12, 3, "Small type, rn rn ff fi");
        p.TxFont(20).TxSize(17).TxFace(2).LongText(32, 2, "Italic lean: AVAWAY");
        p.TxFace(1).TxSize(13).LongText(50, 4, "Bold 0123456789");
        p.Op(kSpExtra).Long(3u << 16).TxFace(0).TxSize(11).LongText(66, 1, "w i d e   spaces");
        Fore(p, kRed);
        p.TxFont(22).TxSize(25).LongText(96, 5, "Mono");
        p.TxFont(3).TxSize(40).TxFace(4).LongText(140, 2, "Jgpq");
        return p.End();
    };
    for (double dpi : {72.0, 61.3, 150.0}) {
        SCOPED_TRACE(dpi);
        render::RenderOptions byCairo = OnWhite(dpi);
        byCairo.cairoGlyphs = true;
        Rendered kept = RenderPicture(picture(), OnWhite(dpi));
        Rendered cairo = RenderPicture(picture(), byCairo);
        ASSERT_TRUE(kept.result.ok) << kept.result.error;
        ASSERT_TRUE(cairo.result.ok) << cairo.result.error;
        ASSERT_EQ(kept.raster.pixels.size(), cairo.raster.pixels.size());
        size_t inked = 0, differ = 0;
        for (size_t i = 0; i < kept.raster.pixels.size(); ++i) {
            inked += kept.raster.pixels[i] != 0xFFFFFFFFu;
            differ += kept.raster.pixels[i] != cairo.raster.pixels[i];
        }
        EXPECT_GT(inked, 1000u);
        EXPECT_EQ(differ, 0u);
    }
}

// A run's width does not depend on the raster's resolution: advances are
// the font's own on every surface, as in SVG and PDF, not each rounded to
// whole pixels (Monaco 9 would be 4.85 pixels a character at 72 dpi where
// it is 5.20 points).
TEST(RenderText, AdvancesScaleWithTheResolution) {
    PictBuilder p(2);
    p.Begin({0, 0, 30, 400});
    Fore(p, kBlack);
    p.TxFont(4).TxSize(9).LongText(20, 2,
                                   "Monaco at nine points, sixty characters across the page.");
    const std::vector<uint8_t> picture = p.End();
    auto rightmostInk = [&](double dpi) {
        Rendered r = RenderPicture(picture, OnWhite(dpi));
        EXPECT_TRUE(r.result.ok) << r.result.error;
        int right = -1;
        for (size_t i = 0; i < r.raster.pixels.size(); ++i)
            if (r.raster.pixels[i] != 0xFFFFFFFFu)
                right = std::max(right, static_cast<int>(i % r.raster.width));
        return right / dpi * 72;  // in points
    };
    const double at72 = rightmostInk(72), at61 = rightmostInk(61.3), at300 = rightmostInk(300);
    EXPECT_GT(at300, 250);
    EXPECT_NEAR(at72, at300, 2.0);
    EXPECT_NEAR(at61, at300, 2.0);
}

// ------------------------------------------------------------- page

TEST(RenderPage, DpiAndScaleSizeTheRaster) {
    PictBuilder p(2);
    p.Begin({10, 20, 60, 120});  // 100 x 50 units from (20, 10)
    Fore(p, kRed);
    p.RectOp(kPaintRect, {10, 20, 20, 30});
    render::RenderOptions o = OnWhite(144);
    o.scale = 1.5;
    Rendered r = RenderPicture(p.End(), o);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_EQ(r.raster.width, 300);
    EXPECT_EQ(r.raster.height, 150);
    EXPECT_TRUE(Near(r.at(14, 14), Opaque(kRed)));  // the frame's corner is the page's
    EXPECT_TRUE(Near(r.at(31, 14), Opaque(kWhite)));
}

// Shapes cover a pixel or leave it where every picture unit is whole
// pixels, as on QuickDraw's grid; reduced, their edges are blended. Text is
// antialiased either way.
TEST(RenderPage, ShapesAreAliasedOnWholePixelsAndBlendedWhenReduced) {
    PictBuilder p(2);
    p.Begin({0, 0, 60, 120});
    Fore(p, kBlack);
    p.PnSize(1, 1).RectOp(kPaintOval, {5, 5, 55, 50});
    p.Line({50, 10}, {10, 55});
    p.TxFont(21).TxSize(24).LongText(40, 70, "Oslo");
    std::vector<uint8_t> file = p.End();
    struct Scale {
        double dpi;
        bool aliased;
    };
    for (const Scale& s :
         {Scale{72, true}, Scale{144, true}, Scale{54, false}, Scale{100, false}}) {
        Rendered r = RenderPicture(file, OnWhite(s.dpi));
        ASSERT_TRUE(r.result.ok) << r.result.error;
        // Blended pixels of the shapes (left half) and of the text (right).
        int shapes = 0, text = 0;
        for (int y = 0; y < r.raster.height; ++y)
            for (int x = 0; x < r.raster.width; ++x) {
                int red = r.at(x, y).red;
                if (red > 0 && red < 255) ++(x * 2 < r.raster.width ? shapes : text);
            }
        EXPECT_EQ(shapes == 0, s.aliased) << s.dpi << " dpi: " << shapes << " blended pixels";
        EXPECT_GT(text, 0) << s.dpi << " dpi";
    }
}

TEST(RenderPage, PngIsTransparentUnlessABackgroundIsGiven) {
    PictBuilder p(2);
    p.Begin({0, 0, 10, 10});
    Fore(p, kRed);
    p.RectOp(kPaintRect, {0, 0, 5, 5});
    std::vector<uint8_t> file = p.End();
    Rendered clear = RenderPicture(file, render::RenderOptions{});
    ASSERT_TRUE(clear.result.ok) << clear.result.error;
    EXPECT_EQ(clear.at(8, 8).alpha, 0);
    EXPECT_TRUE(Near(clear.at(2, 2), Opaque(kRed)));
    render::RenderOptions blue;
    blue.background = render::Background{0x0000FF};
    EXPECT_TRUE(Near(RenderPicture(file, blue).at(8, 8), Opaque(kBlue)));
}

// The page colour's opacity is kept: a half-transparent red page is red
// with alpha 128 where nothing is drawn, and the drawing on it is opaque.
TEST(RenderPage, ABackgroundKeepsItsOpacity) {
    PictBuilder p(2);
    p.Begin({0, 0, 10, 10});
    Fore(p, kBlue);
    p.RectOp(kPaintRect, {0, 0, 5, 5});
    std::vector<uint8_t> file = p.End();
    for (const char* colour : {"#ff000080", "#F008", "rgba-less"}) {
        render::RenderOptions o;
        if (!render::ParseBackground(colour, &o.background)) {
            EXPECT_STREQ(colour, "rgba-less");
            continue;
        }
        Rendered r = RenderPicture(file, o);
        ASSERT_TRUE(r.result.ok) << r.result.error;
        EXPECT_EQ(r.at(8, 8).red, 255) << colour;
        EXPECT_NEAR(r.at(8, 8).alpha, 0x88, 8) << colour;
        EXPECT_TRUE(Near(r.at(2, 2), Opaque(kBlue))) << colour;
    }
}

// The raster page: at the picture's own resolution when auto, else by dpi;
// by a width or height, one alone keeping the proportions; always whole
// pixels that the frame fills to the last column.
TEST(RenderPage, SizesComeFromTheResolutionTheDpiOrTheGivenSides) {
    PictBuilder hires(2);
    // 300 units to the inch: 1419 x 1001 units, 340.56 x 240.24 points.
    hires.BeginExtended({0, 0, 1001, 1419}, {0, 0, 1001, 1419}, 300u << 16, 300u << 16);
    Fore(hires, kRed);
    hires.RectOp(kPaintRect, {0, 0, 1001, 1419});
    const std::vector<uint8_t> scanned = hires.End();
    PictBuilder plain(2);
    plain.Begin({0, 0, 30, 40});
    Fore(plain, kRed);
    plain.RectOp(kPaintRect, {0, 0, 30, 40});
    const std::vector<uint8_t> screen = plain.End();
    struct Size {
        const char* what;
        const std::vector<uint8_t>* file;
        double dpi;
        int width, height;
        int expectWidth, expectHeight;
    };
    const Size sizes[] = {
        {"own resolution", &scanned, 0, 0, 0, 1419, 1001},
        {"72 dpi", &scanned, 72, 0, 0, 341, 240},
        {"72 dpi below 72", &screen, 0, 0, 0, 40, 30},
        {"144 dpi", &screen, 144, 0, 0, 80, 60},
        {"width", &screen, 0, 100, 0, 100, 75},
        {"height", &screen, 0, 0, 15, 20, 15},
        {"both", &screen, 0, 7, 90, 7, 90},
        {"width of the scan", &scanned, 0, 500, 0, 500, 353},
    };
    for (const Size& s : sizes) {
        render::RenderOptions o = OnWhite(s.dpi);
        o.width = s.width;
        o.height = s.height;
        Rendered r = RenderPicture(*s.file, o);
        ASSERT_TRUE(r.result.ok) << s.what << ": " << r.result.error;
        EXPECT_EQ(r.raster.width, s.expectWidth) << s.what;
        EXPECT_EQ(r.raster.height, s.expectHeight) << s.what;
        // The frame covers the last column and row whole.
        const Pixel corner = r.at(r.raster.width - 1, r.raster.height - 1);
        EXPECT_TRUE(Near(corner, Opaque(kRed))) << s.what << ": alpha " << corner.alpha;
    }
}

TEST(RenderPage, PicturesThatCannotBeDrawnSayWhy) {
    struct Bad {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    };
    PictBuilder cut(2);
    cut.Begin({0, 0, 10, 10});
    cut.RectOp(kPaintRect, {0, 0, 5, 5}).Op(kPaintRect);
    PictBuilder empty(2);
    empty.Begin({0, 0, 0, 10});
    const Bad bad[] = {
        {"not a picture", std::vector<uint8_t>(600, 0x41), "not a QuickDraw picture"},
        {"cut short", cut.Build(), "cut short"},
        {"empty frame", empty.End(), "frame is empty"},
    };
    for (const Bad& b : bad) {
        Rendered r = RenderPicture(b.file);
        EXPECT_FALSE(r.result.ok) << b.what;
        EXPECT_NE(r.result.error.find(b.reason), std::string::npos)
            << b.what << ": " << r.result.error;
    }
}

}  // namespace
}  // namespace razori::test
