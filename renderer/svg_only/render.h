// Rendering a picture in a build without cairo (the Windows one): SVG by the
// core's writer, its images inline as PNG files (host/png_writer.h, over
// zlib there), QuickTime images left to the viewer as their JPEG, PNG or GIF
// data or drawn as the picture's placeholder. The calls of
// cairo/render.h that the render call uses, by the same names, so that
// renderer/render_api.cpp is the same over either; the raster formats, PDF
// (books too) and SVG with glyph outlines are refused, with the reason, before anything is read.
#ifndef RAZORI_RENDERER_SVG_ONLY_RENDER_H
#define RAZORI_RENDERER_SVG_ONLY_RENDER_H

#include <memory>
#include <string>

#include "host/filter_library.h"
#include "host/host_file.h"
#include "renderer/core/book.h"
#include "renderer/core/options.h"
#include "renderer/core/quicktime.h"

namespace razori::render {

// Why this build cannot render with the options (the format, the SVG text
// form), in one line; null when it can.
const char* Unwritable(const RenderOptions& options);

// As cairo/render.h's: options.format into `output`, or into the file at
// `path`, which appears only when something was drawn. A format the build
// does not write fails with Failure::Unsupported and Unwritable's reason.
RenderResult RenderTo(const std::shared_ptr<host::FilterLibrary>& library,
                      const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                      const RenderOptions& options, Output& output);
RenderResult RenderFile(const std::shared_ptr<host::FilterLibrary>& library,
                        const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                        const RenderOptions& options, const std::string& path);

// Books are PDF: refused, with Unwritable's reason for PDF, every picture
// without a page and the file not made.
BookResult RenderBookFile(const std::vector<BookPicture>& pictures, const RenderOptions& options,
                          const std::string& path);

// The SVG names its font families without asking the machine's fonts:
// nothing to prepare.
inline void PrepareFonts() {}

// No decoder: null, with the reason, and the image counted as one of a kind
// this build does not decode.
std::shared_ptr<Image> DecodeQuickTime(const QuickTimeSource& source, std::string* error,
                                       QuickTimeFlaws* flaws = nullptr);

}  // namespace razori::render

#endif
