// The open of a stream: identifying the picture, reading its frame and finding where
// its opcodes begin and its data end.
#include <cstring>

#include "razori/input/input_buffer.h"
#include "razori/runtime/routines.h"
#include "razori/stream/stream.h"

namespace razori {

namespace {

constexpr char kTypeName[] = "Macintosh Picture";
constexpr uint32_t kFileHeader = 512;
constexpr uint32_t kLongFileHeader = 640;
// A version-2 picture whose data (from 512) are this long holds only its header.
constexpr uint32_t kHeaderOnlyLength = 42;
constexpr uint32_t kOneInchFixed = 0x10000;

// VersionOp 0x0011, Version 0x02FF, HeaderOp 0x0C00.
bool ReadVersion2Opcodes(FilterProc* p) {
    uint16_t a = ReadWord(p);
    uint16_t b = ReadWord(p);
    uint16_t c = ReadWord(p);
    return a == 0x0011 && b == 0x02FF && c == 0x0C00;
}

// Looks for the version-2 header opcodes behind the 512-byte file header, or
// behind 128 bytes more; leaves the input at the picture's start.
bool FindVersion2Picture(FilterProc* p) {
    SeekInput(p, kFromStart, kFileHeader + 10);
    if (ReadVersion2Opcodes(p)) {
        SeekInput(p, kFromStart, kFileHeader);
        return true;
    }
    SeekInput(p, kFromStart, kLongFileHeader + 10);
    if (ReadVersion2Opcodes(p)) {
        SeekInput(p, kFromStart, kLongFileHeader);
        return true;
    }
    return false;
}

void SetFrame(VectorHeader& h, const int32_t rect[4]) {
    h.frameLeft = rect[0];
    h.frameTop = rect[1];
    h.frameRight = rect[2];
    h.frameBottom = rect[3];
}

// The position just past the picture's last byte (version 1) or word
// (version 2). If the file cannot be positioned from its end, the unit at the
// current position is read instead.
uint32_t FindDataEnd(FilterProc* p, int32_t unit) {
    SeekInput(p, kFromEnd, -unit);
    if (unit == 1)
        ReadByte(p);
    else
        ReadWord(p);
    return InputPosition(p);
}

// The extended version-2 header after its version word: a reserved word,
// then hRes and vRes as Fixed. A resolution below one pixel per inch (or
// negative) is not usable: it stays 0, which stands for 72.
void ReadResolution(FilterProc* p) {
    ReadWord(p);
    for (uint32_t& r : State(p).resolution) {
        uint32_t value = ReadLong(p);
        if (value >= kOneInchFixed && value < 0x80000000u) r = value;
    }
}

uint16_t OpenEmbedding(FilterProc* p, FileInfo* info) {
    info->kind = SECTION_BITMAP;
    info->flags = FILE_FLAGS_EMBEDDING;
    // A version-1 bitmap opcode is one non-zero byte; a version-2 one begins with 0.
    uint32_t start = InputPosition(p);
    State(p).picVersion = ReadByte(p) != 0 ? 1 : 2;
    // Back over the byte only if one was read: a fill that failed yields 0
    // and leaves the input where it was, as for an empty stream.
    if (InputPosition(p) != start) SkipInput(p, -1);
    return RAZORI_OK;
}

uint16_t OpenPicture(FilterProc* p, FileInfo* info) {
    FilterState& s = State(p);
    info->kind = SECTION_VECTOR;
    info->flags = FILE_FLAGS_PICTURE;
    if (s.fileId == RAZORI_FILE_PICT1) {
        s.picVersion = 1;
        SeekInput(p, kFromStart, kFileHeader);
    } else if (s.fileId == RAZORI_FILE_PICT2) {
        s.picVersion = 2;
        if (!FindVersion2Picture(p)) return RAZORI_WRONG_TYPE;
    }

    ReadWord(p);  // picture size: not used
    int32_t frame[4];
    ReadRect(p, frame);
    SetFrame(s.vectorHeader, frame);
    uint32_t opcodeStart = InputPosition(p);

    if (s.fileId == RAZORI_FILE_PICT) {
        uint16_t first = ReadWord(p);
        if (first == 0x1101) {
            s.picVersion = 1;
        } else {
            uint16_t second = ReadWord(p);
            uint16_t third = ReadWord(p);
            if (first != 0x0011 || second != 0x02FF || third != 0x0C00) return RAZORI_WRONG_TYPE;
            s.picVersion = 2;
        }
    }

    if (s.picVersion == 1) {
        s.dataEnd = FindDataEnd(p, 1);
    } else if (s.fileId == RAZORI_FILE_PICT) {
        if (ReadWord(p) == 0xFFFE) {  // the extended header carries the source rectangle
            ReadResolution(p);
            int32_t source[4];
            ReadRect(p, source);
            if (source[3] != 0 && source[2] != 0) SetFrame(s.vectorHeader, source);
        }
    } else {
        ReadVersion2Opcodes(p);  // found already when the picture was located
        if (ReadWord(p) == 0xFFFE) {
            // Only the extended report reads the resolution; without it these
            // bytes are passed over as they always were.
            if (s.extended)
                ReadResolution(p);
            else
                SkipInput(p, 10);
            int32_t source[4];
            ReadRect(p, source);
            SetFrame(s.vectorHeader, source);
        }
        s.dataEnd = FindDataEnd(p, 2);
        // 512 also when the picture stood behind 640 bytes, as the host expects.
        if (s.dataEnd - kFileHeader == kHeaderOnlyLength) return RAZORI_EMPTY_PICTURE;
    }

    SeekInput(p, kFromStart, static_cast<int32_t>(opcodeStart));
    return RAZORI_OK;
}

}  // namespace

uint16_t OpenStream(FilterProc* p, InputBuffer* stream, uint16_t fileId, FileInfo* info) {
    std::memset(static_cast<void*>(&p->head), 0, sizeof p->head);
    State(p).inputBuffer = stream;
    State(p).fileId = fileId;
    State(p).extended = GlobalOptionWord(RAZORI_OPTION_EXTENDED, 0) != 0 ? 1 : 0;
    std::memcpy(info->typeName, kTypeName, sizeof kTypeName);
    switch (fileId) {
    case RAZORI_FILE_PICT1:
    case RAZORI_FILE_PICT2:
    case RAZORI_FILE_PICT: return OpenPicture(p, info);
    default: return OpenEmbedding(p, info);
    }
}

}  // namespace razori
