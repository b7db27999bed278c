// A host that reads a 5004 picture one drawing opcode per read call: its
// break routine stops every call after each drawing opcode.
#ifndef RAZORI_TESTS_PICTURE_STEPPER_H
#define RAZORI_TESTS_PICTURE_STEPPER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/host_file.h"
#include "host/session.h"
#include "platform/heap/process_heap.h"
#include "razori/internal.h"

namespace razori::test {

struct Stepper {
    explicit Stepper(std::vector<uint8_t> bytes)
        : file(host::BufferFile(std::move(bytes))), session(&VwGetRtns, Options()) {
        EXPECT_EQ(session.Open(file->hostFile(), RAZORI_FILE_PICT), 0);
        EXPECT_EQ(session.Section(), 0);
        session.clearEvents();
    }
    ~Stepper() { heap::FailAllocation(0); }

    // The output calls of read call n (from 1).
    std::vector<host::Event> CallsOf(uint32_t n) const {
        std::vector<host::Event> calls;
        for (const host::Event& e : session.events())
            if (e.type == host::EventType::Call && e.readCall == n) calls.push_back(e);
        return calls;
    }
    std::vector<host::Event> LastCall() const { return CallsOf(session.readCalls()); }
    std::vector<host::Event> ReadOne() {
        session.Read();
        return LastCall();
    }
    const HistoryList& List(int list) const { return State(session.proc()).history[list]; }
    uint16_t Count(int list) const { return List(list).count; }

    std::unique_ptr<host::FileObject> file;
    host::Session session;

private:
    static host::SessionOptions Options() {
        host::SessionOptions options;
        options.breaks = host::BreakPolicy::Always(1);
        return options;
    }
};

}  // namespace razori::test

#endif
