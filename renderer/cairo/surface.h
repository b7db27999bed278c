// The cairo surfaces of a page (page.h): an image for the raster formats,
// a PDF surface for PDF.
#ifndef RAZORI_RENDERER_CAIRO_SURFACE_H
#define RAZORI_RENDERER_CAIRO_SURFACE_H

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "host/output.h"
#include "renderer/core/page.h"
#include "renderer/cairo/render.h"
#include "host/session.h"
#include "razori/razori.h"

namespace razori::render {

// A surface of the page: an image surface for a raster (also for a raster
// in memory), a PDF surface writing to `output`. Check its status.
cairo_surface_t* CreateSurface(Format format, Output* output, const Page& page);

// Writes the image as its raster format to `output` (raster_files.h), or
// finishes the PDF; false with the reason and its kind.
bool FinishSurface(cairo_surface_t* surface, Format format, const Page& page,
                   const RenderOptions& options, Output& output, std::string* error,
                   Failure* failure);

}  // namespace razori::render

#endif
