// The read side of a 5015 stream: every read call decodes rows into a row
// buffer of its own and hands each to the host, with a break after each.
//
// A row is decoded with the input cursor and the row's write position in
// locals: the input buffer's fields are loaded at the start of the row and
// stored at its end, and around the refills in between. Row bytes are
// written through uint8_t pointers, which may alias anything, so fields kept
// in memory would be reloaded after every byte.
#include "razori/bitmap/scan_lines.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "platform/heap/process_heap.h"
#include "razori/input/input_buffer.h"
#include "razori/picture/pixel_rows.h"
#include "razori/runtime/routines.h"

namespace razori {

namespace {

inline uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Copies and fills of the short spans that runs are (at most 128 units):
// in 16-byte steps, the last one overlapping the one before, or in two
// overlapping halves below 16 bytes. Inline, they cost less than a call, and
// the compiler would otherwise make string instructions of them, which are
// slow to start.
inline void CopyShort(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (n >= 16) {
        for (uint32_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}
inline void Copy(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (n > 256)
        std::memcpy(to, from, n);
    else
        CopyShort(to, from, n);
}

inline void Fill(uint8_t* to, uint8_t value, uint32_t n) {
    uint8_t block[16];
    std::memset(block, value, sizeof block);
    if (n >= 16) {
        for (uint32_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, block, 16);
        std::memcpy(to + n - 16, block, 16);
    } else if (n >= 8) {
        std::memcpy(to, block, 8);
        std::memcpy(to + n - 8, block, 8);
    } else if (n >= 4) {
        std::memcpy(to, block, 4);
        std::memcpy(to + n - 4, block, 4);
    } else if (n != 0) {
        to[0] = value;
        to[n / 2] = value;
        to[n - 1] = value;
    }
}

// The input buffer's read pointer and count for the span of one row, loaded
// at its start and stored at its end.
class Cursor {
public:
    explicit Cursor(FilterProc* p) : p_(p), in_(State(p).inputBuffer) { Load(); }

    void Load() {
        next_ = in_->readPointer;
        left_ = in_->bytesLeft;
    }
    void Store() const {
        in_->readPointer = next_;
        in_->bytesLeft = left_;
    }
    FilterProc* proc() const { return p_; }

    uint8_t Byte() {
        if (left_ > 0) {
            --left_;
            return *next_++;
        }
        return Refill();
    }
    // Whether the buffer holds the next n bytes.
    bool Holds(uint32_t n) const { return left_ >= 0 && static_cast<uint32_t>(left_) >= n; }
    // Whole units of `unit` bytes the buffer holds from here.
    uint32_t UnitsHeld(uint32_t unit) const {
        return left_ > 0 ? static_cast<uint32_t>(left_) / unit : 0;
    }
    const uint8_t* Next() const { return next_; }
    // Steps over n bytes the buffer holds.
    void Skip(uint32_t n) {
        next_ += n;
        left_ -= static_cast<int32_t>(n);
    }

private:
    // The buffer is empty: the reader refills it (or reports the end of the
    // data) exactly as a byte-by-byte read would.
    uint8_t Refill() {
        Store();
        uint8_t b = ReadByte(p_);
        Load();
        return b;
    }

    FilterProc* p_;
    InputBuffer* in_;
    const uint8_t* next_;
    int32_t left_;
};

// ------------------------------------------------------------------ sinks
//
// What becomes of the units of a row: a sink takes a literal of `count` units
// from contiguous input and a repeat of one unit, and says when the row can
// take no more input. Every write is bounded by the row buffer's size; units
// whose place lies outside it are dropped.

struct RowSink {
    uint8_t* data;
    uint32_t size;
    uint32_t written = 0;

    static constexpr bool Done() { return false; }
    // Units of `bytes` output bytes that still fit.
    uint32_t Room(uint32_t bytes) const { return (size - written) / bytes; }
};

// Bytes as they are.
struct ByteSink : RowSink {
    static constexpr uint32_t kUnit = 1;
    uint32_t Literal(const uint8_t* from, uint32_t count) {
        uint32_t n = Min(count, Room(1));
        Copy(data + written, from, n);
        written += n;
        return count;
    }
    void Repeat(const uint8_t* unit, uint32_t count) {
        uint32_t n = Min(count, Room(1));
        Fill(data + written, unit[0], n);
        written += n;
    }
};

// Two-bit pixels widened to four bits, two pixels a byte, the leftmost in the
// high half.
struct WideningSink : RowSink {
    static constexpr uint32_t kUnit = 1;
    static uint8_t High(uint8_t b) { return static_cast<uint8_t>((b >> 6) << 4 | ((b >> 4) & 3)); }
    static uint8_t Low(uint8_t b) { return static_cast<uint8_t>(((b >> 2) & 3) << 4 | (b & 3)); }
    uint32_t Literal(const uint8_t* from, uint32_t count) {
        uint32_t n = Min(count, Room(2));
        uint8_t* out = data + written;
        for (uint32_t i = 0; i < n; ++i) {
            out[2 * i] = High(from[i]);
            out[2 * i + 1] = Low(from[i]);
        }
        written += 2 * n;
        return count;
    }
    void Repeat(const uint8_t* unit, uint32_t count) {
        uint32_t n = Min(count, Room(2));
        uint8_t* out = data + written;
        uint8_t high = High(unit[0]), low = Low(unit[0]);
        for (uint32_t i = 0; i < n; ++i) {
            out[2 * i] = high;
            out[2 * i + 1] = low;
        }
        written += 2 * n;
    }
};

// Three-byte pixels as they are.
struct TripleSink : RowSink {
    static constexpr uint32_t kUnit = 3;
    uint32_t Literal(const uint8_t* from, uint32_t count) {
        uint32_t n = Min(count, Room(3));
        std::memcpy(data + written, from, 3 * n);
        written += 3 * n;
        return count;
    }
};

// A 16-bit pixel xRRRRRGG GGGBBBBB as three bytes, each component shifted
// left by 3.
struct Pixel16Sink : RowSink {
    static constexpr uint32_t kUnit = 2;
    static uint8_t Red(uint8_t hi) { return static_cast<uint8_t>((hi & 0x7C) << 1); }
    static uint8_t Green(uint8_t hi, uint8_t lo) {
        return static_cast<uint8_t>((hi & 0x03) << 6 | ((lo >> 2) & 0x38));
    }
    static uint8_t Blue(uint8_t lo) { return static_cast<uint8_t>(lo << 3); }
    static void Put(uint8_t* out, uint8_t hi, uint8_t lo) {
        out[0] = Red(hi);
        out[1] = Green(hi, lo);
        out[2] = Blue(lo);
    }
    uint32_t Literal(const uint8_t* from, uint32_t count) {
        uint32_t n = Min(count, Room(3));
        uint8_t* out = data + written;
        uint32_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Four bytes a pixel, the fourth overwritten by the next pixel:
            // one store instead of three; the last pixel is put bytewise.
            for (; i + 1 < n; ++i) {
                uint8_t hi = from[2 * i], lo = from[2 * i + 1];
                uint32_t rgb =
                    uint32_t{Red(hi)} | uint32_t{Green(hi, lo)} << 8 | uint32_t{Blue(lo)} << 16;
                std::memcpy(out + 3 * i, &rgb, 4);
            }
        }
        for (; i < n; ++i) Put(out + 3 * i, from[2 * i], from[2 * i + 1]);
        written += 3 * n;
        return count;
    }
    void Repeat(const uint8_t* unit, uint32_t count) {
        uint32_t n = Min(count, Room(3));
        uint8_t* out = data + written;
        written += 3 * n;
        const uint32_t bytes = 3 * n;
        uint8_t hi = unit[0], lo = unit[1];
        if constexpr (std::endian::native == std::endian::little) {
            if (bytes >= 8) {
                // Eight bytes of the three-byte pattern from each of its
                // three phases; a store at offset o takes phase o % 3.
                uint64_t r = Red(hi), g = Green(hi, lo), b = Blue(lo);
                auto eight = [](uint64_t three) { return three | three << 24 | three << 48; };
                const uint64_t phase0 = eight(r | g << 8 | b << 16);
                const uint64_t phase1 = eight(g | b << 8 | r << 16);
                const uint64_t phase2 = eight(b | r << 8 | g << 16);
                auto store = [out, phase0, phase1, phase2](uint32_t o) {
                    uint32_t k = o % 3;
                    uint64_t word = k == 0 ? phase0 : k == 1 ? phase1 : phase2;
                    std::memcpy(out + o, &word, 8);
                };
                uint32_t o = 0;
                for (; o + 24 <= bytes; o += 24) {
                    std::memcpy(out + o, &phase0, 8);
                    std::memcpy(out + o + 8, &phase2, 8);
                    std::memcpy(out + o + 16, &phase1, 8);
                }
                for (; o + 8 <= bytes; o += 8) store(o);
                // The rest with one store that overlaps the last.
                if (o < bytes) store(bytes - 8);
                return;
            }
        }
        for (uint32_t i = 0; i < n; ++i) Put(out + 3 * i, hi, lo);
    }
};

// Component planes: each plane fills every third place, the first from 0,
// the second from 1, the third from 2, up to the limit (and at least one
// place); an alpha plane comes first and is overwritten by the red one. Once
// the third plane is full the row takes no more input.
struct PlaneLayout {
    uint32_t limit;
    uint32_t planes;  // 3, or 4 with the alpha plane
    uint32_t start[4];
    uint32_t length[4];
    uint32_t total;  // bytes of all planes
};

PlaneLayout LayOutPlanes(const FilterState& s) {
    PlaneLayout layout{};
    layout.limit = static_cast<uint16_t>(3u * s.bitmapRowBytes / 4);
    const bool alpha = s.bitmapCmpCount == 4;
    layout.planes = alpha ? 4 : 3;
    for (uint32_t i = 0; i < layout.planes; ++i) {
        uint32_t start = alpha ? (i == 0 ? 0 : i - 1) : i;
        layout.start[i] = start;
        layout.length[i] = start < layout.limit ? (layout.limit - start + 2) / 3 : 1;
        layout.total += layout.length[i];
    }
    return layout;
}

// The planes are decoded one after the other into a scratch block, and
// placed once the row is complete. Bytes as they are, except that a
// literal's bytes beyond the block's room are left unread.
struct PlaneSink : ByteSink {
    bool Done() const { return written == size; }
    uint32_t Literal(const uint8_t* from, uint32_t count) {
        uint32_t n = Min(count, Room(1));
        ByteSink::Literal(from, n);
        return n;
    }
};

// Puts the first `decoded` bytes of the planes in their places: interleaved
// when the three colour planes are complete, plane by plane otherwise.
void PlacePlanes(const PlaneLayout& layout, const uint8_t* planes, uint32_t decoded, uint8_t* row,
                 uint32_t size) {
    if (decoded == layout.total && layout.limit > 2) {
        // The alpha plane is overwritten whole: the red one has its places.
        const uint32_t first = layout.planes - 3;
        const uint8_t* red = planes + (first == 0 ? 0 : layout.length[0]);
        const uint8_t* green = red + layout.length[first];
        const uint8_t* blue = green + layout.length[first + 1];
        // The planes' lengths differ by one at most, the first the longest.
        const uint32_t pixels = layout.length[first + 2];
        uint32_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Four bytes a pixel, the fourth overwritten by the next pixel.
            for (; i + 1 < pixels; ++i) {
                uint32_t rgb = uint32_t{red[i]} | uint32_t{green[i]} << 8 | uint32_t{blue[i]} << 16;
                std::memcpy(row + 3 * i, &rgb, 4);
            }
        }
        for (; i < pixels; ++i) {
            row[3 * i] = red[i];
            row[3 * i + 1] = green[i];
            row[3 * i + 2] = blue[i];
        }
        for (uint32_t j = pixels; j < layout.length[first]; ++j) row[3 * j] = red[j];
        for (uint32_t j = pixels; j < layout.length[first + 1]; ++j) row[3 * j + 1] = green[j];
        return;
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < layout.planes; ++i) {
        uint32_t n = Min(layout.length[i], decoded - at);
        uint32_t start = layout.start[i];
        if (start < layout.limit) {
            // Every place below the limit lies inside the row buffer.
            for (uint32_t j = 0; j < n; ++j) row[start + 3 * j] = planes[at + j];
        } else if (n != 0 && start < size) {
            row[start] = planes[at];
        }
        at += n;
    }
}

// ----------------------------------------------------------------- runs

// A literal of `count` units of which the buffer does not hold all: in
// steps of what it holds, unit by unit where a unit lies across a refill. A
// sink that is done takes no more, and its bytes are left unread. Out of line
// and by value, so that the hot loop keeps the cursor and the sink in
// registers.
template <typename Sink>
[[gnu::noinline]] Sink ReadLiteralAcross(FilterProc* p, Sink sink, uint32_t count) {
    constexpr uint32_t unit = Sink::kUnit;
    Cursor in(p);
    while (count > 0 && !sink.Done()) {
        uint32_t held = in.UnitsHeld(unit);
        if (held != 0) {
            uint32_t taken = sink.Literal(in.Next(), Min(held, count));
            in.Skip(taken * unit);
            count -= taken;
            continue;
        }
        uint8_t bytes[unit];
        for (uint8_t& b : bytes) b = in.Byte();
        sink.Literal(bytes, 1);
        --count;
    }
    in.Store();
    return sink;
}

// A literal of `count` units: in one step where the buffer holds them.
template <typename Sink>
inline void ReadLiteral(Cursor& in, Sink& sink, uint32_t count) {
    if (in.Holds(count * Sink::kUnit)) {
        in.Skip(sink.Literal(in.Next(), count) * Sink::kUnit);
        return;
    }
    in.Store();
    sink = ReadLiteralAcross(in.proc(), sink, count);
    in.Load();
}

// One unit repeated `count` times.
template <typename Sink>
inline void ReadRepeat(Cursor& in, Sink& sink, uint32_t count) {
    if (in.Holds(Sink::kUnit)) {
        sink.Repeat(in.Next(), count);
        in.Skip(Sink::kUnit);
        return;
    }
    uint8_t bytes[Sink::kUnit];
    for (uint8_t& b : bytes) b = in.Byte();
    sink.Repeat(bytes, count);
}

// How a packed row ends: at a final control byte, which is not interpreted
// (bytes and planes), or only when the count is used up, so that the run
// after a final control byte is still read (16-bit pixels).
enum class EndRule { kFinalControlByte, kCountOnly };

// Bytes of the short ops ReadShortOps stores whole.
constexpr uint32_t kShortOp = 16;

// Runs and literals of up to 16 bytes (ImageMagick writes them of 3 to 14
// bytes) without a branch on their kind or length: while the input holds a
// control byte and 16 bytes more and the row has room for 16, an op is 16
// bytes stored, the literal's next 16 or its byte 16 times, of which the
// op's count are kept. The bytes past them are overwritten by the next op or
// cleared when the row ends (ClearShortOpTail). Stops before an op it does
// not take (longer ones, the no-op, the final control byte) or at the end.
// Returns the ops it read.
inline uint32_t ReadShortOps(Cursor& in, ByteSink& sink, int32_t& n) {
    uint32_t ops = 0;
    while (n > 1 && in.Holds(kShortOp + 1) && sink.size - sink.written >= kShortOp) {
        const uint8_t* at = in.Next();
        // The op's kind and the bytes it reads from the control byte's sign
        // alone, so that the next control byte's address is a few
        // instructions after this one's load: all ones for a run (and for
        // 128, which the count sends on), 0 for a literal. Masks rather
        // than branches, which the short ops' mix would mispredict.
        const int32_t signedControl = static_cast<int8_t>(at[0]);
        const uint32_t run = static_cast<uint32_t>(signedControl >> 7);
        const uint32_t c = at[0];
        const uint32_t read = 2 + (c & ~run);
        const uint32_t count = ((c + 1) & ~run) | ((257 - c) & run);
        if (count > kShortOp) return ops;
        uint64_t low, high;
        std::memcpy(&low, at + 1, 8);
        std::memcpy(&high, at + 9, 8);
        const uint64_t fill = uint64_t{at[1]} * 0x0101010101010101u;
        const uint64_t keep = uint64_t{0} - (run & 1);
        low = (low & ~keep) | (fill & keep);
        high = (high & ~keep) | (fill & keep);
        std::memcpy(sink.data + sink.written, &low, 8);
        std::memcpy(sink.data + sink.written + 8, &high, 8);
        sink.written += count;
        n -= static_cast<int32_t>(read);
        in.Skip(read);
        ++ops;
    }
    return ops;
}

// What the short ops may have stored past the row's last byte, back to the
// zeros the row started with.
inline void ClearShortOpTail(ByteSink& sink) {
    uint8_t* tail = sink.data + sink.written;
    const uint32_t room = sink.size - sink.written;
    if (room >= kShortOp)
        std::memset(tail, 0, kShortOp);  // one store, not a call
    else
        std::memset(tail, 0, room);
}

// How a row of bytes is read: with the short ops stored whole (ReadShortOps)
// or each op by its own branch. Branches on the op's kind, predicted, let the
// processor run ahead of the control bytes where the ops come in a pattern,
// as long runs and literals do; ImageMagick's short ops come in no pattern,
// and stored whole they wait for no prediction. Each row is read the way
// its ops' mean length in the row before suggests: both ways give the same
// bytes.
enum class OpReading { kShortWhole, kBranched };

// Ops shorter than this on average read the next row with ReadShortOps.
constexpr uint32_t kShortMean = 16;

// PackBits: a control byte c below 128 is followed by a literal of c + 1
// units, one above 128 by one unit repeated 257 - c times; 128 is a no-op.
// The count is of bytes, and a run is read whole even where it overruns it.
// `ops` counts the ops read.
template <EndRule rule, OpReading reading = OpReading::kBranched, typename Sink>
Sink DecodePackBits(FilterProc* p, Sink sink, uint32_t* ops = nullptr) {
    constexpr int32_t unit = Sink::kUnit;
    constexpr bool whole = std::is_same_v<Sink, ByteSink> && rule == EndRule::kFinalControlByte &&
                           reading == OpReading::kShortWhole;
    // The row byte count, as every reader of pixel rows takes it; the cursor
    // takes over after it.
    const FilterState& s = State(p);
    const PackedRow row{s.bitmapRowBytes, s.bitmapPackType, s.bitmapPixelSize, s.bitmapCmpCount};
    int32_t n = static_cast<int16_t>(ReadRowByteCount(p, row));
    Cursor in(p);
    // Whether the op before was a short one: after a long one the next is
    // likely long too, and goes to the loop below without trying.
    bool shortOps = true;
    uint32_t read = 0;
    while (n > 0 && !sink.Done()) {
        if constexpr (whole) {
            if (shortOps) {
                read += ReadShortOps(in, sink, n);
                if (n <= 0) break;
            }
        }
        uint8_t c = in.Byte();
        n -= 1;
        if (rule == EndRule::kFinalControlByte && n == 0) break;
        ++read;
        if constexpr (whole) shortOps = (c < 128 ? c + 1u : 257u - c) <= kShortOp;
        if (c < 128) {
            n -= unit * (c + 1);
            ReadLiteral(in, sink, c + 1u);
        } else if (c > 128) {
            n -= unit;
            ReadRepeat(in, sink, 257u - c);
        }
    }
    in.Store();
    if constexpr (whole) ClearShortOpTail(sink);
    if (ops) *ops = read;
    return sink;
}

// Unpacked rows: rowBytes bytes, or for three-byte pixels the whole groups
// that reach rowBytes; a count of 32768 or more reads nothing.
template <typename Sink>
void DecodePlain(FilterProc* p, Sink sink) {
    int16_t count = static_cast<int16_t>(State(p).bitmapRowBytes);
    if (count <= 0) return;
    Cursor in(p);
    ReadLiteral(in, sink, (count - 1u) / Sink::kUnit + 1);
    in.Store();
}

void DecodePackBitsBytes(FilterProc* p, uint8_t* row, uint32_t size, uint8_t*, OpReading& next) {
    if (State(p).bitmapPixelSize == 2) {
        DecodePackBits<EndRule::kFinalControlByte>(p, WideningSink{{row, size}});
        return;
    }
    constexpr EndRule rule = EndRule::kFinalControlByte;
    uint32_t ops = 0;
    const ByteSink sink{{row, size}};
    const uint32_t written =
        next == OpReading::kShortWhole
            ? DecodePackBits<rule, OpReading::kShortWhole>(p, sink, &ops).written
            : DecodePackBits<rule, OpReading::kBranched>(p, sink, &ops).written;
    if (ops != 0) next = written < kShortMean * ops ? OpReading::kShortWhole : OpReading::kBranched;
}

void DecodePlainBytes(FilterProc* p, uint8_t* row, uint32_t size, uint8_t*, OpReading&) {
    if (State(p).bitmapPixelSize == 2)
        DecodePlain(p, WideningSink{{row, size}});
    else
        DecodePlain(p, ByteSink{{row, size}});
}

void DecodePlainTriples(FilterProc* p, uint8_t* row, uint32_t size, uint8_t*, OpReading&) {
    DecodePlain(p, TripleSink{{row, size}});
}

void DecodePackBitsPixels16(FilterProc* p, uint8_t* row, uint32_t size, uint8_t*, OpReading&) {
    DecodePackBits<EndRule::kCountOnly>(p, Pixel16Sink{{row, size}});
}

void DecodePackBitsPlanes(FilterProc* p, uint8_t* row, uint32_t size, uint8_t* scratch,
                          OpReading&) {
    const PlaneLayout layout = LayOutPlanes(State(p));
    PlaneSink planes =
        DecodePackBits<EndRule::kFinalControlByte>(p, PlaneSink{{{scratch, layout.total}}});
    // The bytes are placed out of order; the row is the whole buffer.
    PlacePlanes(layout, scratch, planes.written, row, size);
}

// A decoder fills the row buffer; the scratch block is the planes' own; the
// reading is how the next row's ops are best read, where that has a choice.
using RowDecoder = void (*)(FilterProc*, uint8_t* row, uint32_t size, uint8_t* scratch,
                            OpReading& next);
constexpr RowDecoder kDecoders[] = {
    DecodePackBitsBytes,     // 0
    DecodePlainBytes,        // 1
    DecodePlainTriples,      // 2
    DecodePackBitsPixels16,  // 3
    DecodePackBitsPlanes,    // 4
};
constexpr uint16_t kDecoderCount = sizeof kDecoders / sizeof kDecoders[0];
constexpr uint16_t kPlanesPacking = 4;

// The larger of what the decoders write and what the host reads: the host
// takes each row as the BitmapHeader describes it (its width times its bits
// per pixel), and that width comes from the source rectangle for direct
// pixmaps, from the bounds otherwise. The bytes no decoder writes are 0.
uint32_t RowBufferSize(const FilterState& s) {
    int32_t width = s.bitmapRect[2] - s.bitmapRect[0];
    uint32_t pixels = static_cast<uint32_t>(width < 0 ? -width : width);
    uint32_t size = 3 * pixels;
    if (size < s.bitmapRowBytes) size = s.bitmapRowBytes;
    const BitmapHeader& h = s.bitmapHeader;
    uint64_t hostRow = (uint64_t{h.width} * h.bitsPerPixel + 7) / 8;
    return hostRow > size ? static_cast<uint32_t>(hostRow) : size;
}

}  // namespace

void ReadScanLines(FilterProc* p) {
    FilterState& s = State(p);
    SaveBlock& save = Save(p);
    // Every row has been delivered (or the image is empty): a host that reads
    // on gets no further output instead of rows decoded from whatever follows
    // the image.
    if (save.bitmapRowsLeft == 0) return;

    uint32_t size = RowBufferSize(s);
    // The planes decoded one after the other, behind the row in the same block.
    uint32_t planes = s.bitmapPackType == kPlanesPacking ? LayOutPlanes(s).total : 0;
    auto* buffer = static_cast<uint8_t*>(heap::Allocate(size + planes == 0 ? 1 : size + planes));
    if (buffer == nullptr) {
        // No row buffer: nothing can be decoded; the host hears of it once per call.
        Abort(p);
        return;
    }
    if (s.bitmapPackType < kDecoderCount) {
        RowDecoder decode = kDecoders[s.bitmapPackType];
        bool cleared = false;  // the buffer holds nothing but zeros
        OpReading reading = OpReading::kShortWhole;
        for (;;) {
            // Each row starts from a cleared buffer, so that a row whose data
            // fall short reads the same whether or not the previous row was
            // decoded in the same call (chunked and resumed reads must agree).
            if (!cleared) std::memset(buffer, 0, size);
            cleared = true;
            // Once the input has failed (its data ended, or a length was
            // implausible) the rows that follow are handed over as zeros
            // without reading: each would read a whole row past the end,
            // every byte reporting SOAbort, for up to 65535 rows of 32767
            // bytes. The row during which the input failed is completed as
            // usual, and the host still gets one row per break.
            if (save.inputFailed == 0) {
                decode(p, buffer, size, buffer + size, reading);
                cleared = false;
            }
            EmitScanLine(p, buffer);
            save.bitmapRowsLeft = static_cast<uint16_t>(save.bitmapRowsLeft - 1);
            uint32_t kind = save.bitmapRowsLeft == 0 ? BREAK_END : BREAK_ROW;
            // The last row ends the call whatever the host answers: there is
            // nothing after it to decode.
            if (EmitBreak(p, kind) != 0 || save.bitmapRowsLeft == 0) break;
        }
    }
    heap::Release(buffer);
}

}  // namespace razori
