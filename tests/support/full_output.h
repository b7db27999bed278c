// An output that takes `room` bytes and then fails every write: a full
// disk, for the tests of what a failed write leaves behind.
#ifndef RAZORI_TESTS_SUPPORT_FULL_OUTPUT_H
#define RAZORI_TESTS_SUPPORT_FULL_OUTPUT_H

#include <cstddef>
#include <string_view>

#include "host/output.h"

namespace razori::test {

class FullOutput final : public host::Output {
public:
    explicit FullOutput(size_t room) : room_(room) {}
    bool write(std::string_view bytes) override {
        if (bytes.size() > room_) return false;
        room_ -= bytes.size();
        return true;
    }

private:
    size_t room_;
};

}  // namespace razori::test

#endif
