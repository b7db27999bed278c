// Embedded graphics as a host resolves them: the references a picture
// reports (SOEmbedBegin / SOEmbedDescribe), and a second stream of the filter
// that reads one of them with file id 5015 from a window of the same file.
//
//   std::vector<EmbeddedGraphic> graphics;
//   CollectEmbedded(pictureEvents, &graphics);
//   EmbeddedStream stream(library);
//   stream.Open(file->source(), graphics[0]);   // window at offset, length
//   stream.Section();                           // section kind 4, header, palette
//   stream.Read();                              // rows and breaks
//   std::vector<Event> events = stream.takeEvents();
#ifndef RAZORI_HOST_EMBEDDED_STREAM_H
#define RAZORI_HOST_EMBEDDED_STREAM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/bitmap_image.h"
#include "host/host_file.h"
#include "host/session.h"
#include "razori/razori.h"

namespace razori::host {

// One embedded graphic as the picture reported it.
struct EmbeddedGraphic {
    uint32_t number = 0;  // in picture order, from 0
    uint32_t type = 0;    // EMBED_BITMAP or EMBED_PATTERN, from SOEmbedBegin
    uint32_t index = 0;   // the filter's own index, from SOEmbedBegin
    uint32_t fileId = 0;  // 5015
    uint32_t offset = 0;  // file offset of the opcode's first byte
    uint32_t length = 0;  // bytes from there to the end of the pixel data
    int32_t width = 0;
    int32_t height = 0;
};

// The graphics a picture describes, one event at a time: each
// SOEmbedDescribe takes its type and index from the SOEmbedBegin before it,
// and the graphics are numbered from 0 in picture order.
class EmbedCollector {
public:
    explicit EmbedCollector(uint32_t described = 0) : count_(described) {}
    // The graphic the event completes (an SOEmbedDescribe), if any.
    std::optional<EmbeddedGraphic> take(const Event& event);

private:
    uint32_t type_ = 0, index_ = 0;  // of the SOEmbedBegin being described
    uint32_t count_ = 0;
};

// Appends the graphics described in the events, numbering on from those
// already in *graphics.
void CollectEmbedded(std::span<const Event> events, std::vector<EmbeddedGraphic>* graphics);

// What a host reads of an embedded graphic's own first bytes (`opcode`
// starts at the opcode), as the bitmap section start reads them: the opcode,
// one byte in version 1 and a word in version 2; after a DirectBits opcode's
// base address or a pixel pattern's patType and one-bit pattern, rowBytes
// and bounds; then where a PixMap has them, packType and pixelSize. Missing
// bytes count as 0, as they do for the filter.
struct GraphicHead {
    bool version1 = false;
    uint16_t opcode = 0;
    bool direct = false;    // DirectBitsRect or DirectBitsRgn: a base address leads
    bool pattern = false;   // BkPixPat, PnPixPat or FillPixPat: patType and a pattern lead
    bool pixMap = false;    // version 2 with the flag bit of rowBytes: PixMap fields follow
    uint32_t rowBytes = 0;  // without the flag bit
    int32_t top = 0;        // of bounds
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    uint16_t packType = 0;   // read whatever the flag bit of rowBytes says
    uint16_t pixelSize = 0;  // likewise
};
GraphicHead ReadGraphicHead(std::span<const uint8_t> opcode);
// The first bytes that hold a version-2 DirectBits opcode's head, pixelSize included.
constexpr uint32_t kDirectHeadBytes = 36;
// The first bytes that hold every field ReadGraphicHead reads, for any
// opcode (a pixel pattern's pixelSize comes last).
constexpr uint32_t kGraphicHeadBytes = 42;

// Why the bytes the picture gives a graphic (`graphic.offset` and `length`
// in a file of `fileSize` bytes, `head` its first kGraphicHeadBytes or as
// many as there are) cannot be the graphic it claims to be; nullopt when
// they can. A host asks before it opens the graphic, so that a few bytes
// that claim a large bitmap make it allocate nothing:
// - "its data lie past the end of the file": offset + length > fileSize;
// - "its data are N bytes, too few for R rows of B bytes": fewer bytes than
//   the rows need at the least. Rows are |bottom - top| of bounds (the
//   difference taken as 16 bits, as the filter does). A row is stored as
//   it is when rowBytes < 8, for BitsRect and BitsRgn, and in a PixMap of
//   packType 1 (rowBytes bytes) or 2 (3/4 of rowBytes, no pad bytes);
//   otherwise it is packed: its byte count (1 byte up to 250 rowBytes, else
//   2) and, as no packing QuickDraw has stores 256 bytes of a row in fewer
//   than 3, at least ceil(rowBytes / 256) bytes more.
// The rule is exact for QuickDraw's encodings: no picture QuickDraw wrote
// meets it. A QuickTime image is checked for its end only.
std::optional<std::string> GraphicDataProblem(std::span<const uint8_t> head,
                                              const EmbeddedGraphic& graphic, uint64_t fileSize);

// The size of the row buffer the filter decodes a row of this bitmap opcode
// into: the larger of 3 x |bounds width| and the row bytes of its head.
uint32_t FilterRowBufferBytes(std::span<const uint8_t> opcode);

// How many bytes of a row a host may read from SOEmitScanLine: the row's
// length by the header (ScanLineBytes), but never more than the filter's row
// buffer holds.
//
// The header's length fits the buffer for every well-formed opcode: a one-bit
// or indexed row of up to 24 bits per pixel is at most 3 x width bytes, and a
// direct row is 3 x width with the width of the bounds. It does not for an
// indexed pixel size above 24 taken from a damaged header, nor for a
// DirectBits opcode whose source rectangle (which gives the header's width)
// is wider than its bounds (which size the buffer); there the row is cut to
// the buffer. A filter may hold more than this; the host reads no more than
// any filter that sizes its buffer so is sure to hold.
uint32_t ScanLineCopyBytes(const BitmapHeader& header, uint32_t rowBufferBytes);

// A stream of the filter opened with file id 5015 on one embedded graphic:
// a Session that copies ScanLineCopyBytes of each row, so that no row is
// read past the filter's buffer.
class EmbeddedStream {
public:
    explicit EmbeddedStream(std::shared_ptr<FilterLibrary> library, SessionOptions options = {});
    // A filter linked into the host (the WebAssembly module): &VwGetRtns.
    explicit EmbeddedStream(GetRtnsFn getRtns, SessionOptions options = {});
    EmbeddedStream(const EmbeddedStream&) = delete;
    EmbeddedStream& operator=(const EmbeddedStream&) = delete;

    bool ok() const { return session_.ok(); }
    const std::string& error() const { return session_.error(); }

    // A window of `base` at the graphic's offset and length, opened with
    // file id 5015. Returns the open status or Session::kSetupFailed.
    int32_t Open(std::shared_ptr<ByteSource> base, const EmbeddedGraphic& graphic);
    int32_t Section() { return session_.Section(); }
    uint16_t Read() { return session_.Read(); }
    ResumePoint TakePoint() { return session_.TakePoint(); }
    void Restore(const ResumePoint& point) { session_.Restore(point); }

    // The events since the last take, rows included.
    std::vector<Event> takeEvents() { return session_.takeEvents(); }

    // The last BitmapHeader the filter sent.
    const std::optional<BitmapHeader>& header() const { return session_.bitmapHeader(); }
    uint32_t rowBufferBytes() const { return rowBufferBytes_; }

private:
    Session session_;
    uint32_t rowBufferBytes_ = 0;
};

// Opens `graphic` (in `bytes`) on `stream`, starts its section and makes
// read calls until it ends, every call's events handed to `take` and, when
// there is one, to `decoder`. With `stopAtBadHeader`, a header the decoder
// could not make an image of ends it after the section start, as no rows
// are needed then. Returns why the graphic was not read to its end, or not
// whole; empty when it was:
// - first, when there is a decoder, GraphicDataProblem: then the graphic is
//   not decoded, and with `stopAtBadHeader` not even opened (without it the
//   stream is still read for `take`, which wants its calls);
// - the filter's SOAbort during the stream: its bytes are cut short or
//   damaged, and the rows it sent are not all the graphic's own.
// `admit`, when given, has the last word on a header with `stopAtBadHeader`
// (the host's own limits): the reason it gives ends the graphic before any
// row is read.
std::string ReadGraphic(
    EmbeddedStream& stream, std::shared_ptr<ByteSource> bytes, const EmbeddedGraphic& graphic,
    BitmapDecoder* decoder, bool stopAtBadHeader,
    const std::function<void(const std::vector<Event>&)>& take,
    const std::function<std::optional<std::string>(const BitmapHeader&)>& admit = {});

}  // namespace razori::host

#endif
