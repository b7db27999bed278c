// A small deterministic number sequence (a fixed-seed linear congruential
// one) for generated pictures, so that every run makes the same bytes.
#ifndef RAZORI_BUILDER_SEQUENCE_H
#define RAZORI_BUILDER_SEQUENCE_H

#include <cstdint>

namespace razori::test {

class Sequence {
public:
    explicit Sequence(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    uint16_t Word() { return static_cast<uint16_t>(Next()); }

private:
    uint32_t state_;
};

}  // namespace razori::test

#endif
