#include "host/render/draw.h"

#include "host/render/canvas.h"
#include "host/render/images.h"

namespace razori::render {

bool DrawPicture(const std::shared_ptr<host::FilterLibrary>& library,
                 const std::shared_ptr<host::ByteSource>& source, const RenderOptions& options,
                 const Page& page, PictureReader& picture, Painter& painter, RenderResult* result) {
    // Red is the highest of the three bytes, so 0xFF8000 gives about (1, 0.5, 0). It is painted
    // before any event, which puts the whole picture on top of it.
    if (options.background) {
        uint32_t rgb = options.background->rgb;
        painter.paintPage(
            Color{(rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0});
    }
    bool readToEnd = false;
    // Declared outside the block because the canvas holds a pointer to it and its problems are
    // read after the canvas is gone.
    EmbeddedImages images(library, source, options.extended);
    {
        Canvas canvas(painter, PageMatrix(page), &images);
        // These calls were already taken from the picture before drawing, so they are applied
        // first to keep the picture's order.
        for (const host::Event& e : picture.sectionCalls()) canvas.apply(e);
        readToEnd = picture.Read([&canvas](const host::Event& e) { canvas.apply(e); });
        result->warnings = canvas.problems();
    }
    result->warnings.insert(result->warnings.end(), images.problems().begin(),
                            images.problems().end());
    return readToEnd;
}

void Conclude(const PictureReader& picture, bool readToEnd, RenderResult* result) {
    // Without a written document the error the caller has set stands.
    if (!result->written) return;
    if (!readToEnd) {
        result->error = picture.error() + "; drawn as far as it was read";
        return;
    }
    if (picture.damaged()) {
        result->error =
            "the picture data are cut short or damaged; drawn as far as they could be read";
        return;
    }
    result->ok = true;
}

RenderResult RenderSvgDocument(const std::shared_ptr<host::FilterLibrary>& library,
                               const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                               const RenderOptions& options, Output& output, SvgImages& images,
                               const SvgWriterMaker& make) {
    RenderResult result;
    PictureReader picture(library, source, fileId, options.extended);
    if (!picture.Start()) {
        result.error = picture.error();
        return result;
    }
    std::optional<Page> page = PageFor(picture.header(), ResolutionOf(picture.sectionCalls()),
                                       Format::Svg, options, &result.error);
    if (!page) return result;
    std::unique_ptr<SvgWriter> writer =
        make ? make(output, images, *page)
             : std::make_unique<SvgWriter>(output, images, page->width, page->height);
    bool readToEnd = DrawPicture(library, source, options, *page, picture, *writer, &result);
    result.written = writer->finish();
    if (!result.written) result.error = "the SVG could not be written";
    Conclude(picture, readToEnd, &result);
    return result;
}

}  // namespace razori::render
