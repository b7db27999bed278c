/*
 * Fills a host::Event from expected values and formats it with the same host::FormatEvent that
 * recorded calls go through, so two lines differ only where the events do.
 */
#include "tests/support/expected_lines.h"

#include <cstring>

#include "host/trace.h"

namespace razori::test {

std::string ItemLine(int32_t routine, uint32_t code, std::initializer_list<int64_t> words) {
    host::Event e;
    e.routine = routine;
    e.args = {code, static_cast<uint32_t>(4 * words.size())};
    e.nullPointer = words.size() == 0;
    for (int64_t w : words) {
        // Keeps the low 32 bits, so -1 becomes 0xFFFFFFFF; memcpy then stores them in the
        // machine's own byte order.
        const uint32_t word = static_cast<uint32_t>(w);
        uint8_t bytes[4];
        std::memcpy(bytes, &word, 4);
        e.record.insert(e.record.end(), bytes, bytes + 4);
    }
    return host::FormatEvent(e);
}

std::string CallLine(int32_t routine, std::initializer_list<uint32_t> args) {
    host::Event e;
    e.routine = routine;
    e.args = args;
    return host::FormatEvent(e);
}

std::string LineOf(const host::Event& event) {
    if (!event.is(SO_EMIT_BREAK)) return host::FormatEvent(event);
    // Works on a copy, leaving the recorded answer intact.
    host::Event e = event;
    e.answer = 0;
    return host::FormatEvent(e);
}

}  // namespace razori::test
