/*
 * Counts recorded output calls, and takes a filter stream over an in-memory file through a host's
 * order of calls: record, stream, recorder, and at the end close, hand back, free.
 */
#include "tests/filter/filter_stream.h"

namespace razori::test {

int Recorder::Count(int32_t id) const {
    int n = 0;
    for (const host::Event& e : session.events()) n += e.is(id);
    return n;
}

TestStream::TestStream(std::vector<uint8_t> data) : bytes(std::move(data)), file(TestFile(bytes)) {
    proc = VwAllocProc();
    if (proc == nullptr) return;
    VwLocalUp(file->hostFile(), &stream, proc);
    // Comes after VwLocalUp, which fills the routine slots with SODummy and would overwrite the
    // recorder's.
    recorder.RecordFor(proc);
}

TestStream::~TestStream() {
    if (proc == nullptr) return;
    VwStreamClose(stream, proc);
    HostFile* handedBack = nullptr;
    VwLocalDown(stream, &handedBack);
    VwFreeProc(proc);
}

uint16_t TestStream::Open(uint16_t fileId) { return VwStreamOpen(stream, fileId, 0, &info, proc); }

uint32_t TestStream::Tell() {
    uint32_t position = 0;
    VwStreamTell(stream, &position);
    return position;
}

}  // namespace razori::test
