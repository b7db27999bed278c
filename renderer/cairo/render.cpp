#include "renderer/cairo/render.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include <cairo-pdf.h>

#include "renderer/cairo/bands.h"
#include "renderer/cairo/cairo_painter.h"
#include "renderer/core/draw.h"
#include "renderer/cairo/fonts.h"
#include "renderer/cairo/pdf_writer.h"
#include "renderer/cairo/quicktime_decoder.h"
#include "renderer/cairo/surface.h"
#include "renderer/cairo/svg_glyphs.h"
#include "renderer/core/svg_png.h"

namespace razori::render {

namespace {

struct Target {
    Format format;
    Output* output = nullptr;  // null: a raster in memory
    Raster* raster = nullptr;
};

void CopyRaster(cairo_surface_t* surface, Raster* raster) {
    cairo_surface_flush(surface);
    raster->width = cairo_image_surface_get_width(surface);
    raster->height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    raster->pixels.resize(static_cast<size_t>(raster->width) * raster->height);
    for (int y = 0; y < raster->height; ++y)
        std::memcpy(&raster->pixels[static_cast<size_t>(y) * raster->width],
                    data + static_cast<size_t>(y) * stride, static_cast<size_t>(raster->width) * 4);
}

// SVG is written by a writer of its own, element by element.
RenderResult RenderSvg(const std::shared_ptr<host::FilterLibrary>& library,
                       const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                       const RenderOptions& options, Output& output) {
    PngImages images;
    SvgWriterMaker glyphs = [](Output& output, SvgImages& images, const Page& page) {
        return std::make_unique<SvgGlyphWriter>(output, images, page.width, page.height);
    };
    return RenderSvgDocument(library, source, fileId, options, output, images,
                             options.svgText == SvgText::Glyphs ? glyphs : SvgWriterMaker());
}

// The picture's page on the PDF writer; false when the writer failed (a
// write), with the reason in the result.
bool DrawPdfPage(PdfWriter& writer, const Page& page,
                 const std::shared_ptr<host::FilterLibrary>& library,
                 const std::shared_ptr<host::ByteSource>& source, const RenderOptions& options,
                 PictureReader& picture, Budget& budget, RenderResult* result, bool* readToEnd) {
    writer.beginPage(page.width, page.height);
    *readToEnd = DrawPicture(library, source, options, page, picture, writer, budget, result);
    writer.endPage();
    if (!writer.failed()) return true;
    result->error = "the PDF could not be written";
    result->failure = Failure::CannotWrite;
    return false;
}

// PDF by the renderer's own writer, element by element.
RenderResult RenderPdf(const std::shared_ptr<host::FilterLibrary>& library,
                       const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                       const RenderOptions& options, Output& output) {
    RenderResult result;
    PictureReader picture(library, source, fileId, options.extended);
    std::optional<Page> page = StartPicture(picture, Format::Pdf, options, &result);
    if (!page) return result;
    PdfWriter writer(output);
    Budget budget(options.limits);
    bool readToEnd = false;
    if (!DrawPdfPage(writer, *page, library, source, options, picture, budget, &result, &readToEnd))
        return result;
    result.written = writer.finish();
    if (!result.written) {
        result.error = "the PDF could not be written";
        result.failure = Failure::CannotWrite;
        return result;
    }
    Conclude(picture, readToEnd, budget, &result);
    return result;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// cairo's PDF surface draws what PDF cannot express (the adding modes) as a
// raster of the page at its fallback resolution, 300 dpi unless told: a
// page of 7000 units would be gigabytes. The resolution is lowered so that
// the page's raster keeps to the limits.
void BoundFallbackRasters(cairo_surface_t* surface, const Page& page, const Limits& limits) {
    constexpr double kBestResolution = 300;
    // Pixels a fallback raster may have: bytes of its own, of its copy in
    // the PDF and of that copy compressed.
    const double pixels = std::min(double(limits.maxPixels) / 2, double(limits.maxMemory) / 32);
    const double squareInches = page.width / 72 * (page.height / 72);
    double resolution = std::min(kBestResolution, std::sqrt(pixels / squareInches));
    resolution = std::max(1.0, std::floor(resolution));
    cairo_surface_set_fallback_resolution(surface, resolution, resolution);
}

// Draws the picture on the surface, whose page is `page`; false with the
// reason in the result when cairo failed (the surface then holds what was
// drawn before).
bool DrawOn(cairo_surface_t* surface, Format format, const Page& page,
            const std::shared_ptr<host::FilterLibrary>& library,
            const std::shared_ptr<host::ByteSource>& source, const RenderOptions& options,
            PictureReader& picture, Budget& budget, RenderResult* result, bool* readToEnd) {
    const bool raster = IsRaster(format);
    const bool opaquePage = options.background && options.background->alpha == 255;
    const bool keptGlyphs = !options.cairoGlyphs, aliased = raster && page.wholePixels();
    // One thread draws the page whole, as its one band.
    const bool banded = raster && BandThreads(options.threads) > 1 &&
                        cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
                        BandsFit(cairo_image_surface_get_width(surface),
                                 cairo_image_surface_get_height(surface), options.limits.maxMemory);
    cairo_status_t drawn = CAIRO_STATUS_SUCCESS;
    if (banded) {
        BandedDrawing bands(
            surface, options.threads,
            [&](cairo_t* cr) {
                return std::make_unique<CairoPainter>(cr, !opaquePage, keptGlyphs, aliased);
            },
            options.limits);
        *readToEnd = DrawPicture(library, source, options, page, picture, bands, budget, result);
        drawn = bands.finish(budget);
    } else {
        std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface));
        {
            CairoPainter painter(cr.get(), !opaquePage, keptGlyphs, aliased);
            *readToEnd =
                DrawPicture(library, source, options, page, picture, painter, budget, result);
        }
        drawn = cairo_status(cr.get());
    }
    if (drawn == CAIRO_STATUS_SUCCESS) return true;
    result->error = std::string("drawing failed: ") + cairo_status_to_string(drawn);
    result->failure = drawn == CAIRO_STATUS_NO_MEMORY ? Failure::OutOfMemory : Failure::Other;
    return false;
}

RenderResult Render(const std::shared_ptr<host::FilterLibrary>& library,
                    const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                    const RenderOptions& options, const Target& target) {
    if (target.format == Format::Svg)
        return RenderSvg(library, source, fileId, options, *target.output);
    if (target.format == Format::Pdf && options.pdfWriter == PdfWriterKind::Own)
        return RenderPdf(library, source, fileId, options, *target.output);
    RenderResult result;
    PictureReader picture(library, source, fileId, options.extended);
    std::optional<Page> page = StartPicture(picture, target.format, options, &result);
    if (!page) return result;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        CreateSurface(target.format, target.raster ? nullptr : target.output, *page));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        result.error = std::string("cannot make the ") +
                       (target.format == Format::Pdf ? "PDF" : "image") + ": " +
                       cairo_status_to_string(cairo_surface_status(surface.get()));
        result.failure = cairo_surface_status(surface.get()) == CAIRO_STATUS_NO_MEMORY
                             ? Failure::OutOfMemory
                             : Failure::Other;
        return result;
    }
    if (target.format == Format::Pdf) BoundFallbackRasters(surface.get(), *page, options.limits);
    Budget budget(options.limits);
    bool readToEnd = false;
    if (!DrawOn(surface.get(), target.format, *page, library, source, options, picture, budget,
                &result, &readToEnd))
        return result;
    if (target.raster) {
        CopyRaster(surface.get(), target.raster);
        result.written = true;
    } else {
        result.written = FinishSurface(surface.get(), target.format, *page, options, *target.output,
                                       &result.error, &result.failure);
    }
    if (IsRaster(target.format)) {
        result.pixelWidth = static_cast<int>(page->width);
        result.pixelHeight = static_cast<int>(page->height);
    }
    Conclude(picture, readToEnd, budget, &result);
    return result;
}

// Render, and what is left of a conversion that ran out of memory outside
// the drawing itself (the page, the file's last bytes): a failure that says
// so, and nothing written.
RenderResult Guarded(const std::shared_ptr<host::FilterLibrary>& library,
                     const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                     const RenderOptions& given, const Target& target) {
    RenderOptions options = given;
    if (!options.quickTime) options.quickTime = &DecodeQuickTime;
    try {
        return Render(library, source, fileId, options, target);
    } catch (const std::bad_alloc&) {
        RenderResult result;
        result.error = "out of memory";
        result.failure = Failure::OutOfMemory;
        return result;
    }
}

// A book's picture opened and its page measured; nullopt, with the reason
// in the result, for a picture that gets no page.
std::optional<Page> StartBookPage(const BookPicture& book, const RenderOptions& options,
                                  std::optional<PictureReader>* picture, RenderResult* result) {
    try {
        picture->emplace(book.library, book.source, book.fileId, options.extended);
        return StartPicture(**picture, Format::Pdf, options, result);
    } catch (const std::bad_alloc&) {
        result->error = "out of memory";
        result->failure = Failure::OutOfMemory;
        return std::nullopt;
    }
}

// One picture of a book as a page of its own size, drawn within its own
// limits. A picture that cannot be drawn at all gets no page; one whose
// drawing stops (damage, a limit, cairo, memory) keeps the page with what
// was drawn, and says why.
RenderResult BookPage(cairo_surface_t* surface, const BookPicture& book,
                      const RenderOptions& options, int* pages) {
    RenderResult result;
    std::optional<PictureReader> picture;
    std::optional<Page> page = StartBookPage(book, options, &picture, &result);
    if (!page) return result;
    // The size of the page to come, set before anything is drawn on it.
    cairo_pdf_surface_set_size(surface, page->width, page->height);
    BoundFallbackRasters(surface, *page, options.limits);
    bool drawn = false, readToEnd = false;
    std::optional<Budget> budget;
    try {
        budget.emplace(options.limits);
        drawn = DrawOn(surface, Format::Pdf, *page, book.library, book.source, options, *picture,
                       *budget, &result, &readToEnd);
    } catch (const std::bad_alloc&) {
        result.error = "out of memory while drawing; the rest of the picture is not drawn";
        result.failure = Failure::OutOfMemory;
    }
    cairo_surface_show_page(surface);
    result.written = true;
    result.page = ++*pages;
    if (drawn) Conclude(*picture, readToEnd, *budget, &result);
    return result;
}

// The same on the PDF writer's next page.
// Memory that runs out while the page is drawn may leave an object half
// written: *broken is set, and the book cannot be finished.
RenderResult OwnBookPage(PdfWriter& writer, const BookPicture& book, const RenderOptions& options,
                         int* pages, bool* broken) {
    RenderResult result;
    std::optional<PictureReader> picture;
    std::optional<Page> page = StartBookPage(book, options, &picture, &result);
    if (!page) return result;
    bool drawn = false, readToEnd = false;
    std::optional<Budget> budget;
    try {
        budget.emplace(options.limits);
        drawn = DrawPdfPage(writer, *page, book.library, book.source, options, *picture, *budget,
                            &result, &readToEnd);
    } catch (const std::bad_alloc&) {
        *broken = true;
        result.error = "out of memory while drawing";
        result.failure = Failure::OutOfMemory;
        return result;
    }
    result.written = true;
    result.page = ++*pages;
    if (drawn) Conclude(*picture, readToEnd, *budget, &result);
    return result;
}

// The book is not in the output after all: no picture has its page.
void Lose(BookResult* book, std::string error, Failure failure) {
    book->written = false;
    book->bookFailed = true;
    book->pages = 0;
    book->error = std::move(error);
    book->failure = failure;
    for (RenderResult& r : book->pictures) {
        if (!r.written) continue;
        r = RenderResult{};
        r.error = book->error;
        r.failure = failure;
    }
}

// A book that was never begun: every picture says why.
BookResult Unwritten(size_t count, const std::string& error, Failure failure) {
    BookResult book;
    book.pictures.resize(count);
    for (RenderResult& r : book.pictures) r.written = true;
    Lose(&book, error, failure);
    return book;
}

// A book none of whose pictures has a page says why.
void NoPages(BookResult* book, const std::vector<BookPicture>& pictures) {
    book->failure = pictures.empty() ? Failure::Other : book->pictures.front().failure;
    book->error = pictures.empty() ? "a book needs pictures"
                  : pictures.size() == 1
                      ? book->pictures.front().error
                      : "none of the " + std::to_string(pictures.size()) +
                            " pictures could be drawn (the first: " + book->pictures.front().error +
                            ")";
}

Failure FailureOf(cairo_status_t status) {
    return status == CAIRO_STATUS_NO_MEMORY     ? Failure::OutOfMemory
           : status == CAIRO_STATUS_WRITE_ERROR ? Failure::CannotWrite
                                                : Failure::Other;
}

}  // namespace

RenderResult RenderTo(const std::shared_ptr<host::FilterLibrary>& library,
                      const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                      const RenderOptions& options, Output& output) {
    return Guarded(library, source, fileId, options, Target{options.format, &output});
}

RenderResult RenderFile(const std::shared_ptr<host::FilterLibrary>& library,
                        const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                        const RenderOptions& options, const std::string& path) {
    return RenderIntoFile(
        path, [&](Output& output) { return RenderTo(library, source, fileId, options, output); });
}

RenderResult RenderRaster(const std::shared_ptr<host::FilterLibrary>& library,
                          const std::shared_ptr<host::ByteSource>& source, uint16_t fileId,
                          const RenderOptions& options, Raster* raster) {
    return Guarded(library, source, fileId, options, Target{Format::Png, nullptr, raster});
}

BookResult RenderBook(const std::vector<BookPicture>& pictures, const RenderOptions& given,
                      Output& output) {
    RenderOptions options = given;
    options.format = Format::Pdf;
    if (!options.quickTime) options.quickTime = &DecodeQuickTime;
    BookResult book;
    book.pictures.reserve(pictures.size());
    if (options.pdfWriter == PdfWriterKind::Own) {
        PdfWriter writer(output);
        bool broken = false;
        for (const BookPicture& picture : pictures) {
            if (writer.failed() || broken) break;
            book.pictures.push_back(OwnBookPage(writer, picture, options, &book.pages, &broken));
        }
        book.written = !broken && !writer.failed() && book.pages > 0 && writer.finish();
        if (broken || writer.failed()) {
            const Failure failure = broken ? Failure::OutOfMemory : Failure::CannotWrite;
            const std::string error =
                broken ? "out of memory while drawing a page" : "the PDF could not be written";
            while (book.pictures.size() < pictures.size()) {
                book.pictures.emplace_back();
                book.pictures.back().error = error;
                book.pictures.back().failure = failure;
            }
            Lose(&book, error, failure);
        } else if (book.pages == 0) {
            NoPages(&book, pictures);
        }
        return book;
    }
    // Each page is sized before it is drawn on: the first size is none's.
    Page unsized;
    unsized.width = unsized.height = 1;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        CreateSurface(Format::Pdf, &output, unsized));
    cairo_status_t status = cairo_surface_status(surface.get());
    for (const BookPicture& picture : pictures) {
        if (status != CAIRO_STATUS_SUCCESS) break;
        book.pictures.push_back(BookPage(surface.get(), picture, options, &book.pages));
        status = cairo_surface_status(surface.get());
    }
    if (status == CAIRO_STATUS_SUCCESS && book.pages > 0) {
        cairo_surface_finish(surface.get());
        status = cairo_surface_status(surface.get());
    }
    book.written = status == CAIRO_STATUS_SUCCESS && book.pages > 0;
    if (status != CAIRO_STATUS_SUCCESS) {
        // cairo gives up on the whole document; the pictures not reached
        // are told so.
        const std::string error =
            std::string("the PDF could not be written: ") + cairo_status_to_string(status);
        while (book.pictures.size() < pictures.size()) {
            book.pictures.emplace_back();
            book.pictures.back().error = error;
            book.pictures.back().failure = FailureOf(status);
        }
        Lose(&book, error, FailureOf(status));
    } else if (book.pages == 0) {
        NoPages(&book, pictures);
    }
    return book;
}

BookResult RenderBookFile(const std::vector<BookPicture>& pictures, const RenderOptions& options,
                          const std::string& path) {
    FileOutput file(path);
    if (!file.ok()) return Unwritten(pictures.size(), file.error(), Failure::CannotWrite);
    BookResult book;
    try {
        book = RenderBook(pictures, options, file);
    } catch (const std::bad_alloc&) {
        return Unwritten(pictures.size(), "out of memory", Failure::OutOfMemory);
    }
    std::string error;
    if (book.written && !file.commit(&error))
        Lose(&book, error, Failure::CannotWrite);
    else if (!book.written && file.failed())
        Lose(&book, file.failure(), Failure::CannotWrite);
    return book;
}

void PrepareFonts() { InitFonts(); }

}  // namespace razori::render
