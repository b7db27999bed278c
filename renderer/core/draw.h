// Drawing a picture through a painter, with nothing but the filter, the
// reference host and the renderer's own logic: the loop every output
// shares, and the SVG document of the writer that needs no drawing library
// (what the WebAssembly module makes).
//
//   StringOutput out;
//   NamedImages images;
//   RenderResult r = RenderSvgDocument(library, source, fileId, options, out, images);
#ifndef RAZORI_RENDERER_CORE_DRAW_H
#define RAZORI_RENDERER_CORE_DRAW_H

#include <functional>
#include <memory>

#include "renderer/core/budget.h"
#include "renderer/core/page.h"
#include "renderer/core/painter.h"
#include "renderer/core/picture_reader.h"
#include "renderer/core/options.h"
#include "renderer/core/svg.h"

namespace razori::render {

// Starts the picture and sizes its page in the format; nullopt with the
// reason in the result when it cannot be drawn at all.
std::optional<Page> StartPicture(PictureReader& picture, Format format,
                                 const RenderOptions& options, RenderResult* result);

// Draws the picture on the painter as the filter reports it (the page
// colour first when the options give one); nothing of the picture is kept
// but the drawing state and the caches. What is left out for a limit or
// for damage goes to the budget; the drawing stops where its time runs
// out or memory fails. False when the filter never ended the picture.
bool DrawPicture(const std::shared_ptr<host::FilterLibrary>& library,
                 const std::shared_ptr<host::ByteSource>& source, const RenderOptions& options,
                 const Page& page, PictureReader& picture, Painter& painter, Budget& budget,
                 RenderResult* result);

// The verdict on a picture drawn and written: a failure when it was not
// read to its end, is damaged, or something it holds was left out.
void Conclude(const PictureReader& picture, bool readToEnd, const Budget& budget,
              RenderResult* result);

// Makes the writer of a page.
using SvgWriterMaker = std::function<std::unique_ptr<SvgWriter>(Output&, SvgImages&, const Page&)>;

// The picture as an SVG document into `output`, its images as `images`
// names them; by the writer `make` gives, the plain SvgWriter (text as
// text) when it is empty. `written` is set when the document was ended.
RenderResult RenderSvgDocument(const std::shared_ptr<host::FilterLibrary>& library,
                               const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                               const RenderOptions& options, Output& output, SvgImages& images,
                               const SvgWriterMaker& make = {});

// What `render` draws into the file at `path`, which appears only when
// something was drawn: until then (and when nothing could be) a file
// already there stays as it was. A write that failed is the failure.
RenderResult RenderIntoFile(const std::string& path,
                            const std::function<RenderResult(Output&)>& render);

}  // namespace razori::render

#endif
