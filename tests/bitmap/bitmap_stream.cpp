#include "tests/bitmap/bitmap_stream.h"

#include <cctype>
#include <utility>

namespace razori::test {

using host::Event;
using host::EventType;

Bytes OpcodeBytes(int version, uint16_t opcode, const PixMapSpec& map) {
    PictBuilder b(version);
    b.BeginRaw().BitsOp(opcode, map);
    return b.Build();
}

// Appends to run without clearing it; rowCall[i] is the read call that delivered rows[i].
void CollectReads(const std::vector<Event>& events, BitmapRun& run) {
    for (const Event& e : events) {
        if (e.type == EventType::Read) ++run.readCalls;
        if (e.is(SO_EMIT_SCAN_LINE)) {
            run.rows.push_back(e.record);
            run.rowCall.push_back(e.readCall);
        }
        if (e.is(SO_EMIT_BREAK)) run.breaks.push_back(e.arg(0));
        if (e.is(SO_ABORT)) ++run.aborts;
    }
}

std::unique_ptr<host::Session> OpenBitmap(std::shared_ptr<host::FileObject> file,
                                          host::BreakPolicy breaks) {
    host::SessionOptions options;
    options.breaks = std::move(breaks);
    auto s = std::make_unique<host::Session>(&VwGetRtns, std::move(options));
    s->Open(std::move(file), RAZORI_FILE_EMBEDDED);
    // A session whose open failed is still returned, without a section, so the caller has to check
    // opened().
    if (s->opened()) s->Section();
    return s;
}

std::unique_ptr<host::Session> OpenBitmap(const Bytes& bytes, host::BreakPolicy breaks) {
    return OpenBitmap(std::shared_ptr<host::FileObject>(host::BufferFile(bytes)),
                      std::move(breaks));
}

BitmapRun RunBitmap(std::shared_ptr<host::FileObject> file, host::BreakPolicy breaks,
                    unsigned maxCalls, bool extended) {
    BitmapRun run;
    host::SessionOptions options;
    options.breaks = std::move(breaks);
    options.extended = extended;
    host::Session s(&VwGetRtns, std::move(options));
    run.openStatus = s.Open(std::move(file), RAZORI_FILE_EMBEDDED);
    if (run.openStatus != 0) return run;
    run.sectionStatus = s.Section();
    run.positionAfterSection = s.Tell();
    for (const Event& e : s.takeEvents()) {
        if (e.type != EventType::Call) continue;
        if (e.is(SO_EMIT_BITMAP_HEADER)) run.header = e.recordAs<BitmapHeader>();
        if (e.is(SO_PALETTE_ENTRY)) run.palette.push_back({e.arg(0), e.arg(1), e.arg(2)});
        run.sectionEvents.push_back(e);
    }
    host::ReadResult r = s.ReadToEnd(maxCalls);
    run.end = r.end;
    CollectReads(s.events(), run);
    return run;
}

BitmapRun RunBitmap(const Bytes& bytes, host::BreakPolicy breaks, unsigned maxCalls) {
    return RunBitmap(std::shared_ptr<host::FileObject>(host::BufferFile(bytes)), std::move(breaks),
                     maxCalls);
}

std::vector<EmbedDescription> EmbeddedGraphics(const Bytes& picture, uint16_t fileId,
                                               bool extended) {
    host::SessionOptions options;
    options.extended = extended;
    host::Session s(&VwGetRtns, options);
    std::vector<EmbedDescription> found;
    if (s.Open(std::shared_ptr<host::FileObject>(host::BufferFile(picture)), fileId) != 0)
        return found;
    if (s.Section() != 0) return found;
    s.ReadToEnd(1000);
    for (const Event& e : s.events())
        if (e.is(SO_EMBED_DESCRIBE))
            if (auto d = e.recordAs<EmbedDescription>()) found.push_back(*d);
    return found;
}

std::optional<RgbImage> ToRgb(const BitmapRun& run) {
    if (!run.header) return std::nullopt;
    const BitmapHeader& h = *run.header;
    RgbImage image;
    image.width = h.width;
    // Counts the rows delivered, not h.height, so a stream that ended early shows up as a shorter
    // image.
    image.height = static_cast<uint32_t>(run.rows.size());
    const uint32_t rowLength = host::ScanLineBytes(h);
    for (const Bytes& row : run.rows) {
        if (row.size() < rowLength) return std::nullopt;
        for (uint32_t x = 0; x < h.width; ++x) {
            if (h.format == BITMAP_FORMAT_DIRECT) {
                image.pixels.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
                continue;
            }
            // Indexed and one-bit pixels: leftmost pixel in the high bits.
            const uint32_t bits = h.bitsPerPixel;
            const uint32_t bit = x * bits;
            // Needs a depth that divides 8, so that no pixel crosses a byte. With 4 bits, x = 3
            // gives bit 12: byte 1, shift 8 - 4 - 4 = 0, mask 15, which is the low half of the
            // second byte.
            const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            if (h.format == BITMAP_FORMAT_ONE_BIT) {
                const uint32_t level = index == 0 ? 255 : 0;
                image.pixels.push_back({level, level, level});
            } else if (index < run.palette.size()) {
                image.pixels.push_back(run.palette[index]);
            } else {
                // An index beyond the palette fails the whole image instead of standing in as some
                // colour.
                return std::nullopt;
            }
        }
    }
    return image;
}

// "v2 4-bit 37x23" becomes "v2_4_bit_37x23". Descriptions that differ only in punctuation end up
// with the same name, so cases of one suite must differ in letters or digits.
std::string CaseName(const char* description) {
    std::string name;
    for (const char* c = description; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

}  // namespace razori::test
