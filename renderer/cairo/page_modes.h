// The modes that read the page, composed on an image by loops of our own:
// a group drawn by cairo (its pixels premultiplied ARGB) combined with the
// page pixel by pixel, in the 8-bit arithmetic of pixman's combiners, so
// that the pixels are those cairo's operators give. Only the pixels the
// group covers are visited; cairo's generic combiners visit, fetch and
// store every pixel of the group's box.
#ifndef RAZORI_RENDERER_CAIRO_PAGE_MODES_H
#define RAZORI_RENDERER_CAIRO_PAGE_MODES_H

#include <cairo.h>

#include <cstdint>

#include "renderer/core/paint.h"

namespace razori::render {

// One page pixel combined with one group pixel by the blend, as cairo's
// operator combines them. `onWhite`: the page is read laid on white and
// the result put back only where the group covers (a transparent page,
// cairo_painter.h). Over is cairo's OVER.
uint32_t ComposePixel(uint32_t page, uint32_t group, Blend blend, bool onWhite);

// Combines the group surface with the page surface where they overlap in
// device space (each placed by its device offset); false, with nothing
// done, where either is not an ARGB32 image.
bool ComposeGroup(cairo_surface_t* page, cairo_surface_t* group, Blend blend, bool onWhite);

}  // namespace razori::render

#endif
