// Rendering a picture natively: the host drives the filter over the file,
// resolves every embedded graphic through a 5015 stream of its own, decodes
// QuickTime images with libavcodec, and draws the items with cairo onto a
// PDF or PNG surface, or as SVG elements by the core's writer.
//
//   RenderOptions options;                       // PNG, 72 dpi, transparent
//   RenderResult r = RenderFile(library, source, RAZORI_FILE_PICT2, options, "out.png");
//   if (!r.ok) ... r.error ...
//
// The picture frame of the VectorHeader is the page, at the physical size
// the picture's resolution gives it (72 units to the inch unless an extended
// version-2 header says otherwise): SVG and PDF pages in points, raster
// images (PNG, JPEG, WebP, TIFF) by dpi and scale of that size, or by width
// and height. Options without a QuickTime decoder get libavcodec's.
//
// The raster formats are the same pixels in four files (raster_files.h):
// PNG and TIFF exactly, with their alpha; WebP exactly as well (lossless)
// unless options.quality asks for lossy at that quality; JPEG at
// options.quality (90 unless told), laid on the background's colour or on
// white, as it has no alpha. Each records the pixels per inch where its
// format can (not WebP).
//
// A book is one PDF of many pictures, a page each at its own size:
//
//   std::vector<BookPicture> pictures = ...;
//   BookResult b = RenderBookFile(pictures, options, "book.pdf");
//   if (!b.written) ... b.error ...
//   for (const RenderResult& r : b.pictures) ... r.page, r.ok, r.error, r.warnings ...
#ifndef RAZORI_RENDERER_CAIRO_RENDER_H
#define RAZORI_RENDERER_CAIRO_RENDER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/filter_library.h"
#include "host/host_file.h"
#include "renderer/core/book.h"
#include "renderer/core/options.h"

namespace razori::render {

// Renders the picture in `source`, opened with `fileId`, as options.format
// into `output`.
RenderResult RenderTo(const std::shared_ptr<host::FilterLibrary>& library,
                      const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                      const RenderOptions& options, Output& output);

// The same into the file at `path`, which appears only when something was
// drawn: until then (and when nothing could be) a file already there stays
// as it was.
RenderResult RenderFile(const std::shared_ptr<host::FilterLibrary>& library,
                        const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                        const RenderOptions& options, const std::string& path);

// The same, as a raster in memory (options.format is not used).
RenderResult RenderRaster(const std::shared_ptr<host::FilterLibrary>& library,
                          const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                          const RenderOptions& options, Raster* raster);

// The pictures as one PDF into `output` (options.format is not used): a
// page for every picture that can be drawn, the size of its frame, drawn
// as RenderTo draws it, each within options.limits of its own (its time,
// its memory, its pixels). A picture that cannot be drawn at all (not a
// picture, empty, its page too large) gets no page, and the book goes on;
// a book none of whose pictures can be drawn is not written, and fails
// with the first picture's failure.
BookResult RenderBook(const std::vector<BookPicture>& pictures, const RenderOptions& options,
                      Output& output);
// The same into the file at `path`, which appears only when the book is
// written whole.
BookResult RenderBookFile(const std::vector<BookPicture>& pictures, const RenderOptions& options,
                          const std::string& path);

// Font configuration is loaded once per process, at the first font a
// drawing asks for (safely from any thread); this loads it now, for a
// caller that would rather pay for it before the first picture.
void PrepareFonts();

}  // namespace razori::render

#endif
