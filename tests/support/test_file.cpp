/*
 * Builds the in-memory host file for tests and adjusts it afterwards. Each change edits a copy of
 * the current options and sets it back whole, so the other settings survive.
 */
#include "tests/support/test_file.h"

namespace razori::test {

std::unique_ptr<host::FileObject> TestFile(std::vector<uint8_t> bytes) {
    host::HostFileOptions options;
    options.queryAnswer = 1;
    options.carelessFailedReads = true;
    options.keepLog = true;
    return host::BufferFile(std::move(bytes), options);
}

void Allow64Bit(host::FileObject& file, bool allow) {
    host::HostFileOptions options = file.options();
    options.queryAnswer = allow ? 0 : 1;
    file.setOptions(options);
}

// A false argument leaves its slot as it was; it does not bring a removed one back.
void Remove64Bit(host::FileObject& file, bool seek64, bool tell64) {
    host::HostFileOptions options = file.options();
    if (seek64) options.withSeek64 = false;
    if (tell64) options.withTell64 = false;
    file.setOptions(options);
}

std::vector<FileOp> Ops(const host::FileObject& file) {
    std::vector<FileOp> ops;
    for (const FileCall& c : file.log()) ops.push_back(c.op);
    return ops;
}

}  // namespace razori::test
