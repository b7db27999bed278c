// A stream of the filter over a test file, driven through the entry points as
// a host drives it, its output calls recorded by the reference host's
// session.
#ifndef RAZORI_TESTS_FILTER_FILTER_STREAM_H
#define RAZORI_TESTS_FILTER_FILTER_STREAM_H

#include <cstdint>
#include <memory>
#include <vector>

#include "host/session.h"
#include "platform/heap/process_heap.h"
#include "razori/internal.h"
#include "tests/support/test_file.h"

namespace razori::test {

constexpr uintptr_t kUser1 = static_cast<uintptr_t>(0x89ABCDEF01234567ull);
constexpr uintptr_t kUser2 = static_cast<uintptr_t>(0x0F1E2D3C4B5A6978ull);

// The output calls the filter makes on this thread while it lives go to its
// session, whose routines and user values RecordFor puts into a record.
struct Recorder {
    Recorder() : session(&VwGetRtns), scope(session) {}
    int Count(int32_t id) const;
    const std::vector<host::Event>& calls() const { return session.events(); }
    void RecordFor(FilterProc* proc) { session.RecordFor(proc); }

    host::Session session;
    host::Session::Scope scope;
};

// Allocates the record, wraps the file, installs the recorder's routines and
// user values; the destructor closes, hands the file back and frees the
// record, skipping what was never made.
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
