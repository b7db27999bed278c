// The pre-scan: before the VectorHeader goes out, look at the first opcodes
// for what the header must say (the background brush, and where the first
// Clip or foreground colour calls for it, the frame and the colour), then put
// the input back where it was.
#include <array>

#include "platform/heap/process_heap.h"
#include "razori/input/input_buffer.h"
#include "razori/interface/routines.h"
#include "razori/picture/opcode_table.h"
#include "razori/picture/picture.h"
#include "razori/stream/stream.h"

namespace razori {

namespace {

constexpr int kMaxOpcodes = 10;

enum class Scan : uint8_t {
    Other,  // as the read loop's length rules give
    Clip,
    BkPat,
    FgColor,
    RGBFgCol,
    BkPixPat,
    End,  // drawing opcodes, PnPixPat, FillPixPat, OpEndPic: not read further
    Skip2,
    Skip4,
    Skip6,
    Skip8,
    Skip10,
    Skip24,
    ByVersion,   // TxFace, VersionOp: 1 byte in version 1, else 2
    LengthWord,  // fontName, glyphState
    LongComment,
};

struct ScanRange {
    uint16_t first, last;
    Scan action;
};

constexpr ScanRange kScanRanges[] = {
    {0x01, 0x01, Scan::Clip},     {0x02, 0x02, Scan::BkPat},     {0x03, 0x03, Scan::Skip2},
    {0x04, 0x04, Scan::ByVersion}, {0x05, 0x05, Scan::Skip2},    {0x06, 0x07, Scan::Skip4},
    {0x08, 0x08, Scan::Skip2},    {0x09, 0x0A, Scan::Skip8},     {0x0B, 0x0C, Scan::Skip4},
    {0x0D, 0x0D, Scan::Skip2},    {0x0E, 0x0E, Scan::FgColor},   {0x0F, 0x0F, Scan::Skip4},
    {0x10, 0x10, Scan::Skip8},    {0x11, 0x11, Scan::ByVersion}, {0x12, 0x12, Scan::BkPixPat},
    {0x13, 0x14, Scan::End},      {0x15, 0x16, Scan::Skip2},     {0x1A, 0x1A, Scan::RGBFgCol},
    {0x1B, 0x1B, Scan::Skip6},    {0x1D, 0x1D, Scan::Skip6},     {0x1F, 0x1F, Scan::Skip6},
    {0x20, 0x23, Scan::End},      {0x28, 0x2B, Scan::End},       {0x2C, 0x2C, Scan::LengthWord},
    {0x2D, 0x2D, Scan::Skip10},   {0x2E, 0x2E, Scan::LengthWord}, {0x30, 0x34, Scan::End},
    {0x38, 0x3C, Scan::End},      {0x40, 0x44, Scan::End},       {0x48, 0x4C, Scan::End},
    {0x50, 0x54, Scan::End},      {0x58, 0x5C, Scan::End},       {0x60, 0x64, Scan::End},
    {0x68, 0x6C, Scan::End},      {0x70, 0x74, Scan::End},       {0x80, 0x84, Scan::End},
    {0x90, 0x91, Scan::End},      {0x98, 0x9B, Scan::End},       {0xA0, 0xA0, Scan::Skip2},
    {0xA1, 0xA1, Scan::LongComment}, {0xFF, 0xFF, Scan::End},
};

constexpr std::array<Scan, 256> BuildScanTable() {
    std::array<Scan, 256> table{};
    for (const ScanRange& r : kScanRanges)
        for (int op = r.first; op <= r.last; ++op) table[op] = r.action;
    return table;
}
constexpr std::array<Scan, 256> kScanTable = BuildScanTable();
constexpr uint16_t kHeaderOp = 0x0C00;

Scan ScanActionOf(uint16_t opcode) {
    if (opcode < 0x100) return kScanTable[opcode];
    return opcode == kHeaderOp ? Scan::Skip24 : Scan::Other;
}

// A first Clip whose box misses the frame in a dimension replaces the frame
// there; a box that overlaps it leaves that dimension alone.
void AdjustFrameByClip(FilterProc* p) {
    VectorHeader& frame = State(p).vectorHeader;
    uint16_t size = ReadWord(p);
    int32_t top = ReadSignedWord(p);
    int32_t left = ReadSignedWord(p);
    int32_t bottom = ReadSignedWord(p);
    int32_t right = ReadSignedWord(p);
    if (bottom < frame.frameTop || top > frame.frameBottom) {
        frame.frameTop = top;
        frame.frameBottom = bottom;
    }
    if (right < frame.frameLeft || left > frame.frameRight) {
        frame.frameLeft = left;
        frame.frameRight = right;
    }
    // A region size below 10 is malformed; the rule of the read loop applies
    // (the input is not moved back), and the flag is cleared at section start.
    SkipRemainder(p, size, 10);
}

// Returns false when the pattern work area cannot be had: the scan then ends
// as if no background pattern had been found.
bool TakeBackgroundPattern(FilterProc* p) {
    auto* record = static_cast<PatternRecord*>(heap::Allocate(sizeof(PatternRecord)));
    if (record == nullptr) return false;
    uint8_t bytes[8];
    for (uint8_t& b : bytes) b = ReadByte(p);
    BuildPatternRecord(*record, bytes);
    uint32_t id = DefinePattern(p, record);
    State(p).vectorHeader.bkBrush = {RAZORI_BS_PATTERN, Save(p).fgColor, id};
    heap::Release(record);
    return true;
}

void SkipLongComment(FilterProc* p) {
    ReadWord(p);  // kind
    SkipForward(p, ReadWord(p));
}

}  // namespace

void PreScan(FilterProc* p) {
    FilterState& s = State(p);
    SaveBlock& save = Save(p);
    uint32_t start = InputPosition(p);
    bool found = false;

    for (int count = 0; !found && count < kMaxOpcodes; ++count) {
        uint16_t opcode = ReadOpcode(p);
        s.opcode = opcode;
        bool end = false;
        switch (ScanActionOf(opcode)) {
        case Scan::Other: {
            const OpcodeRule& rule = RuleOf(opcode);
            // Only opcodes that no handler reads, and the two data-less state
            // opcodes (HiliteMode, DefHilite), reach here.
            if (rule.handling == Handling::Skip || rule.handling == Handling::Reserved ||
                rule.handling == Handling::DrawAfterSkip)
                SkipOpcodeData(p, opcode, rule);
            break;
        }
        case Scan::Clip: AdjustFrameByClip(p); break;
        case Scan::BkPat:
            if (!TakeBackgroundPattern(p)) end = true;
            else found = true;
            break;
        case Scan::FgColor: save.fgColor = ColorFromNumber(ReadLong(p)); break;
        case Scan::RGBFgCol: save.fgColor = ReadRGBColor(p); break;
        case Scan::BkPixPat:
            ReadPixPat(p, true);
            found = true;
            break;
        case Scan::End: end = true; break;
        case Scan::Skip2: SkipForward(p, 2); break;
        case Scan::Skip4: SkipForward(p, 4); break;
        case Scan::Skip6: SkipForward(p, 6); break;
        case Scan::Skip8: SkipForward(p, 8); break;
        case Scan::Skip10: SkipForward(p, 10); break;
        case Scan::Skip24: SkipForward(p, 24); break;
        case Scan::ByVersion: SkipForward(p, s.picVersion == 1 ? 1 : 2); break;
        case Scan::LengthWord: SkipForward(p, ReadWord(p)); break;
        case Scan::LongComment: SkipLongComment(p); break;
        }
        if (s.picVersion != 1 && (InputPosition(p) & 1) != 0) ReadByte(p);
        if (end) break;
    }

    if (!found) s.vectorHeader.bkBrush = {RAZORI_BS_SOLID, 0xFFFFFF, 0};
    SeekInput(p, kFromStart, static_cast<int32_t>(start));
}

}  // namespace razori
