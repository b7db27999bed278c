// The pre-scan: before the VectorHeader goes out, look at the first opcodes
// for what the header must say (the background brush, and where the first
// Clip or foreground colour calls for it, the frame and the colour), then put
// the input back where it was.
#include "platform/heap/process_heap.h"
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/picture/opcode_table.h"
#include "razori/picture/picture.h"
#include "razori/stream/stream.h"

namespace razori {

namespace {

constexpr int kMaxOpcodes = 10;

// What the pre-scan does with the opcodes it acts on. Every other opcode is
// passed over by its data length in the opcode table; a drawing opcode ends
// the scan.
enum class Scan : uint8_t {
    Clip,
    BkPat,
    FgColor,
    RGBFgCol,
    BkPixPat,
    End,  // PnPixPat, FillPixPat, OpEndPic: not read further
};

struct ScanRule {
    uint16_t opcode;
    Scan action;
};

constexpr ScanRule kScanRules[] = {
    {0x0001, Scan::Clip}, {0x0002, Scan::BkPat}, {0x000E, Scan::FgColor},  {0x0012, Scan::BkPixPat},
    {0x0013, Scan::End},  {0x0014, Scan::End},   {0x001A, Scan::RGBFgCol}, {0x00FF, Scan::End},
};

const ScanRule* ScanRuleOf(uint16_t opcode) {
    for (const ScanRule& rule : kScanRules)
        if (rule.opcode == opcode) return &rule;
    return nullptr;
}

// A first Clip whose box misses the frame in a dimension replaces the frame
// there; a box that overlaps it leaves that dimension alone.
void AdjustFrameByClip(FilterProc* p) {
    VectorHeader& frame = State(p).vectorHeader;
    uint16_t size = ReadWord(p);
    int32_t box[4];
    ReadRect(p, box);
    const int32_t left = box[0], top = box[1], right = box[2], bottom = box[3];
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
    SkipRemainder(p, size, kRegionHeader);
}

// Returns false when the pattern work area cannot be had: the scan then ends
// as if no background pattern had been found.
bool TakeBackgroundPattern(FilterProc* p) {
    auto* record = static_cast<PatternRecord*>(heap::Allocate(sizeof(PatternRecord)));
    if (record == nullptr) return false;
    uint8_t bytes[kPatternBytes];
    for (uint8_t& b : bytes) b = ReadByte(p);
    BuildPatternRecord(*record, bytes);
    uint32_t id = DefinePattern(p, record);
    State(p).vectorHeader.bkBrush = {RAZORI_BS_PATTERN, Save(p).fgColor, id};
    heap::Release(record);
    return true;
}

// Acts on one opcode; returns true when the scan is to end.
bool ScanOpcode(FilterProc* p, uint16_t opcode, bool* found) {
    const ScanRule* special = ScanRuleOf(opcode);
    if (special == nullptr) {
        const OpcodeRule& rule = RuleOf(opcode);
        // So does an opcode whose data only its handler can measure.
        if (rule.kind == OpcodeKind::Drawing || rule.length == Length::AsRead) return true;
        SkipOpcodeData(p, opcode, rule);
        return false;
    }
    switch (special->action) {
    case Scan::Clip: AdjustFrameByClip(p); return false;
    case Scan::BkPat:
        if (!TakeBackgroundPattern(p)) return true;
        *found = true;
        return false;
    case Scan::FgColor: Save(p).fgColor = ColorFromNumber(ReadLong(p)); return false;
    case Scan::RGBFgCol: Save(p).fgColor = ReadRGBColor(p); return false;
    case Scan::BkPixPat:
        ReadPixPat(p, true);
        *found = true;
        return false;
    case Scan::End: return true;
    }
    return true;
}

}  // namespace

void PreScan(FilterProc* p) {
    FilterState& s = State(p);
    uint32_t start = InputPosition(p);
    bool found = false;

    for (int count = 0; !found && count < kMaxOpcodes; ++count) {
        uint16_t opcode = ReadOpcode(p);
        s.opcode = opcode;
        bool end = ScanOpcode(p, opcode, &found);
        if (s.picVersion != 1 && (InputPosition(p) & 1) != 0) ReadByte(p);
        if (end) break;
    }

    if (!found) s.vectorHeader.bkBrush = {RAZORI_BS_SOLID, 0xFFFFFF, 0};
    SeekInput(p, kFromStart, static_cast<int32_t>(start));
}

}  // namespace razori
