// The buffered big-endian reader over the host's file object.
#ifndef RAZORI_INPUT_INPUT_BUFFER_H
#define RAZORI_INPUT_INPUT_BUFFER_H

#include <cstdint>

#include "razori/input/record_sizes.h"
#include "razori/internal.h"

namespace razori {

// Refills the buffer from bufferOffset + bytesHeld and yields its first byte,
// or reports SOAbort(9) and yields 0 at the end of the data. Out of line: the
// hot path below only reaches it when the buffer is empty.
uint8_t RefillAndReadByte(FilterProc* proc);

// The hot path: a decrement, a test and a pointer step.
inline uint8_t ReadByte(FilterProc* proc) {
    InputBuffer* in = State(proc).inputBuffer;
    if (--in->bytesLeft >= 0) return *in->readPointer++;
    return RefillAndReadByte(proc);
}

// The next n bytes where the buffer holds them all, the read position moved
// past them; otherwise null, the position unmoved.
inline const uint8_t* TakeInput(FilterProc* proc, uint32_t n) {
    InputBuffer* in = State(proc).inputBuffer;
    if (in->bytesLeft < 0 || static_cast<uint32_t>(in->bytesLeft) < n) return nullptr;
    const uint8_t* bytes = in->readPointer;
    in->readPointer = bytes + n;
    in->bytesLeft -= static_cast<int32_t>(n);
    return bytes;
}

// Big-endian values in bytes already taken from the picture.
inline uint16_t WordOf(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
inline int32_t SignedWordOf(const uint8_t* b) { return static_cast<int16_t>(WordOf(b)); }
inline uint32_t LongOf(const uint8_t* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}
// A QuickDraw rectangle (top, left, bottom, right) as the host's.
inline VoRect RectOf(const uint8_t* b) {
    return VoRect{SignedWordOf(b + 2), SignedWordOf(b), SignedWordOf(b + 6), SignedWordOf(b + 4)};
}

// Words and longs in one step where the buffer holds their bytes, byte by
// byte across a refill or the end of the data.
inline uint16_t ReadWord(FilterProc* proc) {
    if (const uint8_t* b = TakeInput(proc, 2)) return WordOf(b);
    uint16_t high = ReadByte(proc);
    return static_cast<uint16_t>(high << 8 | ReadByte(proc));
}

inline int16_t ReadSignedWord(FilterProc* proc) { return static_cast<int16_t>(ReadWord(proc)); }

// A QuickDraw rectangle: top, left, bottom, right in the picture, stored as
// left, top, right, bottom, each sign-extended.
inline void ReadRect(FilterProc* proc, int32_t rect[4]) {
    int32_t top = ReadSignedWord(proc);
    int32_t left = ReadSignedWord(proc);
    int32_t bottom = ReadSignedWord(proc);
    int32_t right = ReadSignedWord(proc);
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
}

inline uint32_t ReadLong(FilterProc* proc) {
    if (const uint8_t* b = TakeInput(proc, 4)) return LongOf(b);
    uint32_t high = ReadWord(proc);
    return high << 16 | ReadWord(proc);
}

inline uint16_t ReadOpcode(FilterProc* proc) {
    return State(proc).picVersion == 1 ? ReadByte(proc) : ReadWord(proc);
}

// The read position exchanged with the host: the low 32 bits.
inline uint32_t InputPosition(const InputBuffer* in) {
    return static_cast<uint32_t>(in->bufferOffset) + in->bytesHeld -
           static_cast<uint32_t>(in->bytesLeft);
}
inline uint32_t InputPosition(const FilterProc* proc) {
    return InputPosition(State(proc).inputBuffer);
}

enum SeekOrigin : uint16_t {
    kFromStart = RAZORI_SEEK_FROM_START,
    kFromCurrent = RAZORI_SEEK_FROM_CURRENT,  // within the buffer: the host is not asked
    kFromEnd = RAZORI_SEEK_FROM_END,
};

// Moves the read position; 0, or -1 when the file's seek or tell failed.
int SeekInput(InputBuffer* in, SeekOrigin origin, int32_t offset);
inline int SeekInput(FilterProc* proc, SeekOrigin origin, int32_t offset) {
    return SeekInput(State(proc).inputBuffer, origin, offset);
}

// Moves the read position by n bytes; inside the buffer only the pointer moves.
inline void SkipInput(FilterProc* proc, int32_t n) { SeekInput(proc, kFromCurrent, n); }

// The one rule for lengths read from a picture: the input never moves
// backwards and never wraps. Skips n bytes forward when n is a plausible
// length (below 2^31, and the target does not wrap); otherwise marks the input
// as failed, which ends the read call, and leaves the position alone.
inline void SkipForward(FilterProc* proc, uint32_t n) {
    uint32_t here = InputPosition(proc);
    if (n >= 0x80000000u || here + n < here) {
        Save(proc).inputFailed = 1;
        return;
    }
    SeekInput(proc, kFromStart, static_cast<int32_t>(here + n));  // the position is known
}

// Skips what is left of a structure of `length` bytes of which `consumed`
// have been read; a length shorter than that is malformed and fails the input.
inline void SkipRemainder(FilterProc* proc, uint32_t length, uint32_t consumed) {
    if (length < consumed) {
        Save(proc).inputFailed = 1;
        return;
    }
    SkipForward(proc, length - consumed);
}

// The first 32-bit word of a host option (UTGetGlobalOption with a 16-byte
// answer area), or `unset` when the host has not set it.
uint32_t GlobalOptionWord(uint32_t option, uint32_t unset);

// Reads up to n bytes from the absolute position `at` into out and puts the
// input back where it was. Stops at the end of the data, which is reported
// and marks the input as failed as any read there does; returns the bytes
// read. For the extended report, which looks again at data that the
// unextended reading passes over, so that both move through the picture
// alike.
uint32_t ReadBytesAt(FilterProc* proc, uint32_t at, uint8_t* out, uint32_t n);

// Copies up to n bytes from `back` bytes before the read position on (bytes
// the buffer still holds) into out, without moving the input and without
// reporting the end of the data: the bytes past it are not copied. Returns
// the bytes copied. For a look ahead whose answer may be that the bytes are
// not what they seemed, which must then leave the reading as it was.
uint32_t PeekInput(FilterProc* proc, uint32_t back, uint8_t* out, uint32_t n);

// VwLocalUp's first half: the record and its buffer, or null.
InputBuffer* CreateInputBuffer(HostFile* file);
// VwLocalDown: gives back the buffer and the record.
void ReleaseInputBuffer(InputBuffer* in);

}  // namespace razori

#endif
