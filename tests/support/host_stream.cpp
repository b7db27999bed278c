/*
 * Brackets each step of a session: the event log's length is noted, the step runs, and the output
 * calls among the events added since are copied out.
 */
#include "tests/support/host_stream.h"

namespace razori::test {

std::vector<Event> OutputCalls(std::span<const Event> events) {
    std::vector<Event> calls;
    for (const Event& e : events)
        if (e.type == EventType::Call) calls.push_back(e);
    return calls;
}

SessionOptions Breaking(BreakPolicy breaks) {
    SessionOptions options;
    options.breaks = std::move(breaks);
    return options;
}

// The file is declared before the session, so it is built first and destroyed last, after the
// session that reads through it.
HostStream::HostStream(std::vector<uint8_t> bytes, BreakPolicy breaks, host::GetRtnsFn getRtns)
    : file(BufferFile(std::move(bytes))), session(getRtns, Breaking(std::move(breaks))) {}

std::vector<Event> HostStream::Section(int32_t* status) {
    size_t from = session.events().size();
    int32_t s = session.Section();
    if (status) *status = s;
    return OutputCalls(std::span(session.events()).subspan(from));
}

std::vector<Event> HostStream::Read(uint16_t* result) {
    size_t from = session.events().size();
    uint16_t r = session.Read();
    if (result) *result = r;
    return OutputCalls(std::span(session.events()).subspan(from));
}

}  // namespace razori::test
