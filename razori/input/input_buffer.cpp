#include "razori/input/input_buffer.h"

#include <cstring>

#include "platform/heap/process_heap.h"
#include "platform/qxrut/qxrut.h"
#include "razori/runtime/routines.h"

namespace razori {

namespace {

constexpr uint32_t kDefaultBufferKiB = 2;

uint32_t BufferSizeFromOption() {
    // No bounds: the option is the host's to tune.
    return GlobalOptionWord(RAZORI_OPTION_BUFFER_KIB, kDefaultBufferKiB) << 10;
}

bool CanUse64Bit(HostFile* file) {
    return file->query(file, RAZORI_QUERY_64BIT, 0) == 0 && file->seek64 != nullptr &&
           file->tell64 != nullptr;
}

// Puts the file at bufferOffset unless it is there already; false when a
// needed seek failed. A position from a failed tell is not believed: the
// file is positioned instead.
bool PositionFileForFill(InputBuffer* in) {
    HostFile* file = in->hostFile;
    if (CanUse64Bit(file)) {
        int64_t position = 0;
        if (file->tell64(file, &position) == 0 &&
            static_cast<uint64_t>(position) == in->bufferOffset)
            return true;
        return file->seek64(file, kFromStart, static_cast<int64_t>(in->bufferOffset)) == 0;
    }
    uint32_t position = 0;
    if (file->tell(file, &position) == 0 && (in->bufferOffset >> 32) == 0 &&
        static_cast<uint32_t>(in->bufferOffset) == position)
        return true;
    return file->seek(file, kFromStart, static_cast<int32_t>(in->bufferOffset)) == 0;
}

}  // namespace

uint32_t GlobalOptionWord(uint32_t option, uint32_t unset) {
    uint32_t answer[4] = {0, 0, 0, 0};
    uint32_t size = sizeof answer;
    if (UTGetGlobalOption(option, answer, &size) != 0) return unset;
    return answer[0];
}

InputBuffer* CreateInputBuffer(HostFile* file) {
    uint32_t capacity = BufferSizeFromOption();
    auto* in = static_cast<InputBuffer*>(heap::Allocate(sizeof(InputBuffer)));
    if (in == nullptr) return nullptr;
    in->self = in;
    in->buffer = static_cast<uint8_t*>(heap::Allocate(capacity));
    if (in->buffer == nullptr) {
        heap::Release(in->self);
        return nullptr;
    }
    in->capacity = capacity;
    in->bufferOffset = 0;
    in->bytesHeld = 0;
    in->bytesLeft = 0;
    in->readPointer = in->buffer;
    in->hostFile = file;
    return in;
}

uint8_t RefillAndReadByte(FilterProc* proc) {
    InputBuffer* in = State(proc).inputBuffer;
    in->bufferOffset += in->bytesHeld;
    uint32_t held = 0;
    if (PositionFileForFill(in)) {
        HostFile* file = in->hostFile;
        if (file->read(file, in->buffer, in->capacity, &held) != 0) held = 0;
        // A host that claims more than it was asked for is held to the capacity.
        if (held > in->capacity) held = in->capacity;
    }
    in->bytesHeld = held;
    in->readPointer = in->buffer + 1;
    if (held == 0) {
        in->bytesLeft = 0;
        // Past the end every byte reads as 0; marking the input as failed makes
        // the read call that got here end once its current opcode is complete,
        // so that a picture without OpEndPic cannot keep a call going.
        Save(proc).inputFailed = 1;
        Abort(proc);
        return 0;
    }
    in->bytesLeft = static_cast<int32_t>(held - 1);
    return in->buffer[0];
}

uint32_t ReadBytesAt(FilterProc* proc, uint32_t at, uint8_t* out, uint32_t n) {
    InputBuffer* in = State(proc).inputBuffer;
    const uint32_t here = InputPosition(in);
    SeekInput(in, kFromStart, static_cast<int32_t>(at));
    uint32_t got = 0;
    while (got < n) {
        uint8_t b = ReadByte(proc);
        if (in->bytesHeld == 0) break;  // the end: nothing was read
        out[got++] = b;
    }
    SeekInput(in, kFromStart, static_cast<int32_t>(here));
    return got;
}

uint32_t PeekInput(FilterProc* proc, uint32_t back, uint8_t* out, uint32_t n) {
    InputBuffer* in = State(proc).inputBuffer;
    if (in->bytesHeld == 0 || in->bytesLeft < 0) return 0;
    const auto inside = static_cast<uint32_t>(in->readPointer - in->buffer);
    if (back > inside) return 0;
    const uint32_t held = back + static_cast<uint32_t>(in->bytesLeft);
    uint32_t got = n < held ? n : held;
    std::memcpy(out, in->readPointer - back, got);
    if (got == n) return got;
    // The rest from the file after the buffer's bytes, without a refill,
    // which would report the end of the data; the next refill positions the
    // file again (it is not where the buffer left it).
    const uint64_t bufferOffset = in->bufferOffset;
    in->bufferOffset += in->bytesHeld;
    const bool positioned = PositionFileForFill(in);
    in->bufferOffset = bufferOffset;
    HostFile* file = in->hostFile;
    while (positioned && got < n) {
        uint32_t read = 0;
        if (file->read(file, out + got, n - got, &read) != 0 || read == 0) break;
        got += read < n - got ? read : n - got;
    }
    return got;
}

int SeekInput(InputBuffer* in, SeekOrigin origin, int32_t offset) {
    uint32_t target;
    switch (origin) {
    case kFromStart: target = static_cast<uint32_t>(offset); break;
    case kFromCurrent: target = InputPosition(in) + static_cast<uint32_t>(offset); break;
    default: {
        HostFile* file = in->hostFile;
        if (file->seek(file, kFromEnd, offset) != 0) return -1;
        uint32_t position = 0;
        if (file->tell(file, &position) != 0) return -1;
        target = position;
        break;
    }
    }
    if (in->bufferOffset <= target && target < in->bufferOffset + in->bytesHeld) {
        uint32_t inside = static_cast<uint32_t>(target - in->bufferOffset);
        in->bytesLeft = static_cast<int32_t>(in->bytesHeld - inside);
        in->readPointer = in->buffer + inside;
        return 0;
    }
    in->bytesHeld = 0;
    in->bytesLeft = 0;
    HostFile* file = in->hostFile;
    int failed = file->seek(file, kFromStart, static_cast<int32_t>(target));
    // Sign-extended, as the host's 32-bit positions are exchanged.
    in->bufferOffset = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(target)));
    return failed != 0 ? -1 : 0;
}

void ReleaseInputBuffer(InputBuffer* in) {
    heap::Release(in->buffer);
    heap::Release(in->self);
}

}  // namespace razori
