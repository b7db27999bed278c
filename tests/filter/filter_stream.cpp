#include "tests/filter/filter_stream.h"

#include <algorithm>

namespace razori::test {

namespace {

Recorder* gCurrent = nullptr;

void Record(int32_t id, std::vector<uint32_t> args, uintptr_t user1, uintptr_t user2) {
    if (gCurrent != nullptr) gCurrent->calls.push_back({id, std::move(args), user1, user2});
}

int32_t OnBreak(uint32_t kind, uint32_t zero, uintptr_t u1, uintptr_t u2) {
    Record(SO_EMIT_BREAK, {kind, zero}, u1, u2);
    return gCurrent != nullptr ? static_cast<int32_t>(gCurrent->breakAnswer) : 0;
}
int32_t OnSectionKind(uint32_t kind, uint32_t zero, uint32_t zero2, uintptr_t u1, uintptr_t u2) {
    Record(SO_EMIT_SECTION_KIND, {kind, zero, zero2}, u1, u2);
    return 0;
}
int32_t OnAbort(uint32_t code, uintptr_t u1, uintptr_t u2) {
    Record(SO_ABORT, {code}, u1, u2);
    return 0;
}
int32_t OnFontTableBegin(uintptr_t u1, uintptr_t u2) {
    Record(SO_FONT_TABLE_BEGIN, {}, u1, u2);
    return 0;
}
int32_t OnFontTableEntry(uint32_t font, uint32_t family, const char*, uintptr_t u1,
                         uintptr_t u2) {
    Record(SO_FONT_TABLE_ENTRY, {font, family}, u1, u2);
    return 0;
}
int32_t OnVectorHeader(const VectorHeader* header, uintptr_t u1, uintptr_t u2) {
    Record(SO_EMIT_VECTOR_HEADER, {header != nullptr ? header->size : 0}, u1, u2);
    return 0;
}

}  // namespace

Recorder::Recorder() { gCurrent = this; }
Recorder::~Recorder() {
    if (gCurrent == this) gCurrent = nullptr;
}

int Recorder::Count(int32_t id) const {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [id](const OutputCall& c) { return c.id == id; }));
}

void InstallRecorders(FilterProc* proc) {
    VwSetSoRtn(SO_EMIT_BREAK, Address(&OnBreak), proc);
    VwSetSoRtn(SO_EMIT_SECTION_KIND, Address(&OnSectionKind), proc);
    VwSetSoRtn(SO_ABORT, Address(&OnAbort), proc);
    VwSetSoRtn(SO_FONT_TABLE_BEGIN, Address(&OnFontTableBegin), proc);
    VwSetSoRtn(SO_FONT_TABLE_ENTRY, Address(&OnFontTableEntry), proc);
    VwSetSoRtn(SO_EMIT_VECTOR_HEADER, Address(&OnVectorHeader), proc);
}

TestStream::TestStream(std::vector<uint8_t> data) : bytes(std::move(data)), file(TestFile(bytes)) {
    proc = VwAllocProc();
    if (proc == nullptr) return;
    VwLocalUp(file->hostFile(), &stream, proc);
    InstallRecorders(proc);
    VwSetUser(kUser1, kUser2, proc);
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
