#include "render/render_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <png.h>

#include "host/png_writer.h"
#include "renderer/cairo/bands.h"
#include "renderer/cairo/cairo_painter.h"
#include "renderer/cairo/quicktime_decoder.h"
#include "renderer/cairo/surface.h"
#include "renderer/core/draw.h"

namespace razori::test {

Pixel Opaque(uint32_t rgb) {
    return Pixel{static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                 static_cast<int>(rgb & 0xFF), 255};
}

bool Near(const Pixel& a, const Pixel& b, int tolerance) {
    // Alpha counts too, so an untouched transparent pixel does not pass for opaque black.
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

std::string Describe(const Pixel& p) {
    char text[48];
    std::snprintf(text, sizeof text, "rgba(%d, %d, %d, %d)", p.red, p.green, p.blue, p.alpha);
    return text;
}

namespace {
uint16_t Wide(uint32_t rgb, int shift) {
    // Multiplying by 0x101 repeats the byte in both halves: 0x80 becomes 0x8080 and 0xFF the full
    // 0xFFFF, where a plain shift would stop at 0xFF00.
    return static_cast<uint16_t>((rgb >> shift & 0xFF) * 0x101);
}
}  // namespace

void Fore(PictBuilder& p, uint32_t rgb) { p.RGBFgCol(Wide(rgb, 16), Wide(rgb, 8), Wide(rgb, 0)); }
void Back(PictBuilder& p, uint32_t rgb) { p.RGBBkCol(Wide(rgb, 16), Wide(rgb, 8), Wide(rgb, 0)); }

void ExpectProbes(const Rendered& r, const std::vector<Probe>& probes, int tolerance) {
    for (const Probe& probe : probes) {
        Pixel got = r.at(probe.x, probe.y);
        // EXPECT rather than ASSERT, so one run reports every probe that is off.
        EXPECT_TRUE(Near(got, Opaque(probe.rgb), tolerance))
            << "at (" << probe.x << ", " << probe.y << "): " << Describe(got) << ", expected "
            << Describe(Opaque(probe.rgb));
    }
}

Pixel Rendered::at(int x, int y) const {
    // A point outside is a test failure and reads as transparent black, so the raster is never
    // indexed out of range.
    if (x < 0 || y < 0 || x >= raster.width || y >= raster.height) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") outside a " << raster.width << " x "
                      << raster.height << " raster";
        return {};
    }
    uint32_t v = raster.at(x, y);
    Pixel p{static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF),
            static_cast<int>(v & 0xFF), static_cast<int>(v >> 24)};
    // Undoes premultiplication: red 64 at alpha 128 gives 64 * 255 / 128 = 127. Alpha 0 is left
    // out because it would divide by zero, and 255 because nothing would change.
    if (p.alpha > 0 && p.alpha < 255) {
        p.red = p.red * 255 / p.alpha;
        p.green = p.green * 255 / p.alpha;
        p.blue = p.blue * 255 / p.alpha;
    }
    return p;
}

const std::shared_ptr<host::FilterLibrary>& Filter() {
    // Initialised by the first call only. A failed load is kept as well: it is not tried again,
    // and the failure is recorded in the test that called first.
    static std::shared_ptr<host::FilterLibrary> library = [] {
        std::string error;
        auto l = host::FilterLibrary::Load(RAZORI_FILTER_PATH, &error);
        if (!l) ADD_FAILURE() << "cannot load the filter: " << error;
        return l;
    }();
    return library;
}

render::RenderOptions OnWhite(double dpi) {
    render::RenderOptions o;
    o.dpi = dpi;
    o.background = render::Background{0xFFFFFF};
    return o;
}

Rendered RenderPicture(const std::vector<uint8_t>& file, const render::RenderOptions& options,
                       uint16_t fileId) {
    Rendered r;
    r.result = render::RenderRaster(Filter(), host::MemorySource(file), fileId, options, &r.raster);
    return r;
}

namespace {

// The picture drawn whole by one painter (bandRows < 0), or recorded and
// drawn in bands of bandRows rows (0: as the renderer chooses).
render::Raster Draw(const std::vector<uint8_t>& file, const render::RenderOptions& given,
                    uint16_t fileId, int bandRows) {
    render::RenderOptions options = given;
    if (!options.quickTime) options.quickTime = &render::DecodeQuickTime;
    render::Raster raster;
    std::shared_ptr<host::ByteSource> source = host::MemorySource(file);
    render::PictureReader picture(Filter(), source, fileId, options.extended);
    render::RenderResult result;
    std::optional<render::Page> page =
        render::StartPicture(picture, render::Format::Png, options, &result);
    if (!page) return raster;
    cairo_surface_t* surface = render::CreateSurface(render::Format::Png, nullptr, *page);
    render::Budget budget(options.limits);
    const bool opaque = options.background && options.background->alpha == 255;
    auto painter = [&](cairo_t* cr) {
        return std::make_unique<render::CairoPainter>(cr, !opaque, !options.cairoGlyphs,
                                                      page->wholePixels());
    };
    if (bandRows < 0) {
        cairo_t* cr = cairo_create(surface);
        render::DrawPicture(Filter(), source, options, *page, picture, *painter(cr), budget,
                            &result);
        cairo_destroy(cr);
    } else {
        render::BandedDrawing bands(surface, 4, painter, options.limits);
        bands.setBandRows(bandRows);
        render::DrawPicture(Filter(), source, options, *page, picture, bands, budget, &result);
        EXPECT_EQ(bands.finish(budget), CAIRO_STATUS_SUCCESS);
        EXPECT_FALSE(bands.direct()) << "drawn on the whole page, not in bands";
    }
    cairo_surface_flush(surface);
    raster.width = cairo_image_surface_get_width(surface);
    raster.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < raster.height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        raster.pixels.insert(raster.pixels.end(), row, row + raster.width);
    }
    cairo_surface_destroy(surface);
    return raster;
}

}  // namespace

render::Raster RenderWhole(const std::vector<uint8_t>& file, const render::RenderOptions& options,
                           uint16_t fileId) {
    return Draw(file, options, fileId, -1);
}

render::Raster RenderInBands(const std::vector<uint8_t>& file, int rows,
                             const render::RenderOptions& options, uint16_t fileId) {
    return Draw(file, options, fileId, rows);
}

// A PNG file's pixels as the raster keeps them: premultiplied 0xAARRGGBB.
bool ReadRaster(const std::string& path, render::Raster* raster) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return false;
    raster->width = static_cast<int>(png.width);
    raster->height = static_cast<int>(png.height);
    raster->pixels.clear();
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        const uint32_t a = bytes[i + 3];
        auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
        raster->pixels.push_back(a << 24 | premultiplied(bytes[i]) << 16 |
                                 premultiplied(bytes[i + 1]) << 8 | premultiplied(bytes[i + 2]));
    }
    return true;
}

std::optional<Rendered> RenderThroughSvg(const std::vector<uint8_t>& file, render::SvgText text,
                                         const render::RenderOptions& options, uint16_t fileId) {
    static const bool rsvg = std::system("rsvg-convert --version >/dev/null 2>&1") == 0;
    if (!rsvg) return std::nullopt;
    static int serial = 0;
    std::string stem = TempPath("through_svg_" + std::to_string(++serial));
    render::RenderOptions o = options;
    o.format = render::Format::Svg;
    o.svgText = text;
    Rendered r;
    r.result = render::RenderFile(Filter(), host::MemorySource(file), fileId, o, stem + ".svg");
    if (!r.result.written) return r;
    // Points at 72 per inch: one pixel a point, as the raster's 72 dpi.
    const std::string dpi = std::to_string(options.dpi * options.scale);
    const std::string command =
        "rsvg-convert -d " + dpi + " -p " + dpi + " -o '" + stem + ".png' '" + stem + ".svg'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "rsvg-convert failed on " << stem << ".svg";
        return r;
    }
    if (!ReadRaster(stem + ".png", &r.raster)) {
        ADD_FAILURE() << "cannot read " << stem << ".png";
        return r;
    }
    std::remove((stem + ".svg").c_str());
    std::remove((stem + ".png").c_str());
    return r;
}

std::optional<Rendered> RenderThroughPdf(const std::vector<uint8_t>& file,
                                         const render::RenderOptions& options, uint16_t fileId) {
    static const bool poppler = std::system("pdftocairo -v >/dev/null 2>&1") == 0;
    if (!poppler) return std::nullopt;
    static int serial = 0;
    const std::string stem = TempPath("through_pdf_" + std::to_string(++serial));
    render::RenderOptions o = options;
    o.format = render::Format::Pdf;
    Rendered r;
    r.result = render::RenderFile(Filter(), host::MemorySource(file), fileId, o, stem + ".pdf");
    if (!r.result.written) return r;
    const std::string command = "pdftocairo -png -transp -singlefile -r " +
                                std::to_string(options.dpi * options.scale) + " '" + stem +
                                ".pdf' '" + stem + "'";
    if (std::system(command.c_str()) != 0 || !ReadRaster(stem + ".png", &r.raster))
        ADD_FAILURE() << "pdftocairo could not draw " << stem << ".pdf";
    std::remove((stem + ".pdf").c_str());
    std::remove((stem + ".png").c_str());
    return r;
}

std::string TempPath(const std::string& name) {
    // TempDir ends in a path separator already, so none is added.
    return ::testing::TempDir() + "razori_render_" + name;
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = TempPath(name);
    // Binary mode keeps newline bytes as they are on every platform. The stream closes when the
    // function returns, so the caller opens a complete file.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace razori::test
