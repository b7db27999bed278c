// The state opcodes: pen, patterns, colours, text settings, oval size,
// origin, highlighting, clipping, font names and the picture comments that
// matter here. Each handler is entered just after its opcode and leaves the
// input after the opcode's data.
#include "platform/heap/process_heap.h"
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/picture/opcode_table.h"
#include "razori/picture/extended.h"
#include "razori/picture/picture.h"

namespace razori {

namespace {

// The old-style QuickDraw colour numbers of FgColor and BkColor.
struct NumberedColor {
    uint16_t number;
    ColorValue color;  // 0x00BBGGRR
};
constexpr NumberedColor kNumberedColors[] = {
    {30, 0xFFFFFF},   // whiteColor
    {33, 0x000000},   // blackColor
    {69, 0x05F3FC},   // yellowColor
    {137, 0x8408F2},  // magentaColor
    {205, 0x0608DD},  // redColor
    {273, 0xEAAB02},  // cyanColor
    {341, 0x116400},  // greenColor
    {409, 0xD40000},  // blueColor
};

// Picture comment kinds.
constexpr uint16_t kTextBegin = 150;
constexpr uint16_t kTextEnd = 151;
constexpr uint16_t kDashedLine = 180;
constexpr uint16_t kDashedStop = 181;

// TextBegin's justification, flip and angle.
constexpr uint32_t kTextBeginData = 4;
// The font number after fontName's length word.
constexpr uint32_t kFontNumberSize = 2;

// The foreground colour recolours the pen, the fill brush and the pen brush.
void SetForeColor(FilterProc* p, ColorValue color) {
    SaveBlock& save = Save(p);
    FilterState& s = State(p);
    save.fgColor = color;
    EmitAttribute(p, VA_FORE_COLOR, save.fgColor);
    s.penRecord.color = color;
    save.penColor = color;
    EmitAttribute(p, VA_PEN, s.penRecord);
    s.fillBrush.color = color;
    s.penBrush.color = save.penColor;
}

void SetBackColor(FilterProc* p, uint32_t position, ColorValue color) {
    FilterState& s = State(p);
    s.bkColor = color;
    AppendHistory(p, HISTORY_BK_COLOR, position, static_cast<int32_t>(color), 0);
    EmitAttribute(p, VA_BACK_COLOR, s.bkColor);
}

void SetHiliteColor(FilterProc* p, uint32_t position, ColorValue color) {
    State(p).hiliteColor = color;
    AppendHistory(p, HISTORY_HILITE_COLOR, position, static_cast<int32_t>(color), 0);
}

// The pattern bytes of PnPat and FillPat, with how many rows are all clear or
// all set.
struct PatternBytes {
    uint8_t bytes[kPatternBytes];
    bool allClear;
    bool allSet;
};

// The call's work record, taken at the first pattern of the call. When the
// heap refuses it the pattern is skipped, so that the input stands after the
// opcode's data: the read loop ends the call, and the next call goes on with
// the opcode after this one (the pattern itself is lost).
PatternRecord* WorkRecord(FilterProc* p, ReadCall& call) {
    if (call.pattern == nullptr)
        call.pattern = static_cast<PatternRecord*>(heap::Allocate(sizeof(PatternRecord)));
    if (call.pattern == nullptr) {
        const uint16_t opcode = State(p).opcode;
        SkipOpcodeData(p, opcode, RuleOf(opcode));
        call.outOfMemory = true;
    }
    return call.pattern;
}

PatternBytes ReadPattern(FilterProc* p, PatternRecord& record) {
    PatternBytes pattern{};
    uint32_t clear = 0;
    uint32_t set = 0;
    for (uint8_t& b : pattern.bytes) {
        b = ReadByte(p);
        clear += b == 0x00;
        set += b == 0xFF;
    }
    pattern.allClear = clear == kPatternBytes;
    pattern.allSet = set == kPatternBytes;
    BuildPatternRecord(record, pattern.bytes);
    return pattern;
}

// Adds one entry to fontNumbers, with the position of the fontName that
// added it; false when the lists cannot grow.
bool RememberFont(FilterState& s, uint16_t font, uint32_t position) {
    if (s.fontCount == UINT16_MAX) return false;
    const std::size_t count = static_cast<std::size_t>(s.fontCount) + 1;
    const bool first = s.fontNamePositions == nullptr;
    auto* positions =
        static_cast<uint32_t*>(heap::Reallocate(s.fontNamePositions, count * sizeof(uint32_t)));
    if (positions == nullptr) return false;
    s.fontNamePositions = positions;
    if (first)  // the fonts known so far came with the section
        for (uint16_t i = 0; i < s.fontCount; ++i) positions[i] = 0;
    // A larger positions block than the count needs is harmless: both blocks
    // are sized from the count at every growth.
    auto* grown = static_cast<uint16_t*>(heap::Reallocate(s.fontNumbers, count * sizeof(uint16_t)));
    if (grown == nullptr) return false;
    s.fontNumbers = grown;
    s.fontNumbers[s.fontCount] = font;
    positions[s.fontCount] = position;
    ++s.fontCount;
    ++s.fontListVersion;
    return true;
}

}  // namespace

ColorValue ColorFromNumber(uint32_t number) {
    // Only the low 16 bits select a numbered colour.
    for (const NumberedColor& entry : kNumberedColors)
        if (entry.number == (number & 0xFFFF)) return entry.color;
    // Anything else is 0x??RRGGBB.
    return (number >> 16 & 0xFF) | (number & 0xFF00) | (number & 0xFF) << 16;
}

ColorValue ReadRGBColor(FilterProc* p) {
    uint16_t red = ReadWord(p);
    uint16_t green = ReadWord(p);
    uint16_t blue = ReadWord(p);
    return static_cast<ColorValue>(red >> 8) | (green & 0xFF00u) |
           static_cast<ColorValue>(blue >> 8) << 16;
}

void BuildPatternRecord(PatternRecord& record, const uint8_t bytes[kPatternBytes]) {
    record.one = 1;
    record.width = 8;
    record.height = 8;
    record.bytesPerRow = 2;
    record.planes = 1;
    record.bitsPerPixel = 1;
    // QuickDraw's set bits are the host's clear ones; each row is padded to a word with 0xFF.
    for (int row = 0; row < 8; ++row) {
        record.rows[row][0] = static_cast<uint8_t>(~bytes[row]);
        record.rows[row][1] = 0xFF;
    }
}

// The region's bounding box stands for the whole region.
void HandleClip(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    const uint32_t at = InputPosition(p);
    s.dataLength = ReadWord(p);
    int32_t r[4];
    ReadRect(p, r);
    // A region too short for its own bounding box is malformed: fail the
    // input rather than clip to a box that was not there.
    if (s.dataLength < kRegionHeader) {
        SkipRemainder(p, s.dataLength, kRegionHeader);
        return;
    }
    const VoRect box{r[0], r[1], r[2], r[3]};
    EmitObject(p, VO_PATH_BEGIN, VoPathBegin{sizeof(VoPathBegin), box, 0});
    // The extended report gives the region itself where the box stands.
    if (Extended(p))
        SendRegion(p, RAZORI_REGION_CLIP, at);
    else
        EmitObject(p, VO_RECT, box);
    EmitObject(p, VO_PATH_END, 0, nullptr);
    EmitAttribute(p, VA_CLIP, uint32_t{1});
    SkipRemainder(p, s.dataLength, kRegionHeader);
}

// OpColor matters only to the extended report, which gives it with each
// bitmap; without the report its colour is passed over.
void HandleOpColor(FilterProc* p, ReadCall&) {
    constexpr uint32_t kRGBColorSize = 6;
    if (!Extended(p)) {
        SkipForward(p, kRGBColorSize);
        return;
    }
    const uint32_t at = InputPosition(p);
    FilterState& s = State(p);
    s.opColor = ReadRGBColor(p);
    AppendHistory(p, HISTORY_OP_COLOR, at, static_cast<int32_t>(s.opColor), 0);
}

void HandleTxFont(FilterProc* p, ReadCall&) { Save(p).txFont = ReadWord(p); }

void HandleTxFace(FilterProc* p, ReadCall&) {
    Save(p).txFace = ReadByte(p);
    if (State(p).picVersion != 1) ReadByte(p);  // version 2 keeps the opcode's data a word
}

void HandleSpExtra(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    const uint32_t here = InputPosition(p);
    s.spExtra = ReadWord(p);  // the integer part; its sign is not kept
    ReadWord(p);              // the fraction is dropped
    AppendHistory(p, HISTORY_SP_EXTRA, here, s.spExtra, 0);
    SetTextAttribute(p, TEXT_ATTR_SPACE_EXTRA, 1, s.spExtra, 0);
}

void HandlePnSize(FilterProc* p, ReadCall&) {
    SaveBlock& save = Save(p);
    const uint16_t v = ReadWord(p);
    ReadWord(p);  // the pen is square: h is dropped
    save.pnSize = v;
    State(p).penRecord = PenOfSize(v, save.penColor);
    EmitAttribute(p, VA_PEN, State(p).penRecord);
}

void HandlePnMode(FilterProc* p, ReadCall&) {
    Save(p).pnMode = ReadWord(p);
    ModeToRop(p, Save(p).pnMode);
}

void HandlePnPat(FilterProc* p, ReadCall& call) {
    PatternRecord* record = WorkRecord(p, call);
    if (record == nullptr) return;
    SaveBlock& save = Save(p);
    FilterState& s = State(p);
    const PatternBytes pattern = ReadPattern(p, *record);
    save.pnPatBlack = pattern.allSet ? 1 : 0;
    // An all-clear pen draws in the background colour until the next read call.
    s.penRecord.color = pattern.allClear ? s.bkColor : save.penColor;
    EmitAttribute(p, VA_PEN, s.penRecord);
    const uint32_t id = DefinePattern(p, record);
    s.penBrush = BrushRecord{RAZORI_BS_PATTERN, save.penColor, id};
    save.pnPatHandle = id;
}

void HandleFillPat(FilterProc* p, ReadCall& call) {
    PatternRecord* record = WorkRecord(p, call);
    if (record == nullptr) return;
    SaveBlock& save = Save(p);
    FilterState& s = State(p);
    const PatternBytes pattern = ReadPattern(p, *record);
    const uint32_t id = DefinePattern(p, record);
    save.fillPatSolid = pattern.allClear || pattern.allSet ? 1 : 0;
    s.fillBrush = BrushRecord{RAZORI_BS_PATTERN, save.fgColor, id};
    save.fillPatHandle = id;
}

void HandleOvSize(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    const uint32_t here = InputPosition(p);
    const int32_t v = ReadSignedWord(p);
    const int32_t h = ReadSignedWord(p);
    s.ovSize[0] = h;
    s.ovSize[1] = v;
    AppendHistory(p, HISTORY_OV_SIZE, here, h, v);
}

void HandleOrigin(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    const uint32_t here = InputPosition(p);
    const int32_t dh = ReadSignedWord(p);
    const int32_t dv = ReadSignedWord(p);
    s.origin[0] = WrapAdd(s.origin[0], dh);
    s.origin[1] = WrapAdd(s.origin[1], dv);
    AppendHistory(p, HISTORY_ORIGIN, here, s.origin[0], s.origin[1]);
    VaTransform transform{};
    transform.one = 1;
    transform.twelve = 12;
    transform.offsetX = WrapNegate(s.origin[0]);
    transform.offsetY = WrapNegate(s.origin[1]);
    EmitAttribute(p, VA_TRANSFORM, transform);
}

void HandleTxSize(FilterProc* p, ReadCall&) { Save(p).txSize = ReadWord(p); }

void HandleFgColor(FilterProc* p, ReadCall&) { SetForeColor(p, ColorFromNumber(ReadLong(p))); }

void HandleBkColor(FilterProc* p, ReadCall&) {
    const uint32_t here = InputPosition(p);
    SetBackColor(p, here, ColorFromNumber(ReadLong(p)));
}

void HandleTxRatio(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    const uint32_t here = InputPosition(p);
    const int16_t numerator = ReadSignedWord(p);
    ReadWord(p);  // horizontal numerator
    int16_t denominator = ReadSignedWord(p);
    ReadWord(p);                            // horizontal denominator
    if (denominator == 0) denominator = 1;  // the text code divides by it
    s.txRatio[0] = numerator;
    s.txRatio[1] = denominator;
    AppendHistory(p, HISTORY_TX_RATIO, here, numerator, denominator);
}

void HandleRGBFgCol(FilterProc* p, ReadCall&) { SetForeColor(p, ReadRGBColor(p)); }

void HandleRGBBkCol(FilterProc* p, ReadCall&) {
    const uint32_t here = InputPosition(p);
    SetBackColor(p, here, ReadRGBColor(p));
}

void HandleHiliteMode(FilterProc* p, ReadCall&) { Save(p).hiliteMode = 1; }

void HandleHiliteColor(FilterProc* p, ReadCall&) {
    const uint32_t here = InputPosition(p);
    SetHiliteColor(p, here, ReadRGBColor(p));
}

void HandleDefHilite(FilterProc* p, ReadCall&) {
    SetHiliteColor(p, InputPosition(p), kDefaultHiliteColor);
}

void HandleFontName(FilterProc* p, ReadCall&) {
    FilterState& s = State(p);
    s.dataLength = ReadWord(p);
    const uint32_t here = InputPosition(p);
    const uint16_t font = ReadWord(p);
    // A length that does not even cover the font number is malformed.
    if (s.dataLength < kFontNumberSize) {
        SkipRemainder(p, s.dataLength, kFontNumberSize);
        return;
    }
    const int32_t known = FindFont(s, font);
    if (known >= 0) {
        // The fontName that added the font, read again after a seek back,
        // takes what it took the first time, the name by its own length:
        // where a declared length disagrees with it, the two readings would
        // otherwise go on from different places. The name is read, not
        // skipped, so that data ending inside it end the same way too.
        if (s.fontNamePositions != nullptr && s.fontNamePositions[known] == here) {
            const uint8_t length = ReadByte(p);
            for (uint32_t i = 0; i < length; ++i) ReadByte(p);
            return;
        }
        SkipRemainder(p, s.dataLength, kFontNumberSize);
        return;
    }
    // A new font: the name is read by its own length byte, whatever the
    // declared length says.
    const uint8_t length = ReadByte(p);
    if (!RememberFont(s, font, here)) {
        // Out of memory: the font stays unannounced. The name is skipped by its
        // own length, so the input ends where it would have.
        SkipForward(p, length);
        return;
    }
    char name[256];
    for (uint32_t i = 0; i < length; ++i) name[i] = static_cast<char>(ReadByte(p));
    name[length] = '\0';
    FontTableEntry(p, font, IsScriptFont(font) ? 1 : 2, name);
}

void HandleShortComment(FilterProc* p, ReadCall&) {
    SaveBlock& save = Save(p);
    const uint16_t kind = ReadWord(p);
    if (kind == kTextEnd) save.textRotated = 0;
    if (kind == kDashedStop) save.dashedLine = 0;
}

void HandleLongComment(FilterProc* p, ReadCall&) {
    SaveBlock& save = Save(p);
    FilterState& s = State(p);
    const uint16_t kind = ReadWord(p);
    s.dataLength = ReadWord(p);
    if (kind == kTextBegin) {
        // A TextBegin too short for its own data is malformed: fail the input.
        if (s.dataLength < kTextBeginData) {
            SkipRemainder(p, s.dataLength, kTextBeginData);
            return;
        }
        ReadByte(p);  // justification
        ReadByte(p);  // flip
        const int16_t angle = ReadSignedWord(p);
        save.textRotated = angle % 360 != 0 ? 1 : 0;
        SkipRemainder(p, s.dataLength, kTextBeginData);
        return;
    }
    if (kind == kDashedLine) save.dashedLine = 1;
    SkipForward(p, s.dataLength);
}

}  // namespace razori
