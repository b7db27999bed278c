// The page a picture is drawn on: its frame in picture units, what that
// makes on the surface of each format, and the surfaces themselves.
#ifndef RAZORI_HOST_RENDER_SURFACE_H
#define RAZORI_HOST_RENDER_SURFACE_H

#include <cairo.h>

#include <optional>
#include <string>

#include "host/render/render.h"
#include "razori/razori.h"

namespace razori::render {

struct Page {
    VoRect frame{};       // picture units, 72 to the inch
    double scale = 1;     // surface units per picture unit
    double width = 0;     // surface size: points for SVG and PDF, pixels for PNG
    double height = 0;
};

// The page of the frame in the format; nullopt with the reason for an empty
// frame or a raster too large to make.
std::optional<Page> PageFor(const VectorHeader& header, Format format, const RenderOptions& options,
                            std::string* error);

// A surface of the page: an image surface for PNG (also for a raster in
// memory, path empty), a file surface for SVG and PDF. Check its status.
cairo_surface_t* CreateSurface(Format format, const std::string& path, const Page& page);

// Writes (PNG) or finishes (SVG, PDF) the surface; false with the reason.
bool FinishSurface(cairo_surface_t* surface, Format format, const std::string& path,
                   std::string* error);

// The matrix from picture units to the surface.
cairo_matrix_t PageMatrix(const Page& page);

} // namespace razori::render

#endif
