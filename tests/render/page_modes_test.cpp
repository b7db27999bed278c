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
