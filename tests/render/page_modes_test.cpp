// The loops that compose the modes reading the page must give cairo's own
// operators' pixels, byte for byte: they are checked here against cairo
// itself on pixels spread over every alpha, on an opaque page and on a
// transparent one read laid on white.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <random>
#include <vector>

#include "renderer/cairo/cairo_painter.h"
#include "renderer/cairo/page_modes.h"

namespace razori::render {
namespace {

// A premultiplied pixel: alpha first, components no larger than it.
uint32_t Premultiplied(std::mt19937& random, uint32_t alpha) {
    std::uniform_int_distribution<uint32_t> part(0, alpha);
    return alpha << 24 | part(random) << 16 | part(random) << 8 | part(random);
}

cairo_surface_t* Row(const std::vector<uint32_t>& pixels) {
    auto* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.size()), 1);
    cairo_surface_flush(s);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    std::copy(pixels.begin(), pixels.end(), data);
    cairo_surface_mark_dirty(s);
    return s;
}

std::vector<uint32_t> Pixels(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    return {data, data + cairo_image_surface_get_width(s)};
}

// The group painted on the page by cairo, as the painter did before its
// own loops: the operator straight, or on a transparent page the page laid
// on white, combined, and put back through the group.
std::vector<uint32_t> ByCairo(const std::vector<uint32_t>& page, const std::vector<uint32_t>& group,
                              Blend blend, bool onWhite) {
    cairo_surface_t* target = Row(page);
    cairo_surface_t* drawn = Row(group);
    cairo_t* cr = cairo_create(target);
    if (!onWhite) {
        cairo_set_source_surface(cr, drawn, 0, 0);
        cairo_set_operator(cr, OperatorOf(blend));
        cairo_paint(cr);
    } else {
        cairo_push_group(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_surface(cr, target, 0, 0);
        cairo_paint(cr);
        cairo_set_source_surface(cr, drawn, 0, 0);
        cairo_set_operator(cr, OperatorOf(blend));
        cairo_paint(cr);
        cairo_pattern_t* combined = cairo_pop_group(cr);
        cairo_set_source(cr, combined);
        cairo_mask_surface(cr, drawn, 0, 0);
        cairo_pattern_destroy(combined);
    }
    cairo_destroy(cr);
    std::vector<uint32_t> out = Pixels(target);
    cairo_surface_destroy(drawn);
    cairo_surface_destroy(target);
    return out;
}

struct ModeCase {
    Blend blend;
    bool onWhite;
};

class ComposeMatchesCairo : public testing::TestWithParam<ModeCase> {};

TEST_P(ComposeMatchesCairo, OnEveryAlphaPair) {
    const auto [blend, onWhite] = GetParam();
    std::mt19937 random(7);
    std::vector<uint32_t> page, group;
    // Every pair of alphas, with the extremes of each component among the
    // random ones: opaque black and white meet every group pixel.
    for (uint32_t pa = 0; pa < 256; pa += 5)
        for (uint32_t ga = 0; ga < 256; ga += 3) {
            page.push_back(Premultiplied(random, onWhite ? pa : 255));
            group.push_back(Premultiplied(random, ga));
        }
    for (uint32_t g : {0xFFFFFFFFu, 0xFF000000u, 0x80808080u, 0xFFFF0000u}) {
        for (uint32_t p : {0xFFFFFFFFu, 0xFF000000u, 0x00000000u, 0xFF00FF00u}) {
            page.push_back(p);
            group.push_back(g);
        }
    }
    const std::vector<uint32_t> expected = ByCairo(page, group, blend, onWhite);
    for (size_t i = 0; i < page.size(); ++i)
        ASSERT_EQ(ComposePixel(page[i], group[i], blend, onWhite), expected[i])
            << std::hex << "page " << page[i] << " group " << group[i];
}

INSTANTIATE_TEST_SUITE_P(
    Blends, ComposeMatchesCairo,
    testing::Values(ModeCase{Blend::Difference, false}, ModeCase{Blend::Difference, true},
                    ModeCase{Blend::Multiply, false}, ModeCase{Blend::Multiply, true},
                    ModeCase{Blend::Add, false}, ModeCase{Blend::Add, true},
                    ModeCase{Blend::Lighten, false}, ModeCase{Blend::Lighten, true},
                    ModeCase{Blend::Darken, false}, ModeCase{Blend::Darken, true},
                    ModeCase{Blend::Over, false}));

// Whole surfaces go through the loops in runs: runs left uncovered, runs
// opaque on both sides (combined component by component) and mixed runs
// must all give cairo's pixels, and so must the pixels after the last run.
TEST_P(ComposeMatchesCairo, OnRowsOfRuns) {
    const auto [blend, onWhite] = GetParam();
    constexpr int kWidth = 53, kRows = 7;
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> alpha(0, 255);
    std::vector<std::vector<uint32_t>> pages(kRows), groups(kRows);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Row 0 uncovered; 1 opaque; 2 opaque but for one pixel of the
            // group and, on a transparent page, one of the page; 3 any
            // group alpha on an opaque page, 4 on a clear one but for one
            // pixel; the rest any alpha, with uncovered runs.
            const bool opaque = y == 1 || (y == 2 && x != 20);
            const uint32_t ga = y == 0 || (y > 4 && x % 32 < 16) ? 0 : opaque ? 255 : alpha(random);
            const uint32_t pa = !onWhite || opaque || (y == 2 && x != 37) || y == 3 ? 255
                                : y == 4                                            ? (x == 40) * 99
                                                                                    : alpha(random);
            pages[y].push_back(Premultiplied(random, pa));
            groups[y].push_back(ga ? Premultiplied(random, ga) : 0);
        }
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kRows);
    cairo_surface_t* group = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kRows);
    for (auto [surface, rows] : {std::pair{page, &pages}, std::pair{group, &groups}}) {
        cairo_surface_flush(surface);
        for (int y = 0; y < kRows; ++y)
            std::copy((*rows)[y].begin(), (*rows)[y].end(),
                      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                                  y * cairo_image_surface_get_stride(surface)));
        cairo_surface_mark_dirty(surface);
    }
    ASSERT_TRUE(ComposeGroup(page, group, blend, onWhite));
    cairo_surface_flush(page);
    for (int y = 0; y < kRows; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(page) + y * cairo_image_surface_get_stride(page));
        const std::vector<uint32_t> expected = ByCairo(pages[y], groups[y], blend, onWhite);
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(row[x], expected[x]) << std::hex << "row " << y << " pixel " << x << " page "
                                           << pages[y][x] << " group " << groups[y][x];
    }
    cairo_surface_destroy(group);
    cairo_surface_destroy(page);
}

std::vector<uint32_t> SurfacePixels(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const bool a8 = cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8;
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(a8 ? data[y * stride + x]
                             : reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
    return out;
}

// Overlapping fills of one colour, as a shape and its outline are, drawn
// by cairo antialiased or not into an ARGB surface and into an A8 one.
void DrawOverlapping(cairo_surface_t* s, uint32_t color, cairo_antialias_t antialias) {
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, antialias);
    cairo_set_source_rgb(cr, color >> 16 & 0xFF ? 1 : 0, color >> 8 & 0xFF ? 1 : 0,
                         color & 0xFF ? 1 : 0);
    cairo_arc(cr, 20.3, 18.7, 13.2, 0, 6.283185307179586);
    cairo_fill(cr);
    cairo_move_to(cr, 3.5, 36.2);
    cairo_line_to(cr, 39.1, 2.4);
    cairo_line_to(cr, 31.7, 37.9);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.7);
    cairo_rectangle(cr, 6.25, 5.5, 27.6, 23.1);
    cairo_stroke(cr);
    cairo_destroy(cr);
}

// A group of a colour whose components are 0 or 255 is its coverage: cairo
// gives the A8 surface the ARGB surface's alphas, and the ARGB components
// are the colour's masked by them, so composing the coverage gives the
// page that composing the group gives, in every mode.
TEST(ComposeCoverage, GivesTheGroupsPixels) {
    constexpr int kSize = 40;
    for (uint32_t color : {0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u, 0xFF00FFFFu})
        for (cairo_antialias_t antialias : {CAIRO_ANTIALIAS_DEFAULT, CAIRO_ANTIALIAS_NONE}) {
            SCOPED_TRACE(testing::Message() << std::hex << color << " antialias " << antialias);
            cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
            cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
            cairo_surface_t* expanded =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
            DrawOverlapping(argb, color, antialias);
            DrawOverlapping(a8, color, antialias);
            ASSERT_TRUE(ExpandCoverage(expanded, a8, color));
            ASSERT_EQ(SurfacePixels(expanded), SurfacePixels(argb));
            for (Blend blend :
                 {Blend::Difference, Blend::Multiply, Blend::Add, Blend::Lighten, Blend::Darken})
                for (bool onWhite : {false, true}) {
                    cairo_surface_t* pages[2];
                    for (cairo_surface_t*& page : pages) {
                        page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
                        cairo_t* cr = cairo_create(page);
                        cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, kSize, kSize);
                        cairo_pattern_add_color_stop_rgba(ramp, 0, 0.9, 0.2, 0.5, 1);
                        cairo_pattern_add_color_stop_rgba(ramp, 1, 0.1, 0.7, 0.3,
                                                          onWhite ? 0.2 : 1);
                        cairo_set_source(cr, ramp);
                        cairo_paint(cr);
                        cairo_pattern_destroy(ramp);
                        cairo_destroy(cr);
                    }
                    ASSERT_TRUE(ComposeGroup(pages[0], argb, blend, onWhite));
                    ASSERT_TRUE(ComposeCoverage(pages[1], a8, color, blend, onWhite));
                    EXPECT_EQ(SurfacePixels(pages[1]), SurfacePixels(pages[0]))
                        << "blend " << static_cast<int>(blend) << " on white " << onWhite;
                    for (cairo_surface_t* page : pages) cairo_surface_destroy(page);
                }
            cairo_surface_destroy(expanded);
            cairo_surface_destroy(a8);
            cairo_surface_destroy(argb);
        }
    // Other colours are not coverages; nor is a coverage an ARGB surface.
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    EXPECT_FALSE(CoverageColor(0xFF808080u));
    EXPECT_FALSE(CoverageColor(0x80FFFFFFu));
    EXPECT_FALSE(ComposeCoverage(page, page, 0xFFFFFFFFu, Blend::Difference, false));
    cairo_surface_destroy(page);
}

// The painter draws a group of one such colour as a coverage and turns it
// into an ARGB group when something of another colour follows: the page
// is that of cairo's own DIFFERENCE with the group drawn as ARGB.
TEST(CairoPainterGroups, CoverageAndMixedGroupsInvertAsCairoDoes) {
    constexpr int kSize = 48;
    const Color white{1, 1, 1}, red{1, 0, 0}, grey{0.5, 0.5, 0.5};
    const std::vector<std::vector<Color>> cases = {{white},      {white, white}, {white, red},
                                                   {red, white}, {white, grey},  {grey}};
    for (const std::vector<Color>& colors : cases) {
        SCOPED_TRACE(colors.size());
        cairo_surface_t* pages[2];
        for (cairo_surface_t*& page : pages) {
            page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
            cairo_t* cr = cairo_create(page);
            cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, kSize, 0);
            cairo_pattern_add_color_stop_rgb(ramp, 0, 0.1, 0.6, 0.9);
            cairo_pattern_add_color_stop_rgb(ramp, 1, 0.8, 0.3, 0.2);
            cairo_set_source(cr, ramp);
            cairo_paint(cr);
            cairo_pattern_destroy(ramp);
            cairo_destroy(cr);
        }
        auto shape = [](int i, double& x, double& y, double& r) {
            x = 17.3 + 11 * i;
            y = 21.6 + 5 * i;
            r = 12.4;
        };
        {
            cairo_t* cr = cairo_create(pages[0]);
            CairoPainter painter(cr, false, true);
            DeviceBox touched = DeviceBox::None();
            touched.add({0, 0});
            touched.add({kSize, kSize});
            painter.beginGroup(touched, Blend::Difference);
            for (size_t i = 0; i < colors.size(); ++i) {
                double x, y, r;
                shape(static_cast<int>(i), x, y, r);
                Path path;
                path.arc(x, y, r, r, 0, 6.283185307179586, false);
                painter.fill(path, Source::Solid(colors[i]), FillRule::Winding);
            }
            painter.endGroup();
            cairo_destroy(cr);
        }
        cairo_t* cr = cairo_create(pages[1]);
        cairo_push_group(cr);
        for (size_t i = 0; i < colors.size(); ++i) {
            double x, y, r;
            shape(static_cast<int>(i), x, y, r);
            cairo_new_path(cr);
            cairo_arc(cr, x, y, r, 0, 6.283185307179586);
            cairo_set_source_rgb(cr, colors[i].red, colors[i].green, colors[i].blue);
            cairo_fill(cr);
        }
        cairo_pop_group_to_source(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        EXPECT_EQ(SurfacePixels(pages[0]), SurfacePixels(pages[1]));
        for (cairo_surface_t* page : pages) cairo_surface_destroy(page);
    }
}

// The group is placed on the page by both device offsets: a group of a
// box within a band of the page lands where cairo would paint it.
TEST(ComposeGroup, PlacesTheGroupByDeviceOffsets) {
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 4);
    cairo_surface_set_device_offset(page, 0, -10);  // device rows 10-13
    cairo_surface_t* group = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 3);
    cairo_surface_set_device_offset(group, -5, -12);  // device (5, 12) - (8, 15)
    cairo_t* cr = cairo_create(group);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_TRUE(ComposeGroup(page, group, Blend::Difference, true));
    cairo_surface_flush(page);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(page));
    const int stride = cairo_image_surface_get_stride(page) / 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 5 && y >= 2;
            EXPECT_EQ(data[y * stride + x], inside ? 0xFF000000u : 0u) << x << "," << y;
        }
    // An A8 group is not ours to compose.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 3, 3);
    EXPECT_FALSE(ComposeGroup(page, mask, Blend::Difference, false));
    cairo_surface_destroy(mask);
    cairo_surface_destroy(group);
    cairo_surface_destroy(page);
}

}  // namespace
}  // namespace razori::render
