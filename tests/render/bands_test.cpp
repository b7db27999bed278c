// Pages drawn in bands on threads (bands.h): the sample pictures come out
// byte for byte as the page drawn whole, in any number of threads, and so do
// text runs across the bands' edges; a record too large for the memory
// limit is drawn on the whole page instead, with the same pixels; the time
// limit stops the bands.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/picture_type.h"
#include "render/render_support.h"
#include "renderer/cairo/bands.h"
#include "renderer/cairo/cairo_painter.h"
#include "support/corpus.h"
#include "support/measured_run.h"
#include "builder/pict_builder.h"

namespace razori {
namespace {

using test::PictBuilder;

std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// Where the first pixel two rasters differ, or "" when they are the same.
std::string FirstDifference(const render::Raster& a, const render::Raster& b) {
    if (a.width != b.width || a.height != b.height)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i])
            return "pixel (" + std::to_string(i % a.width) + ", " + std::to_string(i / a.width) +
                   ") of " + std::to_string(a.width) + "x" + std::to_string(a.height) + ": " +
                   Hex(a.pixels[i]) + " and " + Hex(b.pixels[i]);
    return "";
}

TEST(RenderBands, SamplePicturesAreTheSameInAnyThreadsAndAsWhole) {
    RAZORI_SKIP_WITHOUT_CORPUS();
    // Under the sanitizers each drawing's memory lingers: this process's
    // peak, which the hostile-picture tests measure as part of the commands
    // they start, would pass their bounds. The pixel tests' pictures are
    // compared in bands there (pixels_test.cpp).
    if (test::SanitizerFactor() > 1) GTEST_SKIP() << "not under the sanitizers";
    struct Form {
        double dpi;
        bool transparent;
    };
    // At their own size on white, reduced on a transparent page (the
    // page-reading modes then read white paper, patterns are sampled), and
    // at 47 dpi, where the Claris gradients' strips of pattern, boxes
    // between pixels under a clip, cross the bands' edges.
    const Form forms[] = {{0, false}, {29, true}, {47, false}};
    int drawn = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(RAZORI_CORPUS_DIR)) {
        std::string ext = entry.path().extension().string();
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!entry.is_regular_file() || (ext != ".pict" && ext != ".pct")) continue;
        const std::vector<uint8_t> file = Bytes(entry.path());
        for (const Form& form : forms) {
            render::RenderOptions options = test::OnWhite(form.dpi);
            if (form.transparent) options.background.reset();
            options.threads = 1;
            auto fileId = [&] {
                auto source = host::MemorySource(file);
                return host::FileIdFor(host::FileType::Auto, *source);
            };
            const uint16_t id = fileId();
            test::Rendered one = test::RenderPicture(file, options, id);
            if (!one.result.written) continue;
            options.threads = 5;
            test::Rendered banded = test::RenderPicture(file, options, id);
            ASSERT_TRUE(banded.result.written) << entry.path();
            EXPECT_EQ(banded.result.ok, one.result.ok) << entry.path();
            EXPECT_EQ(banded.result.error, one.result.error) << entry.path();
            EXPECT_EQ(banded.result.warnings, one.result.warnings) << entry.path();
            EXPECT_EQ(FirstDifference(one.raster, banded.raster), "")
                << entry.path() << " at " << form.dpi << " dpi";
            EXPECT_EQ(FirstDifference(test::RenderWhole(file, options, id), banded.raster), "")
                << entry.path() << " at " << form.dpi << " dpi, against the whole page";
            ++drawn;
        }
    }
    EXPECT_GT(drawn, 150);
}

// Shapes `from` to `to` of a sequence crossing each other in every mode,
// filled and framed.
void AddShapes(PictBuilder& p, int from, int to) {
    for (int i = from; i < to; ++i) {
        const int16_t a = static_cast<int16_t>(i * 37 % 180),
                      b = static_cast<int16_t>(i * 53 % 170);
        p.RGBFgCol(static_cast<uint16_t>(i * 7919), static_cast<uint16_t>(i * 104729),
                   static_cast<uint16_t>(i * 1299709));
        // paint, invert, frame, fill, erase of rectangles and ovals
        static constexpr uint16_t kOps[] = {0x31, 0x33, 0x30, 0x51, 0x53, 0x50};
        p.RectOp(kOps[i % 6], {a, b, static_cast<int16_t>(a + 5 + i % 40),
                               static_cast<int16_t>(b + 5 + i % 30)});
    }
}

std::vector<uint8_t> ManyShapes(int count) {
    PictBuilder p(2);
    p.Begin({0, 0, 200, 200});
    AddShapes(p, 0, count);
    return p.End();
}

TEST(RenderBands, ARecordPastTheMemoryLimitIsDrawnOnTheWholePage) {
    const std::vector<uint8_t> file = ManyShapes(400);
    render::RenderOptions options = test::OnWhite(72);
    options.threads = 1;
    test::Rendered one = test::RenderPicture(file, options);
    ASSERT_TRUE(one.result.ok) << one.result.error;

    // The same calls recorded by hand, with a limit that the record passes.
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
    render::Limits small;
    small.maxMemory = 64 * 1024;
    render::BandedDrawing banded(
        page, 4,
        [](cairo_t* cr) { return std::make_unique<render::CairoPainter>(cr, false, true, true); },
        small);
    render::Path path;
    path.rectangle(10, 10, 50, 50);
    for (int i = 0; i < 2000 && !banded.direct(); ++i)
        banded.fill(path, render::Source::Solid({1, 0, 0}), render::FillRule::Winding);
    EXPECT_TRUE(banded.direct());
    EXPECT_EQ(banded.recorded(), 0u);
    render::Budget budget(small);
    EXPECT_EQ(banded.finish(budget), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(page);
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(page));
    EXPECT_EQ(px[30 * 200 + 30], 0xFFFF0000u);
    EXPECT_EQ(px[5 * 200 + 5], 0u);
    cairo_surface_destroy(page);

    // Through the render call: a limit that leaves room for the page but
    // not for the record gives the same pixels.
    const std::vector<uint8_t> many = ManyShapes(4000);
    options.threads = 1;
    test::Rendered whole = test::RenderPicture(many, options);
    ASSERT_TRUE(whole.result.ok) << whole.result.error;
    options.threads = 4;
    options.limits.maxMemory = 200 * 200 * 40;
    test::Rendered limited = test::RenderPicture(many, options);
    ASSERT_TRUE(limited.result.ok) << limited.result.error;
    EXPECT_EQ(FirstDifference(whole.raster, limited.raster), "");
}

// Text runs of many sizes and faces (bold, italic, underline), each a
// band's edge or several apart at 72 and 29 dpi, packed so that glyphs
// overlap; `thenClipped`: half way a clip and outlined runs, which only
// cairo's own glyphs draw, so that the runs recorded so far are drawn on
// the whole page and the rest there directly.
std::vector<uint8_t> ManyRuns(int count, bool thenClipped) {
    PictBuilder p(2);
    p.Begin({0, 0, 700, 400});
    p.FontName(20, "Times").FontName(21, "Helvetica");
    for (int i = 0; i < count; ++i) {
        if (thenClipped && i == count / 2) p.ClipRect({5, 5, 690, 390});
        p.TxFont(i % 3 == 0 ? 20 : 21);
        p.TxSize(static_cast<uint16_t>(6 + i * 7 % 90));
        uint8_t face = static_cast<uint8_t>(i % 8);                 // bold, italic, underline
        if (thenClipped && i > count / 2 && i % 4 == 0) face |= 8;  // outlined
        p.TxFace(face);
        p.RGBFgCol(static_cast<uint16_t>(i * 7919), static_cast<uint16_t>(i * 104729),
                   static_cast<uint16_t>(i * 1299709));
        p.LongText(static_cast<int16_t>(i * 53 % 700), static_cast<int16_t>(i * 37 % 380 - 20),
                   i % 2 ? "Avoid WAVY fill, ffi" : "QuickDraw text j");
    }
    return p.End();
}

// A polygon of the page-wide kind, in QuickDraw's (v, h) order.
std::vector<uint8_t> OnePolygon(uint16_t opcode, const std::vector<test::QdPoint>& points,
                                int16_t pen = 1) {
    PictBuilder p(2);
    p.Begin({0, 0, 2000, 2000});
    p.RGBFgCol(0x2000, 0x9000, 0xD000);
    p.PnSize(pen, pen);
    p.PolyOp(opcode, points);
    return p.End();
}

// Polygons of sharp vertices over much of the page, painted, inverted and
// framed, among inverted and painted arcs and ovals: fills and inverting
// groups that cross band edges anywhere.
std::vector<uint8_t> CrossingShapes(uint32_t seed, int count) {
    PictBuilder p(2);
    p.Begin({0, 0, 1200, 1200});
    auto next = [&seed](int below) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int16_t>((seed >> 8) % static_cast<uint32_t>(below));
    };
    for (int i = 0; i < count; ++i) {
        p.RGBFgCol(static_cast<uint16_t>(next(65536)), static_cast<uint16_t>(next(65536)),
                   static_cast<uint16_t>(next(65536)));
        if (i % 5 == 4) {
            const int16_t top = next(1100), left = next(1100);
            const test::QdRect box{top, left, static_cast<int16_t>(top + 20 + next(300)),
                                   static_cast<int16_t>(left + 20 + next(300))};
            // paint and invert of ovals and arcs
            static constexpr uint16_t kOps[] = {0x51, 0x53, 0x61, 0x63};
            if (i % 4 < 2)
                p.RectOp(kOps[i % 4], box);
            else
                p.ArcOp(kOps[i % 4], box, next(360), static_cast<int16_t>(20 + next(320)));
            continue;
        }
        std::vector<test::QdPoint> points;
        for (int n = 3 + next(12); n > 0; --n) points.push_back({next(1200), next(1200)});
        // frame, paint, invert
        static constexpr uint16_t kPolyOps[] = {0x70, 0x71, 0x73};
        p.PolyOp(kPolyOps[i % 3], points);
    }
    return p.End();
}

TEST(RenderBands, TextRunsAcrossBandsAreTheSameAsOnTheWholePage) {
    for (bool thenClipped : {false, true}) {
        const std::vector<uint8_t> file = ManyRuns(300, thenClipped);
        for (double dpi : {72.0, 29.0}) {
            render::RenderOptions options = test::OnWhite(dpi);
            if (dpi < 72) options.background.reset();
            const render::Raster whole = test::RenderWhole(file, options);
            ASSERT_GT(whole.height, 2 * render::BandRows(whole.height));
            for (int threads : {2, 8}) {
                options.threads = threads;
                test::Rendered banded = test::RenderPicture(file, options);
                ASSERT_TRUE(banded.result.ok) << banded.result.error;
                EXPECT_EQ(FirstDifference(whole, banded.raster), "")
                    << dpi << " dpi, " << threads << " threads"
                    << (thenClipped ? ", clipped half way" : "");
            }
        }
    }
}

TEST(RenderBands, TextKeepsTheDrawingInBandsUnlessOnlyCairoCanDrawIt) {
    const int width = 300, height = 600;
    auto painter = [](cairo_t* cr) {
        return std::make_unique<render::CairoPainter>(cr, false, true, true);
    };
    render::TextRun run;
    run.x = 10;
    run.baseline = 2 * render::BandRows(height) + 20;  // its ink crosses a band's edge
    run.size = 90;
    run.utf8 = "Tall, fig";
    run.color = {0.2, 0.3, 0.9};
    render::FontRequest font;
    font.name = "Helvetica";
    const render::Matrix identity;
    struct Case {
        const char* what;
        bool clipped, outlined, direct;
    } cases[] = {
        {"plain", false, false, false},
        {"under a clip", true, false, true},
        {"outlined", false, true, true},
    };
    for (const Case& c : cases) {
        render::TextRun one = run;
        one.face.outline = c.outlined;
        const render::Box clip{0, 0, double(width), double(height)};
        cairo_surface_t* pages[2];
        for (cairo_surface_t*& page : pages) {
            page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        }
        {
            cairo_t* cr = cairo_create(pages[0]);
            auto whole = painter(cr);
            whole->paintPage({1, 1, 1}, 1);
            if (c.clipped) whole->clipTo({&clip, 1}, identity);
            whole->drawText(one, font, identity);
            whole.reset();
            cairo_destroy(cr);
        }
        render::BandedDrawing banded(pages[1], 4, painter, render::Limits{});
        banded.paintPage({1, 1, 1}, 1);
        if (c.clipped) banded.clipTo({&clip, 1}, identity);
        banded.drawText(one, font, identity);
        EXPECT_EQ(banded.direct(), c.direct) << c.what;
        render::Budget budget{render::Limits{}};
        EXPECT_EQ(banded.finish(budget), CAIRO_STATUS_SUCCESS) << c.what;
        render::Raster rasters[2];
        for (int i = 0; i < 2; ++i) {
            cairo_surface_flush(pages[i]);
            const auto* px =
                reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(pages[i]));
            rasters[i].width = width;
            rasters[i].height = height;
            rasters[i].pixels.assign(px, px + width * height);
            cairo_surface_destroy(pages[i]);
        }
        EXPECT_EQ(FirstDifference(rasters[0], rasters[1]), "") << c.what;
        size_t inked = 0;
        for (uint32_t v : rasters[1].pixels) inked += v != 0xFFFFFFFFu;
        EXPECT_GT(inked, 2000u) << c.what;
    }
}

// The bands start while the picture is read; when the record is given up
// midway, they draw what they were given and the rest is drawn on the whole
// page, under the clip set long before (whose call the bands have freed),
// and nothing twice.
TEST(RenderBands, ARecordGivenUpWhileTheBandsDrawIsTheSameAsWhole) {
    struct Case {
        const char* what;
        bool text;        // a text run midway gives the record up
        uint64_t memory;  // or a limit the record passes
    };
    const Case cases[] = {{"text", true, render::Limits().maxMemory},
                          {"memory", false, 200 * 200 * 40}};
    for (const Case& c : cases) {
        PictBuilder p(2);
        p.Begin({0, 0, 200, 260});
        p.ClipRect({20, 30, 170, 250});
        // Right of the shapes: inverted once, not again on the whole page.
        p.RectOp(0x33, {100, 215, 140, 245});
        AddShapes(p, 0, 2000);
        if (c.text) p.TxSize(24).LongText(100, 40, "Bands");
        AddShapes(p, 2000, 4000);
        const std::vector<uint8_t> file = p.End();
        render::RenderOptions options = test::OnWhite(72);
        options.limits.maxMemory = c.memory;
        options.threads = 1;
        test::Rendered whole = test::RenderPicture(file, options);
        ASSERT_TRUE(whole.result.ok) << c.what << ": " << whole.result.error;
        for (int threads : {2, 5}) {
            options.threads = threads;
            test::Rendered banded = test::RenderPicture(file, options);
            ASSERT_TRUE(banded.result.ok) << c.what << ": " << banded.result.error;
            EXPECT_EQ(FirstDifference(whole.raster, banded.raster), "")
                << c.what << " in " << threads << " threads";
        }
    }
}

TEST(RenderBands, BandsCutAtAnyRowsDrawTheWholePage) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        double dpi;
        // Band heights; 0: the page's own bands.
        std::vector<int> rows = {128, 97, 61, 200};
    };
    const Case cases[] = {
        // Its top vertex, a hair left of a column's edge, is antialiased
        // into the next column; a band above the polygon's widest rows
        // drew that column empty.
        {"an even-odd polygon's sharp vertex",
         OnePolygon(0x71, {{5, 1436},    {916, 388},   {858, 181},  {1251, 695}, {654, 1560},
                           {459, 1190},  {1411, 1095}, {975, 660},  {687, 1384}, {1236, 965},
                           {1317, 1486}, {332, 173},   {1609, 958}, {301, 1233}, {1168, 75},
                           {1274, 1940}, {636, 1161},  {1336, 538}, {963, 1292}, {842, 1831},
                           {569, 168},   {1811, 1296}, {1408, 2},   {1114, 215}, {1710, 1933},
                           {1360, 915},  {198, 509},   {763, 1557}, {540, 54},   {1229, 1970},
                           {37, 93}}),
         29},
        {"an inverted polygon across a band's foot",
         OnePolygon(0x73, {{1901, 924},
                           {1915, 932},
                           {1883, 903},
                           {1876, 928},
                           {1908, 925},
                           {1906, 929},
                           {1909, 914},
                           {1897, 922}}),
         29},
        // Two of their edges share a cell at the top row of the page's
        // band they cross, and cross within that row: cairo sampled the row
        // on the whole page and stepped it whole in the band.
        {"a framed polygon across a band's top",
         OnePolygon(0x70,
                    {{1111, 954},
                     {1103, 968},
                     {1110, 964},
                     {1086, 972},
                     {1082, 947},
                     {1076, 974},
                     {1112, 954}},
                    3),
         19,
         {0}},
        {"an even-odd polygon across a band's top",
         OnePolygon(0x71, {{860, 1856},
                           {864, 1881},
                           {875, 1883},
                           {882, 1886},
                           {857, 1879},
                           {883, 1871},
                           {856, 1857},
                           {882, 1854}}),
         13,
         {0}},
        {"crossing shapes", CrossingShapes(5, 300), 29},
        {"crossing shapes", CrossingShapes(9, 300), 47},
        {"crossing shapes", CrossingShapes(13, 200), 108},
    };
    for (const Case& c : cases) {
        const render::RenderOptions options = test::OnWhite(c.dpi);
        const render::Raster whole = test::RenderWhole(c.file, options);
        ASSERT_FALSE(whole.pixels.empty()) << c.what;
        for (int rows : c.rows) {
            EXPECT_EQ(FirstDifference(whole, test::RenderInBands(c.file, rows, options)), "")
                << c.what << " at " << c.dpi << " dpi in bands of " << rows << " rows";
        }
    }
}

TEST(RenderBands, TheTimeLimitStopsEveryBand) {
    const std::vector<uint8_t> file = ManyShapes(20000);
    render::RenderOptions options = test::OnWhite(72);
    options.threads = 4;
    options.limits.seconds = 1e-6;
    test::Rendered r = test::RenderPicture(file, options);
    EXPECT_FALSE(r.result.ok);
    EXPECT_NE(r.result.error.find("took longer than"), std::string::npos) << r.result.error;
}

}  // namespace
}  // namespace razori
