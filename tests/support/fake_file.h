// FakeFile: a host file object over a byte vector that records every call
// the filter makes on it, so that tests can show when the file is and is not
// touched, and that can be told to fail.
//
//   FakeFile file(bytes);
//   file.FailCall(FileOp::kSeek, 2);      // the second seek from now fails
//   VwLocalUp(file.Host(), &stream, proc);
//   ...
//   EXPECT_EQ(file.Count(FileOp::kRead), 1);
//   EXPECT_EQ(file.Calls(FileOp::kSeek)[0].a, 0);   // origin
//
// The HostFile is the first member, as the host's file objects embed it.
// By default `query` answers 1 (no 64-bit positioning) and seek64/tell64 are
// present; Allow64Bit() makes it answer 0, Remove64Bit() nulls both slots.
//
// Failures: a failed call returns 1 and changes nothing, except that a failed
// read still claims `capacity` bytes in its count (a careless host), so that
// a reader that trusts the count after a failure is caught.
#ifndef RAZORI_TESTS_SUPPORT_FAKE_FILE_H
#define RAZORI_TESTS_SUPPORT_FAKE_FILE_H

#include <cstdint>
#include <vector>

#include "razori/razori.h"

namespace razori::test {

enum class FileOp { kRead, kSeek, kTell, kQuery, kSeek64, kTell64 };
constexpr int kFileOpCount = 6;

// One recorded call. read: a = capacity; seek: a = origin, b = offset;
// seek64: a = origin, b = offset; query: a = request, b = argument;
// tell/tell64: nothing. `failed` tells whether the call was made to fail.
struct FileCall {
    FileOp op;
    int64_t a = 0;
    int64_t b = 0;
    bool failed = false;
};

struct FakeFile {
    HostFile host;  // first: the filter sees only this

    explicit FakeFile(std::vector<uint8_t> bytes = {});
    FakeFile(const FakeFile&) = delete;
    FakeFile& operator=(const FakeFile&) = delete;

    HostFile* Host() { return &host; }

    // ---- steering
    // The n-th call of `op` from now fails (1 = the next); 0 turns it off.
    void FailCall(FileOp op, int n);
    // Every call of `op` fails (or no longer does).
    void FailAll(FileOp op, bool fail = true);
    void Allow64Bit(bool allow = true) { queryAnswer = allow ? 0 : 1; }
    void Remove64Bit(bool seek64 = true, bool tell64 = true);
    void ClearLog();

    // ---- what happened
    int Count(FileOp op) const;
    std::vector<FileCall> Calls(FileOp op) const;
    int TotalCalls() const { return static_cast<int>(log.size()); }

    // ---- state, open to tests
    std::vector<uint8_t> data;
    uint64_t position = 0;  // the file's own position
    int32_t queryAnswer = 1;
    uint32_t readChunk = 0;  // when non-zero, a read returns at most this many bytes
    bool failSeekFromEnd = false;  // every seek with origin 2 fails
    std::vector<FileCall> log;  // every call, in order

    // Failure plan, per operation (all data members are public so that the
    // record stays standard-layout and the HostFile* can be cast back).
    int failAt_[kFileOpCount] = {};
    int seen_[kFileOpCount] = {};
    bool failAll_[kFileOpCount] = {};

private:
    bool Fails(FileOp op);

    static FakeFile& Of(HostFile* file) { return *reinterpret_cast<FakeFile*>(file); }
    static int32_t Read(HostFile* file, void* buffer, uint32_t capacity, uint32_t* count);
    static int32_t Seek(HostFile* file, uint16_t origin, int32_t offset);
    static int32_t Tell(HostFile* file, uint32_t* position);
    static int32_t Query(HostFile* file, uint32_t request, uintptr_t argument);
    static int32_t Seek64(HostFile* file, uint16_t origin, int64_t offset);
    static int32_t Tell64(HostFile* file, int64_t* position);
};

}  // namespace razori::test

#endif
