// Bitmap opcodes in a picture: never decoded here, each is reported to the
// host as an embedded graphic that names its own bytes in the file, to be
// read later with file id 5015. Full colour pixel patterns are reported the
// same way (pixel_patterns.cpp).
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/runtime/stack_guard.h"
#include "razori/picture/extended.h"
#include "razori/picture/picture.h"
#include "razori/picture/pixmap.h"

namespace razori {

namespace {

void PlaceBitmap(EmbedPlacement& place, const int32_t rect[4]) {
    place.one = 1;
    place.two = 2;
    place.left = rect[0];
    place.top = rect[1];
    place.width = rect[2] - rect[0];
    place.height = rect[3] - rect[1];
    place.one2 = 1;
}

}  // namespace

// Guarded: the record sent to the host lives on the stack.
RAZORI_STACK_GUARDED uint32_t ReportEmbedded(FilterProc* p, uint32_t type, uint32_t kindFlags,
                                             const int32_t rect[4], uint32_t offset,
                                             uint32_t length) {
    EmbedDescription d{};               // every byte not set is 0
    int32_t width = rect[2] - rect[0];  // kept as it is, negative or not
    int32_t height = rect[3] - rect[1];
    d.size = sizeof(EmbedDescription);
    d.one = 1;
    d.fileId = RAZORI_FILE_EMBEDDED;
    d.height = height;
    d.width = width;
    d.height2 = height;
    d.width2 = width;
    d.kindFlags = kindFlags;
    d.four = 4;
    d.offset = offset;
    d.length = length;

    uint32_t index = Save(p).embedCount;
    EmbedBegin(p, type, index);
    EmbedDescribe(p, &d);
    EmbedEnd(p, type, index);
    return index;
}

// Guarded: the placement sent to the host lives on the stack.
RAZORI_STACK_GUARDED void DrawBitmapOpcode(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    const PixelForm* form = PixelFormOf(s.opcode);
    if (form == nullptr || form->pattern) return;

    // The one move backwards: the graphic starts at the opcode itself, whose
    // first byte also tells the 5015 stream the picture version.
    SkipInput(p, s.picVersion == 1 ? -1 : -2);
    uint32_t offset = InputPosition(p);
    bool noGraphic = false;
    uint32_t length = MeasureBitmapOpcode(p, &noGraphic);
    if (noGraphic) return;
    if (form->checksDataEnd) {
        s.dataLength = length;
        if (InputPosition(p) > s.dataEnd && s.fileId != RAZORI_FILE_PICT) {
            Save(p).inputFailed = 1;
            return;
        }
    }

    if (Extended(p)) SendBitmapSource(p);
    EmbedPlacement placement{};
    PlaceBitmap(placement, s.bitmapRect);
    uint32_t index = ReportEmbedded(p, static_cast<uint32_t>(EMBED_BITMAP), EMBED_KIND_BITMAP,
                                    s.bitmapRect, offset, length);
    EmbedPlace(p, index, &placement);
    Save(p).embedCount = index + 1;
}

}  // namespace razori
