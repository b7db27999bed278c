// A host that reads a 5004 picture one drawing opcode per read call: its
// break routine stops every call after each drawing opcode.
#ifndef RAZORI_TESTS_PICTURE_STEPPER_H
#define RAZORI_TESTS_PICTURE_STEPPER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/heap/process_heap.h"
#include "razori/internal.h"
#include "tests/support/host_stream.h"

namespace razori::test {

struct Stepper : HostStream {
    explicit Stepper(std::vector<uint8_t> bytes)
        : HostStream(std::move(bytes), BreakPolicy::Always(1)) {
        EXPECT_EQ(Open(RAZORI_FILE_PICT), 0);
        EXPECT_EQ(session.Section(), 0);
        session.clearEvents();
    }
    ~Stepper() { heap::FailAllocation(0); }

    // The output calls of read call n (from 1).
    std::vector<Event> CallsOf(uint32_t n) const {
        std::vector<Event> calls;
        for (const Event& e : OutputCalls(session.events()))
            if (e.readCall == n) calls.push_back(e);
        return calls;
    }
    std::vector<Event> LastCall() const { return CallsOf(session.readCalls()); }
    std::vector<Event> ReadOne() {
        session.Read();
        return LastCall();
    }
    const HistoryList& List(int list) const { return State(session.proc()).history[list]; }
    uint16_t Count(int list) const { return List(list).count; }
};

}  // namespace razori::test

#endif
