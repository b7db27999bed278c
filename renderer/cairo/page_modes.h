// The modes that read the page, composed on an image by loops of our own:
// a group drawn by cairo (its pixels premultiplied ARGB) combined with the
// page, in the 8-bit arithmetic of pixman's combiners, so
// that the pixels are those cairo's operators give. Only the pixels the
// group covers are visited, in runs: uncovered runs are passed over at
// once, and runs over an opaque page (or one still clear) are combined
// component by component in loops the compiler vectorises; cairo's
// generic combiners visit, fetch and store every pixel of the group's box.
// A group of one colour may be drawn as its A8 coverage alone.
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

// Whether a group of one colour (premultiplied ARGB) can be kept as its
// coverage alone: opaque, each component 0 or 255, so that the group's
// pixels, however many fills of the colour overlap in it, are the colour's
// components masked by the coverage cairo gives as alpha.
bool CoverageColor(uint32_t color);

// As ComposeGroup, for a group of that colour drawn as an A8 coverage
// surface: what an ARGB group of it would compose to, with a quarter of
// the memory read. False, with nothing done, where the page is not an
// ARGB32 image, the coverage not an A8 one or the colour not of that form.
bool ComposeCoverage(cairo_surface_t* page, cairo_surface_t* coverage, uint32_t color, Blend blend,
                     bool onWhite);

// Fills an ARGB group with the pixels of that colour weighed by the A8
// coverage where the two overlap in device space: the group cairo would
// have drawn. False, with nothing done, for surfaces or a colour of
// another form.
bool ExpandCoverage(cairo_surface_t* group, cairo_surface_t* coverage, uint32_t color);

}  // namespace razori::render

#endif
