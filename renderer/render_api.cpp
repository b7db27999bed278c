// The render call (razori/render.h) over the renderer: the filter linked in,
// the picture's bytes kept by its handle, every rendering a conversion of
// its own.
#include "razori/render.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/filter_library.h"
#include "host/host_file.h"
#include "host/picture_type.h"
#include "renderer/core/page.h"
#include "renderer/core/picture_reader.h"
#include "renderer/cairo/render.h"
#include "razori/razori.h"

struct RazoriPicture {
    std::shared_ptr<razori::host::FilterLibrary> filter;
    std::shared_ptr<razori::host::ByteSource> bytes;
    uint16_t fileId = RAZORI_FILE_PICT;
    RazoriRenderStatus opened = RAZORI_RENDER_OK;  // the open's status
    RazoriPictureInfo info{};
    std::string message;
    std::vector<std::string> warnings;
};

namespace {

using namespace razori;

RazoriRenderStatus StatusOf(render::Failure failure) {
    switch (failure) {
    case render::Failure::None: return RAZORI_RENDER_OK;
    case render::Failure::NotAPicture: return RAZORI_RENDER_NOT_A_PICTURE;
    case render::Failure::EmptyPicture: return RAZORI_RENDER_EMPTY_PICTURE;
    case render::Failure::TooLarge: return RAZORI_RENDER_TOO_LARGE;
    case render::Failure::CannotWrite: return RAZORI_RENDER_CANNOT_WRITE;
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
        render::PrepareFonts();
        p->opened = Examine(p.get());
    }
    *picture = p.release();
    return (*picture)->opened;
}

// The options as the renderer takes them; false for values out of range.
bool OptionsOf(const RazoriRenderOptions* o, render::RenderOptions* out) {
    RazoriRenderOptions given;
    razori_render_default_options(&given);
    if (o) std::memcpy(&given, o, std::min<size_t>(o->size, sizeof given));
    auto within = [](double v, double low, double high) {
        return std::isfinite(v) && v >= low && v <= high;
    };
    if (!within(given.dpi, 1, 10000) || !(given.scale > 0 && given.scale <= 1000) ||
        given.format < RAZORI_RENDER_FORMAT_PNG || given.format > RAZORI_RENDER_FORMAT_PDF ||
        given.background < -1 || given.background > 0xFFFFFF || !(given.seconds >= 0) ||
        given.maxPixels == 0 || given.maxMemory == 0)
        return false;
    static constexpr render::Format kFormats[] = {render::Format::Png, render::Format::Svg,
                                                  render::Format::Pdf};
    out->format = kFormats[given.format];
    out->dpi = given.dpi;
    out->scale = given.scale;
    if (given.background >= 0)
        out->background = render::Background{static_cast<uint32_t>(given.background)};
    out->svgText = given.svgGlyphs ? render::SvgText::Glyphs : render::SvgText::Text;
    out->extended = given.plainReport == 0;
    out->limits.maxPixels = given.maxPixels;
    out->limits.maxMemory = given.maxMemory;
    out->limits.seconds = given.seconds;
    return true;
}

RazoriRenderStatus Conclude(RazoriPicture* p, const render::RenderResult& r) {
    p->message = r.error;
    p->warnings = r.warnings;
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
    }
    return "an unknown status";
}

void razori_render_default_options(RazoriRenderOptions* options) {
    if (!options) return;
    const render::RenderOptions defaults;
    *options = RazoriRenderOptions{};
    options->size = sizeof *options;
    options->format = RAZORI_RENDER_FORMAT_PNG;
    options->dpi = defaults.dpi;
    options->scale = defaults.scale;
    options->background = -1;
    options->maxPixels = defaults.limits.maxPixels;
    options->maxMemory = defaults.limits.maxMemory;
    options->seconds = defaults.limits.seconds;
}

RazoriRenderStatus razori_picture_open_file(const char* path, RazoriPicture** picture) {
    return razori_picture_open_file_as(path, 0, picture);
}

RazoriRenderStatus razori_picture_open_file_as(const char* path, uint16_t fileId,
                                               RazoriPicture** picture) {
    if (!picture) return RAZORI_RENDER_BAD_ARGUMENT;
    *picture = nullptr;
    if (!path) return RAZORI_RENDER_BAD_ARGUMENT;
    try {
        host::SourceOpen source = host::OpenDiskSource(path);
        const std::string why =
            source.source ? "the file is empty" : "cannot open: " + source.error;
        return Open(std::move(source.source), why, fileId, picture);
    } catch (const std::bad_alloc&) {
        return RAZORI_RENDER_OUT_OF_MEMORY;
    }
}

RazoriRenderStatus razori_picture_open_memory(const void* data, size_t size,
                                              RazoriPicture** picture) {
    if (!picture) return RAZORI_RENDER_BAD_ARGUMENT;
    *picture = nullptr;
    if (!data && size) return RAZORI_RENDER_BAD_ARGUMENT;
    try {
        const auto* bytes = static_cast<const uint8_t*>(data);
        return Open(host::MemorySource(std::vector<uint8_t>(bytes, bytes + size)),
                    "the picture is empty", 0, picture);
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
        if (r.written) {
            // malloc'd, so that a C caller may also free it with free().
            void* copy = std::malloc(out.text().size() ? out.text().size() : 1);
            if (!copy) throw std::bad_alloc();
            std::memcpy(copy, out.text().data(), out.text().size());
            *data = copy;
            *size = out.text().size();
        }
        return r;
    });
}

void razori_render_free(void* data) { std::free(data); }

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
