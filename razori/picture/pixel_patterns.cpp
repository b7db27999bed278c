// BkPixPat, PnPixPat and FillPixPat: a dither pattern becomes a host pattern
// (brush style 3), a full colour pattern an embedded graphic that points back
// into the file (brush style 8, the graphic's index as its pattern).
#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/runtime/stack_guard.h"
#include "razori/picture/extended.h"
#include "razori/picture/picture.h"
#include "razori/picture/pixmap.h"

namespace razori {

namespace {

constexpr uint16_t kBkPixPat = 0x12;
constexpr uint16_t kPnPixPat = 0x13;
constexpr uint16_t kFillPixPat = 0x14;
constexpr uint16_t kDitherPattern = 2;

// Of the PixMap's fields only those of the rows matter here.
constexpr PixMapFields kPatternFields =
    Field(PixMapField::PackType) | Field(PixMapField::PixelSize) | Field(PixMapField::CmpCount);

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
    uint8_t bytes[kPatternBytes];
    for (uint8_t& b : bytes) b = ReadByte(p);
    BuildPatternRecord(record, bytes);
    uint32_t id = DefinePattern(p, &record);
    ColorValue color = ReadRGBColor(p);
    if (Extended(p)) EmitAttribute(p, VA_DITHER_PATTERN, VaDitherPattern{id, color});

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

void ReadFullColorPattern(FilterProc* p, bool fromPreScan, uint32_t start) {
    SkipInput(p, kPatternBytes);  // the one-bit pattern
    // A PixMap follows whatever bit 15 of rowBytes says.
    const PixMapHeader h = ReadPixMapHeader<kPatternFields>(p, 0x7FFF, true);
    SkipForward(p, kColorSpecBytes * ReadColorTableHead<0>(p));
    const int32_t* bounds = h.bounds;
    // No row limit fails a pattern's rows.
    const PackedRow row{h.rowBytes, EffectivePackType(h.packType, h.rowBytes), h.pixelSize,
                        h.cmpCount};
    SkipPixelRows(p, row, static_cast<uint16_t>(bounds[3] - bounds[1]), false);

    BrushRecord* brush = TargetBrush(p, fromPreScan);
    if (brush == nullptr) return;  // a BkPixPat met by the read loop

    // No placement: the graphic is drawn only through the brushes that name it.
    uint32_t index = ReportEmbedded(p, static_cast<uint32_t>(EMBED_PATTERN), EMBED_KIND_PATTERN,
                                    bounds, start, InputPosition(p) - start);
    *brush = BrushRecord{RAZORI_BS_DIBPATTERN8X8, Save(p).fgColor, index};
    Save(p).embedCount = index + 1;
}

}  // namespace

// Guarded: the dither pattern's record is handed to the host from this frame,
// a temporary for its one SODefinePattern call: there is nothing to allocate
// and so nothing that can fail.
RAZORI_STACK_GUARDED void ReadPixPat(FilterProc* p, bool fromPreScan) {
    // The opcode is a word in any picture that has pixel patterns.
    uint32_t start = InputPosition(p) - 2;
    uint16_t patType = ReadWord(p);
    if (patType == kDitherPattern) {
        PatternRecord record;
        ReadDitherPattern(p, fromPreScan, record);
    } else {
        ReadFullColorPattern(p, fromPreScan, start);
    }
}

void HandlePixPat(FilterProc* p, ReadCall&) { ReadPixPat(p, false); }

}  // namespace razori
