/*
 * razori: a QuickDraw picture (PICT 1 and 2) stream filter.
 *
 * The filter's binary interface and nothing else: the entry points a host
 * calls, the records that cross the boundary (all little-endian, 32-bit
 * fields unless noted), the host's file object, the output routines with
 * their ids and prototypes, and the drawing item codes with their records.
 * The per-stream procedure record `FilterProc` and the save area are here
 * with their sizes and layout; their contents belong to the filter. The
 * header compiles as C (C11) and as C++, and after <windows.h>.
 *
 * Platform notes for builds other than 32-bit Windows:
 *  - The process heap is a thin layer over the C allocator with the Windows
 *    heap's meaning (allocation may fail and returns null; nothing is zeroed).
 *  - A failed stack guard whose host core answers non-zero to
 *    Win32VGetUseNewSBOHandler raises SIGABRT with raise(), which a host can
 *    catch; the standard fatal path (answer 0) ends the process at once with
 *    _exit(0xC0000409), which POSIX reports as exit status 9 (the low 8 bits).
 *  - User values are uintptr_t: 32 bits on the 32-bit build, pointer-wide on
 *    64-bit builds so that a host can pass a context pointer.
 */
#ifndef RAZORI_RAZORI_H
#define RAZORI_RAZORI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define RAZORI_STATIC_ASSERT(c, m) static_assert(c, m)
extern "C" {
#else
#define RAZORI_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#if defined(_WIN32)
#define RAZORI_EXPORT
#else
#define RAZORI_EXPORT __attribute__((visibility("default")))
#endif

/* ---------------------------------------------------------------- file ids */

enum {
    RAZORI_FILE_PICT1 = 1510,   /* "Macintosh Picture ver.1": 512-byte header, version 1 */
    RAZORI_FILE_PICT2 = 1506,   /* "Macintosh Picture ver.2": 512 (or 640) bytes, version 2 */
    RAZORI_FILE_PICT = 5004,    /* "Macintosh Picture": no file header */
    RAZORI_FILE_EMBEDDED = 5015 /* "Macintosh Bitmap Embedding": one bitmap opcode */
};

/* Statuses of VwStreamOpen and VwStreamSection. */
enum {
    RAZORI_OK = 0,
    RAZORI_WRONG_TYPE = 9,     /* the version opcodes are not where the file id needs them */
    RAZORI_EMPTY_PICTURE = 10, /* a version-2 picture with nothing but its header */
    RAZORI_NO_MEMORY = 13
};

/* ------------------------------------------------------------- host file */

typedef struct HostFile HostFile;
typedef int32_t (*HostFileRead)(HostFile* file, void* buffer, uint32_t capacity, uint32_t* count);
typedef int32_t (*HostFileSeek)(HostFile* file, uint16_t origin, int32_t offset);
typedef int32_t (*HostFileTell)(HostFile* file, uint32_t* position);
typedef int32_t (*HostFileQuery)(HostFile* file, uint32_t request, uintptr_t argument);
typedef int32_t (*HostFileSeek64)(HostFile* file, uint16_t origin, int64_t offset);
typedef int32_t (*HostFileTell64)(HostFile* file, int64_t* position);

/* The host's file object: nine operation slots; 0, 2 and 6 are never
 * called, 7 and 8 may be null. A host embeds this as its first member. */
struct HostFile {
    void* unused0;
    HostFileRead read;
    void* unused2;
    HostFileSeek seek; /* origin RAZORI_SEEK_FROM_START or RAZORI_SEEK_FROM_END */
    HostFileTell tell;
    HostFileQuery query; /* request 24, argument 0: 0 allows 64-bit positioning */
    void* unused6;
    HostFileSeek64 seek64; /* origin always RAZORI_SEEK_FROM_START */
    HostFileTell64 tell64;
};

enum { RAZORI_QUERY_64BIT = 24 };

/* Seek origins. The filter moves within its buffer itself: it never asks
 * for RAZORI_SEEK_FROM_CURRENT. */
enum { RAZORI_SEEK_FROM_START = 0, RAZORI_SEEK_FROM_CURRENT = 1, RAZORI_SEEK_FROM_END = 2 };

/* ----------------------------------------------------------- input buffer */

/* The filter's buffered reader over a HostFile: created by VwLocalUp, freed
 * by VwLocalDown. The host only passes it back. */
typedef struct InputBuffer InputBuffer;

/* ------------------------------------------------------ records to the host */

/* A colour: red in the low byte, then green, then blue; top byte 0. */
typedef uint32_t ColorValue;

/* What a stream holds: FileInfo.kind, the kind of each row of the file-type
 * table, and the kind SOEmitSectionKind reports for the stream's section. */
enum { SECTION_BITMAP = 4, SECTION_VECTOR = 6 };

/* FileInfo.flags: they differ only in bit 16. */
enum { FILE_FLAGS_PICTURE = 0x20100, FILE_FLAGS_EMBEDDING = 0x30100 };

/* The host's description of the file; the filter fills kind, flags and typeName. */
typedef struct FileInfo {
    uint32_t kind;  /* SECTION_VECTOR picture, SECTION_BITMAP bitmap embedding */
    uint32_t flags; /* FILE_FLAGS_... */
    uint8_t hostOwned[8];
    char typeName[48]; /* "Macintosh Picture" */
} FileInfo;
RAZORI_STATIC_ASSERT(offsetof(FileInfo, typeName) == 16, "FileInfo.typeName");

/* VA_PEN: the layout of LOGPEN. */
typedef struct PenRecord {
    uint32_t style; /* RAZORI_PS_... */
    int32_t width;
    int32_t height;
    ColorValue color;
} PenRecord;
RAZORI_STATIC_ASSERT(sizeof(PenRecord) == 16, "PenRecord");

/* VA_BRUSH: the layout of LOGBRUSH. */
typedef struct BrushRecord {
    uint32_t style; /* RAZORI_BS_... */
    ColorValue color;
    uint32_t pattern; /* SODefinePattern id (style 3) or embedded-graphic index (style 8) */
} BrushRecord;
RAZORI_STATIC_ASSERT(sizeof(BrushRecord) == 12, "BrushRecord");

typedef struct VectorHeader {
    uint32_t size; /* 48 */
    int32_t frameLeft;
    int32_t frameTop;
    int32_t frameRight;
    int32_t frameBottom;
    uint32_t unitsPerInchX; /* 72 */
    uint32_t unitsPerInchY; /* 72 */
    uint32_t flags;         /* 0x10000001 */
    ColorValue color;       /* 0xFFFFFF */
    BrushRecord bkBrush;
} VectorHeader;
RAZORI_STATIC_ASSERT(sizeof(VectorHeader) == 48, "VectorHeader");
RAZORI_STATIC_ASSERT(offsetof(VectorHeader, bkBrush) == 36, "VectorHeader.bkBrush");

/* BitmapHeader.format */
enum {
    BITMAP_FORMAT_OTHER = 0,
    BITMAP_FORMAT_INDEXED = 8, /* palette indices of bitsPerPixel bits */
    BITMAP_FORMAT_DIRECT = 16, /* three bytes a pixel: red, green, blue */
    BITMAP_FORMAT_ONE_BIT = 0x44
};

typedef struct BitmapHeader {
    uint32_t size;   /* 52 */
    uint32_t format; /* BITMAP_FORMAT_... */
    uint32_t width;
    uint32_t height;
    uint32_t width2;
    uint32_t one1;
    uint32_t bitsPerPixel;
    uint32_t one2;
    uint32_t pixelsPerInchX; /* 72 */
    uint32_t pixelsPerInchY; /* 72 */
    uint32_t reserved[3];
} BitmapHeader;
RAZORI_STATIC_ASSERT(sizeof(BitmapHeader) == 52, "BitmapHeader");
RAZORI_STATIC_ASSERT(offsetof(BitmapHeader, bitsPerPixel) == 24, "BitmapHeader.bitsPerPixel");
RAZORI_STATIC_ASSERT(offsetof(BitmapHeader, pixelsPerInchX) == 32, "BitmapHeader.ppi");

enum { EMBED_BITMAP = (int32_t)0xA0090000u, EMBED_PATTERN = (int32_t)0xA0150000u };

/* EmbedDescription.kindFlags */
enum { EMBED_KIND_PATTERN = 0, EMBED_KIND_BITMAP = 4 };

/* The record of SOEmbedDescribe: 1200 bytes, every unnamed byte 0. */
typedef struct EmbedDescription {
    uint32_t size; /* 1200 */
    uint32_t reserved4;
    uint32_t one;    /* 1 */
    uint32_t fileId; /* 5015 */
    int32_t height;
    int32_t width;
    uint32_t reserved24[4];
    int32_t height2;
    int32_t width2;
    uint32_t reserved48[20];
    uint32_t kindFlags; /* EMBED_KIND_BITMAP for bitmap opcodes, EMBED_KIND_PATTERN for colour
                           patterns */
    uint32_t reserved132[4];
    uint32_t four; /* 4 */
    uint32_t reserved152[128];
    uint32_t offset; /* file offset of the opcode's first byte */
    uint32_t length; /* bytes from there to the end of the pixel data */
    uint32_t reserved672[132];
} EmbedDescription;
RAZORI_STATIC_ASSERT(sizeof(EmbedDescription) == 1200, "EmbedDescription");
RAZORI_STATIC_ASSERT(offsetof(EmbedDescription, height2) == 40, "EmbedDescription.height2");
RAZORI_STATIC_ASSERT(offsetof(EmbedDescription, kindFlags) == 128, "EmbedDescription.kindFlags");
RAZORI_STATIC_ASSERT(offsetof(EmbedDescription, four) == 148, "EmbedDescription.four");
RAZORI_STATIC_ASSERT(offsetof(EmbedDescription, offset) == 664, "EmbedDescription.offset");
RAZORI_STATIC_ASSERT(offsetof(EmbedDescription, length) == 668, "EmbedDescription.length");

/* The record of SOEmbedPlace: 188 bytes, every unnamed byte 0. */
typedef struct EmbedPlacement {
    uint32_t one; /* 1 */
    uint32_t two; /* 2 */
    int32_t left;
    int32_t top;
    uint32_t reserved16[15];
    int32_t width;
    int32_t height;
    uint32_t reserved84[23];
    uint32_t one2; /* 1 */
    uint32_t reserved180[2];
} EmbedPlacement;
RAZORI_STATIC_ASSERT(sizeof(EmbedPlacement) == 188, "EmbedPlacement");
RAZORI_STATIC_ASSERT(offsetof(EmbedPlacement, width) == 76, "EmbedPlacement.width");
RAZORI_STATIC_ASSERT(offsetof(EmbedPlacement, one2) == 176, "EmbedPlacement.one2");

/* The record of SODefinePattern: an 8 x 8 one-bit pattern. */
typedef struct PatternRecord {
    uint32_t one;          /* 1 */
    uint32_t width;        /* 8 */
    uint32_t height;       /* 8 */
    uint32_t bytesPerRow;  /* 2 */
    uint32_t planes;       /* 1 */
    uint32_t bitsPerPixel; /* 1 */
    uint8_t rows[8][2];    /* complement of the pattern byte, then 0xFF */
} PatternRecord;
RAZORI_STATIC_ASSERT(sizeof(PatternRecord) == 40, "PatternRecord");

/* ---------------------------------------------------- FilterProc and save area */

enum {
    RAZORI_HEAD_SIZE = 1392,
    RAZORI_SAVEBLOCK_SIZE = 96,
    RAZORI_ROUTINE_SLOTS = 138 /* ids 1-118 and 121-140 */
};

/* The read state that survives between read calls. The host copies it out
 * and in with VwGetData / VwSetData, together with a VwStreamTell position,
 * and keeps it as these bytes; only the filter reads them. */
typedef struct RazoriSaveArea {
    uint8_t bytes[RAZORI_SAVEBLOCK_SIZE];
} RazoriSaveArea;
RAZORI_STATIC_ASSERT(sizeof(RazoriSaveArea) == RAZORI_SAVEBLOCK_SIZE, "RazoriSaveArea");

/* The per-stream procedure record, made by VwAllocProc. The head (the save
 * block, then the filter's private stream state) is opaque to the host;
 * VwStreamOpen clears it. The host's output routines sit in one slot per
 * id, in increasing id order, installed with VwSetSoRtn. */
typedef struct FilterProc FilterProc;
struct FilterProc {
    uint8_t head[RAZORI_HEAD_SIZE];
    void* routines[RAZORI_ROUTINE_SLOTS];
    uintptr_t user1;
    uintptr_t user2;
    FilterProc* self; /* the record's last word */
};
RAZORI_STATIC_ASSERT(offsetof(FilterProc, routines) == RAZORI_HEAD_SIZE, "slots follow the head");
RAZORI_STATIC_ASSERT(offsetof(FilterProc, user1) ==
                         RAZORI_HEAD_SIZE + RAZORI_ROUTINE_SLOTS * sizeof(void*),
                     "user values follow the slots");
RAZORI_STATIC_ASSERT(offsetof(FilterProc, self) + sizeof(void*) == sizeof(FilterProc),
                     "self pointer is the last word");

/* ---------------------------------------------------------- entry points */

/* How a host drives one stream (examples/trace_picture.c does all of it):
 *
 *  1. VwGetRtns(table, 0xFFFF) once (or call the exported functions);
 *     VwGetInfo at any time.
 *  2. proc = VwAllocProc(): the record of one stream; null when the heap is
 *     exhausted (do not go on).
 *  3. VwLocalUp(&file->host, &stream, proc) wraps the host's file object.
 *     It also puts SODummy in every output-routine slot: routines set
 *     before it are lost, so it comes first.
 *  4. VwSetSoRtn(SO_..., routine, proc) for each routine the host has (the
 *     others stay SODummy), VwSetUser(user1, user2, proc) once: both are
 *     passed to every routine as its last two arguments. Install
 *     SOEmitBreak: it decides where reading stops.
 *  5. VwStreamOpen(stream, fileId, 0, &info, proc): RAZORI_OK, or
 *     RAZORI_WRONG_TYPE (the file is not a picture of that file id) or
 *     RAZORI_EMPTY_PICTURE; after any other status than RAZORI_OK the
 *     stream cannot be read. info.kind says what it holds: SECTION_VECTOR
 *     for a picture (file ids 1510, 1506, 5004), SECTION_BITMAP for an
 *     embedded bitmap (5015). RAZORI_OPTION_EXTENDED (below) is read here,
 *     RAZORI_OPTION_BUFFER_KIB at VwLocalUp, both with UTGetGlobalOption
 *     of the host's utility library (the stand-in's <razori/qxrut.h> has
 *     a setter).
 *  6. VwStreamSection(stream, proc), once: RAZORI_OK or RAZORI_NO_MEMORY.
 *     It calls SOEmitSectionKind with that kind, then for a picture the
 *     font table and SOEmitVectorHeader (the frame), for a bitmap
 *     SOEmitBitmapHeader and the palette.
 *  7. VwStreamRead(stream, proc) until the end: it always returns 0. A read
 *     goes on until SOEmitBreak answers non-zero, so the host chooses how
 *     much one call does: after each drawing item (BREAK_DRAWING), after
 *     each row of a bitmap (BREAK_ROW), or only at the end. The end is
 *     SOEmitBreak(BREAK_END): OpEndPic of a picture, the last row of a
 *     bitmap. Answer non-zero there and read no more (a bitmap stream read
 *     again decodes rows from the bytes after its image). A read that calls
 *     no routine at all has nothing more to give either. Damage reaches the
 *     host only as SOAbort(ABORT_INPUT): the input ran out or cannot be
 *     used; the filter goes on as far as it can (a missing byte reads as
 *     0), and a picture whose data end without OpEndPic ends with SOAbort
 *     as the last call of a read.
 *     Between reads a host may keep a resumption point, VwStreamTell with
 *     VwGetData, and come back to it with VwStreamSeek and VwSetData.
 *  8. VwStreamClose(stream, proc), VwLocalDown(stream, &file) (which hands
 *     the file object back) and VwFreeProc(proc).
 *
 * Embedded graphics: a picture reports each bitmap and pixel pattern with
 * SOEmbedBegin, SOEmbedDescribe (file id 5015, the offset of its opcode in
 * the file and its length), SOEmbedEnd, and for a bitmap SOEmbedPlace (its
 * rectangle). The host opens a second stream with file id 5015 on those
 * bytes (a window of the same file) to read its rows.
 *
 * Scan lines (SOEmitScanLine, one a row, top row first): ScanLineBytes =
 * (width x bitsPerPixel + 7) / 8 bytes of the BitmapHeader, by its format:
 *  - BITMAP_FORMAT_ONE_BIT: one bit a pixel, the leftmost in the high bit;
 *    1 is black, 0 white.
 *  - BITMAP_FORMAT_INDEXED: bitsPerPixel 1, 2, 4 or 8, the leftmost pixel
 *    in the high bits; each an index into the palette sent by
 *    SOPaletteBegin, SOPaletteEntry (red, green, blue, 0-255) and
 *    SOPaletteEnd. An index past the palette's end has no colour of its own.
 *  - BITMAP_FORMAT_DIRECT: 24 bits a pixel, red, green and blue bytes
 *    (16-bit pixels come with each 5-bit component shifted left by 3).
 * The row pointer is valid during the call only; a host copies the bytes
 * it needs, no more than ScanLineBytes and never more than the filter's
 * row buffer holds: the larger of 3 x the bounds' width and the opcode's
 * rowBytes.
 */

RAZORI_EXPORT void** VwGetRtns(void** table, uint16_t version);
RAZORI_EXPORT FilterProc* VwAllocProc(void);
RAZORI_EXPORT int32_t VwFreeProc(FilterProc* proc);
RAZORI_EXPORT void VwSetUser(uintptr_t user1, uintptr_t user2, FilterProc* proc);
RAZORI_EXPORT void* VwSetSoRtn(int32_t id, void* routine, FilterProc* proc);
RAZORI_EXPORT void VwLocalUp(HostFile* file, InputBuffer** stream, FilterProc* proc);
RAZORI_EXPORT void VwLocalDown(InputBuffer* stream, HostFile** file);
RAZORI_EXPORT uint16_t VwStreamOpen(InputBuffer* stream, uint16_t fileId, uintptr_t unused,
                                    FileInfo* info, FilterProc* proc);
RAZORI_EXPORT uint16_t VwStreamSection(InputBuffer* stream, FilterProc* proc);
RAZORI_EXPORT uint16_t VwStreamRead(InputBuffer* stream, FilterProc* proc);
RAZORI_EXPORT uint16_t VwStreamTell(InputBuffer* stream, uint32_t* position);
RAZORI_EXPORT uint16_t VwStreamSeek(InputBuffer* stream, const uint32_t* position);
RAZORI_EXPORT void VwStreamClose(InputBuffer* stream, FilterProc* proc);
RAZORI_EXPORT int32_t VwGetInfo(void* answer, uint16_t code); /* code: INFO_... */
RAZORI_EXPORT void VwGetData(void* saveArea, FilterProc* proc);
RAZORI_EXPORT void VwSetData(const void* saveArea, FilterProc* proc);
RAZORI_EXPORT uint16_t VwDoSpecial(void); /* takes any arguments: the caller removes them */
RAZORI_EXPORT void SODummy(void);         /* likewise; also VwGetSectionData,
                                             VwSetSectionData, VwStreamReadRecord */

/* Codes of VwGetInfo: 1 to INFO_LAST answer (and return 1), any other code
 * returns 0. Codes 3, 4, 5 and 10 to 13 are the host's own, with constant
 * answers. */
enum {
    INFO_SAVE_SIZE = 1,     /* 16-bit RAZORI_SAVEBLOCK_SIZE */
    INFO_HEAD_SIZE = 2,     /* 16-bit RAZORI_HEAD_SIZE */
    INFO_FILE_ID_COUNT = 6, /* 16-bit: how many ids INFO_FILE_IDS writes */
    INFO_FILE_IDS = 7,      /* the 16-bit file ids, in file-type table order */
    INFO_BUILD_DATE = 8,    /* "Sep 29 2012" and a NUL: 12 bytes */
    INFO_BUILD_TIME = 9,    /* "17:50:07" and a NUL: 9 bytes */
    INFO_LAST = 13
};

/* Slots of the table that VwGetRtns fills. */
enum {
    RTN_STREAM_OPEN = 0,
    RTN_STREAM_SECTION = 1,
    RTN_STREAM_READ = 2,
    RTN_STREAM_TELL = 3,
    RTN_STREAM_SEEK = 4,
    RTN_GET_INFO = 5,
    RTN_GET_DATA = 6,
    RTN_SET_DATA = 7,
    RTN_LOCAL_UP = 8,
    RTN_LOCAL_DOWN = 9,
    RTN_ALLOC_PROC = 10,
    RTN_FREE_PROC = 11,
    RTN_SET_USER = 12,
    RTN_SET_SO_RTN = 13,
    RTN_STREAM_CLOSE = 14,
    RTN_DUMMY = 17,
    RTN_DO_SPECIAL = 18,
    RTN_TABLE_SIZE = 36
};

/* --------------------------------------------------------- output routines */

/* Ids of the output routines the filter calls (VwSetSoRtn). */
enum {
    SO_EMIT_CHAR = 1,
    SO_EMIT_SPECIAL_CHAR = 2,
    SO_EMIT_BREAK = 5,
    SO_EMIT_SECTION_KIND = 18,
    SO_ABORT = 20,
    SO_EMIT_BITMAP_HEADER = 26,
    SO_PALETTE_BEGIN = 27,
    SO_PALETTE_ENTRY = 28,
    SO_PALETTE_END = 29,
    SO_EMIT_SCAN_LINE = 30,
    SO_SELECT_FONT = 31,
    SO_FONT_TABLE_BEGIN = 34,
    SO_FONT_TABLE_ENTRY = 35,
    SO_EMIT_VECTOR_HEADER = 37,
    SO_EMIT_VECTOR_OBJECT = 38,
    SO_EMIT_VECTOR_ATTRIBUTE = 39,
    SO_EMBED_DESCRIBE = 44,
    SO_EMBED_BEGIN = 49,
    SO_EMBED_END = 50,
    SO_EMBED_PLACE = 75,
    SO_SELECT_CHAR_SET = 90,
    SO_DEFINE_PATTERN = 91,
    SO_SET_TEXT_ATTRIBUTE = 99
};

/* Break kinds passed to SOEmitBreak. */
enum { BREAK_END = 2, BREAK_ROW = 8, BREAK_DRAWING = 10 };

/* The one code of SOAbort: the input ended or is unusable. */
enum { ABORT_INPUT = 9 };

/* Selectors of SOSetTextAttribute(selector, a, b, c). */
enum {
    TEXT_ATTR_STYLE = 8,       /* a: a TEXT_STYLE_...; b: 1 on, 0 off */
    TEXT_ATTR_SIZE = 9,        /* a: the size in units */
    TEXT_ATTR_SPACE_EXTRA = 62 /* a: 1; b: units added to every space */
};
enum {
    TEXT_STYLE_BOLD = 2,
    TEXT_STYLE_ITALIC = 3,
    TEXT_STYLE_UNDERLINE = 4,
    TEXT_STYLE_OUTLINE = 7,
    TEXT_STYLE_SHADOW = 8
};

/* The exact prototype of every output routine: own arguments, then the two
 * user values. */
typedef int32_t (*SOEmitCharFn)(uint32_t code, uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOEmitSpecialCharFn)(uint32_t code, uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOEmitBreakFn)(uint32_t kind, uint32_t zero, uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOEmitSectionKindFn)(uint32_t kind, uint32_t zero, uint32_t zero2,
                                       uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOAbortFn)(uint32_t code, uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOEmitBitmapHeaderFn)(const BitmapHeader* header, uintptr_t user1,
                                        uintptr_t user2);
typedef int32_t (*SOPaletteBeginFn)(uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOPaletteEntryFn)(uint32_t red, uint32_t green, uint32_t blue, uintptr_t user1,
                                    uintptr_t user2);
typedef int32_t (*SOPaletteEndFn)(uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOEmitScanLineFn)(const uint8_t* row, uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOSelectFontFn)(uint32_t font, uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOFontTableBeginFn)(uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOFontTableEntryFn)(uint32_t font, uint32_t family, const char* name,
                                      uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOEmitVectorHeaderFn)(const VectorHeader* header, uintptr_t user1,
                                        uintptr_t user2);
typedef int32_t (*SOEmitVectorObjectFn)(uint32_t code, uint32_t size, const void* data,
                                        uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOEmitVectorAttributeFn)(uint32_t code, uint32_t size, const void* data,
                                           uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOEmbedDescribeFn)(const EmbedDescription* description, uintptr_t user1,
                                     uintptr_t user2);
typedef int32_t (*SOEmbedBeginFn)(uint32_t type, uint32_t index, uint32_t zero, uintptr_t user1,
                                  uintptr_t user2);
typedef int32_t (*SOEmbedEndFn)(uint32_t type, uint32_t index, uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOEmbedPlaceFn)(uint32_t zero, uint32_t index, const EmbedPlacement* placement,
                                  uintptr_t user1, uintptr_t user2);
typedef int32_t (*SOSelectCharSetFn)(uint32_t code, uintptr_t user1, uintptr_t user2);
typedef int32_t (*SODefinePatternFn)(uint32_t one, uint32_t size, uint32_t one2,
                                     const PatternRecord* record, uint32_t* id, uintptr_t user1,
                                     uintptr_t user2);
typedef int32_t (*SOSetTextAttributeFn)(uint32_t selector, uint32_t a, uint32_t b, uint32_t c,
                                        uintptr_t user1, uintptr_t user2);

/* ------------------------------------------------------- vector item codes */

enum {
    VO_ELLIPSE = 0x303,
    VO_LINE = 0x305,
    VO_POLY_BEGIN = 0x307,
    VO_POLY_END = 0x308,
    VO_RECT = 0x309,
    VO_PATH_BEGIN = 0x30A,
    VO_PATH_END = 0x30B,
    VO_ROUNDRECT = 0x310,
    VO_TEXT_FRAME = 0x312,
    VO_POLY_POINTS = 0x313,
    VO_ARC = 0x314,
    VO_PIE = 0x316,
    VO_MOVE_TO = 0x317,
    VO_LINE_TO = 0x318,
    VO_TEXT_BEGIN = 0x400,
    VO_TEXT_END = 0x401
};

enum {
    VA_PEN = 0x101,
    VA_BRUSH = 0x102,
    VA_DRAW_MODE = 0x105,
    VA_FORE_COLOR = 0x106,
    VA_BACK_COLOR = 0x108,
    VA_TRANSFORM = 0x109,
    VA_CLIP = 0x10A
};

/* Pen, brush and raster-operation codes: the values of the host's GDI
 * vocabulary (PS_*, BS_*, R2_* of wingdi.h), under the project's prefix so
 * that a Windows host can include both headers. */
enum { RAZORI_PS_SOLID = 0, RAZORI_PS_NULL = 5, RAZORI_PS_INSIDEFRAME = 6 };
enum {
    RAZORI_BS_SOLID = 0,
    RAZORI_BS_HOLLOW = 1,
    RAZORI_BS_PATTERN = 3,
    RAZORI_BS_DIBPATTERN8X8 = 8
};
enum {
    RAZORI_R2_BLACK = 1,
    RAZORI_R2_NOTCOPYPEN = 4,
    RAZORI_R2_NOT = 6,
    RAZORI_R2_XORPEN = 7,
    RAZORI_R2_MASKPEN = 9,
    RAZORI_R2_NOTXORPEN = 10,
    RAZORI_R2_COPYPEN = 13,
    RAZORI_R2_WHITE = 16
};

typedef struct VoRect {
    int32_t left, top, right, bottom;
} VoRect;
RAZORI_STATIC_ASSERT(sizeof(VoRect) == 16, "VoRect");

typedef struct VoPoint {
    int32_t x, y;
} VoPoint;
RAZORI_STATIC_ASSERT(sizeof(VoPoint) == 8, "VoPoint");

typedef struct VoLine {
    int32_t x1, y1, x2, y2;
} VoLine;
RAZORI_STATIC_ASSERT(sizeof(VoLine) == 16, "VoLine");

/* VoPolyBegin.kind */
enum { RAZORI_POLY_OPEN = 1 /* framePoly */, RAZORI_POLY_CLOSED = 2 };

typedef struct VoPolyBegin {
    uint32_t kind; /* RAZORI_POLY_OPEN or RAZORI_POLY_CLOSED */
    uint32_t pointCount;
} VoPolyBegin;
RAZORI_STATIC_ASSERT(sizeof(VoPolyBegin) == 8, "VoPolyBegin");

typedef struct VoPathBegin {
    uint32_t size; /* 24 */
    VoRect bounds;
    uint32_t zero;
} VoPathBegin;
RAZORI_STATIC_ASSERT(sizeof(VoPathBegin) == 24, "VoPathBegin");

typedef struct VoRoundRect {
    VoRect rect;
    int32_t ovalWidth;
    int32_t ovalHeight;
} VoRoundRect;
RAZORI_STATIC_ASSERT(sizeof(VoRoundRect) == 24, "VoRoundRect");

typedef struct VoTextFrame {
    int32_t left, top;
    int32_t zero1, zero2;
} VoTextFrame;
RAZORI_STATIC_ASSERT(sizeof(VoTextFrame) == 16, "VoTextFrame");

typedef struct VoArc {
    VoRect rect;
    int32_t firstAngle; /* tenths of a degree, counter-clockwise from 3 o'clock */
    int32_t secondAngle;
} VoArc;
RAZORI_STATIC_ASSERT(sizeof(VoArc) == 24, "VoArc");

typedef struct VaTransform {
    uint32_t one;    /* 1 */
    uint32_t twelve; /* 12 */
    uint32_t zero1, zero2;
    int32_t offsetX; /* minus the accumulated horizontal origin */
    int32_t offsetY; /* minus the accumulated vertical origin */
    uint32_t zero[5];
} VaTransform;
RAZORI_STATIC_ASSERT(sizeof(VaTransform) == 44, "VaTransform");
RAZORI_STATIC_ASSERT(offsetof(VaTransform, offsetX) == 16, "VaTransform.offsetX");

/* ------------------------------------------------------- extended report */

/* Host options the filter reads with UTGetGlobalOption (a 16-byte answer
 * area, the first 32-bit word used). */
enum {
    RAZORI_OPTION_BUFFER_KIB = 112, /* input buffer size in KiB; 2 when unset */
    /* Non-zero: the extended report below. The number spells "RZEX" in four
     * bytes, far from the small option numbers a host gives its own
     * settings, so that no host sets it by accident. Unset or 0, the filter
     * reports exactly what it reports without it. */
    RAZORI_OPTION_EXTENDED = 0x525A4558
};

/* What the extended report adds, all of it in picture coordinates:
 *
 *  - VA_RESOLUTION, once per picture section, right after
 *    SOEmitVectorHeader: the picture's resolution, from the extended
 *    version-2 header (72 x 72 for every other header), so that the frame
 *    has its physical size.
 *  - Regions as rectangles (VO_REGION_BEGIN, VO_REGION_RECTS ...,
 *    VO_REGION_END). The region verbs 0x80-0x84 and the same-region forms
 *    0x88-0x8C (which use the region of the last region verb) send the
 *    verb's attributes as other shapes do, then the region, then the verb's
 *    restoring attribute; paint, erase, invert and fill send the region
 *    (use RAZORI_REGION_FILL), framing sends the outline the pen draws, the
 *    region less the region inset by the pen size (use RAZORI_REGION_FRAME),
 *    with the attributes of a paint. A host fills every region it gets.
 *    Clip sends its usual sequence with the region in place of VO_RECT:
 *    VO_PATH_BEGIN, the region (use RAZORI_REGION_CLIP), VO_PATH_END,
 *    VA_CLIP.
 *  - Every placed bitmap (SOEmbedPlace of BitsRect ... DirectBitsRgn) is
 *    preceded by VA_BITMAP_SOURCE, and for BitsRgn, PackBitsRgn and
 *    DirectBitsRgn then by its mask region (use RAZORI_REGION_MASK), so that
 *    the host crops, masks and combines as CopyBits does. The 5015 stream of
 *    a direct pixmap then delivers the whole of its bounds (without the
 *    option, the size of its source rectangle).
 *  - QuickTime images. CompressedQuickTime (0x8200) sends VA_QUICKTIME, its
 *    mask region if it has one (use RAZORI_REGION_MASK), and an embedded
 *    graphic of type EMBED_QUICKTIME whose offset and length are the
 *    compressed data in the file, for the host to decode (the description's
 *    fileId is 0: the filter has no stream for it); the placement is the
 *    bounding box of the source rectangle under the matrix.
 *    UncompressedQuickTime (0x8201) sends VA_QUICKTIME alone: its matrix and
 *    matte belong to the bitmap placed next.
 *  - Dither patterns: the SODefinePattern of the one-bit pattern of a
 *    BkPixPat, PnPixPat or FillPixPat of pattern type 2 (a pattern made
 *    from an RGB colour) is followed by VA_DITHER_PATTERN, the id the host
 *    answered and the colour. Colour QuickDraw draws such a pattern as its
 *    colour, solid: the one-bit pattern is for one-bit devices. The brush or
 *    pen that names the pattern carries the same colour. A background
 *    pattern found in the section start's scan sends both before
 *    SOEmitVectorHeader.
 *
 * Region rectangles are made once, in the filter, from the region's scan
 * lines, within the region's own size and bounding box; they do not
 * overlap. A region that would need more than RAZORI_REGION_MAX_RECTS
 * rectangles is sent as its bounding box with RAZORI_REGION_APPROXIMATED.
 * A region whose data are cut short or malformed is made of what could be
 * read; a length that would move the input backwards ends the read call as
 * any other does. */

enum { VO_REGION_BEGIN = 0x3A0, VO_REGION_RECTS = 0x3A1, VO_REGION_END = 0x3A2 };

enum {
    VA_BITMAP_SOURCE = 0x1A0,
    VA_QUICKTIME = 0x1A1,
    VA_RESOLUTION = 0x1A2,
    VA_DITHER_PATTERN = 0x1A3
};

enum { EMBED_QUICKTIME = (int32_t)0xA0820000u };

/* VaQuickTime.opcode: the picture opcode the image came from */
enum { RAZORI_OP_COMPRESSED_QUICKTIME = 0x8200, RAZORI_OP_UNCOMPRESSED_QUICKTIME = 0x8201 };

/* VoRegionBegin.use */
enum {
    RAZORI_REGION_FILL = 1,  /* paint, erase, invert, fill: the region itself */
    RAZORI_REGION_FRAME = 2, /* frame: the band the pen covers inside the region */
    RAZORI_REGION_CLIP = 3,  /* inside VO_PATH_BEGIN ... VO_PATH_END of a Clip */
    RAZORI_REGION_MASK = 4   /* the mask of the graphic placed next */
};

/* VoRegionBegin.flags */
enum { RAZORI_REGION_APPROXIMATED = 1 };

enum {
    RAZORI_REGION_CHUNK = 128, /* rectangles a VO_REGION_RECTS carries at most */
    RAZORI_REGION_MAX_RECTS = 65536
};

/* VO_REGION_BEGIN. VO_REGION_RECTS then carries VoRect[n], n from 1 to
 * RAZORI_REGION_CHUNK, rectCount in all (none for an empty region);
 * VO_REGION_END has no data. */
typedef struct VoRegionBegin {
    uint32_t use;  /* RAZORI_REGION_... */
    VoRect bounds; /* the bounding box the region's data give */
    uint32_t rectCount;
    uint32_t flags; /* RAZORI_REGION_APPROXIMATED */
} VoRegionBegin;
RAZORI_STATIC_ASSERT(sizeof(VoRegionBegin) == 28, "VoRegionBegin");
RAZORI_STATIC_ASSERT(offsetof(VoRegionBegin, bounds) == 4, "VoRegionBegin.bounds");
RAZORI_STATIC_ASSERT(offsetof(VoRegionBegin, rectCount) == 20, "VoRegionBegin.rectCount");
RAZORI_STATIC_ASSERT(offsetof(VoRegionBegin, flags) == 24, "VoRegionBegin.flags");

/* VA_RESOLUTION: pixels per inch as QuickDraw's Fixed (16.16); a header
 * without a usable resolution gives 72.0 (0x00480000). The picture's units
 * are these pixels: the frame is (right - left) / hRes inches wide. */
typedef struct VaResolution {
    uint32_t hRes;
    uint32_t vRes;
} VaResolution;
RAZORI_STATIC_ASSERT(sizeof(VaResolution) == 8, "VaResolution");

/* VA_DITHER_PATTERN: the pattern SODefinePattern just defined (its answer)
 * is a dither pattern of this colour. */
typedef struct VaDitherPattern {
    uint32_t pattern;
    ColorValue color;
} VaDitherPattern;
RAZORI_STATIC_ASSERT(sizeof(VaDitherPattern) == 8, "VaDitherPattern");

/* QuickDraw transfer modes as bitmaps and QuickTime images carry them. */
enum {
    RAZORI_MODE_SRC_COPY = 0,
    RAZORI_MODE_SRC_OR = 1,
    RAZORI_MODE_SRC_XOR = 2,
    RAZORI_MODE_SRC_BIC = 3,
    RAZORI_MODE_NOT_SRC_COPY = 4,
    RAZORI_MODE_NOT_SRC_OR = 5,
    RAZORI_MODE_NOT_SRC_XOR = 6,
    RAZORI_MODE_NOT_SRC_BIC = 7,
    RAZORI_MODE_BLEND = 32,
    RAZORI_MODE_ADD_PIN = 33,
    RAZORI_MODE_ADD_OVER = 34,
    RAZORI_MODE_SUB_PIN = 35,
    RAZORI_MODE_TRANSPARENT = 36,
    RAZORI_MODE_ADD_MAX = 37,
    RAZORI_MODE_SUB_OVER = 38,
    RAZORI_MODE_AD_MIN = 39,
    RAZORI_MODE_HILITE = 50,
    RAZORI_MODE_DITHER = 64 /* a flag added to the others */
};

/* VA_BITMAP_SOURCE: sent before the SOEmbedBegin of every bitmap that is
 * placed. The 5015 stream of the graphic delivers the pixels of `bounds`
 * (its BitmapHeader width and height are those of bounds); the part
 * `srcRect` of it, in the same coordinates, is scaled onto `dstRect` (also
 * the placement) and combined with the page by `mode`, as CopyBits does:
 * one-bit pixels set are drawn in the foreground colour and clear ones in
 * the background colour (VA_FORE_COLOR, VA_BACK_COLOR in force), the
 * arithmetic modes weigh by `opColor` (the last OpColor; black before one).
 * `maskFollows` is 1 for the Rgn forms: a VO_REGION (use RAZORI_REGION_MASK,
 * destination coordinates) comes next and the drawing is limited to it. */
typedef struct VaBitmapSource {
    uint32_t index; /* the embedded-graphic number of the placement */
    uint32_t opcode;
    VoRect bounds;
    VoRect srcRect;
    VoRect dstRect;
    uint32_t mode; /* RAZORI_MODE_..., as the opcode gives it */
    ColorValue opColor;
    uint32_t maskFollows;
} VaBitmapSource;
RAZORI_STATIC_ASSERT(sizeof(VaBitmapSource) == 68, "VaBitmapSource");
RAZORI_STATIC_ASSERT(offsetof(VaBitmapSource, bounds) == 8, "VaBitmapSource.bounds");
RAZORI_STATIC_ASSERT(offsetof(VaBitmapSource, srcRect) == 24, "VaBitmapSource.srcRect");
RAZORI_STATIC_ASSERT(offsetof(VaBitmapSource, dstRect) == 40, "VaBitmapSource.dstRect");
RAZORI_STATIC_ASSERT(offsetof(VaBitmapSource, mode) == 56, "VaBitmapSource.mode");
RAZORI_STATIC_ASSERT(offsetof(VaBitmapSource, maskFollows) == 64, "VaBitmapSource.maskFollows");

/* The fields of a QuickTime image description, and where it and its data
 * lie in the file (offsets are file positions; lengths are clipped to the
 * opcode's data). */
typedef struct QtImageDescription {
    uint32_t codecType; /* four-character code, first character in the high byte */
    int32_t width;
    int32_t height;
    uint32_t depth;             /* 1-32; 33-40 grey of depth - 32 */
    uint32_t dataSize;          /* as the description gives it */
    uint32_t descriptionOffset; /* the description itself (idSize and on) */
    uint32_t descriptionLength;
    uint32_t dataOffset; /* the compressed data */
    uint32_t dataLength;
} QtImageDescription;
RAZORI_STATIC_ASSERT(sizeof(QtImageDescription) == 36, "QtImageDescription");
RAZORI_STATIC_ASSERT(offsetof(QtImageDescription, dataSize) == 16, "QtImageDescription.dataSize");
RAZORI_STATIC_ASSERT(offsetof(QtImageDescription, dataOffset) == 28,
                     "QtImageDescription.dataOffset");

/* VA_QUICKTIME: sent before the embedded graphic of a CompressedQuickTime
 * image, or alone for UncompressedQuickTime (then `index` is the number the
 * next placed bitmap gets, and `image` is all 0). `matrix` is QuickDraw's
 * MatrixRecord row by row: a point (x, y) goes to
 * (x * m[0] + y * m[3] + m[6], x * m[1] + y * m[4] + m[7]) / (x * m[2] +
 * y * m[5] + m[8]), with m[2], m[5], m[8] in 2.30 fixed point and the others
 * in 16.16. The image is scaled onto `srcRect`, which the matrix maps onto
 * the page. A matte (hasMatte 1) is an image of its own, decoded like the
 * image, that weighs it pixel by pixel over matteRect; a mask region
 * (hasMask 1, a VO_REGION of use RAZORI_REGION_MASK next) limits it. */
typedef struct VaQuickTime {
    uint32_t index;
    uint32_t opcode; /* RAZORI_OP_COMPRESSED_QUICKTIME or RAZORI_OP_UNCOMPRESSED_QUICKTIME */
    int32_t matrix[9];
    VoRect srcRect; /* compressed only */
    uint32_t mode;  /* RAZORI_MODE_..., compressed only */
    QtImageDescription image;
    uint32_t hasMatte;
    VoRect matteRect;
    QtImageDescription matte;
    uint32_t hasMask;
} VaQuickTime;
RAZORI_STATIC_ASSERT(offsetof(VaQuickTime, matrix) == 8, "VaQuickTime.matrix");
RAZORI_STATIC_ASSERT(offsetof(VaQuickTime, srcRect) == 44, "VaQuickTime.srcRect");
RAZORI_STATIC_ASSERT(offsetof(VaQuickTime, mode) == 60, "VaQuickTime.mode");
RAZORI_STATIC_ASSERT(offsetof(VaQuickTime, image) == 64, "VaQuickTime.image");
RAZORI_STATIC_ASSERT(offsetof(VaQuickTime, hasMatte) == 100, "VaQuickTime.hasMatte");
RAZORI_STATIC_ASSERT(offsetof(VaQuickTime, matteRect) == 104, "VaQuickTime.matteRect");
RAZORI_STATIC_ASSERT(offsetof(VaQuickTime, matte) == 120, "VaQuickTime.matte");
RAZORI_STATIC_ASSERT(offsetof(VaQuickTime, hasMask) == 156, "VaQuickTime.hasMask");
RAZORI_STATIC_ASSERT(sizeof(VaQuickTime) == 160, "VaQuickTime");

#ifdef __cplusplus
}
#endif

#endif /* RAZORI_RAZORI_H */
