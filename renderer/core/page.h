// The page a picture is drawn on: its frame in picture units and what that
// makes on the surface of each format.
#ifndef RAZORI_RENDERER_CORE_PAGE_H
#define RAZORI_RENDERER_CORE_PAGE_H

#include <optional>
#include <string>
#include <vector>

#include "renderer/core/geometry.h"
#include "renderer/core/options.h"
#include "host/session.h"
#include "razori/razori.h"

namespace razori::render {

struct Page {
    VoRect frame{};     // picture units
    double scaleX = 1;  // surface units per picture unit
    double scaleY = 1;
    double width = 0;  // surface size: points for SVG and PDF, pixels for a raster
    double height = 0;
    // A raster's pixels per inch of the frame's physical size (the density
    // its file records); 0 for SVG and PDF.
    double pixelsPerInchX = 0;
    double pixelsPerInchY = 0;
    // Every picture unit is a whole number of device pixels each way (a raster).
    bool wholePixels() const;
};

// Picture units per inch: 72 unless the picture says otherwise.
struct Resolution {
    double x = 72, y = 72;
};
// The resolution the section's calls report (VA_RESOLUTION), else 72 x 72.
Resolution ResolutionOf(const std::vector<host::Event>& sectionCalls);

// The page of the frame in the format, the frame having its physical size
// by the resolution; nullopt with the reason (and its kind, EmptyPicture or
// TooLarge) for an empty frame or a raster too large to make, or for its
// format's encoder to take.
std::optional<Page> PageFor(const VectorHeader& header, const Resolution& resolution, Format format,
                            const RenderOptions& options, std::string* error,
                            Failure* failure = nullptr);

// The matrix from picture units to the surface.
Matrix PageMatrix(const Page& page);

}  // namespace razori::render

#endif
