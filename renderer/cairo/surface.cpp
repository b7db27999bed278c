#include "renderer/cairo/surface.h"

#include <cairo-pdf.h>

#include "renderer/cairo/raster_files.h"

namespace razori::render {

namespace {

cairo_status_t WriteToOutput(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<Output*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                              : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

cairo_surface_t* CreateSurface(Format format, Output* output, const Page& page) {
    if (format == Format::Pdf)
        return cairo_pdf_surface_create_for_stream(&WriteToOutput, output, page.width, page.height);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(page.width),
                                      static_cast<int>(page.height));
}

bool FinishSurface(cairo_surface_t* surface, Format format, const Page& page,
                   const RenderOptions& options, Output& output, std::string* error,
                   Failure* failure) {
    cairo_surface_flush(surface);
    if (IsRaster(format))
        return WriteRaster(surface, RasterFileOptionsOf(format, page, options), output, error,
                           failure);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    *error = std::string("the PDF could not be written: ") + cairo_status_to_string(status);
    *failure = status == CAIRO_STATUS_NO_MEMORY     ? Failure::OutOfMemory
               : status == CAIRO_STATUS_WRITE_ERROR ? Failure::CannotWrite
                                                    : Failure::Other;
    return false;
}

}  // namespace razori::render
