// QuickTime images where there is no libavcodec (the WebAssembly module):
// none is decoded, and the picture's own placeholder is drawn.
#include "host/render/quicktime.h"

namespace razori::render {

std::shared_ptr<Image> DecodeQuickTime(const QuickTimeSource& s, std::string* error,
                                       QuickTimeFlaws* flaws) {
    *error = "codec '" + FourCharCode(s.codecType) + "': this build decodes no QuickTime images";
    if (flaws) *flaws = QuickTimeFlaws{true, false};
    return nullptr;
}

}  // namespace razori::render
