// The cairo surfaces of a page (page.h): an image for PNG, files for PDF.
#ifndef RAZORI_HOST_RENDER_SURFACE_H
#define RAZORI_HOST_RENDER_SURFACE_H

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "host/render/page.h"
#include "host/render/render.h"
#include "host/session.h"
#include "razori/razori.h"

namespace razori::render {

// A surface of the page: an image surface for PNG (also for a raster in
// memory, path empty), a file surface for SVG and PDF. Check its status.
cairo_surface_t* CreateSurface(Format format, const std::string& path, const Page& page);

// Writes (PNG) or finishes (SVG, PDF) the surface; false with the reason.
bool FinishSurface(cairo_surface_t* surface, Format format, const std::string& path,
                   std::string* error);

}  // namespace razori::render

#endif
