// The filter's private records: what lies behind the opaque head of the
// FilterProc (the SaveBlock, then the stream state) and the InputBuffer.
// The filter and its tests include this; a host never does.
#ifndef RAZORI_INTERNAL_H
#define RAZORI_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "razori/razori.h"

// Points a VO_POLY_POINTS item carries at most; a read call may end between
// two such chunks.
enum { RAZORI_POLY_CHUNK = 128 };

// ----------------------------------------------------------- input buffer

/* The buffered big-endian reader over a HostFile; created by VwLocalUp.
 * Between operations 0 <= bytesLeft <= bytesHeld <= capacity, and while
 * bytesLeft > 0, readPointer == buffer + bytesHeld - bytesLeft. */
struct InputBuffer {
    int32_t bytesLeft;
    uint32_t bytesHeld;
    uint64_t bufferOffset; /* absolute file position of buffer[0] */
    const uint8_t* readPointer;
    HostFile* hostFile;
    InputBuffer* self;
    uint8_t* buffer;
    uint32_t capacity;
};

// ------------------------------------------------------------- save block

// The read state that survives between read calls: the first
// RAZORI_SAVEBLOCK_SIZE bytes of the head, which VwGetData and VwSetData copy
// to and from the host's save area.
typedef struct SaveBlock {
    int32_t penLoc[2];   /* h, v */
    int32_t lastRect[4]; /* left, top, right, bottom */
    int32_t polyPending;
    uint32_t embedCount;
    int32_t textLoc[2]; /* h, v */
    uint8_t txFace;
    uint16_t txFont;
    uint16_t txSize;
    uint16_t pnSize;
    uint16_t pnMode;
    uint32_t pnPatHandle;
    uint32_t fillPatHandle;
    ColorValue fgColor;
    uint16_t bitmapRowsLeft;
    int16_t polyCount;
    int16_t polyDone;
    uint8_t polyOpcode;
    /* 1 after HiliteMode until the next invert; kept here, in the byte the
     * alignment of textRotated leaves free, so that it travels with a
     * resumption point like the rest of the read state. */
    uint8_t hiliteMode;
    int32_t textRotated;
    int32_t dashedLine;
    ColorValue penColor;
    int32_t pnPatBlack;
    int32_t fillPatSolid;
    /* Set once the input is found bad (read past its end, an implausible
     * length, a position beyond the data); the read call ends on it. Kept
     * here, in bytes the block would otherwise leave unused, so that a
     * restored resumption point rereads exactly as the first read did. */
    int32_t inputFailed;
} SaveBlock;

#define RAZORI_SAVEBLOCK_AT(field, at) \
    RAZORI_STATIC_ASSERT(offsetof(SaveBlock, field) == at, "SaveBlock." #field)
RAZORI_SAVEBLOCK_AT(penLoc, 0);
RAZORI_SAVEBLOCK_AT(lastRect, 8);
RAZORI_SAVEBLOCK_AT(polyPending, 24);
RAZORI_SAVEBLOCK_AT(embedCount, 28);
RAZORI_SAVEBLOCK_AT(textLoc, 32);
RAZORI_SAVEBLOCK_AT(txFace, 40);
RAZORI_SAVEBLOCK_AT(txFont, 42);
RAZORI_SAVEBLOCK_AT(txSize, 44);
RAZORI_SAVEBLOCK_AT(pnSize, 46);
RAZORI_SAVEBLOCK_AT(pnMode, 48);
RAZORI_SAVEBLOCK_AT(pnPatHandle, 52);
RAZORI_SAVEBLOCK_AT(fillPatHandle, 56);
RAZORI_SAVEBLOCK_AT(fgColor, 60);
RAZORI_SAVEBLOCK_AT(bitmapRowsLeft, 64);
RAZORI_SAVEBLOCK_AT(polyCount, 66);
RAZORI_SAVEBLOCK_AT(polyDone, 68);
RAZORI_SAVEBLOCK_AT(polyOpcode, 70);
RAZORI_SAVEBLOCK_AT(hiliteMode, 71);
RAZORI_SAVEBLOCK_AT(textRotated, 72);
RAZORI_SAVEBLOCK_AT(dashedLine, 76);
RAZORI_SAVEBLOCK_AT(penColor, 80);
RAZORI_SAVEBLOCK_AT(pnPatBlack, 84);
RAZORI_SAVEBLOCK_AT(fillPatSolid, 88);
RAZORI_SAVEBLOCK_AT(inputFailed, 92);
RAZORI_STATIC_ASSERT(sizeof(SaveBlock) == 96, "SaveBlock is 96 bytes");
#undef RAZORI_SAVEBLOCK_AT
static_assert(sizeof(SaveBlock) == sizeof(RazoriSaveArea), "the host's save area holds it");

// ------------------------------------------------------------------ head

/* One entry of a position-keyed state history: the value holds from the
 * input position on. Every list uses the same two-word value. */
typedef struct HistoryEntry {
    uint32_t position;
    int32_t value[2];
} HistoryEntry;

typedef struct HistoryList {
    HistoryEntry* entries; /* room for count + 1: the last is the spare slot */
    uint16_t count;
    uint16_t pending; /* this read call wrote the spare slot */
} HistoryList;

enum {
    HISTORY_BK_COLOR,
    HISTORY_OV_SIZE,
    HISTORY_SP_EXTRA,
    HISTORY_HILITE_COLOR,
    HISTORY_ORIGIN,
    HISTORY_TX_RATIO,
    /* The lists above exist in every picture section; the ones below only
     * with the extended report, so that without it the section's
     * allocations are exactly what they always were. */
    HISTORY_BASIC_COUNT,
    HISTORY_LAST_REGION = HISTORY_BASIC_COUNT, /* {offset of its size word (0: none yet),
                                                  position of its last use} */
    HISTORY_OP_COLOR,                          /* {colour, 0} */
    HISTORY_LIST_COUNT
};

// The private stream state behind the SaveBlock; VwStreamOpen clears it.
typedef struct FilterState {
    InputBuffer* inputBuffer;
    uint32_t dataEnd;    /* position just past the picture; 0 when unknown */
    uint32_t dataLength; /* last length word or long read */
    uint16_t fileId;
    uint16_t opcode;
    uint8_t picVersion;
    /* The host turned on RAZORI_OPTION_EXTENDED when the stream was opened. */
    uint8_t extended;

    VectorHeader vectorHeader;
    /* Pixels per inch (16.16) of an extended version-2 header; 0 (72) for
     * every other header. Read at open, reported with the extended report. */
    uint32_t resolution[2]; /* its frame is the picture frame */

    HistoryList history[HISTORY_LIST_COUNT];
    uint16_t* fontNumbers;
    uint16_t fontCount;
    /* For each entry of fontNumbers, the input position of the font number
     * in the fontName opcode that added it (0 for the built-in fonts), so
     * that this opcode, read again after a seek back, takes what its first
     * reading took; null until a fontName adds a font. */
    uint32_t* fontNamePositions;
    /* Counts the changes of fontNumbers, so that the text runs can keep
     * their last font lookup while the list stays as it was. */
    uint32_t fontListVersion;
    uint32_t fontLookupVersion; /* fontListVersion + 1 when the lookup was made; 0: none */
    uint16_t fontLookupNumber;
    uint8_t fontLookupFound;

    /* Drawing state rebuilt at the start of every read call. */
    ColorValue bkColor;
    ColorValue hiliteColor;
    int32_t ovSize[2]; /* width, height */
    uint16_t spExtra;
    int32_t origin[2];   /* h, v */
    int16_t txRatio[2];  /* numerator, denominator */
    ColorValue opColor;  /* extended report only */
    uint32_t lastRegion; /* extended report only: see HISTORY_LAST_REGION */
    uint32_t lastRegionUse;
    PenRecord penRecord;
    BrushRecord fillBrush;
    BrushRecord penBrush;

    /* The bitmap of a 5015 stream, or the one being measured. */
    BitmapHeader bitmapHeader;
    uint16_t bitmapRowBytes;
    uint16_t bitmapPackType;
    uint16_t bitmapPixelSize;
    uint16_t bitmapCmpCount;
    int32_t bitmapRect[4]; /* left, top, right, bottom */
    /* Where the measurement of a bitmap opcode met its parts, for the
     * extended report: bounds as read, the positions of srcRect (dstRect
     * and the mode follow it) and of the mask region (0: none). */
    int32_t bitmapBounds[4];
    uint32_t bitmapSourceAt;
    uint32_t bitmapMaskAt;
} FilterState;

// The head of a FilterProc, as the filter lays it out.
struct FilterHead {
    SaveBlock save;
    FilterState state;
    uint8_t unused[RAZORI_HEAD_SIZE - RAZORI_SAVEBLOCK_SIZE - sizeof(FilterState)];
};
static_assert(sizeof(FilterHead) == sizeof(FilterProc::head), "FilterProc head is 1392 bytes");
static_assert(offsetof(FilterHead, state) == RAZORI_SAVEBLOCK_SIZE, "SaveBlock leads the head");
static_assert(alignof(FilterHead) <= alignof(FilterProc), "the head is aligned for its records");

namespace razori {

// The head's bytes in the filter's layout, and its two halves.
inline FilterHead& Head(FilterProc* p) { return *reinterpret_cast<FilterHead*>(p->head); }
inline const FilterHead& Head(const FilterProc* p) {
    return *reinterpret_cast<const FilterHead*>(p->head);
}
inline SaveBlock& Save(FilterProc* p) { return Head(p).save; }
inline const SaveBlock& Save(const FilterProc* p) { return Head(p).save; }
inline FilterState& State(FilterProc* p) { return Head(p).state; }
inline const FilterState& State(const FilterProc* p) { return Head(p).state; }

// The save block a host's save area holds, and back.
inline SaveBlock SaveBlockOf(const RazoriSaveArea& area) {
    SaveBlock save;
    std::memcpy(&save, &area, sizeof save);
    return save;
}
inline RazoriSaveArea SaveAreaOf(const SaveBlock& save) {
    RazoriSaveArea area;
    std::memcpy(&area, &save, sizeof area);
    return area;
}

}  // namespace razori

#endif  // RAZORI_INTERNAL_H
