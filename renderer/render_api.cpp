// The render call (razori/render.h) over the renderer: the filter linked in,
// the picture's bytes kept by its handle, every rendering a conversion of
// its own. The renderer is cairo's natively, the SVG writer alone in a build
// without cairo (RAZORI_RENDER_SVG_ONLY: the Windows DLL), by the same calls.
#include "razori/render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "host/containers/container.h"
#include "host/filter_library.h"
#include "host/host_file.h"
#include "host/picture_graphics.h"
#include "host/picture_stream.h"
#include "host/picture_type.h"
#include "host/trace.h"
#include "renderer/core/page.h"
#include "renderer/core/picture_reader.h"
#if defined(RAZORI_RENDER_SVG_ONLY)
#include "renderer/svg_only/render.h"
#else
#include "renderer/cairo/quicktime_decoder.h"
#include "renderer/cairo/render.h"
#endif
#include "razori/razori.h"

struct RazoriPicture {
    std::shared_ptr<razori::host::FilterLibrary> filter;
    std::shared_ptr<razori::host::ByteSource> bytes;
    // Its graphics, read on first use.
    std::optional<razori::host::PictureGraphics> graphics;
    uint16_t fileId = RAZORI_FILE_PICT;
    RazoriRenderStatus opened = RAZORI_RENDER_OK;  // the open's status
    RazoriPictureInfo info{};
    std::string message;
    std::vector<std::string> warnings;
    RazoriPictureSource source{};
    // The container's damage and checksums, told with every rendering.
    std::vector<std::string> containerNotes;
};

namespace {

using namespace razori;

// A copy of the bytes for the caller, malloc'd so that C may free() it too.
RazoriRenderStatus HandOut(std::string_view bytes, void** data, size_t* size) {
    void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
    if (!copy) return RAZORI_RENDER_OUT_OF_MEMORY;
    std::memcpy(copy, bytes.data(), bytes.size());
    *data = copy;
    *size = bytes.size();
    return RAZORI_RENDER_OK;
}

RazoriRenderStatus StatusOf(render::Failure failure) {
    switch (failure) {
    case render::Failure::None: return RAZORI_RENDER_OK;
    case render::Failure::NotAPicture: return RAZORI_RENDER_NOT_A_PICTURE;
    case render::Failure::EmptyPicture: return RAZORI_RENDER_EMPTY_PICTURE;
    case render::Failure::TooLarge: return RAZORI_RENDER_TOO_LARGE;
    case render::Failure::CannotWrite: return RAZORI_RENDER_CANNOT_WRITE;
    case render::Failure::Unsupported: return RAZORI_RENDER_UNSUPPORTED;
    case render::Failure::OutOfMemory: return RAZORI_RENDER_OUT_OF_MEMORY;
    case render::Failure::Other: return RAZORI_RENDER_FAILED;
    }
    return RAZORI_RENDER_FAILED;
}

// The picture's header read once, for its frame and resolution; the status
// of a picture the filter refuses, with its reason in the message.
RazoriRenderStatus Examine(RazoriPicture* p) {
    render::PictureReader reader(p->filter, p->bytes, p->fileId, true);
    if (!reader.Start()) {
        p->message = reader.error();
        return StatusOf(reader.failure());
    }
    const VectorHeader& h = reader.header();
    const render::Resolution r = render::ResolutionOf(reader.sectionCalls());
    p->info.frameLeft = h.frameLeft;
    p->info.frameTop = h.frameTop;
    p->info.frameRight = h.frameRight;
    p->info.frameBottom = h.frameBottom;
    p->info.resolutionX = r.x;
    p->info.resolutionY = r.y;
    p->info.widthPoints = (double(h.frameRight) - h.frameLeft) * 72 / r.x;
    p->info.heightPoints = (double(h.frameBottom) - h.frameTop) * 72 / r.y;
    p->info.version = host::PictureVersion(*p->bytes, p->fileId);
    p->info.fileId = p->fileId;
    return RAZORI_RENDER_OK;
}

// A picture of the bytes (none, or none at all: `why` not), with its
// open's status and message whatever they are.
RazoriRenderStatus Open(std::shared_ptr<host::ByteSource> bytes, const std::string& why,
                        uint16_t fileId, RazoriPicture** picture) {
    auto p = std::make_unique<RazoriPicture>();
    p->filter = host::FilterLibrary::Linked(&VwGetRtns);
    if (!bytes || bytes->size() == 0) {
        p->message = why;
        p->opened = RAZORI_RENDER_CANNOT_READ;
    } else {
        p->bytes = std::move(bytes);
        p->fileId = fileId ? fileId : host::DetectFileId(*p->bytes);
        // fontconfig's configuration is read when the first text is drawn
        // (once, whatever the threads): a picture without text, or one that
        // is only examined, does not wait for it.
        p->opened = Examine(p.get());
    }
    *picture = p.release();
    return (*picture)->opened;
}

constexpr RazoriContainerKind kContainerKinds[] = {
    RAZORI_CONTAINER_NONE,        RAZORI_CONTAINER_RESOURCE_FORK, RAZORI_CONTAINER_APPLESINGLE,
    RAZORI_CONTAINER_APPLEDOUBLE, RAZORI_CONTAINER_MACBINARY,     RAZORI_CONTAINER_BINHEX,
};

// The container's pictures, decoded within what one rendering may take.
host::Container ContainerOf(const std::shared_ptr<host::ByteSource>& bytes) {
    return host::OpenContainer(bytes, {render::RenderOptions().limits.maxMemory});
}

// Picture `index` of the file's bytes (see Open); a container without
// pictures is a picture that failed to open, saying what the file is.
RazoriRenderStatus OpenAt(std::shared_ptr<host::ByteSource> bytes, const std::string& why,
                          size_t index, uint16_t fileId, RazoriPicture** picture) {
    if (!bytes || bytes->size() == 0) return Open(nullptr, why, fileId, picture);
    host::Container c = ContainerOf(bytes);
    if (c.pictures.empty() && index == 0) {
        auto p = std::make_unique<RazoriPicture>();
        p->filter = host::FilterLibrary::Linked(&VwGetRtns);
        p->opened = RAZORI_RENDER_NOT_A_PICTURE;
        p->message = std::string("a ") + host::ContainerKindName(c.kind) +
                     " file without a picture" + (c.damage.empty() ? "" : " (" + c.damage + ")");
        p->source.container = kContainerKinds[static_cast<size_t>(c.kind)];
        *picture = p.release();
        return RAZORI_RENDER_NOT_A_PICTURE;
    }
    if (index >= c.pictures.size()) return RAZORI_RENDER_BAD_ARGUMENT;
    const host::ContainedPicture& held = c.pictures[index];
    const RazoriRenderStatus status = Open(held.bytes, why, fileId, picture);
    RazoriPicture* p = *picture;
    RazoriPictureSource& s = p->source;
    s.container = kContainerKinds[static_cast<size_t>(c.kind)];
    s.resource = held.resource;
    s.resourceId = held.id;
    std::snprintf(s.name, sizeof s.name, "%s", held.name.c_str());
    std::snprintf(s.suffix, sizeof s.suffix, "%s", host::PictureSuffix(held).c_str());
    s.size = held.bytes->size();
    s.index = index;
    s.count = c.pictures.size();
    const std::string what = c.kind == host::ContainerKind::ResourceFork
                                 ? std::string("the resource fork")
                                 : std::string("the ") + host::ContainerKindName(c.kind) + " file";
    for (const std::string& w : c.warnings) p->containerNotes.push_back(what + ": " + w);
    if (!c.damage.empty()) p->containerNotes.push_back(what + " is damaged: " + c.damage);
    return status;
}

RazoriRenderStatus CountOf(std::shared_ptr<host::ByteSource> bytes, size_t* count) {
    *count = 0;
    if (!bytes || bytes->size() == 0) return RAZORI_RENDER_CANNOT_READ;
    const host::Container c = ContainerOf(bytes);
    *count = c.pictures.size();
    return c.damage.empty() ? RAZORI_RENDER_OK : RAZORI_RENDER_DAMAGED;
}

// The options as the renderer takes them; false for values out of range.
bool OptionsOf(const RazoriRenderOptions* o, render::RenderOptions* out) {
    RazoriRenderOptions given;
    razori_render_default_options(&given);
    if (o) std::memcpy(&given, o, std::min<size_t>(o->size, sizeof given));
    auto within = [](double v, double low, double high) {
        return std::isfinite(v) && v >= low && v <= high;
    };
    if (!(given.dpi == 0 || within(given.dpi, 1, 10000)) ||
        !(given.scale > 0 && given.scale <= 1000) || given.format < RAZORI_RENDER_FORMAT_PNG ||
        given.format > RAZORI_RENDER_FORMAT_TIFF || given.background < -1 ||
        given.background > 0xFFFFFF || !(given.seconds >= 0) || given.maxPixels == 0 ||
        given.maxMemory == 0 || given.width < 0 || given.width > render::kMaxRasterSide ||
        given.height < 0 || given.height > render::kMaxRasterSide || given.backgroundAlpha < 0 ||
        given.backgroundAlpha > 255 || given.quality < 0 || given.quality > 100 ||
        given.pdfWriter < 0 || given.pdfWriter > 1 || given.threads < 0 ||
        given.threads > 256)
        return false;
    static constexpr render::Format kFormats[] = {render::Format::Png,  render::Format::Svg,
                                                  render::Format::Pdf,  render::Format::Jpeg,
                                                  render::Format::Webp, render::Format::Tiff};
    out->format = kFormats[given.format];
    out->dpi = given.dpi;
    out->scale = given.scale;
    if (given.background >= 0)
        out->background = render::Background{static_cast<uint32_t>(given.background),
                                             static_cast<uint8_t>(given.backgroundAlpha)};
    out->width = given.width;
    out->height = given.height;
    out->svgText = given.svgGlyphs ? render::SvgText::Glyphs : render::SvgText::Text;
    out->extended = given.plainReport == 0;
    out->limits.maxPixels = given.maxPixels;
    out->limits.maxMemory = given.maxMemory;
    out->limits.seconds = given.seconds;
    out->quality = given.quality;
    out->pdfWriter = given.pdfWriter ? render::PdfWriterKind::Cairo : render::PdfWriterKind::Own;
    out->threads = given.threads;
    return true;
}

RazoriRenderStatus Conclude(RazoriPicture* p, const render::RenderResult& r) {
    p->message = r.error;
    p->warnings = p->containerNotes;
    p->warnings.insert(p->warnings.end(), r.warnings.begin(), r.warnings.end());
    if (r.ok) return RAZORI_RENDER_OK;
    if (r.written) return RAZORI_RENDER_DAMAGED;
    RazoriRenderStatus status = StatusOf(r.failure);
    return status == RAZORI_RENDER_OK ? RAZORI_RENDER_FAILED : status;
}

template <typename Render>
RazoriRenderStatus Rendering(RazoriPicture* p, const RazoriRenderOptions* options,
                             Render&& render) {
    if (!p) return RAZORI_RENDER_BAD_ARGUMENT;
    if (p->opened != RAZORI_RENDER_OK) return p->opened;  // its message stays
    p->message.clear();
    p->warnings.clear();
    render::RenderOptions o;
    if (!OptionsOf(options, &o)) {
        p->message = "an option is out of range";
        return RAZORI_RENDER_BAD_ARGUMENT;
    }
    try {
        return Conclude(p, render(o));
    } catch (const std::bad_alloc&) {
        p->message = "out of memory";
        return RAZORI_RENDER_OUT_OF_MEMORY;
    }
}

// The picture's graphics, read once; null (with the status) when it has
// none to give.
const host::PictureGraphics* Graphics(RazoriPicture* p, RazoriRenderStatus* status) {
    *status = p ? p->opened : RAZORI_RENDER_BAD_ARGUMENT;
    if (*status != RAZORI_RENDER_OK) return nullptr;
    if (!p->graphics) p->graphics = host::ReadGraphics(p->filter, p->bytes, p->fileId, true);
    return &*p->graphics;
}

const host::EmbeddedGraphic* GraphicAt(RazoriPicture* p, size_t index, RazoriRenderStatus* status) {
    const host::PictureGraphics* g = Graphics(p, status);
    if (!g) return nullptr;
    if (index >= g->graphics.size()) {
        *status = RAZORI_RENDER_BAD_ARGUMENT;
        return nullptr;
    }
    return &g->graphics[index];
}

bool IsQuickTime(const host::EmbeddedGraphic& g) {
    return g.type == static_cast<uint32_t>(EMBED_QUICKTIME);
}

// Straight RGBA of a decoded image; the status of one that could not be.
RazoriRenderStatus Pixels(RazoriPicture* p, const host::EmbeddedGraphic& g,
                          std::vector<uint8_t>* rgba, uint32_t* width, uint32_t* height) {
    const render::Limits limits;
    if (!IsQuickTime(g)) {
        std::optional<host::BitmapImage> image =
            host::DecodeGraphic(p->filter, p->bytes, g, &p->message);
        if (!image) return RAZORI_RENDER_DAMAGED;
        *width = image->width;
        *height = image->height;
        rgba->reserve(image->pixels.size() * 4);
        for (const host::Rgb& c : image->pixels)
            rgba->insert(rgba->end(), {c.red, c.green, c.blue, 255});
        return RAZORI_RENDER_OK;
    }
    const VaQuickTime* record = p->graphics->quickTimeOf(g.index);
    std::vector<uint8_t> description, data;
    if (!record ||
        !host::ReadRange(*p->bytes, record->image.descriptionOffset,
                         record->image.descriptionLength, &description) ||
        !host::ReadRange(*p->bytes, record->image.dataOffset, record->image.dataLength, &data)) {
        p->message = "its description or data lie past the end of the file";
        return RAZORI_RENDER_DAMAGED;
    }
    render::QuickTimeSource source = render::SourceOf(record->image, description, data);
    source.maxPixels = limits.maxPixels;
    render::QuickTimeFlaws flaws;
    std::shared_ptr<render::Image> image = render::DecodeQuickTime(source, &p->message, &flaws);
    if (!image) return flaws.unsupported ? RAZORI_RENDER_FAILED : RAZORI_RENDER_DAMAGED;
    *width = static_cast<uint32_t>(image->width);
    *height = static_cast<uint32_t>(image->height);
    rgba->resize(image->pixels.size() * 4);
    for (int y = 0; y < image->height; ++y)
        render::RgbaRow(*image, y, rgba->data() + size_t(y) * image->width * 4);
    return flaws.concealed ? RAZORI_RENDER_DAMAGED : RAZORI_RENDER_OK;
}

}  // namespace

extern "C" {

const char* razori_render_status_text(RazoriRenderStatus status) {
    switch (status) {
    case RAZORI_RENDER_OK: return "rendered";
    case RAZORI_RENDER_DAMAGED:
        return "rendered, but the picture is damaged or parts were left out";
    case RAZORI_RENDER_NOT_A_PICTURE: return "not a QuickDraw picture";
    case RAZORI_RENDER_EMPTY_PICTURE: return "an empty picture";
    case RAZORI_RENDER_CANNOT_READ: return "the picture cannot be read";
    case RAZORI_RENDER_CANNOT_WRITE: return "the output cannot be written";
    case RAZORI_RENDER_TOO_LARGE: return "the drawing would pass the limits";
    case RAZORI_RENDER_OUT_OF_MEMORY: return "out of memory";
    case RAZORI_RENDER_BAD_ARGUMENT: return "a bad argument";
    case RAZORI_RENDER_FAILED: return "the picture could not be rendered";
    case RAZORI_RENDER_UNSUPPORTED: return "a format this build does not write";
    }
    return "an unknown status";
}

void razori_render_default_options(RazoriRenderOptions* options) {
    if (!options) return;
    const render::RenderOptions defaults;
    *options = RazoriRenderOptions{};
    options->size = sizeof *options;
    options->format = RAZORI_RENDER_FORMAT_PNG;
    options->dpi = 0;  // auto: as razori convert draws
    options->scale = defaults.scale;
    options->background = 0xFFFFFF;
    options->backgroundAlpha = 255;
    options->maxPixels = defaults.limits.maxPixels;
    options->maxMemory = defaults.limits.maxMemory;
    options->seconds = defaults.limits.seconds;
    options->quality = defaults.quality;
    options->threads = defaults.threads;
}

const char* razori_render_unsupported(const RazoriRenderOptions* options) {
#if defined(RAZORI_RENDER_SVG_ONLY)
    render::RenderOptions o;
    if (!OptionsOf(options, &o)) return nullptr;  // out of range, not a matter of the build
    return render::Unwritable(o);
#else
    (void)options;
    return nullptr;
#endif
}

int razori_render_parse_background(const char* text, RazoriRenderOptions* options) {
    if (!text || !options) return 0;
    std::optional<render::Background> parsed;
    if (!render::ParseBackground(text, &parsed)) return 0;
    options->background = parsed ? static_cast<int32_t>(parsed->rgb) : -1;
    options->backgroundAlpha = parsed ? parsed->alpha : 255;
    return 1;
}

RazoriRenderStatus razori_picture_open_file(const char* path, RazoriPicture** picture) {
    return razori_picture_open_file_as(path, 0, picture);
}

RazoriRenderStatus razori_picture_open_file_as(const char* path, uint16_t fileId,
                                               RazoriPicture** picture) {
    return razori_picture_open_file_at(path, 0, fileId, picture);
}

RazoriRenderStatus razori_picture_open_file_at(const char* path, size_t index, uint16_t fileId,
                                               RazoriPicture** picture) {
    if (!picture) return RAZORI_RENDER_BAD_ARGUMENT;
    *picture = nullptr;
    if (!path) return RAZORI_RENDER_BAD_ARGUMENT;
    try {
        // A pipe is read into memory, within what one rendering may take.
        host::SourceOpen source =
            host::OpenDiskSource(path, render::RenderOptions().limits.maxMemory);
        const std::string why =
            source.source ? "the file is empty" : "cannot open: " + source.error;
        return OpenAt(std::move(source.source), why, index, fileId, picture);
    } catch (const std::bad_alloc&) {
        return RAZORI_RENDER_OUT_OF_MEMORY;
    }
}

RazoriRenderStatus razori_picture_count_file(const char* path, size_t* count) {
    if (!path || !count) return RAZORI_RENDER_BAD_ARGUMENT;
    *count = 0;
    try {
        host::SourceOpen source =
            host::OpenDiskSource(path, render::RenderOptions().limits.maxMemory);
        return CountOf(std::move(source.source), count);
    } catch (const std::bad_alloc&) {
        return RAZORI_RENDER_OUT_OF_MEMORY;
    }
}

RazoriRenderStatus razori_picture_count_memory(const void* data, size_t size, size_t* count) {
    if (!count || (!data && size)) return RAZORI_RENDER_BAD_ARGUMENT;
    *count = 0;
    try {
        return CountOf(host::BorrowedSource({static_cast<const uint8_t*>(data), size}), count);
    } catch (const std::bad_alloc&) {
        return RAZORI_RENDER_OUT_OF_MEMORY;
    }
}

RazoriRenderStatus razori_picture_source(const RazoriPicture* picture,
                                         RazoriPictureSource* source) {
    if (!picture || !source) return RAZORI_RENDER_BAD_ARGUMENT;
    *source = picture->source;
    return RAZORI_RENDER_OK;
}

RazoriRenderStatus razori_picture_open_memory(const void* data, size_t size,
                                              RazoriPicture** picture) {
    return razori_picture_open_memory_as(data, size, 0, picture);
}

RazoriRenderStatus razori_picture_open_memory_as(const void* data, size_t size, uint16_t fileId,
                                                 RazoriPicture** picture) {
    return razori_picture_open_memory_at(data, size, 0, fileId, picture);
}

RazoriRenderStatus razori_picture_open_memory_at(const void* data, size_t size, size_t index,
                                                 uint16_t fileId, RazoriPicture** picture) {
    if (!picture) return RAZORI_RENDER_BAD_ARGUMENT;
    *picture = nullptr;
    if (!data && size) return RAZORI_RENDER_BAD_ARGUMENT;
    try {
        const auto* bytes = static_cast<const uint8_t*>(data);
        return OpenAt(host::MemorySource(std::vector<uint8_t>(bytes, bytes + size)),
                      "the picture is empty", index, fileId, picture);
    } catch (const std::bad_alloc&) {
        return RAZORI_RENDER_OUT_OF_MEMORY;
    }
}

void razori_picture_close(RazoriPicture* picture) { delete picture; }

RazoriRenderStatus razori_picture_info(const RazoriPicture* picture, RazoriPictureInfo* info) {
    if (!picture || !info) return RAZORI_RENDER_BAD_ARGUMENT;
    *info = picture->info;
    return picture->opened;
}

RazoriRenderStatus razori_picture_render_file(RazoriPicture* picture,
                                              const RazoriRenderOptions* options,
                                              const char* path) {
    if (!path) return RAZORI_RENDER_BAD_ARGUMENT;
    return Rendering(picture, options, [&](const render::RenderOptions& o) {
        return render::RenderFile(picture->filter, picture->bytes, picture->fileId, o, path);
    });
}

RazoriRenderStatus razori_picture_render_memory(RazoriPicture* picture,
                                                const RazoriRenderOptions* options, void** data,
                                                size_t* size) {
    if (!data || !size) return RAZORI_RENDER_BAD_ARGUMENT;
    *data = nullptr;
    *size = 0;
    return Rendering(picture, options, [&](const render::RenderOptions& o) {
        host::StringOutput out;
        render::RenderResult r =
            render::RenderTo(picture->filter, picture->bytes, picture->fileId, o, out);
        if (r.written && HandOut(out.text(), data, size) != RAZORI_RENDER_OK)
            throw std::bad_alloc();
        return r;
    });
}

void razori_render_free(void* data) { std::free(data); }

RazoriRenderStatus razori_picture_trace(RazoriPicture* picture, uint32_t flags, void** data,
                                        size_t* size) {
    if (!picture || !data || !size) return RAZORI_RENDER_BAD_ARGUMENT;
    *data = nullptr;
    *size = 0;
    if (picture->opened != RAZORI_RENDER_OK) return picture->opened;
    try {
        const bool json = flags & RAZORI_TRACE_JSON;
        host::Session session(picture->filter,
                              host::OneCallPerStream((flags & RAZORI_TRACE_EXTENDED) != 0));
        std::string trace;
        bool damaged = false;
        const std::string error =
            host::ReadPicture(session, std::make_shared<host::FileObject>(picture->bytes),
                              picture->fileId, [&](const std::vector<host::Event>& events) {
                                  trace += host::FormatTrace(events, json);
                                  for (const host::Event& e : events)
                                      damaged = damaged || e.is(SO_ABORT);
                              });
        picture->message = error;
        if (!error.empty()) return RAZORI_RENDER_FAILED;
        RazoriRenderStatus status = HandOut(trace, data, size);
        if (status == RAZORI_RENDER_OK && damaged) {
            picture->message = "the picture data are cut short or damaged";
            status = RAZORI_RENDER_DAMAGED;
        }
        return status;
    } catch (const std::bad_alloc&) {
        return RAZORI_RENDER_OUT_OF_MEMORY;
    }
}

size_t razori_picture_image_count(RazoriPicture* picture) {
    RazoriRenderStatus status;
    try {
        const host::PictureGraphics* g = Graphics(picture, &status);
        return g ? g->graphics.size() : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

RazoriRenderStatus razori_picture_image_info(RazoriPicture* picture, size_t index,
                                             RazoriImageInfo* info) {
    if (!info) return RAZORI_RENDER_BAD_ARGUMENT;
    RazoriRenderStatus status;
    const host::EmbeddedGraphic* g = GraphicAt(picture, index, &status);
    if (!g) return status;
    *info = RazoriImageInfo{};
    // Numbered as razori bitmaps numbers them: QuickTime images apart.
    for (size_t i = 0; i < index; ++i)
        info->number += IsQuickTime(picture->graphics->graphics[i]) == IsQuickTime(*g);
    info->kind = IsQuickTime(*g)                                   ? RAZORI_IMAGE_QUICKTIME
                 : g->type == static_cast<uint32_t>(EMBED_PATTERN) ? RAZORI_IMAGE_PATTERN
                                                                   : RAZORI_IMAGE_BITMAP;
    info->offset = g->offset;
    info->length = g->length;
    info->width = g->width;
    info->height = g->height;
    if (const VaQuickTime* q = picture->graphics->quickTimeOf(g->index); q && IsQuickTime(*g)) {
        const std::string codec = render::FourCharCode(q->image.codecType);
        std::memcpy(info->codec, codec.data(), 4);
        info->width = q->image.width;
        info->height = q->image.height;
    }
    return RAZORI_RENDER_OK;
}

RazoriRenderStatus razori_picture_image_pixels(RazoriPicture* picture, size_t index, void** rgba,
                                               uint32_t* width, uint32_t* height) {
    if (!rgba || !width || !height) return RAZORI_RENDER_BAD_ARGUMENT;
    *rgba = nullptr;
    *width = *height = 0;
    try {
        RazoriRenderStatus status;
        const host::EmbeddedGraphic* g = GraphicAt(picture, index, &status);
        if (!g) return status;
        picture->message.clear();
        std::vector<uint8_t> pixels;
        status = Pixels(picture, *g, &pixels, width, height);
        if (pixels.empty()) return status;
        size_t size = 0;
        RazoriRenderStatus handed =
            HandOut(std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()),
                    rgba, &size);
        return handed == RAZORI_RENDER_OK ? status : handed;
    } catch (const std::bad_alloc&) {
        return RAZORI_RENDER_OUT_OF_MEMORY;
    }
}

RazoriRenderStatus razori_picture_image_data(RazoriPicture* picture, size_t index, void** data,
                                             size_t* size) {
    if (!data || !size) return RAZORI_RENDER_BAD_ARGUMENT;
    *data = nullptr;
    *size = 0;
    try {
        RazoriRenderStatus status;
        const host::EmbeddedGraphic* g = GraphicAt(picture, index, &status);
        if (!g) return status;
        uint64_t offset = g->offset, length = g->length;
        if (const VaQuickTime* q = picture->graphics->quickTimeOf(g->index); q && IsQuickTime(*g)) {
            offset = q->image.dataOffset;
            length = q->image.dataLength;
        }
        std::vector<uint8_t> bytes;
        if (!host::ReadRange(*picture->bytes, offset, static_cast<uint32_t>(length), &bytes)) {
            picture->message = "its bytes lie past the end of the file";
            return RAZORI_RENDER_DAMAGED;
        }
        return HandOut(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       data, size);
    } catch (const std::bad_alloc&) {
        return RAZORI_RENDER_OUT_OF_MEMORY;
    }
}

RazoriRenderStatus razori_render_pdf_book(RazoriPicture* const* pictures, size_t count,
                                          const RazoriRenderOptions* options, const char* path,
                                          RazoriRenderStatus* statuses) {
    auto all = [&](RazoriRenderStatus status) {
        for (size_t i = 0; statuses && i < count; ++i) statuses[i] = status;
        return status;
    };
    if (!pictures || count == 0 || !path) return all(RAZORI_RENDER_BAD_ARGUMENT);
    for (size_t i = 0; i < count; ++i)
        if (!pictures[i]) return all(RAZORI_RENDER_BAD_ARGUMENT);
    render::RenderOptions o;
    if (!OptionsOf(options, &o)) {
        for (size_t i = 0; i < count; ++i) pictures[i]->message = "an option is out of range";
        return all(RAZORI_RENDER_BAD_ARGUMENT);
    }
    try {
        std::vector<RazoriRenderStatus> status(count);
        std::vector<render::BookPicture> book;
        std::vector<size_t> drawn;  // the pictures the book was given, by index
        for (size_t i = 0; i < count; ++i) {
            RazoriPicture* p = pictures[i];
            status[i] = p->opened;
            if (p->opened != RAZORI_RENDER_OK) continue;  // its message stays
            p->message.clear();
            p->warnings.clear();
            book.push_back({p->filter, p->bytes, p->fileId});
            drawn.push_back(i);
        }
        RazoriRenderStatus result = status.front();
        if (!book.empty()) {
            const render::BookResult r = render::RenderBookFile(book, o, path);
            for (size_t k = 0; k < drawn.size(); ++k)
                status[drawn[k]] = Conclude(pictures[drawn[k]], r.pictures[k]);
            if (r.written) {
                result = RAZORI_RENDER_OK;
                for (RazoriRenderStatus s : status)
                    if (s != RAZORI_RENDER_OK) result = RAZORI_RENDER_DAMAGED;
            } else if (r.bookFailed) {
                result = StatusOf(r.failure);
                if (result == RAZORI_RENDER_OK) result = RAZORI_RENDER_FAILED;
            } else {
                result = status.front();
            }
        }
        if (statuses) std::copy(status.begin(), status.end(), statuses);
        return result;
    } catch (const std::bad_alloc&) {
        return all(RAZORI_RENDER_OUT_OF_MEMORY);
    }
}

const char* razori_picture_message(const RazoriPicture* picture) {
    return picture ? picture->message.c_str() : "";
}

size_t razori_picture_warning_count(const RazoriPicture* picture) {
    return picture ? picture->warnings.size() : 0;
}

const char* razori_picture_warning(const RazoriPicture* picture, size_t index) {
    if (!picture || index >= picture->warnings.size()) return nullptr;
    return picture->warnings[index].c_str();
}

}  // extern "C"
