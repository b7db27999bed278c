// QuickTime images in pictures (CompressedQuickTime 0x8200,
// UncompressedQuickTime 0x8201). Without the extended report both are passed
// over by their length, as every reserved opcode with a length long is; with
// it the image's description, matrix, matte and mask go to the host, and the
// compressed data as an embedded graphic that the host decodes itself.
#include <algorithm>
#include <cmath>

#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/runtime/stack_guard.h"
#include "razori/picture/extended.h"

namespace razori {

namespace {

// The opcode's data, after its length long.
constexpr uint32_t kMatrixAt = 2;
constexpr uint32_t kMatteSizeAt = 38;
constexpr uint32_t kMatteRectAt = 42;
constexpr uint32_t kModeAt = 50;
constexpr uint32_t kSourceAt = 52;
constexpr uint32_t kMaskSizeAt = 64;
constexpr uint32_t kCompressedHeader = 68;    // then matte, mask, description, data
constexpr uint32_t kUncompressedHeader = 50;  // then matte; the image is the next bitmap opcode

// An image description, from its first byte.
constexpr uint32_t kDescriptionHeader = 86;
constexpr uint32_t kTypeAt = 4;
constexpr uint32_t kWidthAt = 32;
constexpr uint32_t kHeightAt = 34;
constexpr uint32_t kDataSizeAt = 44;
constexpr uint32_t kDepthAt = 82;

// The opcode's data as far as they matter here: [start, end) in the file.
struct Span {
    uint32_t start;
    uint32_t end;
    uint32_t left(uint32_t at) const { return at < end ? end - at : 0; }
};

// The description that stands at `at` within the span, with the data that
// follow it; `limit` bounds the two together (the matte's size), or 0 for
// the rest of the span.
QtImageDescription Describe(FilterProc* p, const Span& span, uint32_t at, uint32_t limit) {
    QtImageDescription d{};
    uint32_t room = span.left(at);
    if (limit != 0) room = std::min(room, limit);
    uint8_t header[kDescriptionHeader] = {};
    uint32_t got = ReadBytesAt(p, at, header, std::min(room, kDescriptionHeader));
    if (got < kDescriptionHeader) return d;
    const uint32_t idSize = LongOf(header);
    d.codecType = LongOf(header + kTypeAt);
    d.width = WordOf(header + kWidthAt);
    d.height = WordOf(header + kHeightAt);
    d.depth = WordOf(header + kDepthAt);
    d.dataSize = LongOf(header + kDataSizeAt);
    d.descriptionOffset = at;
    d.descriptionLength = std::min(idSize, room);
    if (idSize > room) return d;
    d.dataOffset = at + idSize;
    const uint32_t after = room - idSize;
    // A size of 0 leaves the data to the end of what holds them.
    d.dataLength = d.dataSize != 0 ? std::min(d.dataSize, after) : after;
    return d;
}

// The box the matrix maps the source rectangle onto; the source rectangle
// itself when the matrix folds it away or beyond the coordinates, its
// corners or its width and height.
VoRect Mapped(const int32_t m[9], const VoRect& r) {
    double lowX = 0, lowY = 0, highX = 0, highY = 0;
    const double corners[4][2] = {{double(r.left), double(r.top)},
                                  {double(r.right), double(r.top)},
                                  {double(r.left), double(r.bottom)},
                                  {double(r.right), double(r.bottom)}};
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0], y = corners[i][1];
        double w = (x * m[2] + y * m[5]) / 65536.0 + m[8] / 1073741824.0;
        if (!(w > 0)) return r;
        double mx = (x * m[0] + y * m[3] + m[6]) / 65536.0 / w;
        double my = (x * m[1] + y * m[4] + m[7]) / 65536.0 / w;
        if (i == 0 || mx < lowX) lowX = mx;
        if (i == 0 || mx > highX) highX = mx;
        if (i == 0 || my < lowY) lowY = my;
        if (i == 0 || my > highY) highY = my;
    }
    constexpr double kLimit = 2147483647.0;
    if (!(std::fabs(lowX) < kLimit && std::fabs(highX) < kLimit && std::fabs(lowY) < kLimit &&
          std::fabs(highY) < kLimit && std::ceil(highX) - std::floor(lowX) < kLimit &&
          std::ceil(highY) - std::floor(lowY) < kLimit))
        return r;
    return VoRect{static_cast<int32_t>(std::floor(lowX)), static_cast<int32_t>(std::floor(lowY)),
                  static_cast<int32_t>(std::ceil(highX)), static_cast<int32_t>(std::ceil(highY))};
}

// Guarded: the records sent to the host live on the stack.
RAZORI_STACK_GUARDED void Report(FilterProc* p, uint16_t opcode, const Span& span) {
    const bool compressed = opcode == RAZORI_OP_COMPRESSED_QUICKTIME;
    const uint32_t headerSize = compressed ? kCompressedHeader : kUncompressedHeader;
    uint8_t header[kCompressedHeader] = {};
    if (span.left(span.start) < headerSize) return;  // too short to be one: passed over
    if (ReadBytesAt(p, span.start, header, headerSize) < headerSize) return;

    VaQuickTime qt{};
    qt.index = Save(p).embedCount;
    qt.opcode = opcode;
    for (int i = 0; i < 9; ++i)
        qt.matrix[i] = static_cast<int32_t>(LongOf(header + kMatrixAt + 4 * i));
    const uint32_t matteSize = LongOf(header + kMatteSizeAt);
    const uint32_t matteAt = span.start + headerSize;
    if (matteSize != 0) {
        qt.hasMatte = 1;
        qt.matteRect = RectOf(header + kMatteRectAt);
        qt.matte = Describe(p, span, matteAt, matteSize);
    }
    uint32_t maskAt = 0;
    if (compressed) {
        qt.mode = WordOf(header + kModeAt);
        qt.srcRect = RectOf(header + kSourceAt);
        const uint32_t maskSize = LongOf(header + kMaskSizeAt);
        // Each part must lie within the opcode's data; the image follows them.
        const uint64_t maskStart = uint64_t{matteAt} + matteSize;
        const uint64_t imageStart = maskStart + maskSize;
        if (maskSize != 0 && maskStart + 2 <= span.end) {
            qt.hasMask = 1;
            maskAt = static_cast<uint32_t>(maskStart);
        }
        if (imageStart < span.end)
            qt.image = Describe(p, span, static_cast<uint32_t>(imageStart), 0);
    }
    EmitAttribute(p, VA_QUICKTIME, qt);
    if (!compressed) return;
    if (qt.hasMask) SendRegion(p, RAZORI_REGION_MASK, maskAt);

    EmbedDescription description{};
    description.size = sizeof(EmbedDescription);
    description.one = 1;
    description.fileId = 0;  // the host decodes these bytes; no stream of the filter reads them
    description.height = description.height2 = qt.image.height;
    description.width = description.width2 = qt.image.width;
    description.four = 4;
    description.offset = qt.image.dataOffset;
    description.length = qt.image.dataLength;
    const VoRect place = Mapped(qt.matrix, qt.srcRect);
    EmbedPlacement placement{};
    placement.one = 1;
    placement.two = 2;
    placement.left = place.left;
    placement.top = place.top;
    placement.width = place.right - place.left;
    placement.height = place.bottom - place.top;
    placement.one2 = 1;

    const uint32_t index = qt.index;
    EmbedBegin(p, static_cast<uint32_t>(EMBED_QUICKTIME), index);
    EmbedDescribe(p, &description);
    EmbedEnd(p, static_cast<uint32_t>(EMBED_QUICKTIME), index);
    EmbedPlace(p, index, &placement);
    Save(p).embedCount = index + 1;
}

}  // namespace

void HandleQuickTime(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    const uint16_t opcode = s.opcode;
    s.dataLength = ReadLong(p);
    const uint32_t start = InputPosition(p);
    // Only a length the skip below takes is looked into.
    if (Extended(p) && s.dataLength < 0x80000000u && start + s.dataLength >= start)
        Report(p, opcode, Span{start, start + s.dataLength});
    SkipForward(p, s.dataLength);
}

}  // namespace razori
