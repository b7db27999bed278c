// The page's pixels as a file: PNG (libpng, through the host's encoder),
// JPEG (libjpeg-turbo), WebP (libwebp) and TIFF (libtiff), from cairo's
// image surface of the page, each recording the page's pixels per inch
// where its format can (PNG's pHYs, JPEG's JFIF density, TIFF's resolution
// tags; WebP has no field for it).
//
// The encoders take no more memory than page.cpp allows for them, and each
// failure, of the encoder or of a write, is false with one line; the
// caller's output is then not to be kept (FileOutput discards it).
#ifndef RAZORI_RENDERER_CAIRO_RASTER_FILES_H
#define RAZORI_RENDERER_CAIRO_RASTER_FILES_H

#include <cairo.h>

#include <optional>
#include <string>

#include "host/output.h"
#include "renderer/core/options.h"
#include "renderer/core/page.h"

namespace razori::render {

// What a raster file is asked besides its pixels.
struct RasterFileOptions {
    Format format = Format::Png;
    double dpiX = 72;
    double dpiY = 72;
    int quality = 0;  // RenderOptions::quality
    // JPEG: the colour the page is laid on (none: white).
    std::optional<Background> background;
    // PNG: threads the page may be compressed on, as it was drawn on.
    int threads = 1;
};

RasterFileOptions RasterFileOptionsOf(Format format, const Page& page,
                                      const RenderOptions& options);

// The JPEG quality when none is asked.
constexpr int kDefaultJpegQuality = 90;

// Writes the surface's pixels as the format into `output`; false with the
// reason and its kind (CannotWrite for a write that failed, OutOfMemory,
// Other). JPEG lays the surface on its opaque background first, in place.
bool WriteRaster(cairo_surface_t* surface, const RasterFileOptions& options, Output& output,
                 std::string* error, Failure* failure);

}  // namespace razori::render

#endif
