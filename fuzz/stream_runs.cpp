// The fuzz targets' runs: the reference host's file object over the input,
// output routines that count, check and (for the resumption run) record every
// call, and the host loop.
//
// The bounds, for a file of n bytes, and why they hold:
//
// Read calls. Every read call of a picture reads at least its first opcode,
// so it moves the input forward by at least one byte, or it reads past the
// end, which marks the input as failed and ends the call with SOAbort, and
// the host stops there. The one call that reads nothing is the continuation
// of a polygon cut off after its last full chunk, and that polygon took more
// than 512 bytes. So a host that stops after SOEmitBreak(2) answered
// non-zero, after a call that ends with SOAbort or after a call that emits
// nothing makes at most n + C4 read calls (C3 = 1), whatever it answers. A
// bitmap stream delivers at least one row per call until its rows are used
// up: at most height + C4 calls, and at most height rows in all.
//
// Output calls per read call of a picture. Every translated opcode of d
// data bytes (one byte at least) sends a bounded number of calls: the worst
// is a version-1 DHText without characters, 3 bytes for about 20 calls, and
// text sends one call per character byte; C1 = 16 per byte is safe. Counts
// read from the data that are not covered by data (a polygon's point count,
// up to 16383 points) add at most 128 point chunks and their 128 breaks:
// C2 = 512. Calls of SOAbort are counted apart: each byte read past the end
// reports one; the opcode being read when the input ended is completed, and
// the largest amount one opcode can read is a polygon's 65532 bytes of
// points, so at most 65536 + 1024 per read call, and as many in all, since
// the first call that ends with SOAbort ends the run.
//
// Output calls per read call of a bitmap stream: a scan line and a break per
// row, at most height rows: 2 x height + C2. A row reads at most 32767 bytes
// of data plus its count and a run that overshoots it; once the input has
// failed the rows that follow are delivered without reading, so all read
// calls of a bitmap stream report at most 33 KiB of SOAbort calls together,
// all of them before the same scan line. (The host here stops after 1024
// rows; the rows after those differ only in number.)
//
// The section start: the vector section sends 17 font entries and a header,
// and its pre-scan reads at most ten opcodes, each of which reads a few
// bytes (a full colour BkPixPat stops walking its rows once the input
// failed): 1024 calls. The bitmap section's colour table may claim 65536
// entries of 8 bytes, each byte missing from the file reporting SOAbort:
// 9 x 65536 + 256.
//
// Heap. The filter holds the record, the input buffer (at most 4 KiB here),
// the history lists, which grow by at most one entry of 12 bytes per list
// per read call in which that list's opcode was read at a new position (a
// one-byte DefHilite and a one-byte drawing opcode make the densest case:
// 12 bytes per 2 bytes of file), fontNumbers and the positions beside it
// (6 bytes per fontName, which takes six bytes at least), and during a
// bitmap read call the row buffer (at most 4 x 65535 bytes: 32 bits per
// pixel) and, for packed component planes, the planes before they are
// placed (at most 65540 bytes). In use at any output call: below
// 2 MiB + 8 n; after VwLocalDown and VwFreeProc: nothing.
//
// With the extended report. A region is converted with work in proportion
// to its size S (64 S + 1024 steps at most, else its box stands for it), so
// that it sends at most S / 2 + 9 chunks of rectangles, and its frame, whose
// rectangles come from the same rows, at most three times as many. A
// same-region form of one byte sends the last region in full only if that
// region has at most 16 bytes per byte of picture since it was last used:
// with its attributes at most 64 calls per byte (C1' = 64). QuickTime images
// and bitmaps add a record, a mask region within their own data and the
// embedding calls. The conversion's work area is in proportion to the
// region's size too, the frame's the largest: 66 bytes per byte and 256 KiB
// of rows, so below 2 MiB + 80 n.
#include "fuzz/stream_runs.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "host/host_file.h"
#include "platform/heap/process_heap.h"
#include "platform/qxrut/qxrut.h"
#include "razori/razori.h"

namespace razori::fuzz {

namespace {

constexpr uint32_t kBufferSizeOption = 112;
constexpr uintptr_t kUser2 = 0x5EC0;
// The largest vector record: 128 region rectangles (128 points take 1024).
constexpr uint32_t kMaxItemSize = RAZORI_REGION_CHUNK * sizeof(VoRect);
constexpr uint32_t kMaxRestores = 8;

// ------------------------------------------------------------ host choices

enum class BreakMode : uint8_t { kAlways1, kNever, kEveryKth, kAlways2 };

struct Choices {
    BreakMode mode = BreakMode::kAlways1;
    uint32_t period = 1;
    int32_t answerHigh = 0;
    bool fewRoutines = false;
    bool allow64 = false;
    bool no64Slots = false;
    uint32_t readChunk = 0;
    uint32_t bufferKiB = 0;  // 0: the option is not set
    bool failFirstRead = false;
    bool extended = false;  // RAZORI_OPTION_EXTENDED set to 1
};

Choices DecodeChoices(uint8_t breaks, uint8_t file) {
    static constexpr uint32_t kChunks[8] = {0, 1, 2, 7, 64, 500, 1024, 2047};
    static constexpr uint32_t kBufferKiB[4] = {0, 1, 3, 4};
    Choices c;
    c.mode = static_cast<BreakMode>(breaks & 3);
    c.period = 1 + ((breaks >> 2) & 7);
    c.extended = (breaks & 0x20) != 0;
    c.answerHigh = (breaks & 0x80) != 0 ? 0x10000 : 0;
    c.fewRoutines = (breaks & 0x40) != 0;
    c.allow64 = (file & 1) != 0;
    c.no64Slots = (file & 2) != 0;
    c.readChunk = kChunks[(file >> 2) & 7];
    c.bufferKiB = kBufferKiB[(file >> 5) & 3];
    c.failFirstRead = (file & 0x80) != 0;
    return c;
}

struct Reader {
    std::span<const uint8_t> input;
    std::size_t used = 0;
    uint8_t Take() { return used < input.size() ? input[used++] : 0; }
};

// The host options are process-wide; each run sets them and forgets them.
struct HostOptions {
    explicit HostOptions(const Choices& c) {
        if (c.bufferKiB != 0)
            UTSetGlobalOption(kBufferSizeOption, &c.bufferKiB, sizeof c.bufferKiB);
        const uint32_t on = 1;
        if (c.extended) UTSetGlobalOption(RAZORI_OPTION_EXTENDED, &on, sizeof on);
    }
    ~HostOptions() {
        UTSetGlobalOption(kBufferSizeOption, nullptr, 0);
        UTSetGlobalOption(RAZORI_OPTION_EXTENDED, nullptr, 0);
    }
    HostOptions(const HostOptions&) = delete;
    HostOptions& operator=(const HostOptions&) = delete;
};

// -------------------------------------------------------------- host file

// The reference host's file object over the input's bytes, as the choices
// present it. A failed first read still claims a full buffer: a careless
// host.
std::unique_ptr<host::FileObject> HostFileFor(std::span<const uint8_t> bytes, const Choices& c) {
    host::HostFileOptions options;
    options.queryAnswer = c.allow64 ? 0 : 1;
    options.withSeek64 = options.withTell64 = !c.no64Slots;
    options.readCap = c.readChunk;
    options.carelessFailedReads = true;
    auto file = std::make_unique<host::FileObject>(host::BorrowedSource(bytes), options);
    if (c.failFirstRead) file->failCall(host::FileOp::Read, 1);
    return file;
}

// ------------------------------------------------------------------ host

struct Event {
    int32_t id = 0;
    uint32_t args[4] = {};
    uint64_t digest = 0;
    bool operator==(const Event&) const = default;
};

uint64_t Digest(const void* data, std::size_t size, uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A row's digest: the whole row up to 1 KiB, beyond that its first and last
// 512 bytes, so that an image of 32768 rows of 196 KiB (a few hundred bytes of
// file can claim one) costs the host little more than the filter. Both ends
// are read, so a row that reaches past its buffer is still caught.
uint64_t DigestRow(const uint8_t* row, uint64_t length) {
    constexpr uint64_t kWhole = 1024;
    if (length <= kWhole) return Digest(row, length);
    uint64_t h = Digest(row, kWhole / 2);
    return Digest(row + length - kWhole / 2, kWhole / 2, h);
}

// The bytes of one scan line as a host takes them: the header's width times
// its bits per pixel.
uint64_t ScanLineBytes(const BitmapHeader& h) {
    return (uint64_t{h.width} * h.bitsPerPixel + 7) / 8;
}

// What one entry-point call may do, and what it did.
struct Phase {
    uint64_t maxOutputs = 0;  // SOAbort not counted
    uint64_t maxAborts = 0;
    uint64_t outputs = 0;
    uint64_t aborts = 0;
    const char* name = "";
};

struct Host {
    Choices choices;
    uint64_t fileSize = 0;
    std::size_t heapBase = 0;
    uint64_t heapLimit = 0;

    uint64_t breaks = 0;  // breaks answered so far
    uint32_t nextPattern = 1;

    Phase phase;
    uint64_t readAborts = 0;  // SOAbort calls of all read calls
    uint64_t maxReadAborts = 0;
    // Scan lines delivered before the first SOAbort of the read calls: a
    // bitmap reports missing bytes in that row only.
    std::optional<uint64_t> rowOfFirstAbort;
    bool inRead = false;
    std::size_t heapAtRead = 0;  // in use when the read call began
    uint64_t rows = 0;
    std::optional<BitmapHeader> header;
    // Between VO_POLY_BEGIN and its VO_POLY_END, in however many read calls.
    bool inPolygon = false;

    // The last event of the current call: how the host decides to stop.
    uint64_t callEvents = 0;
    int32_t lastId = 0;
    uint32_t lastKind = 0;
    int32_t lastAnswer = 0;  // as the filter sees it: the low 16 bits

    bool recording = false;
    std::vector<Event> events;  // of the current call
    std::vector<EmbeddedGraphic>* graphics = nullptr;

    std::string problem;

    void Fail(const std::string& what) {
        if (problem.empty()) problem = what;
    }
    bool failed() const { return !problem.empty(); }

    void StartPhase(const char* name, uint64_t maxOutputs, uint64_t maxAborts) {
        phase = Phase{maxOutputs, maxAborts, 0, 0, name};
        callEvents = 0;
        lastId = 0;
        events.clear();
    }

    void CheckHeap(const char* where) {
        std::size_t inUse = heap::BytesInUse();
        if (inUse < heapBase || inUse - heapBase > heapLimit)
            Fail(std::string(where) + ": " + std::to_string(inUse - heapBase) +
                 " bytes of heap in use, bound " + std::to_string(heapLimit));
    }

    void Note(int32_t id, std::initializer_list<uint32_t> args, uint64_t digest = 0) {
        ++callEvents;
        lastId = id;
        if (id == SO_ABORT) {
            ++phase.aborts;
            if (inRead) ++readAborts;
            if (inRead && header) {
                if (!rowOfFirstAbort) rowOfFirstAbort = rows;
                if (rows != *rowOfFirstAbort)
                    Fail("SOAbort in a bitmap row after the one in which the input ended");
            }
        } else {
            ++phase.outputs;
        }
        if (phase.outputs > phase.maxOutputs || phase.aborts > phase.maxAborts ||
            (inRead && readAborts > maxReadAborts))
            Fail(std::string(phase.name) + ": " + std::to_string(phase.outputs) +
                 " output calls (bound " + std::to_string(phase.maxOutputs) + "), " +
                 std::to_string(phase.aborts) + " SOAbort (bound " +
                 std::to_string(phase.maxAborts) + "), " + std::to_string(readAborts) +
                 " SOAbort in read calls (bound " + std::to_string(maxReadAborts) + ")");
        CheckHeap(phase.name);
        // The font table is the stream's, not the position's: a re-read after
        // a restore knows the fonts the first read announced. Left out of the
        // comparison.
        if (recording && id != SO_FONT_TABLE_ENTRY && id != SO_SELECT_FONT &&
            id != SO_SELECT_CHAR_SET) {
            Event e;
            e.id = id;
            std::size_t i = 0;
            for (uint32_t a : args) e.args[i++] = a;
            e.digest = digest;
            events.push_back(e);
        }
    }

    int32_t AnswerBreak(uint32_t kind) {
        uint64_t index = breaks++;
        int32_t answer = 1;
        // Once a bound is broken, every break stops the filter.
        if (!failed()) {
            switch (choices.mode) {
            case BreakMode::kAlways1: answer = 1; break;
            case BreakMode::kNever: answer = 0; break;
            case BreakMode::kEveryKth: answer = index % choices.period == choices.period - 1; break;
            case BreakMode::kAlways2: answer = 2; break;
            }
        }
        lastKind = kind;
        lastAnswer = answer;
        return answer + choices.answerHigh;
    }
};

Host& HostOf(uintptr_t user1, uintptr_t user2) {
    Host& h = *reinterpret_cast<Host*>(user1);
    if (user2 != kUser2) h.Fail("an output routine got the wrong user values");
    return h;
}

// --------------------------------------------------------- output routines

int32_t EmitChar(uint32_t code, uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_EMIT_CHAR, {code});
    return 0;
}
int32_t EmitSpecialChar(uint32_t code, uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_EMIT_SPECIAL_CHAR, {code});
    return 0;
}
int32_t EmitBreak(uint32_t kind, uint32_t zero, uintptr_t u1, uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    int32_t answer = h.AnswerBreak(kind);
    h.Note(SO_EMIT_BREAK, {kind, zero, static_cast<uint32_t>(answer)});
    return answer;
}
int32_t EmitSectionKind(uint32_t kind, uint32_t zero, uint32_t zero2, uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_EMIT_SECTION_KIND, {kind, zero, zero2});
    return 0;
}
int32_t Abort(uint32_t code, uintptr_t u1, uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    if (code != 9) h.Fail("SOAbort with a code other than 9");
    h.Note(SO_ABORT, {code});
    return 0;
}
int32_t EmitBitmapHeader(const BitmapHeader* header, uintptr_t u1, uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    if (header == nullptr) {
        h.Fail("SOEmitBitmapHeader without a header");
        return 0;
    }
    h.header = *header;
    h.Note(SO_EMIT_BITMAP_HEADER, {}, Digest(header, sizeof *header));
    return 0;
}
int32_t PaletteBegin(uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_PALETTE_BEGIN, {});
    return 0;
}
int32_t PaletteEntry(uint32_t r, uint32_t g, uint32_t b, uintptr_t u1, uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    if (r > 255 || g > 255 || b > 255) h.Fail("a palette component above 255");
    h.Note(SO_PALETTE_ENTRY, {r, g, b});
    return 0;
}
int32_t PaletteEnd(uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_PALETTE_END, {});
    return 0;
}
int32_t EmitScanLine(const uint8_t* row, uintptr_t u1, uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    ++h.rows;
    if (!h.header) {
        h.Fail("a scan line before any bitmap header");
        return 0;
    }
    if (row == nullptr) {
        h.Fail("a scan line without a row");
        return 0;
    }
    if (h.rows > h.header->height) h.Fail("more scan lines than the header's height");
    // The host reads the whole row the header describes. The row buffer is
    // the one block a bitmap read call takes, so the heap's growth since the
    // call began is its size: a row that reaches past it is caught here
    // without a sanitizer, and not read.
    uint64_t length = ScanLineBytes(*h.header);
    if (h.inRead && length > heap::BytesInUse() - h.heapAtRead) {
        h.Fail("the row the bitmap header describes is larger than the row buffer");
        h.Note(SO_EMIT_SCAN_LINE, {});
        return 0;
    }
    h.Note(SO_EMIT_SCAN_LINE, {}, DigestRow(row, length));
    return 0;
}
int32_t SelectFont(uint32_t font, uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_SELECT_FONT, {font});
    return 0;
}
int32_t FontTableBegin(uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_FONT_TABLE_BEGIN, {});
    return 0;
}
int32_t FontTableEntry(uint32_t font, uint32_t family, const char* name, uintptr_t u1,
                       uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    if (name == nullptr) {
        h.Fail("SOFontTableEntry without a name");
        return 0;
    }
    std::size_t length = std::strlen(name);  // the host reads up to the terminator
    if (length > 255) h.Fail("a font name longer than 255 bytes");
    h.Note(SO_FONT_TABLE_ENTRY, {font, family}, Digest(name, length));
    return 0;
}
int32_t EmitVectorHeader(const VectorHeader* header, uintptr_t u1, uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    if (header == nullptr) {
        h.Fail("SOEmitVectorHeader without a header");
        return 0;
    }
    h.Note(SO_EMIT_VECTOR_HEADER, {}, Digest(header, sizeof *header));
    return 0;
}
// A polygon's points come between its begin and its end, and a polygon that
// was begun is ended before the host stops reading (see ReadToEnd).
void NotePolygon(Host& h, uint32_t code) {
    if (code == VO_POLY_BEGIN) {
        if (h.inPolygon) h.Fail("VO_POLY_BEGIN inside a polygon");
        h.inPolygon = true;
    } else if (code == VO_POLY_POINTS || code == VO_POLY_END) {
        if (!h.inPolygon) h.Fail("polygon points or end outside a polygon");
        if (code == VO_POLY_END) h.inPolygon = false;
    }
}

void NoteItem(Host& h, int32_t id, uint32_t code, uint32_t size, const void* data) {
    if (size > kMaxItemSize) h.Fail("a vector item larger than any record");
    if (id == SO_EMIT_VECTOR_OBJECT) NotePolygon(h, code);
    if (size != 0 && data == nullptr) {
        h.Fail("a vector item with a size but no data");
        return;
    }
    h.Note(id, {code, size}, size == 0 ? 0 : Digest(data, std::min(size, kMaxItemSize)));
}
int32_t EmitVectorObject(uint32_t code, uint32_t size, const void* data, uintptr_t u1,
                         uintptr_t u2) {
    NoteItem(HostOf(u1, u2), SO_EMIT_VECTOR_OBJECT, code, size, data);
    return 0;
}
int32_t EmitVectorAttribute(uint32_t code, uint32_t size, const void* data, uintptr_t u1,
                            uintptr_t u2) {
    NoteItem(HostOf(u1, u2), SO_EMIT_VECTOR_ATTRIBUTE, code, size, data);
    return 0;
}
int32_t EmbedDescribe(const EmbedDescription* d, uintptr_t u1, uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    if (d == nullptr) {
        h.Fail("SOEmbedDescribe without a record");
        return 0;
    }
    if (h.graphics != nullptr) h.graphics->push_back({d->offset, d->length});
    h.Note(SO_EMBED_DESCRIBE, {}, Digest(d, sizeof *d));
    return 0;
}
int32_t EmbedBegin(uint32_t type, uint32_t index, uint32_t zero, uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_EMBED_BEGIN, {type, index, zero});
    return 0;
}
int32_t EmbedEnd(uint32_t type, uint32_t index, uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_EMBED_END, {type, index});
    return 0;
}
int32_t EmbedPlace(uint32_t zero, uint32_t index, const EmbedPlacement* place, uintptr_t u1,
                   uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    if (place == nullptr) {
        h.Fail("SOEmbedPlace without a record");
        return 0;
    }
    h.Note(SO_EMBED_PLACE, {zero, index}, Digest(place, sizeof *place));
    return 0;
}
int32_t SelectCharSet(uint32_t code, uintptr_t u1, uintptr_t u2) {
    HostOf(u1, u2).Note(SO_SELECT_CHAR_SET, {code});
    return 0;
}
int32_t DefinePattern(uint32_t one, uint32_t size, uint32_t one2, const PatternRecord* record,
                      uint32_t* id, uintptr_t u1, uintptr_t u2) {
    Host& h = HostOf(u1, u2);
    if (record == nullptr || id == nullptr || size != sizeof(PatternRecord)) {
        h.Fail("SODefinePattern without its record, its id or the record's size");
        return 0;
    }
    *id = h.nextPattern++;
    h.Note(SO_DEFINE_PATTERN, {one, size, one2, *id}, Digest(record, sizeof *record));
    return 0;
}
int32_t SetTextAttribute(uint32_t selector, uint32_t a, uint32_t b, uint32_t c, uintptr_t u1,
                         uintptr_t u2) {
    HostOf(u1, u2).Note(SO_SET_TEXT_ATTRIBUTE, {selector, a, b, c});
    return 0;
}

struct Routine {
    int32_t id;
    void* address;
};

template <typename Fn>
void* Address(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

const Routine kRoutines[] = {
    {SO_EMIT_CHAR, Address(&EmitChar)},
    {SO_EMIT_SPECIAL_CHAR, Address(&EmitSpecialChar)},
    {SO_EMIT_BREAK, Address(&EmitBreak)},
    {SO_EMIT_SECTION_KIND, Address(&EmitSectionKind)},
    {SO_ABORT, Address(&Abort)},
    {SO_EMIT_BITMAP_HEADER, Address(&EmitBitmapHeader)},
    {SO_PALETTE_BEGIN, Address(&PaletteBegin)},
    {SO_PALETTE_ENTRY, Address(&PaletteEntry)},
    {SO_PALETTE_END, Address(&PaletteEnd)},
    {SO_EMIT_SCAN_LINE, Address(&EmitScanLine)},
    {SO_SELECT_FONT, Address(&SelectFont)},
    {SO_FONT_TABLE_BEGIN, Address(&FontTableBegin)},
    {SO_FONT_TABLE_ENTRY, Address(&FontTableEntry)},
    {SO_EMIT_VECTOR_HEADER, Address(&EmitVectorHeader)},
    {SO_EMIT_VECTOR_OBJECT, Address(&EmitVectorObject)},
    {SO_EMIT_VECTOR_ATTRIBUTE, Address(&EmitVectorAttribute)},
    {SO_EMBED_DESCRIBE, Address(&EmbedDescribe)},
    {SO_EMBED_BEGIN, Address(&EmbedBegin)},
    {SO_EMBED_END, Address(&EmbedEnd)},
    {SO_EMBED_PLACE, Address(&EmbedPlace)},
    {SO_SELECT_CHAR_SET, Address(&SelectCharSet)},
    {SO_DEFINE_PATTERN, Address(&DefinePattern)},
    {SO_SET_TEXT_ATTRIBUTE, Address(&SetTextAttribute)},
};

// What a host needs to follow a stream and check it: how a read call ends
// and what it reads. The other slots may stay at SODummy.
bool IsNeeded(int32_t id) {
    return id == SO_ABORT || id == SO_EMIT_BITMAP_HEADER || id == SO_EMIT_SCAN_LINE ||
           id == SO_EMIT_VECTOR_OBJECT || id == SO_EMIT_VECTOR_ATTRIBUTE;
}

// ---------------------------------------------------------------- stream

enum class CallEnd { kGoOn, kEnd, kSilent, kFailed };

bool IsPicture(uint16_t fileId) {
    return fileId == RAZORI_FILE_PICT1 || fileId == RAZORI_FILE_PICT2 || fileId == RAZORI_FILE_PICT;
}

// One stream of the filter driven through its entry points.
class Stream {
public:
    Stream(Host& host, host::FileObject& file, uint16_t fileId)
        : host_(host), file_(file), fileId_(fileId) {}
    ~Stream() { Close(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Everything up to a started section; false when the host would stop.
    bool Start() {
        proc_ = VwAllocProc();
        if (proc_ == nullptr) {
            host_.Fail("VwAllocProc failed");
            return false;
        }
        VwLocalUp(file_.hostFile(), &stream_, proc_);
        if (stream_ == nullptr) {
            host_.Fail("VwLocalUp failed");
            return false;
        }
        for (const Routine& r : kRoutines)
            if (!host_.choices.fewRoutines || IsNeeded(r.id)) VwSetSoRtn(r.id, r.address, proc_);
        VwSetUser(reinterpret_cast<uintptr_t>(&host_), kUser2, proc_);

        host_.StartPhase("VwStreamOpen", 64, 64);
        FileInfo info{};
        const uint32_t before = Tell();
        uint16_t open = VwStreamOpen(stream_, fileId_, 0, &info, proc_);
        opened_ = true;
        host_.CheckHeap("VwStreamOpen");
        // A bitmap stream is read from where the host put it, whatever the
        // open could read there.
        if (!IsPicture(fileId_) && Tell() != before)
            host_.Fail("VwStreamOpen moved a bitmap stream from " + std::to_string(before) +
                       " to " + std::to_string(Tell()));
        if (open == RAZORI_WRONG_TYPE || open == RAZORI_EMPTY_PICTURE) return false;
        if (open != RAZORI_OK) {
            host_.Fail("VwStreamOpen gave a status other than 0, 9 or 10");
            return false;
        }
        if (host_.phase.outputs != 0) host_.Fail("VwStreamOpen called an output routine");

        bool picture = IsPicture(fileId_);
        host_.StartPhase("VwStreamSection",
                         picture ? Bounds::kVectorSectionOutputs : Bounds::kBitmapSectionOutputs,
                         picture ? Bounds::kVectorSectionOutputs : Bounds::kBitmapSectionOutputs);
        uint16_t section = VwStreamSection(stream_, proc_);
        host_.CheckHeap("VwStreamSection");
        if (section != RAZORI_OK) {
            host_.Fail("VwStreamSection failed without an allocation failure");
            return false;
        }
        return !host_.failed();
    }

    CallEnd Read() {
        const uint64_t n = host_.fileSize;
        const uint64_t height = host_.header ? host_.header->height : 0;
        host_.StartPhase("VwStreamRead",
                         IsPicture(fileId_)
                             ? (host_.choices.extended ? Bounds::kExtendedOutputsPerByte
                                                       : Bounds::kOutputsPerByte) *
                                       n +
                                   Bounds::kOutputsPerCall
                             : Bounds::kOutputsPerRow * height + Bounds::kOutputsPerCall,
                         Bounds::kAbortsPerCall);
        host_.inRead = true;
        host_.heapAtRead = heap::BytesInUse();
        uint16_t result = VwStreamRead(stream_, proc_);
        host_.inRead = false;
        host_.CheckHeap("VwStreamRead");
        if (result != 0) host_.Fail("VwStreamRead returned non-zero");
        if (host_.callEvents == 0) return CallEnd::kSilent;
        if (host_.lastId == SO_ABORT) return CallEnd::kFailed;
        if (host_.lastId == SO_EMIT_BREAK && host_.lastKind == BREAK_END &&
            (host_.lastAnswer & 0xFFFF) != 0)
            return CallEnd::kEnd;
        return CallEnd::kGoOn;
    }

    uint32_t Tell() {
        uint32_t position = 0;
        VwStreamTell(stream_, &position);
        return position;
    }
    void Seek(uint32_t position) { VwStreamSeek(stream_, &position); }
    RazoriSaveArea GetData() {
        RazoriSaveArea save;
        VwGetData(&save, proc_);
        return save;
    }
    void SetData(const RazoriSaveArea& save) { VwSetData(&save, proc_); }

    void Close() {
        if (opened_) VwStreamClose(stream_, proc_);
        opened_ = false;
        if (stream_ != nullptr) {
            HostFile* back = nullptr;
            VwLocalDown(stream_, &back);
            if (back != file_.hostFile()) host_.Fail("VwLocalDown handed back another file");
            stream_ = nullptr;
        }
        if (proc_ != nullptr) VwFreeProc(proc_);
        proc_ = nullptr;
    }

private:
    Host& host_;
    host::FileObject& file_;
    uint16_t fileId_;
    FilterProc* proc_ = nullptr;
    InputBuffer* stream_ = nullptr;
    bool opened_ = false;
};

void SetUpHost(Host& host, const Choices& choices, uint64_t fileSize, uint16_t fileId) {
    host.choices = choices;
    host.fileSize = fileSize;
    host.heapBase = heap::BytesInUse();
    host.heapLimit =
        Bounds::kFixedHeap +
        (choices.extended ? Bounds::kExtendedHeapPerByte : Bounds::kHeapPerByte) * fileSize;
    host.maxReadAborts = IsPicture(fileId) ? Bounds::kAbortsPerCall : Bounds::kMaxRowBytesRead;
}

uint64_t MaxReadCalls(const Host& host, uint16_t fileId) {
    if (IsPicture(fileId)) return host.fileSize + Bounds::kExtraReadCalls;
    return (host.header ? host.header->height : 0) + Bounds::kExtraReadCalls;
}

void CheckNothingLeft(Host& host) {
    if (heap::BytesInUse() != host.heapBase)
        host.Fail(std::to_string(heap::BytesInUse() - host.heapBase) +
                  " bytes of heap still in use after the stream ended");
}

// Reads until the host would stop; the events of each call when recording.
struct CallRecord {
    std::vector<Event> events;
    uint64_t breaksBefore = 0;
    uint32_t patternBefore = 1;
};

void ReadToEnd(Host& host, Stream& stream, uint16_t fileId, std::vector<CallRecord>* calls) {
    for (uint64_t call = 0;; ++call) {
        if (call >= MaxReadCalls(host, fileId)) {
            host.Fail("more than " + std::to_string(MaxReadCalls(host, fileId)) + " read calls");
            return;
        }
        // A host may stop whenever it likes; this one stops after 1024
        // rows, beyond which a tall image's rows differ in nothing but their
        // number, so that runs stay quick.
        if (!IsPicture(fileId) && host.rows >= Bounds::kRowsRead) return;
        CallRecord record{{}, host.breaks, host.nextPattern};
        CallEnd end = stream.Read();
        if (calls != nullptr) {
            record.events = std::move(host.events);
            calls->push_back(std::move(record));
        }
        if (end != CallEnd::kGoOn || host.failed()) {
            // Whatever the host answered, whatever the data: a host that
            // waits for the end of a polygon must not wait forever.
            if (host.inPolygon) host.Fail("a polygon begun and not ended when the read stopped");
            return;
        }
    }
}

Verdict Run(uint16_t fileId, const Choices& choices, std::span<const uint8_t> file,
            std::vector<EmbeddedGraphic>* graphics = nullptr) {
    HostOptions options(choices);
    std::unique_ptr<host::FileObject> memory = HostFileFor(file, choices);
    Host host;
    SetUpHost(host, choices, file.size(), fileId);
    host.graphics = graphics;
    {
        Stream stream(host, *memory, fileId);
        if (stream.Start()) ReadToEnd(host, stream, fileId, nullptr);
    }
    CheckNothingLeft(host);
    return {host.problem};
}

constexpr uint16_t kPictureIds[] = {RAZORI_FILE_PICT1, RAZORI_FILE_PICT2, RAZORI_FILE_PICT};
constexpr uint16_t kAllIds[] = {RAZORI_FILE_PICT1, RAZORI_FILE_PICT2, RAZORI_FILE_PICT,
                                RAZORI_FILE_EMBEDDED};

std::string DescribeEvent(const std::vector<Event>& events, std::size_t i) {
    if (i >= events.size()) return "nothing";
    const Event& e = events[i];
    std::string text = "routine " + std::to_string(e.id) + " (";
    for (uint32_t a : e.args) text += std::to_string(a) + " ";
    text.back() = ')';
    return text + " record " + std::to_string(e.digest % 100000);
}

std::string DescribeMismatch(std::size_t call, const std::vector<Event>& want,
                             const std::vector<Event>& got) {
    std::size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    return "read call " + std::to_string(call + 1) +
           " after a restore differs from the straight read at event " + std::to_string(i) +
           " of " + std::to_string(got.size()) + " (straight " + std::to_string(want.size()) +
           "): " + DescribeEvent(got, i) + ", straight " + DescribeEvent(want, i);
}

}  // namespace

Verdict RunPicture(std::span<const uint8_t> input) {
    Reader r{input};
    uint16_t fileId = kPictureIds[r.Take() % 3];
    uint8_t breaks = r.Take();
    uint8_t file = r.Take();
    return Run(fileId, DecodeChoices(breaks, file), input.subspan(r.used));
}

std::vector<EmbeddedGraphic> FindEmbeddedGraphics(std::span<const uint8_t> file, uint16_t fileId) {
    std::vector<EmbeddedGraphic> graphics;
    Choices never;
    never.mode = BreakMode::kNever;
    Run(fileId, never, file, &graphics);
    return graphics;
}

Verdict RunBitmap(std::span<const uint8_t> input) {
    Reader r{input};
    uint8_t breaks = r.Take();
    uint8_t file = r.Take();
    return Run(RAZORI_FILE_EMBEDDED, DecodeChoices(breaks, file), input.subspan(r.used));
}

// The straight read records every call's events, and the break count and
// next pattern id before it. The second stream reads the same calls; before
// call i it takes a resumption point when bit i % 8 of [take] is set, and
// after its k-th call it restores one (the latest when bit k % 8 of [which]
// is set, else the earliest) when bit k % 8 of [restore] is set, at most 8
// times and while it has made fewer than twice as many calls as the
// straight read. A restore puts back the position, the save block and the host's own
// counters, so the re-read is answered as the first read was; every call,
// re-read or not, must send exactly what the straight read's call of the
// same number sent (font-table calls aside: see Host::Note).
Verdict RunResume(std::span<const uint8_t> input) {
    Reader r{input};
    uint16_t fileId = kAllIds[r.Take() % 4];
    Choices choices = DecodeChoices(r.Take(), r.Take());
    uint8_t take = r.Take();
    uint8_t restore = r.Take();
    uint8_t which = r.Take();
    std::span<const uint8_t> file = input.subspan(r.used);

    HostOptions options(choices);
    std::vector<CallRecord> straight;
    std::vector<Event> straightSection;
    {
        std::unique_ptr<host::FileObject> memory = HostFileFor(file, choices);
        Host host;
        SetUpHost(host, choices, file.size(), fileId);
        host.recording = true;
        {
            Stream stream(host, *memory, fileId);
            bool started = stream.Start();
            straightSection = host.events;
            if (started) ReadToEnd(host, stream, fileId, &straight);
        }
        CheckNothingLeft(host);
        if (host.failed()) return {host.problem};
    }
    if (straight.empty()) return {};

    struct Point {
        std::size_t call;
        uint32_t position;
        RazoriSaveArea save;
        uint64_t breaks;
        uint32_t nextPattern;
        uint64_t rows;
        uint64_t readAborts;
        std::optional<uint64_t> rowOfFirstAbort;
        bool inPolygon;
    };

    std::unique_ptr<host::FileObject> memory = HostFileFor(file, choices);
    Host host;
    SetUpHost(host, choices, file.size(), fileId);
    host.recording = true;
    {
        Stream stream(host, *memory, fileId);
        if (!stream.Start()) return {"the second stream did not start as the first did"};
        if (host.events != straightSection)
            return {"the second stream's section start differs from the first's"};
        std::vector<Point> points;
        unsigned restores = 0;
        std::size_t call = 0;
        for (unsigned step = 0; call < straight.size() && !host.failed(); ++step) {
            if ((take >> (call % 8)) & 1)
                points.push_back({call, stream.Tell(), stream.GetData(), host.breaks,
                                  host.nextPattern, host.rows, host.readAborts,
                                  host.rowOfFirstAbort, host.inPolygon});
            if (host.breaks != straight[call].breaksBefore ||
                host.nextPattern != straight[call].patternBefore)
                return {"the host's counters went astray"};
            stream.Read();
            if (host.events != straight[call].events) {
                host.Fail(DescribeMismatch(call, straight[call].events, host.events));
                break;
            }
            ++call;
            // Re-reads cost at most twice the straight read: a tall bitmap
            // read one row per call is slow enough once.
            bool affordable = step < 2 * straight.size() + 64;
            if (((restore >> (step % 8)) & 1) && !points.empty() && restores < kMaxRestores &&
                affordable) {
                const Point& p = ((which >> (step % 8)) & 1) ? points.back() : points.front();
                stream.Seek(p.position);
                stream.SetData(p.save);
                host.breaks = p.breaks;
                host.nextPattern = p.nextPattern;
                host.rows = p.rows;
                host.readAborts = p.readAborts;
                host.rowOfFirstAbort = p.rowOfFirstAbort;
                host.inPolygon = p.inPolygon;
                call = p.call;
                ++restores;
            }
        }
    }
    CheckNothingLeft(host);
    return {host.problem};
}

}  // namespace razori::fuzz
