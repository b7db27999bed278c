// Regions for the extended report: read once more from the picture, turned
// into rectangles and sent in chunks.
#include "platform/heap/process_heap.h"
#include "razori/input/input_buffer.h"
#include "razori/interface/routines.h"
#include "razori/picture/extended.h"
#include "razori/picture/region_rects.h"

namespace razori {

namespace {

constexpr uint32_t kSizeWordBytes = 2;
constexpr uint32_t kBoxBytes = 8;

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

// One region: its data read into a block of the heap together with the work
// area and the chunk, counted, then sent. When the block cannot be had, or
// the rectangles would be too many, the box stands for the region.
void Send(FilterProc* p, uint32_t use, uint32_t at, int32_t penWidth, int32_t penHeight) {
    uint8_t sizeWord[kSizeWordBytes] = {0, 0};
    uint32_t size = 0;
    if (at != 0 && ReadBytesAt(p, at, sizeWord, kSizeWordBytes) == kSizeWordBytes)
        size = static_cast<uint32_t>(sizeWord[0] << 8 | sizeWord[1]);
    const uint32_t length = size > kSizeWordBytes ? size - kSizeWordBytes : 0;
    const bool framing = use == RAZORI_REGION_FRAME;
    const uint32_t workWords = framing ? RegionFrameWorkWords(length) : RegionWorkWords(length);

    const size_t chunkBytes = RAZORI_REGION_CHUNK * sizeof(VoRect);
    const size_t workBytes = static_cast<size_t>(workWords) * sizeof(int32_t);
    auto* block = static_cast<uint8_t*>(heap::Allocate(chunkBytes + workBytes + length + 1));
    uint8_t box[kBoxBytes] = {};
    uint32_t got = 0;
    if (block != nullptr) {
        got = ReadBytesAt(p, at + kSizeWordBytes, block + chunkBytes + workBytes, length);
    } else if (length >= kBoxBytes) {
        got = ReadBytesAt(p, at + kSizeWordBytes, box, kBoxBytes);
    }
    const uint8_t* data = block != nullptr ? block + chunkBytes + workBytes : box;
    auto* work = reinterpret_cast<int32_t*>(block + chunkBytes);
    Convert convert = framing ? RegionFrameRects : Fill;

    VoRegionBegin begin{use, RegionBounds(data, got), 0, 0};
    bool approximated = block == nullptr;
    if (!approximated) {
        RegionRectsResult counted = convert(data, got, penWidth, penHeight, work,
                                            RAZORI_REGION_MAX_RECTS,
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
}

}  // namespace

void SendRegion(FilterProc* p, uint32_t use, uint32_t at) { Send(p, use, at, 0, 0); }

void SendRegionFrame(FilterProc* p, uint32_t at, int32_t penWidth, int32_t penHeight) {
    Send(p, RAZORI_REGION_FRAME, at, penWidth, penHeight);
}

}  // namespace razori
