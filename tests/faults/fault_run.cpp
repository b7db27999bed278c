#include "tests/faults/fault_run.h"

#include <ostream>
#include <span>

#include "platform/heap/process_heap.h"
#include "platform/qxrut/qxrut.h"
#include "builder/pict_builder.h"

namespace razori::test {

namespace {

constexpr uint32_t kBufferSizeOption = 112;
// A small input buffer and short host reads: many refills, so that every
// stretch of the picture gets a read of its own that can fail.
constexpr uint32_t kBufferKiB = 1;
constexpr uint32_t kReadChunk = 32;

constexpr uint8_t kGray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kBlack[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The two coordinates wrap at different counts, so the points leave the diagonal after the first
// 50: point 60 is (10, 60).
std::vector<QdPoint> Points(int count) {
    std::vector<QdPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({static_cast<int16_t>(i % 50), static_cast<int16_t>(i % 70)});
    return points;
}

// One byte a pixel, so rowBytes is the width. A packed map needs a width of at least 8, because
// shorter rows are read as unpacked.
PixMapSpec IndexedMap(uint16_t width, uint16_t height, bool packed) {
    PixMapSpec m;
    m.rowBytes = width;
    m.bounds = m.source =
        m.destination = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    m.pixelSize = 8;
    m.cmpSize = 8;
    for (uint16_t i = 0; i < 16; ++i)
        m.colors.push_back(
            {i, static_cast<uint16_t>(i << 12), static_cast<uint16_t>(0xFFFF - (i << 12)), 0x8000});
    m.packed = packed;
    m.packType = packed ? 0 : 1;
    for (uint16_t y = 0; y < height; ++y) {
        Bytes row(width);
        // Steps of four equal pixels give PackBits runs to work on: row 1 starts 1 1 1 1 2 2 2 2.
        // The mask keeps the index within the 16 colours.
        for (uint16_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>((x / 4 + y) & 15);
        m.rows.push_back(packed ? PackBits(row) : row);
    }
    return m;
}

// Version 2 behind the 512-byte header: every opcode that allocates (BkPat
// in the pre-scan, PnPat and FillPat, fontName, the history opcodes), a long
// polygon, text and a bitmap.
Bytes Version2Picture(FileHeader header) {
    PictBuilder b(2, header);
    b.Begin({0, 0, 200, 300});
    b.BkPat(kGray).ClipRect({0, 0, 200, 300}).PnSize(2, 2).RGBFgCol(0xFFFF, 0, 0);
    b.PnPat(kGray).FillPat(kBlack).RectOp(kPaintRect, {10, 10, 50, 60});
    b.OvSize(6, 6).BkColor(205).Origin(3, 4).RectOp(kFrameRRect, {20, 20, 80, 90});
    b.Op(kDefHilite).Op(kHiliteMode).RectOp(kInvertRect, {5, 5, 15, 15});
    // At 4 bytes a point this is 1200 bytes, more than the 1 KiB input buffer holds.
    b.PolyOp(kPaintPoly, Points(300));
    b.FontName(400, "Garamond").TxFont(400).TxSize(18).LongText(100, 20, "Fault").DHText(30, "s!");
    b.PnPat(kBlack).FillPat(kGray).ArcOp(kPaintArc, {30, 30, 90, 90}, 0, 270);
    b.BitsOp(kPackBitsRect, IndexedMap(24, 6, true));
    // The long 12 is the length of the data behind opcode 0x8200 and must match the bytes that
    // follow, or the reader would take up opcodes at the wrong place.
    b.LongComment(100, Bytes(40, 7)).Op(0x8200).Long(12).Bytes(Bytes(12, 1));
    b.Line({0, 0}, {100, 100}).RectOp(kEraseRect, {1, 1, 9, 9});
    return b.End();
}

Bytes Version1Picture() {
    PictBuilder b(1, FileHeader::k512);
    b.Begin({0, 0, 100, 100});
    b.PnPat(kGray).Line({1, 1}, {50, 50}).LineFrom({70, 20}).ShortLineFrom(5, -5);
    // kFrameSameRect carries no rectangle of its own and uses the one before it, so it has to
    // follow kFrameOval.
    b.RectOp(kFrameOval, {10, 10, 40, 40}).Op(kFrameSameRect).TxFace(1).DHText(4, "v1");
    b.RgnOp(kPaintRgn, {0, 0, 30, 30}, {0, 5, 0, 9, 0x7F, 0xFF}).OvSize(3, 3);
    b.PolyOp(kFramePoly, Points(20)).FillPat(kBlack).RectOp(kFillRect, {2, 2, 8, 8});
    return b.End();
}

// No file header: full colour and dither patterns, a direct bitmap.
Bytes HeaderlessPicture() {
    PictBuilder b(2, FileHeader::kNone);
    b.Begin({0, 0, 64, 64});
    // Pattern type 2 has no pixel map: after the 8 pattern bytes come just the three words of a
    // colour.
    b.Op(kFillPixPat).Word(2).Pattern(kGray).Word(0x1234).Word(0x5678).Word(0x9ABC);
    // Pattern type 1 brings a full pixel map, written out field by field. In 0x8002 the top bit
    // marks a pixmap and the rest is the rowBytes, 2.
    b.Op(kPnPixPat).Word(1).Pattern(kGray).Word(0x8002).Rect(0, 0, 8, 8);
    b.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16).Word(0).Word(2).Word(1).Word(2);
    b.Long(0).Long(0).Long(0).Long(0).Word(0).Word(1);
    // The table's size word, the 1 written last above, is the last index and not the count, so two
    // entries follow.
    for (uint16_t i = 0; i < 2; ++i)
        b.Word(i).Word(static_cast<uint16_t>(i * 0x8000)).Word(0).Word(0);
    // Each row is the 2 bytes that rowBytes announced, 8 pixels of 2 bits: 0x1B is 0, 1, 2, 3.
    // Rows this short are stored unpacked.
    for (int row = 0; row < 8; ++row) b.Word(0x1B1B);
    b.RectOp(kFillRect, {1, 1, 30, 30}).RectOp(kPaintOval, {2, 2, 20, 20});
    PixMapSpec direct;
    direct.rowBytes = 16;
    direct.bounds = direct.source = direct.destination = {0, 0, 4, 8};
    direct.pixelSize = 16;
    direct.pixelType = 16;
    direct.cmpCount = 3;
    direct.cmpSize = 5;
    direct.packed = true;
    for (int y = 0; y < 4; ++y) {
        // Packed by hand as a single literal: 7 stands for 8 pixels, which are the 16 bytes added
        // below.
        Bytes row{7};
        for (int x = 0; x < 8; ++x)
            row.insert(row.end(), {static_cast<uint8_t>(y), static_cast<uint8_t>(x)});
        direct.rows.push_back(row);
    }
    b.BitsOp(kDirectBitsRect, direct);
    return b.End();
}

// The plain stream is 7 wide, which keeps its rows under 8 bytes. The image stands alone here,
// without the drawing around it that the pictures have.
Bytes BitmapStream(bool packed) {
    PictBuilder b(2);
    b.BeginRaw().BitsOp(kPackBitsRect, IndexedMap(packed ? 40 : 7, packed ? 9 : 20, packed));
    return b.Build();
}

}  // namespace

// Gives each stream twice, the second time with 64-bit file access allowed. A picture must stay
// first: the test that reads on after a failed section start takes the front case and needs its
// section to allocate. Names have to differ in letters or digits, as they become test names.
std::vector<FaultCase> FaultCases() {
    std::vector<FaultCase> cases = {
        {"version 2, 512-byte header", RAZORI_FILE_PICT2, Version2Picture(FileHeader::k512)},
        {"version 2, 640-byte header", RAZORI_FILE_PICT2, Version2Picture(FileHeader::k640)},
        {"version 1", RAZORI_FILE_PICT1, Version1Picture()},
        {"no file header", RAZORI_FILE_PICT, HeaderlessPicture()},
        {"bitmap stream, packed rows", RAZORI_FILE_EMBEDDED, BitmapStream(true)},
        {"bitmap stream, plain rows", RAZORI_FILE_EMBEDDED, BitmapStream(false)},
    };
    std::vector<FaultCase> all;
    for (const FaultCase& c : cases) {
        all.push_back(c);
        FaultCase wide = c;
        wide.name += ", 64-bit file";
        wide.allow64 = true;
        all.push_back(wide);
    }
    return all;
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string Describe(const Fault& fault) {
    switch (fault.kind) {
    case Fault::Kind::kNone: return "no fault";
    case Fault::Kind::kFile:
        return std::string(host::FileOpName(fault.op)) + " call " + std::to_string(fault.index) +
               " fails";
    case Fault::Kind::kAllocation: return "allocation " + std::to_string(fault.index) + " fails";
    }
    return "?";
}

// Counts failed calls along with the others.
int FaultRun::Count(FileOp op) const {
    int n = 0;
    for (const FileCallSeen& c : fileCalls) n += c.op == op;
    return n;
}

// A run has at most one fault, so the first failed call is the one to look for.
std::optional<FileCallSeen> FaultRun::Failed() const {
    for (const FileCallSeen& c : fileCalls)
        if (c.failed) return c;
    return std::nullopt;
}

// Read calls are numbered from 1. Markers are left out, so a call in which the filter called
// nothing gives an empty list.
std::vector<host::Event> FaultRun::ReadCallEvents(unsigned n) const {
    std::vector<host::Event> out;
    for (const host::Event& e : events)
        if (e.type == host::EventType::Call && e.readCall == n) out.push_back(e);
    return out;
}

// Each marker switches collecting on or off: the Section marker starts it, and the next marker of
// another type ends it.
std::vector<host::Event> FaultRun::SectionEvents() const {
    std::vector<host::Event> out;
    bool in = false;
    for (const host::Event& e : events) {
        if (e.type != host::EventType::Call)
            in = e.type == host::EventType::Section;
        else if (in)
            out.push_back(e);
    }
    return out;
}

// Only a run without a fault fills in these counts, so ask this of the baseline.
uint32_t FaultRun::TotalAllocations() const {
    uint32_t total = setupAllocations + sectionAllocations;
    for (uint32_t n : readAllocations) total += n;
    return total;
}

unsigned FaultRun::ScanLines() const {
    unsigned n = 0;
    for (const host::Event& e : events) n += e.is(SO_EMIT_SCAN_LINE);
    return n;
}

unsigned ReadCallLimit(const FaultCase& c) {
    // One byte per call at least for a picture, one row per call for a
    // bitmap stream (at most 65535); a few more for the ending.
    return static_cast<unsigned>(c.bytes.size()) + 8;
}

// Runs one stream through open, section start, reads and close, going on to each step only if the
// one before succeeded. Close is reached on every path, so the heap figure covers failed openings
// too.
FaultRun RunWithFault(const FaultCase& c, const Fault& fault) {
    FaultRun run;
    const std::size_t heapBefore = heap::BytesInUse();
    const bool baseline = fault.kind == Fault::Kind::kNone;
    // Set before the opening, which is when the input buffer is allocated.
    UTSetGlobalOption(kBufferSizeOption, &kBufferKiB, sizeof kBufferKiB);

    auto file = TestFile(c.bytes);
    host::HostFileOptions fileOptions = file->options();
    fileOptions.queryAnswer = c.allow64 ? 0 : 1;
    fileOptions.readCap = kReadChunk;
    file->setOptions(fileOptions);
    if (fault.kind == Fault::Kind::kFile)
        file->failCall(fault.op, static_cast<unsigned>(fault.index));

    host::SessionOptions options;
    options.breaks = host::BreakPolicy::Always(1);
    host::Session session(&VwGetRtns, options);
    // Each call the filter makes on the file, with the step of the host it
    // came in.
    Phase phase = Phase::kSetup;
    unsigned readCall = 0;
    // Phase and readCall are captured by reference, so each file call is stamped with the step in
    // force when it comes. The event count places it among the filter's own calls.
    file->watch([&](const FileCall& call) {
        run.fileCalls.push_back({call.op, call.failed, phase, readCall, session.events().size()});
    });

    // Armed right before the opening, so allocation 1 is the first one the opening makes.
    heap::FailAllocation(fault.kind == Fault::Kind::kAllocation ? static_cast<uint32_t>(fault.index)
                                                                : 0);
    run.openStatus = session.Open(file->hostFile(), c.fileId);
    // The answer is the number of allocations since the last such call. It is asked for only in
    // the baseline, because passing 0 in a faulted run would switch off a failure still to come.
    if (baseline) run.setupAllocations = heap::FailAllocation(0);
    if (run.openStatus == host::Session::kSetupFailed) run.setupError = session.error();

    if (run.openStatus == RAZORI_OK) {
        phase = Phase::kSection;
        run.sectionStatus = session.Section();
        if (baseline) run.sectionAllocations = heap::FailAllocation(0);
    }
    if (run.sectionStatus == RAZORI_OK) {
        phase = Phase::kRead;
        // Stays Limit unless a call below shows an end, so a stream that never ends is told apart
        // from one that does.
        run.read.end = host::ReadEnd::Limit;
        while (run.read.calls < ReadCallLimit(c)) {
            readCall = ++run.read.calls;
            // With 10 events so far, the Read marker becomes event 10 and this call's own start at
            // 11. Only those decide whether the stream has ended.
            std::size_t first = session.events().size() + 1;  // past the Read marker
            session.Read();
            // One count for each call, so call n is at index n - 1.
            if (baseline) run.readAllocations.push_back(heap::FailAllocation(0));
            auto end = host::EndOfCall(std::span(session.events()).subspan(first));
            if (end) {
                run.read.end = *end;
                break;
            }
        }
    }

    phase = Phase::kClose;
    // Copied before the close, so calls made while closing are not among the events; file calls
    // made then are still recorded, under kClose.
    run.events = session.events();
    session.Close();
    // A failure set beyond the last allocation is still pending here and would otherwise strike a
    // later run.
    heap::FailAllocation(0);
    // Measured after the close, when everything taken for the stream should be back; the tests
    // expect 0.
    run.heapAfter = heap::BytesInUse() - heapBefore;
    UTSetGlobalOption(kBufferSizeOption, nullptr, 0);
    return run;
}

}  // namespace razori::test
