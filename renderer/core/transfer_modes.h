// Images placed as CopyBits places them: the part of the image its source
// rectangle names, scaled onto the destination, limited to a mask region,
// and combined with the page by QuickDraw's transfer mode. Compositing mixes
// colours, it does not combine bits, so the modes are these compositions
// (exact for one-bit images, whose pixels are black or white):
//
//   srcCopy       the pixels, coloured: black takes the foreground colour,
//                 white the background colour, greys between (QuickDraw's
//                 colourizing; nothing changes with black on white)
//   notSrcCopy    the same of the inverted pixels
//   srcOr         the foreground colour, as much as a pixel is dark
//   notSrcOr      the foreground colour, as much as a pixel is light
//   srcBic        the background colour, as much as a pixel is dark
//   notSrcBic     the background colour, as much as a pixel is light
//   srcXor        the page inverted (DIFFERENCE with white) as much as a
//                 pixel is dark; for colour pixels QuickDraw inverts index
//                 bits, here colours are inverted
//   notSrcXor     the same where pixels are light
//   transparent   the pixels, but those of the background colour left out
//   blend         the pixels over the page, weighed by the OpColor (the
//                 mean of its components: a grey weighs exactly)
//   addOver, addPin   ADD: the sum, kept at white (addOver wraps in
//                     QuickDraw, addPin stops at the OpColor)
//   subOver, subPin   DIFFERENCE: |page - pixel| (QuickDraw wraps or stops)
//   addMax, adMin     LIGHTEN, DARKEN: exact
//   hilite        drawn as srcCopy
// The dither flag (64) is dropped; pattern modes (8-15) are taken as their
// source modes. Modes that read the page read white paper on a transparent
// raster page (cairo_painter.h).
#ifndef RAZORI_RENDERER_CORE_TRANSFER_MODES_H
#define RAZORI_RENDERER_CORE_TRANSFER_MODES_H

#include <cstdint>

#include "renderer/core/painter.h"
#include "renderer/core/shapes.h"
#include "renderer/core/color.h"
#include "razori/razori.h"

namespace razori::render {

struct ImagePlacement {
    // The part of the image drawn, in its pixels.
    int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
    // From the pixels of that part (its corner at 0, 0) to user space.
    Matrix toUser;
    uint32_t mode = RAZORI_MODE_SRC_COPY;
    Color fore{0, 0, 0};
    Color back{1, 1, 1};
    Color opColor{0, 0, 0};
};

// Draws the image so through the painter in the user space of `user`,
// within the clip in force (a mask region is the caller's clip).
void DrawImage(Painter& painter, const Image& image, const ImagePlacement& placement,
               const Matrix& user);

// Whether an opaque image placed so shows its own pixels over what is
// below, unchanged: srcCopy (or hilite) with black on white, or blend at a
// white OpColor.
bool ShowsPixelsAsTheyAre(const ImagePlacement& placement);

}  // namespace razori::render

#endif
