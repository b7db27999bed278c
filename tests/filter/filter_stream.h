// A stream of the filter over a test file, driven through the entry points as
// a host drives it, with recording output routines for the calls the
// foundation makes (section kind, abort, font table, vector header, break).
#ifndef RAZORI_TESTS_FILTER_FILTER_STREAM_H
#define RAZORI_TESTS_FILTER_FILTER_STREAM_H

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/heap/process_heap.h"
#include "razori/internal.h"
#include "tests/support/test_file.h"

namespace razori::test {

struct OutputCall {
    int32_t id;
    std::vector<uint32_t> args;  // own numeric arguments
    uintptr_t user1;
    uintptr_t user2;
};

// Where the recording routines write. One recorder is current at a time, so
// that a routine handed mixed-up arguments records them instead of crashing.
struct Recorder {
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    int Count(int32_t id) const;
    std::vector<OutputCall> calls;
    uint32_t breakAnswer = 0;  // SOEmitBreak's answer
};

// Installs the recording routines for ids 5, 18, 20, 34, 35 and 37.
void InstallRecorders(FilterProc* proc);

constexpr uintptr_t kUser1 = static_cast<uintptr_t>(0x89ABCDEF01234567ull);
constexpr uintptr_t kUser2 = static_cast<uintptr_t>(0x0F1E2D3C4B5A6978ull);

// Allocates the record, wraps the file, installs the recorders and the user
// values; the destructor closes, hands the file back and frees the record,
// skipping what was never made.
struct TestStream {
    explicit TestStream(std::vector<uint8_t> bytes = {});
    ~TestStream();
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;

    uint16_t Open(uint16_t fileId);
    uint16_t Section() { return VwStreamSection(stream, proc); }
    uint32_t Tell();
    void Seek(uint32_t position) { VwStreamSeek(stream, &position); }
    FilterState& State() { return razori::State(proc); }

    std::vector<uint8_t> bytes;  // what the file holds
    std::unique_ptr<host::FileObject> file;
    Recorder recorder;
    FilterProc* proc = nullptr;
    InputBuffer* stream = nullptr;
    FileInfo info{};
};

// Routine addresses as the slots hold them.
template <typename Fn>
void* Address(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

// The bytes of a record.
template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof value);
}

}  // namespace razori::test

#endif
