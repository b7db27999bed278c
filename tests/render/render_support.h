// What the renderer's tests share: the shipped filter, pictures rendered in
// memory, and their pixels as plain RGB.
#ifndef RAZORI_TESTS_RENDER_RENDER_SUPPORT_H
#define RAZORI_TESTS_RENDER_RENDER_SUPPORT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/render/render.h"
#include "host/session.h"

namespace razori::test {

struct Pixel {
    int red = 0, green = 0, blue = 0, alpha = 0;
};

// 0xRRGGBB as a pixel, opaque.
Pixel Opaque(uint32_t rgb);
// Within `tolerance` in every component (antialiased edges aside, the tests
// look at pixels well inside or well outside shapes).
bool Near(const Pixel& a, const Pixel& b, int tolerance = 8);
std::string Describe(const Pixel& p);

struct Rendered {
    render::RenderResult result;
    render::Raster raster;
    // The pixel at (x, y) of the raster, un-premultiplied.
    Pixel at(int x, int y) const;
};

// The filter beside the tests, loaded once.
const std::shared_ptr<host::FilterLibrary>& Filter();

// 72 dpi on white, unless the options say otherwise.
render::RenderOptions OnWhite(double dpi = 72);

Rendered RenderPicture(const std::vector<uint8_t>& file,
                       const render::RenderOptions& options = OnWhite(),
                       uint16_t fileId = RAZORI_FILE_PICT);

// The picture written as SVG by the writer `text` names, drawn back to
// pixels by rsvg-convert (librsvg) at the options' resolution; nullopt
// when rsvg-convert is not installed (the caller skips).
std::optional<Rendered> RenderThroughSvg(const std::vector<uint8_t>& file, render::SvgText text,
                                         const render::RenderOptions& options = OnWhite(),
                                         uint16_t fileId = RAZORI_FILE_PICT);

// A fresh path in the test's temporary folder.
std::string TempPath(const std::string& name);
std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace razori::test

#endif
