#include "host/embedded_stream.h"

#include <algorithm>

namespace razori::host {

// ------------------------------------------------------------ references

std::optional<EmbeddedGraphic> EmbedCollector::take(const Event& e) {
    if (e.is(SO_EMBED_BEGIN)) {
        type_ = e.arg(0);
        index_ = e.arg(1);
        return std::nullopt;
    }
    if (!e.is(SO_EMBED_DESCRIBE)) return std::nullopt;
    std::optional<EmbedDescription> d = e.recordAs<EmbedDescription>();
    if (!d) return std::nullopt;
    EmbeddedGraphic g;
    g.number = count_++;
    g.type = type_;
    g.index = index_;
    g.fileId = d->fileId;
    g.offset = d->offset;
    g.length = d->length;
    g.width = d->width;
    g.height = d->height;
    type_ = index_ = 0;
    return g;
}

void CollectEmbedded(std::span<const Event> events, std::vector<EmbeddedGraphic>* graphics) {
    EmbedCollector collector(static_cast<uint32_t>(graphics->size()));
    for (const Event& e : events)
        if (std::optional<EmbeddedGraphic> g = collector.take(e)) graphics->push_back(*g);
}

// ---------------------------------------------------------- row lengths

namespace {

// Big-endian reads over the opcode's first bytes; zeros past their end.
class Prefix {
public:
    explicit Prefix(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint8_t byte(size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
    uint16_t word(size_t at) const { return static_cast<uint16_t>(byte(at) << 8 | byte(at + 1)); }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace

GraphicHead ReadGraphicHead(std::span<const uint8_t> opcode) {
    Prefix p(opcode);
    GraphicHead h;
    // The first byte decides the version: a version-2 opcode word has a zero
    // high byte, a version-1 opcode is one non-zero byte.
    h.version1 = p.byte(0) != 0;
    h.opcode = h.version1 ? p.byte(0) : p.word(0);
    size_t at = h.version1 ? 1 : 2;
    h.direct = h.opcode == 0x9A || h.opcode == 0x9B;
    h.pattern = h.opcode >= 0x12 && h.opcode <= 0x14;
    if (h.direct) at += 4;       // baseAddr
    if (h.pattern) at += 2 + 8;  // patType, one-bit pattern
    const uint16_t rowBytes = p.word(at);
    h.rowBytes = rowBytes & 0x7FFFu;
    // Version 1 has BitMaps only, whatever the flag bit says.
    h.pixMap = !h.version1 && (rowBytes & 0x8000u) != 0;
    // bounds: top, left, bottom, right
    h.top = static_cast<int16_t>(p.word(at + 2));
    h.left = static_cast<int16_t>(p.word(at + 4));
    h.bottom = static_cast<int16_t>(p.word(at + 6));
    h.right = static_cast<int16_t>(p.word(at + 8));
    // pmVersion, then packType; packSize, hRes, vRes and pixelType before pixelSize.
    h.packType = p.word(at + 10 + 2);
    h.pixelSize = p.word(at + 10 + 18);
    return h;
}

namespace {

constexpr uint16_t kBitsRect = 0x90;
constexpr uint16_t kBitsRgn = 0x91;
constexpr uint32_t kMinPackedRowBytes = 8;  // narrower rows are never packed
constexpr uint32_t kMaxRowBytesWithByteCount = 250;

// The fewest bytes a row of this head takes in the file. A row of more than
// 250 bytes that the filter finds counted by one byte (ImageMagick's direct
// rows) takes more than its word count would: a count byte and two bytes or
// more for each 128 bytes of the row.
uint64_t LeastRowBytes(const GraphicHead& h) {
    const uint64_t rowBytes = h.rowBytes;
    if (rowBytes < kMinPackedRowBytes || h.opcode == kBitsRect || h.opcode == kBitsRgn)
        return rowBytes;
    if (h.pixMap && h.packType == 1) return rowBytes;
    if (h.pixMap && h.packType == 2) return rowBytes * 3 / 4;
    const uint64_t count = rowBytes > kMaxRowBytesWithByteCount ? 2 : 1;
    return count + (rowBytes + 255) / 256;
}

}  // namespace

std::optional<std::string> GraphicDataProblem(std::span<const uint8_t> head,
                                              const EmbeddedGraphic& graphic, uint64_t fileSize) {
    if (uint64_t{graphic.offset} + graphic.length > fileSize)
        return "its data lie past the end of the file";
    if (graphic.type == static_cast<uint32_t>(EMBED_QUICKTIME)) return std::nullopt;
    const GraphicHead h = ReadGraphicHead(head);
    const int16_t height = static_cast<int16_t>(h.bottom - h.top);
    const uint64_t rows = height < 0 ? -int32_t{height} : height;
    if (graphic.length < rows * LeastRowBytes(h))
        return "its data are " + std::to_string(graphic.length) + " bytes, too few for " +
               std::to_string(rows) + " rows of " + std::to_string(h.rowBytes) + " bytes";
    return std::nullopt;
}

uint32_t FilterRowBufferBytes(std::span<const uint8_t> opcode) {
    const GraphicHead h = ReadGraphicHead(opcode);
    uint32_t width = static_cast<uint32_t>(h.right >= h.left ? h.right - h.left : h.left - h.right);
    return std::max(3 * width, h.rowBytes);
}

uint32_t ScanLineCopyBytes(const BitmapHeader& header, uint32_t rowBufferBytes) {
    return std::min(ScanLineBytes(header), rowBufferBytes);
}

// --------------------------------------------------------------- stream

namespace {

// The opcode bytes that size the row buffer lie within the first 22 (those
// of a pixel pattern, whose bounds come last).
constexpr uint32_t kPrefixBytes = 24;

}  // namespace

EmbeddedStream::EmbeddedStream(std::shared_ptr<FilterLibrary> library, SessionOptions options)
    : session_(std::move(library), std::move(options)) {}

EmbeddedStream::EmbeddedStream(GetRtnsFn getRtns, SessionOptions options)
    : session_(getRtns, std::move(options)) {}

int32_t EmbeddedStream::Open(std::shared_ptr<ByteSource> base, const EmbeddedGraphic& graphic) {
    std::shared_ptr<ByteSource> window =
        WindowSource(std::move(base), graphic.offset, graphic.length);
    uint8_t prefix[kPrefixBytes] = {};
    uint32_t got = 0;
    if (!window->readAt(0, prefix, kPrefixBytes, &got)) got = 0;
    rowBufferBytes_ = FilterRowBufferBytes(std::span(prefix, got));
    session_.setScanLineLimit(rowBufferBytes_);
    return session_.Open(std::make_shared<FileObject>(std::move(window)), RAZORI_FILE_EMBEDDED);
}

std::string ReadGraphic(
    EmbeddedStream& stream, std::shared_ptr<ByteSource> bytes, const EmbeddedGraphic& graphic,
    BitmapDecoder* decoder, bool stopAtBadHeader,
    const std::function<void(const std::vector<Event>&)>& take,
    const std::function<std::optional<std::string>(const BitmapHeader&)>& admit) {
    std::optional<std::string> problem;
    if (decoder) {
        // Of the graphic's own bytes only, as its stream would see them.
        uint8_t head[kGraphicHeadBytes] = {};
        uint32_t got = 0;
        if (!bytes->readAt(graphic.offset, head, std::min<uint32_t>(sizeof head, graphic.length),
                           &got))
            got = 0;
        problem = GraphicDataProblem(std::span(head, got), graphic, bytes->size());
        if (problem && stopAtBadHeader) return *problem;
        if (problem) decoder = nullptr;
    }
    bool aborted = false;
    auto pass = [&](const std::vector<Event>& events) {
        take(events);
        if (decoder) decoder->add(events);
        for (const Event& e : events) aborted = aborted || e.is(SO_ABORT);
    };
    int32_t status = stream.Open(std::move(bytes), graphic);
    pass(stream.takeEvents());
    if (status != 0)
        return status == Session::kSetupFailed ? "cannot start a stream: " + stream.error()
                                               : "open status " + std::to_string(status);
    status = stream.Section();
    pass(stream.takeEvents());
    if (status != 0) return "section status " + std::to_string(status);
    if (stopAtBadHeader && decoder && decoder->header()) {
        if (std::optional<std::string> bad = HeaderProblem(*decoder->header())) return *bad;
        if (admit) {
            if (std::optional<std::string> refused = admit(*decoder->header())) return *refused;
        }
    }
    if (!ReadEachCall(stream, pass))
        return "no end of the bitmap after " + std::to_string(kReadCallLimit) + " read calls";
    if (problem) return *problem;
    if (aborted) return "its data are cut short or damaged (the filter could not read them)";
    return std::string();
}

}  // namespace razori::host
