// BkPixPat, PnPixPat and FillPixPat: a dither pattern becomes a host pattern
// (brush style 3), a full colour pattern an embedded graphic that points back
// into the file (brush style 8, the graphic's index as its pattern).
#include "razori/input/input_buffer.h"
#include "razori/interface/routines.h"
#include "razori/interface/stack_guard.h"
#include "razori/picture/picture.h"

namespace razori {

namespace {

constexpr uint16_t kBkPixPat = 0x12;
constexpr uint16_t kPnPixPat = 0x13;
constexpr uint16_t kFillPixPat = 0x14;
constexpr uint16_t kDitherPattern = 2;

constexpr int32_t kPat1DataSize = 8;
constexpr int32_t kBeforePackType = 2;         // pmVersion
constexpr int32_t kPackTypeToCtSize = 32 + 6;  // packSize ... pmReserved, ctSeed, ctFlags
constexpr uint32_t kColorEntrySize = 8;
constexpr uint16_t kMaxOneByteCount = 250;
constexpr uint32_t kEmbeddedFileId = RAZORI_FILE_EMBEDDED;

// The brush the pattern sets. A background pattern counts only in the
// pre-scan, where it becomes part of the section's header.
BrushRecord* TargetBrush(FilterProc* p, bool fromPreScan) {
    FilterState& s = State(p);
    switch (s.opcode) {
    case kBkPixPat: return fromPreScan ? &s.vectorHeader.bkBrush : nullptr;
    case kPnPixPat: return &s.penBrush;
    case kFillPixPat: return &s.fillBrush;
    default: return nullptr;
    }
}

void ReadDitherPattern(FilterProc* p, bool fromPreScan, PatternRecord& record) {
    uint8_t bytes[8];
    for (uint8_t& b : bytes) b = ReadByte(p);
    BuildPatternRecord(record, bytes);
    uint32_t id = DefinePattern(p, &record);
    ColorValue color = ReadRGBColor(p);

    BrushRecord* brush = TargetBrush(p, fromPreScan);
    if (brush == nullptr) return;
    *brush = BrushRecord{RAZORI_BS_PATTERN, color, id};
    FilterState& s = State(p);
    if (s.opcode == kPnPixPat) {
        Save(p).pnPatHandle = id;
        Save(p).penColor = color;
        s.penRecord.color = color;
        EmitAttribute(p, VA_PEN, s.penRecord);
    } else if (s.opcode == kFillPixPat) {
        Save(p).fillPatHandle = id;
    }
}

// Walks the pattern's pixel data. Unlike a bitmap opcode's, the row counts
// are taken as they come, without a plausibility limit.
void SkipPatternPixels(FilterProc* p, uint16_t rowBytes, uint16_t packType, uint16_t rows) {
    if (packType == 0 && rowBytes < 8) packType = 1;
    if (packType == 1 || packType == 2) {
        SkipForward(p, static_cast<uint32_t>(rowBytes) * rows);
        return;
    }
    bool wide = rowBytes > kMaxOneByteCount;
    for (; rows > 0; --rows) {
        // Past the end of the input every count reads as 0 and the position
        // stays put; stop rather than report the end once per row.
        if (Save(p).inputFailed) break;
        uint16_t count = wide ? ReadWord(p) : ReadByte(p);
        SkipInput(p, count);
    }
}

void ReadFullColorPattern(FilterProc* p, bool fromPreScan, uint32_t start,
                          EmbedDescription& d) {
    SkipInput(p, kPat1DataSize);
    uint16_t rowBytes = ReadWord(p) & 0x7FFF;  // a PixMap follows whatever bit 15 says
    int32_t top = ReadSignedWord(p);
    int32_t left = ReadSignedWord(p);
    int32_t bottom = ReadSignedWord(p);
    int32_t right = ReadSignedWord(p);
    SkipInput(p, kBeforePackType);
    uint16_t packType = ReadWord(p);
    SkipInput(p, kPackTypeToCtSize);
    uint16_t entries = static_cast<uint16_t>(ReadWord(p) + 1);  // ctSize 0xFFFF: none
    SkipForward(p, kColorEntrySize * entries);
    SkipPatternPixels(p, rowBytes, packType, static_cast<uint16_t>(bottom - top));

    BrushRecord* brush = TargetBrush(p, fromPreScan);
    if (brush == nullptr) return;  // a BkPixPat met by the read loop

    d.size = sizeof(EmbedDescription);
    d.one = 1;
    d.fileId = kEmbeddedFileId;
    d.height = d.height2 = bottom - top;
    d.width = d.width2 = right - left;
    d.kindFlags = 0;  // a colour pattern, not a bitmap
    d.four = 4;
    d.offset = start;
    d.length = InputPosition(p) - start;

    uint32_t index = Save(p).embedCount;
    EmbedBegin(p, static_cast<uint32_t>(EMBED_PATTERN), index);
    EmbedDescribe(p, &d);
    EmbedEnd(p, static_cast<uint32_t>(EMBED_PATTERN), index);
    // No placement: the graphic is drawn only through the brushes that name it.
    *brush = BrushRecord{RAZORI_BS_DIBPATTERN8X8, Save(p).fgColor, index};
    Save(p).embedCount = index + 1;
}

}  // namespace

// Guarded: the records handed to the host live in this frame. The dither
// pattern's record is such a temporary, for its one SODefinePattern call:
// there is nothing to allocate and so nothing that can fail.
RAZORI_STACK_GUARDED void ReadPixPat(FilterProc* p, bool fromPreScan) {
    // The opcode is a word in any picture that has pixel patterns.
    uint32_t start = InputPosition(p) - 2;
    uint16_t patType = ReadWord(p);
    if (patType == kDitherPattern) {
        PatternRecord record;
        ReadDitherPattern(p, fromPreScan, record);
    } else {
        EmbedDescription description{};  // every byte not set is 0
        ReadFullColorPattern(p, fromPreScan, start, description);
    }
}

void HandlePixPat(FilterProc* p, ReadCall&) { ReadPixPat(p, false); }

}  // namespace razori
