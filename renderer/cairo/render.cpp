#include "renderer/cairo/render.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "renderer/cairo/cairo_painter.h"
#include "renderer/core/draw.h"
#include "renderer/cairo/fonts.h"
#include "renderer/cairo/quicktime_decoder.h"
#include "renderer/cairo/surface.h"
#include "renderer/cairo/svg_glyphs.h"
#include "renderer/core/svg_png.h"

namespace razori::render {

namespace {

struct Target {
    Format format;
    Output* output = nullptr;  // null: a raster in memory
    Raster* raster = nullptr;
};

void CopyRaster(cairo_surface_t* surface, Raster* raster) {
    cairo_surface_flush(surface);
    raster->width = cairo_image_surface_get_width(surface);
    raster->height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    raster->pixels.resize(static_cast<size_t>(raster->width) * raster->height);
    for (int y = 0; y < raster->height; ++y)
        std::memcpy(&raster->pixels[static_cast<size_t>(y) * raster->width],
                    data + static_cast<size_t>(y) * stride, static_cast<size_t>(raster->width) * 4);
}

// SVG is written by a writer of its own, element by element.
RenderResult RenderSvg(const std::shared_ptr<host::FilterLibrary>& library,
                       const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                       const RenderOptions& options, Output& output) {
    PngImages images;
    SvgWriterMaker glyphs = [](Output& output, SvgImages& images, const Page& page) {
        return std::make_unique<SvgGlyphWriter>(output, images, page.width, page.height);
    };
    return RenderSvgDocument(library, source, fileId, options, output, images,
                             options.svgText == SvgText::Glyphs ? glyphs : SvgWriterMaker());
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// cairo's PDF surface draws what PDF cannot express (the adding modes) as a
// raster of the page at its fallback resolution, 300 dpi unless told: a
// page of 7000 units would be gigabytes. The resolution is lowered so that
// the page's raster keeps to the limits.
void BoundFallbackRasters(cairo_surface_t* surface, const Page& page, const Limits& limits) {
    constexpr double kBestResolution = 300;
    // Pixels a fallback raster may have: bytes of its own, of its copy in
    // the PDF and of that copy compressed.
    const double pixels = std::min(double(limits.maxPixels) / 2, double(limits.maxMemory) / 32);
    const double squareInches = page.width / 72 * (page.height / 72);
    double resolution = std::min(kBestResolution, std::sqrt(pixels / squareInches));
    resolution = std::max(1.0, std::floor(resolution));
    cairo_surface_set_fallback_resolution(surface, resolution, resolution);
}

RenderResult Render(const std::shared_ptr<host::FilterLibrary>& library,
                    const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                    const RenderOptions& options, const Target& target) {
    if (target.format == Format::Svg)
        return RenderSvg(library, source, fileId, options, *target.output);
    RenderResult result;
    PictureReader picture(library, source, fileId, options.extended);
    std::optional<Page> page = StartPicture(picture, target.format, options, &result);
    if (!page) return result;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        CreateSurface(target.format, target.raster ? nullptr : target.output, *page));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        result.error = std::string("cannot make the ") +
                       (target.format == Format::Pdf ? "PDF" : "image") + ": " +
                       cairo_status_to_string(cairo_surface_status(surface.get()));
        result.failure = cairo_surface_status(surface.get()) == CAIRO_STATUS_NO_MEMORY
                             ? Failure::OutOfMemory
                             : Failure::Other;
        return result;
    }
    if (target.format == Format::Pdf) BoundFallbackRasters(surface.get(), *page, options.limits);
    Budget budget(options.limits);
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    bool readToEnd = false;
    {
        bool raster = target.format == Format::Png;
        CairoPainter painter(cr.get(), raster && !options.background, !options.cairoGlyphs,
                             raster && page->wholePixels());
        readToEnd = DrawPicture(library, source, options, *page, picture, painter, budget, &result);
    }
    cairo_status_t drawn = cairo_status(cr.get());
    cr.reset();
    if (drawn != CAIRO_STATUS_SUCCESS) {
        result.error = std::string("drawing failed: ") + cairo_status_to_string(drawn);
        result.failure = drawn == CAIRO_STATUS_NO_MEMORY ? Failure::OutOfMemory : Failure::Other;
        return result;
    }
    if (target.raster) {
        CopyRaster(surface.get(), target.raster);
        result.written = true;
    } else {
        result.written = FinishSurface(surface.get(), target.format, *target.output, &result.error);
    }
    if (target.format == Format::Png) {
        result.pixelWidth = static_cast<int>(page->width);
        result.pixelHeight = static_cast<int>(page->height);
    }
    Conclude(picture, readToEnd, budget, &result);
    return result;
}

// Render, and what is left of a conversion that ran out of memory outside
// the drawing itself (the page, the file's last bytes): a failure that says
// so, and nothing written.
RenderResult Guarded(const std::shared_ptr<host::FilterLibrary>& library,
                     const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                     const RenderOptions& given, const Target& target) {
    RenderOptions options = given;
    if (!options.quickTime) options.quickTime = &DecodeQuickTime;
    try {
        return Render(library, source, fileId, options, target);
    } catch (const std::bad_alloc&) {
        RenderResult result;
        result.error = "out of memory";
        result.failure = Failure::OutOfMemory;
        return result;
    }
}

}  // namespace

RenderResult RenderTo(const std::shared_ptr<host::FilterLibrary>& library,
                      const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                      const RenderOptions& options, Output& output) {
    return Guarded(library, source, fileId, options, Target{options.format, &output});
}

RenderResult RenderFile(const std::shared_ptr<host::FilterLibrary>& library,
                        const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                        const RenderOptions& options, const std::string& path) {
    return RenderIntoFile(
        path, [&](Output& output) { return RenderTo(library, source, fileId, options, output); });
}

RenderResult RenderRaster(const std::shared_ptr<host::FilterLibrary>& library,
                          const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                          const RenderOptions& options, Raster* raster) {
    return Guarded(library, source, fileId, options, Target{Format::Png, nullptr, raster});
}

void PrepareFonts() { InitFonts(); }

}  // namespace razori::render
