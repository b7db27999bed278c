// The embedded graphics a picture holds, as razori bitmaps and the render
// call list and decode them: each bitmap and pixel pattern the filter
// reports, and the QuickTime images of its extended report.
#ifndef RAZORI_HOST_PICTURE_GRAPHICS_H
#define RAZORI_HOST_PICTURE_GRAPHICS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/bitmap_image.h"
#include "host/embedded_stream.h"
#include "host/filter_library.h"
#include "host/host_file.h"

namespace razori::host {

struct PictureGraphics {
    std::vector<EmbeddedGraphic> graphics;  // in picture order
    // The VA_QUICKTIME records of the CompressedQuickTime images, by graphic
    // index (the uncompressed form's image is a bitmap of its own).
    std::vector<std::pair<uint32_t, VaQuickTime>> quickTime;
    std::string error;     // set when the picture could not be read to its end
    bool damaged = false;  // the filter met bytes it could not read (SOAbort)

    // The record of a QuickTime graphic's index; null for none.
    const VaQuickTime* quickTimeOf(uint32_t index) const;
};

// Reads the picture for its graphics; `quickTime`: with the extended report,
// so that QuickTime images are reported too.
PictureGraphics ReadGraphics(const std::shared_ptr<FilterLibrary>& library,
                             const std::shared_ptr<ByteSource>& bytes, uint16_t fileId,
                             bool quickTime);

// One bitmap or pattern through its own 5015 stream; nullopt with the reason
// in *error (the data it claims checked first: GraphicDataProblem).
std::optional<BitmapImage> DecodeGraphic(const std::shared_ptr<FilterLibrary>& library,
                                         const std::shared_ptr<ByteSource>& bytes,
                                         const EmbeddedGraphic& graphic, std::string* error);

}  // namespace razori::host

#endif
