// Regions for the extended report: read once more from the picture, turned
// into rectangles and sent in chunks.
#include "platform/heap/process_heap.h"
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/picture/extended.h"
#include "razori/picture/region_rects.h"

namespace razori {

namespace {

// Rectangles on their way to the host, a chunk at a time.
struct ChunkSink {
    FilterProc* proc;
    VoRect* chunk;
    uint32_t held = 0;

    static void Take(void* context, const VoRect& rect) {
        auto* sink = static_cast<ChunkSink*>(context);
        sink->chunk[sink->held++] = rect;
        if (sink->held == RAZORI_REGION_CHUNK) sink->flush();
    }
    void flush() {
        if (held == 0) return;
        EmitObject(proc, VO_REGION_RECTS, held * static_cast<uint32_t>(sizeof(VoRect)), chunk);
        held = 0;
    }
};

void CountRect(void* context, const VoRect&) { ++*static_cast<uint32_t*>(context); }

using Convert = RegionRectsResult (*)(const uint8_t* data, uint32_t length, int32_t penWidth,
                                      int32_t penHeight, int32_t* work, uint32_t maxRects,
                                      RectSink sink);

RegionRectsResult Fill(const uint8_t* data, uint32_t length, int32_t, int32_t, int32_t* work,
                       uint32_t maxRects, RectSink sink) {
    return RegionRects(data, length, work, maxRects, sink);
}

// One region: its data read into the heap, then a work area (with the
// chunk) in proportion to what could be read, counted, then sent. When the
// memory cannot be had, or the rectangles would be too many, the box stands
// for the region.
void Send(FilterProc* p, uint32_t use, uint32_t at, int32_t penWidth, int32_t penHeight,
          bool boxOnly) {
    const uint32_t size = RegionSizeAt(p, at);
    const uint32_t length = size > kSizeWordBytes ? size - kSizeWordBytes : 0;
    const bool framing = use == RAZORI_REGION_FRAME;

    uint8_t box[kRectBytes] = {};
    uint8_t* bytes = boxOnly ? nullptr : static_cast<uint8_t*>(heap::Allocate(length + 1));
    uint32_t got = 0;
    if (bytes != nullptr)
        got = ReadBytesAt(p, at + kSizeWordBytes, bytes, length);
    else if (length >= kRectBytes)
        got = ReadBytesAt(p, at + kSizeWordBytes, box, kRectBytes);
    const uint8_t* data = bytes != nullptr ? bytes : box;

    // A size that claims more than the picture holds costs no more memory
    // than the bytes that are there.
    const uint32_t workWords = framing ? RegionFrameWorkWords(got) : RegionWorkWords(got);
    const size_t chunkBytes = RAZORI_REGION_CHUNK * sizeof(VoRect);
    auto* block = bytes != nullptr
                      ? static_cast<uint8_t*>(heap::Allocate(
                            chunkBytes + static_cast<size_t>(workWords) * sizeof(int32_t)))
                      : nullptr;
    auto* work = block != nullptr ? reinterpret_cast<int32_t*>(block + chunkBytes) : nullptr;
    Convert convert = framing ? RegionFrameRects : Fill;

    VoRegionBegin begin{use, RegionBounds(data, got), 0, 0};
    bool approximated = block == nullptr;
    if (!approximated) {
        RegionRectsResult counted =
            convert(data, got, penWidth, penHeight, work, RAZORI_REGION_MAX_RECTS,
                    RectSink{&begin.rectCount, CountRect});
        approximated = counted.tooMany;
    }
    const VoRect& b = begin.bounds;
    const bool boxIsEmpty = b.right <= b.left || b.bottom <= b.top;
    if (approximated) {
        begin.flags = RAZORI_REGION_APPROXIMATED;
        begin.rectCount = boxIsEmpty ? 0 : 1;
    }
    EmitObject(p, VO_REGION_BEGIN, begin);
    if (approximated) {
        if (!boxIsEmpty) EmitObject(p, VO_REGION_RECTS, b);
    } else {
        ChunkSink sink{p, reinterpret_cast<VoRect*>(block)};
        convert(data, got, penWidth, penHeight, work, RAZORI_REGION_MAX_RECTS,
                RectSink{&sink, ChunkSink::Take});
        sink.flush();
    }
    EmitObject(p, VO_REGION_END, 0, nullptr);
    heap::Release(block);
    heap::Release(bytes);
}

}  // namespace

uint32_t RegionSizeAt(FilterProc* p, uint32_t at) {
    uint8_t sizeWord[kSizeWordBytes] = {0, 0};
    if (at == 0 || ReadBytesAt(p, at, sizeWord, kSizeWordBytes) != kSizeWordBytes) return 0;
    return static_cast<uint32_t>(sizeWord[0] << 8 | sizeWord[1]);
}

void SendRegion(FilterProc* p, uint32_t use, uint32_t at, bool boxOnly) {
    Send(p, use, at, 0, 0, boxOnly);
}

void SendBitmapSource(FilterProc* p) {
    const FilterState& s = State(p);
    // srcRect, dstRect (top, left, bottom, right each) and the mode.
    constexpr uint32_t kSourceBytes = 18;
    uint8_t b[kSourceBytes] = {};
    ReadBytesAt(p, s.bitmapSourceAt, b, kSourceBytes);
    VaBitmapSource source{};
    source.index = Save(p).embedCount;
    source.opcode = s.opcode;
    source.bounds =
        VoRect{s.bitmapBounds[0], s.bitmapBounds[1], s.bitmapBounds[2], s.bitmapBounds[3]};
    source.srcRect = RectOf(b);
    source.dstRect = RectOf(b + kRectBytes);
    source.mode = WordOf(b + 2 * kRectBytes);
    source.opColor = s.opColor;
    source.maskFollows = s.bitmapMaskAt != 0 ? 1 : 0;
    EmitAttribute(p, VA_BITMAP_SOURCE, source);
    if (source.maskFollows) SendRegion(p, RAZORI_REGION_MASK, s.bitmapMaskAt);
}

void SendRegionFrame(FilterProc* p, uint32_t at, int32_t penWidth, int32_t penHeight,
                     bool boxOnly) {
    Send(p, RAZORI_REGION_FRAME, at, penWidth, penHeight, boxOnly);
}

}  // namespace razori
