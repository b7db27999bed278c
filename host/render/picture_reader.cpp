#include "host/render/picture_reader.h"

#include <utility>

namespace razori::render {

namespace {

// Far more than a picture read in one call needs; a filter that never ends
// meets it.
constexpr unsigned kMaxReadCalls = 1000;

// Only a failed setup takes its wording from the session; a status without a case keeps its number
// in the message.
std::string OpenProblem(int32_t status, const host::Session& session) {
    switch (status) {
    case host::Session::kSetupFailed: return "cannot start a stream: " + session.error();
    case RAZORI_WRONG_TYPE: return "not a QuickDraw picture (no version opcodes where they belong)";
    case RAZORI_EMPTY_PICTURE: return "an empty picture: nothing but its header";
    default: return "the filter refused the file (open status " + std::to_string(status) + ")";
    }
}

void KeepCalls(std::vector<host::Event>&& from, PictureRead* read) {
    for (host::Event& e : from) {
        if (e.type != host::EventType::Call) continue;
        if (e.is(SO_ABORT)) read->damaged = true;
        if (e.is(SO_EMIT_VECTOR_HEADER) && !read->header) read->header = e.recordAs<VectorHeader>();
        read->events.push_back(std::move(e));
    }
}

} // namespace

host::SessionOptions OneCallPerStream() {
    host::SessionOptions options;
    options.breaks = host::BreakPolicy::Custom(
        [](uint32_t kind, uint64_t) { return kind == BREAK_END ? 1 : 0; });
    return options;
}

PictureRead ReadPicture(const std::shared_ptr<host::FilterLibrary>& library,
                        const std::shared_ptr<host::ByteSource>& source, uint16_t fileId) {
    PictureRead read;
    host::Session session(library, OneCallPerStream());
    int32_t status = session.Open(std::make_shared<host::FileObject>(source), fileId);
    if (status != RAZORI_OK) {
        read.error = OpenProblem(status, session);
        return read;
    }
    status = session.Section();
    KeepCalls(session.takeEvents(), &read);
    if (status != RAZORI_OK) {
        read.error = "the filter could not start the picture (section status " +
                     std::to_string(status) + ")";
        return read;
    }
    host::ReadResult result = session.ReadToEnd(kMaxReadCalls);
    KeepCalls(session.takeEvents(), &read);
    if (result.end == host::ReadEnd::Limit)
        read.error = "no end of the picture after " + std::to_string(kMaxReadCalls) + " read calls";
    if (!read.header && read.error.empty()) read.error = "the filter sent no picture header";
    return read;
}

} // namespace razori::render
