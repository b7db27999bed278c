// Embedded graphics as images (geometry.h): each graphic the picture reports
// (bitmaps and full colour patterns) is read through a 5015 stream of its
// own when it is drawn. Pixel patterns are kept for the brushes that use them
// again; a bitmap is let go once it is placed. QuickTime images are the
// host's to decode: their bytes are read from the file and decoded by the
// codec of their image description (quicktime.h).
#ifndef RAZORI_RENDERER_CORE_IMAGES_H
#define RAZORI_RENDERER_CORE_IMAGES_H

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/bitmap_image.h"
#include "host/embedded_stream.h"
#include "host/host_file.h"
#include "renderer/core/budget.h"
#include "renderer/core/image.h"
#include "renderer/core/quicktime.h"
#include "host/session.h"

namespace razori::render {

// The bitmap as an opaque image.
Image ImageOf(const host::BitmapImage& image);

class EmbeddedImages {
public:
    // `extended`: the picture is read with the filter's extended report, and
    // so are its bitmaps (a direct pixmap then delivers all of its bounds).
    // Images are decoded within the budget's limits, and what is not drawn
    // for them or for damage is left out there (none: no limits); QuickTime
    // images by `quickTime` (none: not at all).
    EmbeddedImages(std::shared_ptr<host::FilterLibrary> library,
                   std::shared_ptr<host::ByteSource> source, bool extended = false,
                   Budget* budget = nullptr, QuickTimeDecoder quickTime = nullptr);
    EmbeddedImages(const EmbeddedImages&) = delete;
    EmbeddedImages& operator=(const EmbeddedImages&) = delete;

    // Takes the picture's calls in order and notes the graphics described
    // (SOEmbedBegin, SOEmbedDescribe); other calls are passed over.
    void note(const host::Event& event);

    // The graphic of the filter's index (SOEmbedPlace, a style-8 brush),
    // decoded on first use; null when there is none or it cannot be decoded,
    // with the reason added to the problems once.
    ImageRef get(uint32_t index);
    // The caller is done with the graphic: a bitmap's pixels are let go
    // (decoded again if it is drawn again), a pattern's kept.
    void release(uint32_t index);

    // The type the graphic was reported with (EMBED_...), 0 for none.
    uint32_t typeOf(uint32_t index) const;

    // A QuickTime image (or matte) as the description names it: its bytes
    // read from the file, checked and decoded within the budget; null with
    // the reason in *error (empty when it was said once for all images),
    // and the flaws of decoding (quicktime.h) in *flaws.
    std::shared_ptr<Image> quickTime(const QtImageDescription& image, std::string* error,
                                     QuickTimeFlaws* flaws = nullptr);
    // The compressed data of a QuickTime image as they are in the file;
    // false when they lie past its end.
    bool quickTimeData(const QtImageDescription& image, std::vector<uint8_t>* data);

    // The compressed data of a QuickTime image to be handed on as they are
    // (an image file a painter writes into its output): read and checked
    // as for decoding, the data against the description and the image
    // against the budget's raster limits, but taking nothing of the pixels
    // the picture's images may decode; false when they are not to be
    // handed on (decoding then says why).
    bool quickTimeFile(const QtImageDescription& image, std::vector<uint8_t>* data);

    const std::vector<std::string>& problems() const { return problems_; }

private:
    struct Entry {
        host::EmbeddedGraphic graphic;
        bool tried = false;
        ImageRef image;
    };
    ImageRef decode(const host::EmbeddedGraphic& graphic, std::string* error);
    // Whether an image of this size may be decoded (the budget's raster and
    // memory limits, and what the picture's images may decode in all; it
    // is taken from the latter); false with the reason, or with *error
    // empty when the reason was given once for every image alike.
    bool fits(uint64_t width, uint64_t height, std::string* error);
    // Something not drawn: left out of the budget's drawing, or a problem
    // noted when there is no budget.
    void leaveOut(const std::string& what);

    std::shared_ptr<host::FilterLibrary> library_;
    std::shared_ptr<host::ByteSource> source_;
    bool extended_ = false;
    Budget* budget_ = nullptr;
    QuickTimeDecoder decodeQuickTime_ = nullptr;
    std::map<uint32_t, Entry> entries_;
    host::EmbedCollector collector_;
    std::vector<std::string> problems_;
};

}  // namespace razori::render

#endif
