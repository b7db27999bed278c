// What the renderer's tests share: the shipped filter, pictures rendered in
// memory, and their pixels as plain RGB.
#ifndef RAZORI_TESTS_RENDER_RENDER_SUPPORT_H
#define RAZORI_TESTS_RENDER_RENDER_SUPPORT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "renderer/cairo/render.h"
#include "host/session.h"
#include "builder/pict_builder.h"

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

inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr uint32_t kGreen = 0x00FF00;
inline constexpr uint32_t kBlue = 0x0000FF;
inline constexpr uint32_t kYellow = 0xFFFF00;
inline constexpr uint32_t kCyan = 0x00FFFF;

// The foreground and background colours as 0xRRGGBB.
void Fore(PictBuilder& p, uint32_t rgb);
void Back(PictBuilder& p, uint32_t rgb);

// A point of the raster and the colour expected there.
struct Probe {
    int x, y;
    uint32_t rgb;
};

// A picture drawn on a 100 x 100 frame and the points to look at.
struct Case {
    const char* name;
    std::function<void(PictBuilder&)> draw;
    std::vector<Probe> probes;
};

// Each probe's pixel within `tolerance` of its colour, opaque.
void ExpectProbes(const Rendered& r, const std::vector<Probe>& probes, int tolerance = 8);

// The filter beside the tests, loaded once.
const std::shared_ptr<host::FilterLibrary>& Filter();

// 72 dpi on white, unless the options say otherwise.
render::RenderOptions OnWhite(double dpi = 72);

Rendered RenderPicture(const std::vector<uint8_t>& file,
                       const render::RenderOptions& options = OnWhite(),
                       uint16_t fileId = RAZORI_FILE_PICT);

// The picture drawn on one surface of the whole page by one painter, never
// in bands (bands.h), to compare the bands with; the raster is empty when
// the picture has no page.
render::Raster RenderWhole(const std::vector<uint8_t>& file, const render::RenderOptions& options,
                           uint16_t fileId = RAZORI_FILE_PICT);
// The picture recorded and drawn in bands of `rows` rows (bands.h).
render::Raster RenderInBands(const std::vector<uint8_t>& file, int rows,
                             const render::RenderOptions& options,
                             uint16_t fileId = RAZORI_FILE_PICT);

// The picture written as SVG by the writer `text` names, drawn back to
// pixels by rsvg-convert (librsvg) at the options' resolution; nullopt
// when rsvg-convert is not installed (the caller skips).
std::optional<Rendered> RenderThroughSvg(const std::vector<uint8_t>& file, render::SvgText text,
                                         const render::RenderOptions& options = OnWhite(),
                                         uint16_t fileId = RAZORI_FILE_PICT);

// The picture written as PDF, drawn back to pixels by poppler's pdftocairo
// with its transparency (-transp) at the options' resolution; nullopt when
// pdftocairo is not installed (the caller skips).
std::optional<Rendered> RenderThroughPdf(const std::vector<uint8_t>& file,
                                         const render::RenderOptions& options = OnWhite(),
                                         uint16_t fileId = RAZORI_FILE_PICT);

// A PNG file's pixels as the raster keeps them: premultiplied 0xAARRGGBB.
bool ReadRaster(const std::string& path, render::Raster* raster);

// A fresh path in the test's temporary folder.
std::string TempPath(const std::string& name);
std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace razori::test

#endif
