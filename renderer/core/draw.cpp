#include "renderer/core/draw.h"

#include <new>

#include "renderer/core/canvas.h"
#include "renderer/core/images.h"

namespace razori::render {

std::optional<Page> StartPicture(PictureReader& picture, Format format,
                                 const RenderOptions& options, RenderResult* result) {
    if (!picture.Start()) {
        result->error = picture.error();
        result->failure = picture.failure();
        return std::nullopt;
    }
    return PageFor(picture.header(), ResolutionOf(picture.sectionCalls()), format, options,
                   &result->error, &result->failure);
}

bool DrawPicture(const std::shared_ptr<host::FilterLibrary>& library,
                 const std::shared_ptr<host::ByteSource>& source, const RenderOptions& options,
                 const Page& page, PictureReader& picture, Painter& painter, Budget& budget,
                 RenderResult* result) {
    if (options.background) {
        uint32_t rgb = options.background->rgb;
        painter.paintPage(
            Color{(rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0},
            options.background->alpha / 255.0);
    }
    bool readToEnd = false;
    EmbeddedImages images(library, source, options.extended, &budget, options.quickTime);
    {
        Canvas canvas(painter, PageMatrix(page), &images, &budget);
        // The items are drawn inside the filter's calls to the host, which
        // no exception may cross: a drawing that runs out of memory or time
        // stops there, and the filter reads on to the end with nothing more
        // drawn.
        bool stopped = false;
        const bool timed = budget.limits().seconds > 0;
        auto draw = [&](const host::Event& e) {
            if (stopped) return;
            if (timed && budget.expired()) {
                stopped = true;
                budget.leaveOut("the drawing took longer than " +
                                std::to_string(budget.limits().seconds) +
                                " s and stops there; the rest of the picture is not drawn");
                return;
            }
            try {
                canvas.apply(e);
            } catch (const std::bad_alloc&) {
                stopped = true;
                budget.leaveOut(
                    "out of memory while drawing; the rest of the picture is not drawn");
            }
        };
        for (const host::Event& e : picture.sectionCalls()) draw(e);
        readToEnd = picture.Read(draw);
        result->warnings = canvas.problems();
    }
    result->warnings.insert(result->warnings.end(), images.problems().begin(),
                            images.problems().end());
    return readToEnd;
}

void Conclude(const PictureReader& picture, bool readToEnd, const Budget& budget,
              RenderResult* result) {
    if (!result->written) return;
    // The first reason is the error; what else was left out is said among
    // the warnings.
    std::vector<std::string> reasons;
    if (!readToEnd) reasons.push_back(picture.error() + "; drawn as far as it was read");
    if (picture.damaged())
        reasons.push_back(
            "the picture data are cut short or damaged; drawn as far as they could be read");
    reasons.insert(reasons.end(), budget.leftOut().begin(), budget.leftOut().end());
    if (budget.unnoted())
        reasons.push_back(std::to_string(budget.unnoted()) +
                          " more parts of the picture not drawn");
    if (reasons.empty()) {
        result->ok = true;
        return;
    }
    result->error = reasons.front();
    result->warnings.insert(result->warnings.end(), reasons.begin() + 1, reasons.end());
}

RenderResult RenderSvgDocument(const std::shared_ptr<host::FilterLibrary>& library,
                               const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                               const RenderOptions& options, Output& output, SvgImages& images,
                               const SvgWriterMaker& make) {
    RenderResult result;
    PictureReader picture(library, source, fileId, options.extended);
    std::optional<Page> page = StartPicture(picture, Format::Svg, options, &result);
    if (!page) return result;
    std::unique_ptr<SvgWriter> writer =
        make ? make(output, images, *page)
             : std::make_unique<SvgWriter>(output, images, page->width, page->height);
    Budget budget(options.limits);
    bool readToEnd =
        DrawPicture(library, source, options, *page, picture, *writer, budget, &result);
    result.written = writer->finish();
    if (!result.written) {
        result.error = "the SVG could not be written";
        result.failure = Failure::CannotWrite;
    }
    Conclude(picture, readToEnd, budget, &result);
    return result;
}

RenderResult RenderIntoFile(const std::string& path,
                            const std::function<RenderResult(Output&)>& render) {
    FileOutput file(path);
    if (!file.ok()) {
        RenderResult result;
        result.error = file.error();
        result.failure = Failure::CannotWrite;
        return result;
    }
    RenderResult result = render(file);
    std::string error;
    if (result.written && !file.commit(&error)) {
        result.written = false;
        result.ok = false;
        result.error = error;
        result.failure = Failure::CannotWrite;
    } else if (!result.written && file.failed()) {
        // A write that failed says more than what the writer made of it.
        result.error = file.failure();
        result.failure = Failure::CannotWrite;
    }
    return result;
}

}  // namespace razori::render
