// The WebAssembly module's entry: a picture's bytes in, its trace (as
// `razori trace` prints it, text and JSON Lines), its embedded bitmaps'
// pixels (RGBA) and its drawing as SVG (the renderer's SVG writer, as
// `razori convert x.svg` writes it) out. The SVG's images are PNG files
// inline (the host's encoder over zlib, the bytes the native command
// writes), or, when asked, each named "razori-image:N" in the document and
// handed out as RGBA; or the drawing as a canvas's commands
// (canvas_commands.h), which the wrapper draws on an OffscreenCanvas for a
// PNG. The filter is linked in; the page or Node reads the results out of
// the module's memory through the accessors below.
//
//   RazoriWebResult* r = razori_web_open(bytes, size, RAZORI_WEB_TEXT | RAZORI_WEB_IMAGES,
//                                        maxPixels, maxMemory, seconds);
//   razori_web_text(r), razori_web_image_count(r), razori_web_image_pixels(r, 0) ...
//   razori_web_svg(r), razori_web_svg_image_pixels(r, 0) ...
//   razori_web_close(r);
//
// An allocation that fails (the module's memory is at its maximum) ends the
// call it happened in: the new-handler below hands what the module was doing
// to the module's outOfMemory and aborts, and the wrapper starts a fresh
// module for the next picture. Emscripten's C++ exceptions are off, so
// nothing here can unwind to a caller that would carry on; the filter's own
// allocations, through malloc, return null and the filter reports them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/bitmap_image.h"
#include "host/embedded_stream.h"
#include "host/filter_library.h"
#include "host/host_file.h"
#include "renderer/core/draw.h"
#include "renderer/core/svg.h"
#include "renderer/core/svg_png.h"
#include "web/canvas_commands.h"
#include "host/session.h"
#include "host/trace.h"
#include "razori/razori.h"
#include "host/picture_stream.h"
#include "host/picture_type.h"
#include "host/png_writer.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define RAZORI_WEB_API extern "C" EMSCRIPTEN_KEEPALIVE
// How far the filter has read into the picture, for a page's progress bar:
// the module's onProgress(done, total) when one is set.
EM_JS(void, razori_web_progress, (double done, double total), {
    if (Module["onProgress"]) Module["onProgress"](done, total);
});
// No memory left: the module's outOfMemory says so, with what it was doing
// when that is known, and the module stops (its heap and stack stay as they
// were, so it is not called again).
EM_JS(void, razori_web_out_of_memory, (const char* stage), {
    var doing = UTF8ToString(stage);
    Module["outOfMemory"] = doing ? "out of memory while " + doing : "out of memory";
    abort(Module["outOfMemory"]);
});
#else
#define RAZORI_WEB_API extern "C"
static void razori_web_progress(double, double) {}
static void razori_web_out_of_memory(const char*) {}
#endif

namespace {

using namespace razori;

// What the module is doing, for the report of an allocation that failed.
const char* gStage = "";

class Stage {
public:
    explicit Stage(const char* what) : previous_(gStage) { gStage = what; }
    ~Stage() { gStage = previous_; }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

private:
    const char* previous_;
};

// operator new calls it for as long as malloc has no memory; it never
// returns. Installed as the module starts.
void OutOfMemory() {
    razori_web_out_of_memory(gStage);
    std::abort();
}
const bool kOutOfMemoryHandled = (std::set_new_handler(OutOfMemory), true);

// The limits of a drawing where the caller gives none. The pixels and the
// time are the renderer's own defaults, the memory half its gigabyte: the
// module's whole memory is at most 2 GB (MAXIMUM_MEMORY in
// web/CMakeLists.txt; a tab may be given less), and besides the drawing it
// holds the picture's bytes (twice while it is opened), the trace, the SVG
// document and a copy of each image it hands out. A WebAssembly memory
// never shrinks either: what one picture took stays taken from the tab
// until the module is dropped.
constexpr uint64_t kModuleMaxMemory = uint64_t{512} << 20;

// A limit from the wrapper: a count or a size that saturates at the type's
// largest (Infinity: no limit); not a number of 0 or more (NaN, or a
// caller that passes no limits) keeps `fallback`.
uint64_t LimitFrom(double value, uint64_t fallback) {
    if (!(value >= 0)) return fallback;
    if (value >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

render::Limits LimitsFrom(double maxPixels, double maxMemory, double seconds) {
    render::Limits limits;
    limits.maxPixels = LimitFrom(maxPixels, limits.maxPixels);
    limits.maxMemory = LimitFrom(maxMemory, kModuleMaxMemory);
    // 0 and Infinity are both no limit, as the renderer counts them.
    if (seconds >= 0) limits.seconds = std::isinf(seconds) ? 0 : seconds;
    return limits;
}

// What razori_web_open produces; the flags may be combined.
enum : uint32_t {
    kText = 1,      // the trace as text
    kJson = 2,      // the trace as JSON Lines
    kEmbedded = 4,  // the trace goes on into every embedded graphic (razori trace --embedded)
    kExtended = 8,  // the filter's extended report (razori trace --extended)
    kImages = 16,   // the embedded bitmaps and patterns decoded to RGBA
    kSvg = 32,      // the picture drawn as SVG, with the extended report as razori convert reads it
    kSvgNamed = 64,  // its images named razori-image:N and handed out as RGBA, not inline PNG
    kCanvas = 128    // the drawing as commands for a canvas (canvas_commands.h), not SVG
};

struct Image {
    uint32_t number = 0;
    uint32_t type = 0;  // EMBED_*
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // empty when not decoded (error says why) or QuickTime
    std::string error;
};

}  // namespace

struct RazoriWebResult {
    uint32_t flags = 0;
    razori::render::Limits limits;
    std::string error;  // empty: the picture was read to its end
    std::string text;
    std::string json;
    std::vector<Image> images;
    std::string svg;
    std::string svgError;  // empty: drawn to the end
    std::vector<std::string> svgWarnings;
    razori::render::NamedImages svgImages;
    razori::web::CanvasCommands canvas;
    double pageWidth = 0;  // points
    double pageHeight = 0;
};

namespace {

class Output {
public:
    Output(RazoriWebResult* result, bool tracing) : result_(result), tracing_(tracing) {}
    void take(const std::vector<host::Event>& events) {
        if (!tracing_) return;
        if (result_->flags & kText) result_->text += host::FormatTrace(events, false);
        if (result_->flags & kJson) result_->json += host::FormatTrace(events, true);
    }
    void take(const host::TraceLine& line) {
        if (!tracing_) return;
        if (result_->flags & kText) result_->text += host::TextLine(line) + "\n";
        if (result_->flags & kJson) result_->json += host::JsonLine(line) + "\n";
    }

private:
    RazoriWebResult* result_;
    bool tracing_;
};

void ToRgba(const host::BitmapImage& image, std::vector<uint8_t>* rgba) {
    rgba->resize(image.pixels.size() * 4);
    uint8_t* out = rgba->data();
    for (const host::Rgb& p : image.pixels) {
        *out++ = p.red;
        *out++ = p.green;
        *out++ = p.blue;
        *out++ = 255;
    }
}

// One embedded graphic through its own 5015 stream: traced when asked, and
// its pixels decoded when asked.
void Graphic(const std::shared_ptr<host::ByteSource>& bytes, const host::EmbeddedGraphic& g,
             RazoriWebResult* result, Image* image) {
    const bool tracing = (result->flags & kEmbedded) && (result->flags & (kText | kJson));
    const bool decoding = image != nullptr;
    Output out(result, tracing);
    if (g.type == static_cast<uint32_t>(EMBED_QUICKTIME)) {
        // Compressed data for the page to decode: its size and FNV-1a 64.
        out.take(host::QuickTimeLine(*bytes, g));
        return;
    }
    out.take(host::EmbeddedLine(g));
    if (!tracing && decoding && g.length == 0) {
        image->error = "the picture gives it no bytes (length 0)";
        return;
    }
    host::EmbeddedStream stream(&VwGetRtns, host::OneCallPerStream(result->flags & kExtended));
    host::BitmapDecoder decoder;
    const std::string error =
        host::ReadGraphic(stream, bytes, g, decoding ? &decoder : nullptr, !tracing,
                          [&](const std::vector<host::Event>& events) { out.take(events); });
    if (!decoding) return;
    if (g.length == 0) {
        image->error = "the picture gives it no bytes (length 0)";
    } else if (!error.empty()) {
        image->error = error;
    } else if (std::optional<host::BitmapImage> pixels = decoder.finish(&image->error)) {
        image->width = pixels->width;
        image->height = pixels->height;
        ToRgba(*pixels, &image->rgba);
    }
}

// A decoded image's pixels kept when it is within the limits with the
// `held` pixels of the images before it, else let go with why; the pixels
// it adds.
uint64_t Keep(Image* image, const render::Limits& limits, uint64_t held) {
    if (image->rgba.empty()) return 0;
    const uint64_t pixels = uint64_t{image->width} * image->height;
    if (pixels <= limits.maxPixels && held + pixels <= limits.maxDecodedPixels()) return pixels;
    image->error = pixels > limits.maxPixels
                       ? "left out: " + std::to_string(pixels) + " pixels, more than maxPixels (" +
                             std::to_string(limits.maxPixels) + ")"
                       : "left out: the images would hold " + std::to_string(held + pixels) +
                             " pixels in all, more than maxMemory allows (" +
                             std::to_string(limits.maxDecodedPixels()) + ")";
    std::vector<uint8_t>().swap(image->rgba);
    return 0;
}

void Read(const std::shared_ptr<host::ByteSource>& bytes, RazoriWebResult* result) {
    if (bytes->size() == 0) {
        result->error = "the file is empty";
        return;
    }
    const uint16_t fileId = host::DetectFileId(*bytes);
    const bool tracing = result->flags & (kText | kJson);
    Output out(result, tracing);

    std::vector<host::EmbeddedGraphic> graphics;
    {
        // The read loop's position in the picture, reported at every
        // hundredth of it; not the open's and section start's, which look
        // through the whole picture first.
        uint64_t nextReport = UINT64_MAX;
        host::Session session(&VwGetRtns, host::OneCallPerStream(result->flags & kExtended));
        auto take = [&](const std::vector<host::Event>& events) {
            out.take(events);
            host::CollectEmbedded(events, &graphics);
        };
        auto file = std::make_shared<host::FileObject>(bytes);
        const uint64_t size = file->size();
        file->watch([&nextReport, size, f = file.get()](const host::FileCall& call) {
            if (call.op != host::FileOp::Read || f->position() < nextReport) return;
            nextReport = f->position() + size / 100 + 1;
            razori_web_progress(static_cast<double>(f->position()), static_cast<double>(size));
        });
        // The progress bar starts again for the reading (the pre-scan of
        // the section start reads ahead).
        std::string error = host::ReadPicture(session, file, fileId, [&](const auto& events) {
            take(events);
            if (session.opened()) nextReport = 0;
        });
        if (!error.empty()) {
            result->error = error;
            return;
        }
    }

    Stage stage((result->flags & kImages) ? "decoding the images"
                                          : "reading the embedded graphics");
    // The decoded images are held together until the result is closed: the
    // drawing's limits bound them as they bound its own.
    const uint64_t allowedPixels = result->limits.maxDecodedPixels();
    uint64_t heldPixels = 0;
    for (const host::EmbeddedGraphic& g : graphics) {
        Image* image = nullptr;
        if (result->flags & kImages) {
            image = &result->images.emplace_back();
            image->number = g.number;
            image->type = g.type;
            image->offset = g.offset;
            image->length = g.length;
        }
        const bool full = image && g.type != static_cast<uint32_t>(EMBED_QUICKTIME) &&
                          heldPixels >= allowedPixels;
        Image* decoded = full ? nullptr : image;
        if (decoded || ((result->flags & kEmbedded) && tracing)) Graphic(bytes, g, result, decoded);
        if (full) {
            image->error = "left out: the images before it hold " + std::to_string(heldPixels) +
                           " pixels, as many as maxMemory allows (" +
                           std::to_string(allowedPixels) + ")";
        } else if (image) {
            heldPixels += Keep(image, result->limits, heldPixels);
        }
    }
}

// The drawing, as razori convert draws it (the extended report, no page
// colour), text as text.
void Draw(const std::shared_ptr<host::ByteSource>& bytes, RazoriWebResult* result) {
    if (bytes->size() == 0) {
        result->svgError = "the file is empty";
        return;
    }
    render::StringOutput out;
    render::RenderOptions options;
    options.format = render::Format::Svg;
    options.limits = result->limits;
    if (result->flags & kCanvas) {
        // The SVG's page and drawing, through the canvas's painter.
        const auto library = host::FilterLibrary::Linked(&VwGetRtns);
        render::RenderResult r;
        render::PictureReader picture(library, bytes, host::DetectFileId(*bytes), options.extended);
        std::optional<render::Page> page =
            render::StartPicture(picture, render::Format::Svg, options, &r);
        if (page) {
            result->pageWidth = page->width;
            result->pageHeight = page->height;
            web::CanvasPainter painter(&result->canvas);
            render::Budget budget(options.limits);
            const bool readToEnd =
                render::DrawPicture(library, bytes, options, *page, picture, painter, budget, &r);
            render::Conclude(picture, readToEnd, budget, &r);
        }
        result->svgError = r.ok ? std::string() : r.error;
        result->svgWarnings = std::move(r.warnings);
        return;
    }
    render::PngImages pngImages;
    render::SvgImages& images = (result->flags & kSvgNamed)
                                    ? static_cast<render::SvgImages&>(result->svgImages)
                                    : pngImages;
    render::RenderResult r =
        render::RenderSvgDocument(host::FilterLibrary::Linked(&VwGetRtns), bytes,
                                  host::DetectFileId(*bytes), options, out, images);
    result->svg = std::move(out.text());
    result->svgError = r.ok ? std::string() : r.error;
    result->svgWarnings = std::move(r.warnings);
}

const razori::render::Image* SvgImageAt(const RazoriWebResult* r, uint32_t i) {
    return r && i < r->svgImages.images().size() ? r->svgImages.images()[i].get() : nullptr;
}

const Image* ImageAt(const RazoriWebResult* r, uint32_t i) {
    return r && i < r->images.size() ? &r->images[i] : nullptr;
}

}  // namespace

// The picture's bytes are copied; the result lives until razori_web_close.
// The drawing's limits: maxPixels and maxMemory as render::Limits counts
// them, seconds 0 or Infinity for none; NaN (or a caller that passes only
// the first three) keeps the module's default.
RAZORI_WEB_API RazoriWebResult* razori_web_open(const uint8_t* bytes, uint32_t size, uint32_t flags,
                                                double maxPixels, double maxMemory,
                                                double seconds) {
    Stage stage("reading the picture");
    auto* result = new RazoriWebResult;
    result->flags = flags;
    result->limits = LimitsFrom(maxPixels, maxMemory, seconds);
    // The trace's read reports progress; the drawing reads the picture
    // again after it.
    std::shared_ptr<host::ByteSource> source =
        host::MemorySource(std::vector<uint8_t>(bytes, bytes + (bytes ? size : 0)));
    Read(source, result);
    if (flags & kSvg) {
        Stage drawing("drawing the picture");
        Draw(source, result);
    }
    return result;
}

RAZORI_WEB_API void razori_web_close(RazoriWebResult* r) { delete r; }

// Empty when the picture was read to its end, else one line saying why not.
RAZORI_WEB_API const char* razori_web_error(const RazoriWebResult* r) { return r->error.c_str(); }

RAZORI_WEB_API const char* razori_web_text(const RazoriWebResult* r) { return r->text.data(); }
RAZORI_WEB_API uint32_t razori_web_text_size(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->text.size());
}
RAZORI_WEB_API const char* razori_web_json(const RazoriWebResult* r) { return r->json.data(); }
RAZORI_WEB_API uint32_t razori_web_json_size(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->json.size());
}

// The embedded graphics in picture order: bitmaps, patterns and QuickTime
// images (whose compressed data are the page's to decode, at offset and
// length in the picture).
RAZORI_WEB_API uint32_t razori_web_image_count(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->images.size());
}
// 1 a bitmap, 2 a pattern, 3 a QuickTime image, 0 anything else.
RAZORI_WEB_API uint32_t razori_web_image_type(const RazoriWebResult* r, uint32_t i) {
    const Image* image = ImageAt(r, i);
    if (!image) return 0;
    if (image->type == static_cast<uint32_t>(EMBED_BITMAP)) return 1;
    if (image->type == static_cast<uint32_t>(EMBED_PATTERN)) return 2;
    if (image->type == static_cast<uint32_t>(EMBED_QUICKTIME)) return 3;
    return 0;
}
RAZORI_WEB_API uint32_t razori_web_image_offset(const RazoriWebResult* r, uint32_t i) {
    const Image* image = ImageAt(r, i);
    return image ? image->offset : 0;
}
RAZORI_WEB_API uint32_t razori_web_image_length(const RazoriWebResult* r, uint32_t i) {
    const Image* image = ImageAt(r, i);
    return image ? image->length : 0;
}
RAZORI_WEB_API uint32_t razori_web_image_width(const RazoriWebResult* r, uint32_t i) {
    const Image* image = ImageAt(r, i);
    return image ? image->width : 0;
}
RAZORI_WEB_API uint32_t razori_web_image_height(const RazoriWebResult* r, uint32_t i) {
    const Image* image = ImageAt(r, i);
    return image ? image->height : 0;
}
// width x height x 4 bytes, top row first; null when not decoded.
RAZORI_WEB_API const uint8_t* razori_web_image_pixels(const RazoriWebResult* r, uint32_t i) {
    const Image* image = ImageAt(r, i);
    return image && !image->rgba.empty() ? image->rgba.data() : nullptr;
}
// Why a bitmap or pattern was not decoded; empty when it was.
RAZORI_WEB_API const char* razori_web_image_error(const RazoriWebResult* r, uint32_t i) {
    const Image* image = ImageAt(r, i);
    return image ? image->error.c_str() : "";
}

// The module's own allocation for the picture's bytes.
RAZORI_WEB_API uint8_t* razori_web_alloc(uint32_t size) {
    Stage stage("taking in the picture");
    return new uint8_t[size ? size : 1];
}
RAZORI_WEB_API void razori_web_free(uint8_t* p) { delete[] p; }

// The drawing as an SVG document (UTF-8), empty when the picture could not
// be drawn at all; razori_web_svg_error says why it was not drawn to its end.
RAZORI_WEB_API const char* razori_web_svg(const RazoriWebResult* r) { return r->svg.data(); }
RAZORI_WEB_API uint32_t razori_web_svg_size(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->svg.size());
}
RAZORI_WEB_API const char* razori_web_svg_error(const RazoriWebResult* r) {
    return r->svgError.c_str();
}
// What was drawn differently or left out, one line each.
RAZORI_WEB_API uint32_t razori_web_svg_warning_count(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->svgWarnings.size());
}
RAZORI_WEB_API const char* razori_web_svg_warning(const RazoriWebResult* r, uint32_t i) {
    return i < r->svgWarnings.size() ? r->svgWarnings[i].c_str() : "";
}
// The images the SVG names razori-image:0, razori-image:1 ...: width x
// height x 4 bytes of straight RGBA, top row first.
RAZORI_WEB_API uint32_t razori_web_svg_image_count(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->svgImages.images().size());
}
RAZORI_WEB_API uint32_t razori_web_svg_image_width(const RazoriWebResult* r, uint32_t i) {
    const razori::render::Image* image = SvgImageAt(r, i);
    return image ? static_cast<uint32_t>(image->width) : 0;
}
RAZORI_WEB_API uint32_t razori_web_svg_image_height(const RazoriWebResult* r, uint32_t i) {
    const razori::render::Image* image = SvgImageAt(r, i);
    return image ? static_cast<uint32_t>(image->height) : 0;
}
// Converted on each call into a buffer the caller frees with razori_web_free:
// row by row straight into it, so that an image is held twice, not three
// times.
RAZORI_WEB_API uint8_t* razori_web_svg_image_rgba(const RazoriWebResult* r, uint32_t i) {
    const razori::render::Image* image = SvgImageAt(r, i);
    if (!image) return nullptr;
    Stage stage("handing out the drawing's images");
    const size_t rowBytes = static_cast<size_t>(image->width) * 4;
    auto* out = new uint8_t[image->pixels.empty() ? 1 : image->pixels.size() * 4];
    for (int y = 0; y < image->height; ++y)
        razori::render::RgbaRow(*image, y, out + static_cast<size_t>(y) * rowBytes);
    return out;
}

// PNG files of RGBA pixels by the host's encoder (the native command's
// bytes): razori_web_png and razori_web_png_size read one, empty when the
// encoder failed; razori_web_png_close frees it.
struct RazoriWebPng {
    std::string file;
};

RAZORI_WEB_API RazoriWebPng* razori_web_encode_png(const uint8_t* rgba, uint32_t width,
                                                   uint32_t height) {
    Stage stage("encoding a PNG file");
    auto* result = new RazoriWebPng;
    const bool opaque = [&] {
        const uint64_t count = uint64_t{width} * height;
        for (uint64_t i = 0; i < count; ++i)
            if (rgba[4 * i + 3] != 0xFF) return false;
        return true;
    }();
    const size_t rowBytes = size_t{width} * 4;
    host::PngPixels pixels{width, height, !opaque, [&](uint32_t y, uint8_t* out) {
                               const uint8_t* row = rgba + rowBytes * y;
                               if (!opaque) {
                                   std::copy(row, row + rowBytes, out);
                                   return;
                               }
                               for (uint32_t x = 0; x < width; ++x)
                                   for (int c = 0; c < 3; ++c) *out++ = row[4 * size_t{x} + c];
                           }};
    host::StringOutput file;
    if (host::EncodePng(pixels, host::PngEffort::Small, file))
        result->file = std::move(file.text());
    return result;
}
RAZORI_WEB_API const char* razori_web_png(const RazoriWebPng* p) { return p->file.data(); }
RAZORI_WEB_API uint32_t razori_web_png_size(const RazoriWebPng* p) {
    return static_cast<uint32_t>(p->file.size());
}
RAZORI_WEB_API void razori_web_png_close(RazoriWebPng* p) { delete p; }

// The drawing as a canvas's commands (kCanvas): the numbers, the strings
// (UTF-8), the images (as razori_web_svg_image_rgba hands them out) and
// the compressed data they name, and the page's size in points.
RAZORI_WEB_API const double* razori_web_canvas_numbers(const RazoriWebResult* r) {
    return r->canvas.numbers.data();
}
RAZORI_WEB_API uint32_t razori_web_canvas_number_count(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->canvas.numbers.size());
}
RAZORI_WEB_API double razori_web_canvas_width(const RazoriWebResult* r) { return r->pageWidth; }
RAZORI_WEB_API double razori_web_canvas_height(const RazoriWebResult* r) { return r->pageHeight; }
RAZORI_WEB_API uint32_t razori_web_canvas_string_count(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->canvas.strings.size());
}
RAZORI_WEB_API const char* razori_web_canvas_string(const RazoriWebResult* r, uint32_t i) {
    return i < r->canvas.strings.size() ? r->canvas.strings[i].data() : "";
}
RAZORI_WEB_API uint32_t razori_web_canvas_string_size(const RazoriWebResult* r, uint32_t i) {
    return i < r->canvas.strings.size() ? static_cast<uint32_t>(r->canvas.strings[i].size()) : 0;
}
RAZORI_WEB_API uint32_t razori_web_canvas_image_count(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->canvas.images.size());
}
RAZORI_WEB_API uint32_t razori_web_canvas_image_width(const RazoriWebResult* r, uint32_t i) {
    return i < r->canvas.images.size() ? static_cast<uint32_t>(r->canvas.images[i]->width) : 0;
}
RAZORI_WEB_API uint32_t razori_web_canvas_image_height(const RazoriWebResult* r, uint32_t i) {
    return i < r->canvas.images.size() ? static_cast<uint32_t>(r->canvas.images[i]->height) : 0;
}
// Converted on each call into a buffer the caller frees with razori_web_free.
RAZORI_WEB_API uint8_t* razori_web_canvas_image_rgba(const RazoriWebResult* r, uint32_t i) {
    if (i >= r->canvas.images.size()) return nullptr;
    const razori::render::Image& image = *r->canvas.images[i];
    Stage stage("handing out the drawing's images");
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    auto* out = new uint8_t[image.pixels.empty() ? 1 : image.pixels.size() * 4];
    for (int y = 0; y < image.height; ++y)
        razori::render::RgbaRow(image, y, out + static_cast<size_t>(y) * rowBytes);
    return out;
}
RAZORI_WEB_API uint32_t razori_web_canvas_data_count(const RazoriWebResult* r) {
    return static_cast<uint32_t>(r->canvas.data.size());
}
RAZORI_WEB_API const uint8_t* razori_web_canvas_data(const RazoriWebResult* r, uint32_t i) {
    return i < r->canvas.data.size() ? r->canvas.data[i].bytes.data() : nullptr;
}
RAZORI_WEB_API uint32_t razori_web_canvas_data_size(const RazoriWebResult* r, uint32_t i) {
    return i < r->canvas.data.size() ? static_cast<uint32_t>(r->canvas.data[i].bytes.size()) : 0;
}
RAZORI_WEB_API const char* razori_web_canvas_data_type(const RazoriWebResult* r, uint32_t i) {
    return i < r->canvas.data.size() ? r->canvas.data[i].mime.c_str() : "";
}
