#include "host/embedded_stream.h"

#include <algorithm>

namespace razori::host {

// ------------------------------------------------------------ references

void CollectEmbedded(std::span<const Event> events, std::vector<EmbeddedGraphic>* graphics) {
    // Type and index of the SOEmbedBegin that opened the graphic being described.
    uint32_t type = 0, index = 0;
    for (const Event& e : events) {
        if (e.is(SO_EMBED_BEGIN)) {
            type = e.arg(0);
            index = e.arg(1);
            continue;
        }
        if (!e.is(SO_EMBED_DESCRIBE)) continue;
        std::optional<EmbedDescription> d = e.recordAs<EmbedDescription>();
        if (!d) continue;
        EmbeddedGraphic g;
        g.number = static_cast<uint32_t>(graphics->size());
        g.type = type;
        g.index = index;
        g.fileId = d->fileId;
        g.offset = d->offset;
        g.length = d->length;
        g.width = d->width;
        g.height = d->height;
        graphics->push_back(g);
        type = index = 0;
    }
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
    if (h.direct) at += 4;                                  // baseAddr
    if (h.opcode >= 0x12 && h.opcode <= 0x14) at += 2 + 8;  // patType, one-bit pattern
    h.rowBytes = p.word(at) & 0x7FFFu;
    // bounds: top, left, bottom, right
    h.left = static_cast<int16_t>(p.word(at + 4));
    h.right = static_cast<int16_t>(p.word(at + 8));
    // pmVersion, packType, packSize, hRes, vRes and pixelType come first.
    h.pixelSize = p.word(at + 10 + 18);
    return h;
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

std::string ReadGraphic(EmbeddedStream& stream, std::shared_ptr<ByteSource> bytes,
                        const EmbeddedGraphic& graphic, BitmapDecoder* decoder,
                        bool stopAtBadHeader,
                        const std::function<void(const std::vector<Event>&)>& take) {
    auto pass = [&](const std::vector<Event>& events) {
        take(events);
        if (decoder) decoder->add(events);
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
        if (std::optional<std::string> problem = HeaderProblem(*decoder->header())) return *problem;
    }
    if (!ReadEachCall(stream, pass))
        return "no end of the bitmap after " + std::to_string(kReadCallLimit) + " read calls";
    return std::string();
}

}  // namespace razori::host
