/*
 * Plays a host file from a byte vector, with failures a test can order and a log of the calls
 * made. Each callback installed in `host` finds its FakeFile, asks Fails, logs the call whether it
 * failed or not, and only then acts. The 32-bit and 64-bit calls share one position.
 */
#include "tests/support/fake_file.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace razori::test {

namespace {
int Index(FileOp op) { return static_cast<int>(op); }
}  // namespace

FakeFile::FakeFile(std::vector<uint8_t> bytes) : host{}, data(std::move(bytes)) {
    host.read = &Read;
    host.seek = &Seek;
    host.tell = &Tell;
    host.query = &Query;
    host.seek64 = &Seek64;
    host.tell64 = &Tell64;
}

// Counting starts at 1 and from here: with `n` 2 the next call passes, the one after fails and
// later ones pass again. Zero orders no failure.
void FakeFile::FailCall(FileOp op, int n) {
    failAt_[Index(op)] = n;
    seen_[Index(op)] = 0;
}

void FakeFile::FailAll(FileOp op, bool fail) { failAll_[Index(op)] = fail; }

// Only the pointers go; Query still gives `queryAnswer`, so the two can be made to disagree.
void FakeFile::Remove64Bit(bool seek64, bool tell64) {
    if (seek64) host.seek64 = nullptr;
    if (tell64) host.tell64 = nullptr;
}

// Leaves the call counters alone, so a failure ordered by FailCall still comes at its number.
void FakeFile::ClearLog() { log.clear(); }

int FakeFile::Count(FileOp op) const {
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [op](const FileCall& c) { return c.op == op; }));
}

std::vector<FileCall> FakeFile::Calls(FileOp op) const {
    std::vector<FileCall> calls;
    for (const FileCall& c : log)
        if (c.op == op) calls.push_back(c);
    return calls;
}

bool FakeFile::Fails(FileOp op) {
    int i = Index(op);
    // Counted even when FailAll fails the call, so FailCall's number covers every call of that
    // kind.
    ++seen_[i];
    return failAll_[i] || (failAt_[i] != 0 && seen_[i] == failAt_[i]);
}

int32_t FakeFile::Read(HostFile* file, void* buffer, uint32_t capacity, uint32_t* count) {
    FakeFile& f = Of(file);
    bool failed = f.Fails(FileOp::kRead);
    f.log.push_back({FileOp::kRead, capacity, 0, failed});
    // A failed read claims the full capacity but writes nothing to the buffer, which shows up a
    // caller that uses the count without checking the result.
    if (failed) {
        *count = capacity;
        return 1;
    }
    // Seeks may go past the end, where the subtraction would wrap; such a read succeeds with a
    // count of 0.
    uint64_t available = f.position < f.data.size() ? f.data.size() - f.position : 0;
    uint64_t n = std::min<uint64_t>(available, capacity);
    // Forces short reads: with 10 bytes left, capacity 8 and `readChunk` 3, the caller gets 3.
    if (f.readChunk != 0) n = std::min<uint64_t>(n, f.readChunk);
    if (n != 0) std::memcpy(buffer, f.data.data() + f.position, n);
    f.position += n;
    *count = static_cast<uint32_t>(n);
    return 0;
}

int32_t FakeFile::Seek(HostFile* file, uint16_t origin, int32_t offset) {
    FakeFile& f = Of(file);
    bool failed = f.Fails(FileOp::kSeek) || (origin == 2 && f.failSeekFromEnd);
    f.log.push_back({FileOp::kSeek, origin, offset, failed});
    if (failed) return 1;
    int64_t base = origin == 2 ? static_cast<int64_t>(f.data.size()) : 0;
    // The log's `failed` marks ordered failures only, so a seek refused here or for a negative
    // target is logged as not failed.
    if (origin != 0 && origin != 2) return 1;
    // In a 100-byte file, origin 2 with offset -10 gives 90.
    int64_t target = base + offset;
    if (target < 0) return 1;
    f.position = static_cast<uint64_t>(target);
    return 0;
}

int32_t FakeFile::Tell(HostFile* file, uint32_t* position) {
    FakeFile& f = Of(file);
    bool failed = f.Fails(FileOp::kTell);
    f.log.push_back({FileOp::kTell, 0, 0, failed});
    if (failed) return 1;
    *position = static_cast<uint32_t>(f.position);
    return 0;
}

int32_t FakeFile::Query(HostFile* file, uint32_t request, uintptr_t argument) {
    FakeFile& f = Of(file);
    bool failed = f.Fails(FileOp::kQuery);
    f.log.push_back({FileOp::kQuery, request, static_cast<int64_t>(argument), failed});
    if (failed) return 1;
    return request == RAZORI_QUERY_64BIT ? f.queryAnswer : 1;
}

int32_t FakeFile::Seek64(HostFile* file, uint16_t origin, int64_t offset) {
    FakeFile& f = Of(file);
    bool failed = f.Fails(FileOp::kSeek64);
    f.log.push_back({FileOp::kSeek64, origin, offset, failed});
    if (failed || origin != 0 || offset < 0) return 1;
    f.position = static_cast<uint64_t>(offset);
    return 0;
}

int32_t FakeFile::Tell64(HostFile* file, int64_t* position) {
    FakeFile& f = Of(file);
    bool failed = f.Fails(FileOp::kTell64);
    f.log.push_back({FileOp::kTell64, 0, 0, failed});
    if (failed) return 1;
    *position = static_cast<int64_t>(f.position);
    return 0;
}

// Standard layout is what allows a pointer to the first member to be cast to the whole object;
// adding a virtual method, for one, would stop the build here.
static_assert(std::is_standard_layout_v<FakeFile>, "HostFile* casts back to FakeFile*");

}  // namespace razori::test
