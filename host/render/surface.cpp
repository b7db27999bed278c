#include "host/render/surface.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace razori::render {

namespace {

// cairo's image surfaces stop at 32767 pixels a side; the pixel count is
// kept to what a few conversions at once can hold.
constexpr double kMaxRasterSide = 32767;
constexpr double kMaxRasterPixels = double(1u << 26);

std::string SizeText(double w, double h) {
    return std::to_string(static_cast<long long>(w)) + " x " + std::to_string(static_cast<long long>(h));
}

} // namespace

std::optional<Page> PageFor(const VectorHeader& header, Format format, const RenderOptions& options,
                            std::string* error) {
    Page page;
    page.frame = {header.frameLeft, header.frameTop, header.frameRight, header.frameBottom};
    double w = double(page.frame.right) - page.frame.left;
    double h = double(page.frame.bottom) - page.frame.top;
    if (w <= 0 || h <= 0) {
        *error = "the picture frame is empty (" + std::to_string(page.frame.left) + ", " +
                 std::to_string(page.frame.top) + ", " + std::to_string(page.frame.right) + ", " +
                 std::to_string(page.frame.bottom) + ")";
        return std::nullopt;
    }
    if (format != Format::Png) {
        page.width = w;
        page.height = h;
        return page;
    }
    page.scale = options.dpi / 72.0 * options.scale;
    page.width = std::max(1.0, std::round(w * page.scale));
    page.height = std::max(1.0, std::round(h * page.scale));
    if (page.width > kMaxRasterSide || page.height > kMaxRasterSide ||
        page.width * page.height > kMaxRasterPixels) {
        *error = "the image would be " + SizeText(page.width, page.height) +
                 " pixels, too large (lower --dpi or --scale)";
        return std::nullopt;
    }
    return page;
}

cairo_surface_t* CreateSurface(Format format, const std::string& path, const Page& page) {
    switch (format) {
    case Format::Svg: return cairo_svg_surface_create(path.c_str(), page.width, page.height);
    case Format::Pdf: return cairo_pdf_surface_create(path.c_str(), page.width, page.height);
    case Format::Png: break;
    }
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(page.width),
                                      static_cast<int>(page.height));
}

bool FinishSurface(cairo_surface_t* surface, Format format, const std::string& path,
                   std::string* error) {
    cairo_surface_flush(surface);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (format == Format::Png) {
        errno = 0;
        status = cairo_surface_write_to_png(surface, path.c_str());
    } else {
        errno = 0;
        cairo_surface_finish(surface);
        status = cairo_surface_status(surface);
    }
    if (status == CAIRO_STATUS_SUCCESS) return true;
    *error = "cannot write '" + path + "': " + cairo_status_to_string(status);
    if (status == CAIRO_STATUS_WRITE_ERROR && errno != 0) *error += " (" + std::string(std::strerror(errno)) + ")";
    return false;
}

cairo_matrix_t PageMatrix(const Page& page) {
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, page.scale, page.scale);
    cairo_matrix_translate(&m, -double(page.frame.left), -double(page.frame.top));
    return m;
}

} // namespace razori::render
