// libFuzzer target over the renderer: the input (see fuzz/render_input.h) is
// drawn through the statically linked filter into memory, with the default
// limits of a conversion. A picture that fails to draw is fine; a crash, an
// abort, a leak, a time-out or the process outgrowing libFuzzer's limits is
// a finding, and so is a result that contradicts itself (checked below).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/render_input.h"
#include "host/filter_library.h"
#include "host/host_file.h"
#include "host/output.h"
#include "renderer/cairo/render.h"
#include "platform/heap/process_heap.h"
#include "host/picture_type.h"

namespace razori::fuzz {
namespace {

uint32_t Big32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[i]);
    return v;
}

bool StartsWith(std::string_view bytes, std::string_view head) {
    return bytes.substr(0, head.size()) == head;
}

// Empty when the result holds together; otherwise what does not.
std::string Check(const render::RenderResult& r, const render::RenderOptions& options,
                  std::string_view out) {
    if (!r.ok && r.error.empty()) return "failed without saying why";
    if (r.error.find('\n') != std::string::npos) return "an error of more than one line";
    if (r.ok && !r.written) return "ok, but nothing written";
    if (heap::BytesInUse() != 0)
        return "the filter still holds " + std::to_string(heap::BytesInUse()) +
               " bytes after the conversion";
    if (!r.written) return {};
    switch (options.format) {
    case render::Format::Svg:
        if (!StartsWith(out, "<?xml") || out.find("</svg>") == std::string_view::npos)
            return "written, but not a whole SVG document";
        return {};
    case render::Format::Pdf:
        if (!StartsWith(out, "%PDF-") || out.find("%%EOF") == std::string_view::npos)
            return "written, but not a whole PDF document";
        return {};
    case render::Format::Jpeg:
        return StartsWith(out, "\xFF\xD8\xFF") ? std::string() : "written, but not a JPEG file";
    case render::Format::Webp:
        return StartsWith(out, "RIFF") && out.substr(8, 4) == "WEBP"
                   ? std::string()
                   : "written, but not a WebP file";
    case render::Format::Tiff:
        return StartsWith(out, std::string_view("II*\0", 4)) ||
                       StartsWith(out, std::string_view("MM\0*", 4))
                   ? std::string()
                   : "written, but not a TIFF file";
    case render::Format::Png: break;
    }
    // The signature, then IHDR with the width and height.
    if (out.size() < 24 || !StartsWith(out, "\x89PNG\r\n\x1a\n") || out.substr(12, 4) != "IHDR")
        return "written, but not a PNG file";
    uint32_t width = Big32(out, 16), height = Big32(out, 20);
    if (width != static_cast<uint32_t>(r.pixelWidth) ||
        height != static_cast<uint32_t>(r.pixelHeight))
        return "a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels reported as " + std::to_string(r.pixelWidth) + " x " +
               std::to_string(r.pixelHeight);
    if (uint64_t{width} * height > options.limits.maxPixels)
        return "a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, past the limit of " + std::to_string(options.limits.maxPixels);
    return {};
}

}  // namespace
}  // namespace razori::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    razori::render::PrepareFonts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace razori;
    static const auto library = host::FilterLibrary::Linked(&VwGetRtns);
    fuzz::RenderInput input = fuzz::ReadRenderInput({data, size});
    std::shared_ptr<host::ByteSource> source = host::BorrowedSource(input.picture);
    uint16_t fileId = input.fileId ? *input.fileId : host::DetectFileId(*source);
    host::StringOutput output;
    render::RenderResult r = render::RenderTo(library, source, fileId, input.options, output);
    std::string problem = fuzz::Check(r, input.options, output.text());
    if (!problem.empty()) {
        std::fprintf(stderr, "razori render run: %s (error: %s)\n", problem.c_str(),
                     r.error.c_str());
        std::abort();
    }
    return 0;
}
