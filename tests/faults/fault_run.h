// Fault injection: a stream of the filter run the way a host runs it over a
// test file, with one host-file operation or one allocation made to fail, and
// what came of it.
//
//   FaultRun base = RunWithFault(c, {});                             // no fault
//   FaultRun run = RunWithFault(c, Fault::File(FileOp::Seek, 3));  // 3rd seek fails
//   FaultRun oom = RunWithFault(c, Fault::Allocation(5));           // 5th allocation fails
#ifndef RAZORI_TESTS_FAULTS_FAULT_RUN_H
#define RAZORI_TESTS_FAULTS_FAULT_RUN_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/session.h"
#include "razori/razori.h"
#include "tests/support/test_file.h"

namespace razori::test {

using Bytes = std::vector<uint8_t>;

// A stream to break: its bytes, its file id, and how the host answers breaks.
struct FaultCase {
    std::string name;
    uint16_t fileId = 0;
    Bytes bytes;
    bool allow64 = false;  // the file answers 0 to the 64-bit query
};
// Vector pictures of several kinds (every file id, both versions, the
// opcodes that allocate) and bitmap streams, each with a 32-bit and a 64-bit
// file.
std::vector<FaultCase> FaultCases();
void PrintTo(const FaultCase& c, std::ostream* os);

struct Fault {
    enum class Kind { kNone, kFile, kAllocation };
    Kind kind = Kind::kNone;
    FileOp op = FileOp::Read;
    int index = 0;  // 1 = the first call of op, or the first allocation

    static Fault File(FileOp op, int index) { return {Kind::kFile, op, index}; }
    static Fault Allocation(int index) { return {Kind::kAllocation, FileOp::Read, index}; }
};
std::string Describe(const Fault& fault);

// The entry point a host-file call or an allocation was made in.
enum class Phase { kSetup, kSection, kRead, kClose };

// One host-file call, as the filter made it.
struct FileCallSeen {
    FileOp op;
    bool failed;
    Phase phase;
    unsigned readCall;   // 1-based, in Phase::kRead
    std::size_t events;  // session events recorded before it
};

struct FaultRun {
    int32_t openStatus = 0;  // Session::kSetupFailed when no stream was set up
    std::string setupError;  // the session's reason, then
    std::optional<int32_t> sectionStatus;
    host::ReadResult read;
    std::vector<host::Event> events;
    std::vector<FileCallSeen> fileCalls;
    std::size_t heapAfter = 0;  // bytes still held once the session closed

    // Baseline runs only (no fault): allocations made by each step.
    uint32_t setupAllocations = 0;  // VwAllocProc, VwLocalUp, VwStreamOpen
    uint32_t sectionAllocations = 0;
    std::vector<uint32_t> readAllocations;  // per read call

    int Count(FileOp op) const;
    // The call that failed, if the fault struck.
    std::optional<FileCallSeen> Failed() const;
    // The events of read call n (1-based), without the marker.
    std::vector<host::Event> ReadCallEvents(unsigned n) const;
    std::vector<host::Event> SectionEvents() const;
    uint32_t TotalAllocations() const;
    unsigned ScanLines() const;
};

// Read calls a run may take before it counts as endless.
unsigned ReadCallLimit(const FaultCase& c);

FaultRun RunWithFault(const FaultCase& c, const Fault& fault);

}  // namespace razori::test

#endif
