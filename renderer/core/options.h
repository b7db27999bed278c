// What a rendering is asked for and what it gives: the formats, the
// options (the page colour, the SVG text form, the limits, the QuickTime
// decoder the caller hands in), the result, and the raster of a rendering
// into memory. The words the portable core and its callers share; the
// calls that render are cairo/render.h's (natively), svg_only/render.h's
// (a build without cairo) and draw.h's SVG document (everywhere).
#ifndef RAZORI_RENDERER_CORE_OPTIONS_H
#define RAZORI_RENDERER_CORE_OPTIONS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "host/output.h"
#include "host/session.h"

namespace razori::render {

using host::FileOutput;
using host::Output;
using host::StringOutput;

enum class Format { Png, Svg, Pdf, Jpeg, Webp, Tiff };

// Drawn as a raster of pixels (PNG, JPEG, WebP, TIFF: dpi, scale, width and
// height size it), rather than as a vector page in points (SVG, PDF).
bool IsRaster(Format format);

// How SVG output writes text: as <text> in the font families of the plan
// (searchable, laid out by the viewer's fonts), or as the outlines of the
// glyphs of this machine's fonts, through cairo (the same look in every
// viewer).
enum class SvgText { Text, Glyphs };
// "text", "cairo"; nullopt for anything else.
std::optional<SvgText> SvgTextFromName(const std::string& name);

// Which writer makes PDF: the renderer's own, which writes each element as
// it is drawn (memory bounded whatever the picture), or cairo's PDF surface,
// which records the page until it ends.
enum class PdfWriterKind { Own, Cairo };
// "own", "cairo"; nullopt for anything else.
std::optional<PdfWriterKind> PdfWriterFromName(const std::string& name);

// "png", "svg", "pdf", "jpeg" or "jpg", "webp", "tiff" or "tif" (any
// case); nullopt for anything else.
std::optional<Format> FormatFromName(const std::string& name);
// The format an output path names by its extension.
std::optional<Format> FormatFromPath(const std::string& path);
// "png", "svg", "pdf", "jpg", "webp", "tiff"
const char* FormatExtension(Format format);
// "PNG", "SVG", "PDF", "JPEG", "WebP", "TIFF": for messages.
const char* FormatTitle(Format format);

// The page colour: 0xRRGGBB, and how opaque it is (255: fully).
struct Background {
    uint32_t rgb = 0xFFFFFF;
    uint8_t alpha = 255;
};
// A CSS colour: one of its names (white, navy, rebeccapurple ...), #RGB, #RGBA,
// #RRGGBB, #RRGGBBAA (or the same without #); "none" or "transparent"
// resets *out. False for anything else.
bool ParseBackground(const std::string& text, std::optional<Background>* out);

// What one conversion may take, checked before the memory is taken. The
// defaults are beyond what any real picture needs; past one, what would
// exceed it is left out with a message and the conversion fails (the rest
// is still drawn).
struct Limits {
    // Pixels of the largest raster of any kind: the page, a glyph, a pattern
    // tile, an embedded bitmap, a QuickTime frame.
    uint64_t maxPixels = uint64_t{1} << 26;
    // Memory of one conversion, in bytes. It also bounds the pixels of the
    // images a picture decodes, all together (an eighth of it, at 4 bytes a
    // pixel: a PDF keeps every image until its page is written), and the
    // rasters PDF falls back to for what it cannot express.
    uint64_t maxMemory = uint64_t{1} << 30;
    // Seconds of one conversion; 0 for no limit. Past it the drawing stops
    // there and the conversion fails.
    double seconds = 0;

    // Decoded image pixels a picture may hold in all.
    uint64_t maxDecodedPixels() const { return maxMemory / 8; }
};

struct Image;
struct QuickTimeSource;
struct QuickTimeFlaws;
// Decodes a QuickTime image (quicktime.h): the image, or null with the
// reason in *error and the flaws in *flaws (which may be null).
using QuickTimeDecoder = std::shared_ptr<Image> (*)(const QuickTimeSource& source,
                                                    std::string* error, QuickTimeFlaws* flaws);

// The longest side of a raster page: cairo's image surfaces stop there.
constexpr int kMaxRasterSide = 32767;

struct RenderOptions {
    Format format = Format::Png;
    // Raster output: pixels per inch of the frame; 0 (auto): the picture's
    // own resolution where its header gives one above 72 dpi (a pixel a
    // unit, as a bitmap's own pixels), else 72.
    double dpi = 72;
    double scale = 1;  // raster output: a further factor
    // Raster output: the image's width and height in pixels, either alone
    // keeping the frame's proportions; 0 for none (dpi and scale decide).
    int width = 0;
    int height = 0;
    std::optional<Background> background;  // none: transparent
    // JPEG and WebP: 1 to 100; 0, the format's default: JPEG at 90, WebP
    // lossless (the PNG's pixels exactly). JPEG has no alpha: its page is
    // laid on the background's colour, opaque, or on white when there is
    // none. Other formats do not use it.
    int quality = 0;
    // Raster output: text drawn by cairo_show_glyphs itself rather than from
    // the glyph images the renderer keeps (the same pixels, more slowly);
    // for comparing the two.
    bool cairoGlyphs = false;
    SvgText svgText = SvgText::Text;
    PdfWriterKind pdfWriter = PdfWriterKind::Own;
    // The filter's extended report (regions, the source rectangles and
    // transfer modes of bitmaps, QuickTime images, the resolution); off,
    // the picture is drawn from the plain report.
    bool extended = true;
    Limits limits;
    // The decoder of QuickTime images; none: they are not decoded (their
    // placeholders are drawn, or their data left to an SVG viewer). The
    // native render calls hand in libavcodec's.
    QuickTimeDecoder quickTime = nullptr;
    // Raster output: threads the page is drawn with, in as many horizontal
    // bands (the same pixels in any number from 2; 1 draws the page whole);
    // 0: by the processors.
    int threads = 0;
};

// Why nothing was drawn, as callers tell it apart.
enum class Failure : uint8_t {
    None,          // something was drawn (see ok and written)
    NotAPicture,   // the filter does not read the file as a picture
    EmptyPicture,  // nothing but a header, or an empty frame
    TooLarge,      // the page would pass the limits
    CannotWrite,   // the output could not be written
    Unsupported,   // the build does not write the format asked for (SVG only, without cairo)
    OutOfMemory,
    Other
};

struct RenderResult {
    bool ok = false;
    Failure failure = Failure::None;
    std::string error;                  // why not, one line
    std::vector<std::string> warnings;  // what was drawn differently or left out
    bool written = false;               // the output exists (also for a damaged picture)
    int pixelWidth = 0;                 // raster output only
    int pixelHeight = 0;
    int page = 0;  // a book's picture: its page, from 1; 0: none
};

// A picture image in memory: cairo's premultiplied ARGB32 pixels, row by row.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace razori::render

#endif
