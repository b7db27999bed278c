#include "renderer/svg_only/render.h"

#include <new>

#include "renderer/core/draw.h"
#include "renderer/core/quicktime_data.h"
#include "renderer/core/svg_png.h"

namespace razori::render {

namespace {

RenderResult Refused(Failure failure, std::string why) {
    RenderResult result;
    result.failure = failure;
    result.error = std::move(why);
    return result;
}

}  // namespace

const char* Unwritable(const RenderOptions& options) {
    if (options.format != Format::Svg)
        return "PNG, PDF, JPEG, WebP and TIFF need the native build of razori (with cairo); this "
               "build writes SVG";
    if (options.svgText == SvgText::Glyphs)
        return "SVG with glyph outlines needs the native build of razori (with cairo); this "
               "build writes SVG with text as text";
    return nullptr;
}

RenderResult RenderTo(const std::shared_ptr<host::FilterLibrary>& library,
                      const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                      const RenderOptions& options, Output& output) {
    if (const char* why = Unwritable(options)) return Refused(Failure::Unsupported, why);
    // What runs out of memory outside the drawing itself (the page, the
    // document's last bytes) fails the whole conversion.
    try {
        PngImages images;
        return RenderSvgDocument(library, source, fileId, options, output, images);
    } catch (const std::bad_alloc&) {
        return Refused(Failure::OutOfMemory, "out of memory");
    }
}

RenderResult RenderFile(const std::shared_ptr<host::FilterLibrary>& library,
                        const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                        const RenderOptions& options, const std::string& path) {
    // Refused before a temporary file is made beside the output.
    if (const char* why = Unwritable(options)) return Refused(Failure::Unsupported, why);
    return RenderIntoFile(
        path, [&](Output& output) { return RenderTo(library, source, fileId, options, output); });
}

BookResult RenderBookFile(const std::vector<BookPicture>& pictures, const RenderOptions& options,
                          const std::string&) {
    RenderOptions pdf = options;
    pdf.format = Format::Pdf;
    BookResult book;
    book.failure = Failure::Unsupported;
    book.error = Unwritable(pdf);
    book.bookFailed = true;
    book.pictures.assign(pictures.size(), Refused(Failure::Unsupported, book.error));
    return book;
}

std::shared_ptr<Image> DecodeQuickTime(const QuickTimeSource& source, std::string* error,
                                       QuickTimeFlaws* flaws) {
    if (error)
        *error = "QuickTime images (" + FourCharCode(source.codecType) +
                 ") are decoded by the native build of razori (with libavcodec); this build "
                 "decodes none";
    if (flaws) flaws->unsupported = true;
    return nullptr;
}

}  // namespace razori::render
