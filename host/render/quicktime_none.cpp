// QuickTime images where there is no libavcodec (the WebAssembly module):
// none is decoded, and the picture's own placeholder is drawn.
#include "host/render/quicktime.h"

namespace razori::render {

std::shared_ptr<Image> DecodeQuickTime(const QuickTimeSource& s, std::string* error) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        auto c = static_cast<unsigned char>(s.codecType >> (24 - 8 * i));
        name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    *error = "codec '" + name + "': this build decodes no QuickTime images";
    return nullptr;
}

}  // namespace razori::render
