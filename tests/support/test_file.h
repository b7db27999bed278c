// The host file object the filter's tests hand it: the reference host's
// FileObject over bytes in memory, with every call logged, a failed read
// still claiming a full buffer in its count (a careless host, so that a
// reader that trusts the count after a failure is caught) and, until told
// otherwise, no 64-bit positioning (the query answers 1).
//
//   auto file = TestFile(bytes);
//   file->failCall(FileOp::Seek, 2);          // the second seek from now fails
//   VwLocalUp(file->hostFile(), &stream, proc);
//   ...
//   EXPECT_EQ(file->count(FileOp::Read), 1u);
//   EXPECT_EQ(file->calls(FileOp::Seek)[0].a, RAZORI_SEEK_FROM_START);
#ifndef RAZORI_TESTS_SUPPORT_TEST_FILE_H
#define RAZORI_TESTS_SUPPORT_TEST_FILE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "host/host_file.h"

namespace razori::test {

using host::FileCall;
using host::FileOp;

std::unique_ptr<host::FileObject> TestFile(std::vector<uint8_t> bytes = {});

// Offers 64-bit positioning (the query answers 0), or stops offering it.
void Allow64Bit(host::FileObject& file, bool allow = true);
// Nulls the seek64 slot, the tell64 slot or both.
void Remove64Bit(host::FileObject& file, bool seek64 = true, bool tell64 = true);
// The operations of the logged calls, in order.
std::vector<FileOp> Ops(const host::FileObject& file);

}  // namespace razori::test

#endif
