// Expected output calls written as the host's trace writes them
// (host::FormatEvent), from the values a test expects, so that what a test
// recorded and what it expects compare as the same text.
//
//   EXPECT_EQ(LineOf(calls[0]), ItemLine(SO_EMIT_VECTOR_OBJECT, VO_RECT, {20, 10, 40, 30}));
#ifndef RAZORI_TESTS_SUPPORT_EXPECTED_LINES_H
#define RAZORI_TESTS_SUPPORT_EXPECTED_LINES_H

#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/session.h"

namespace razori::test {

// A vector object or attribute (`routine` SO_EMIT_VECTOR_OBJECT or
// SO_EMIT_VECTOR_ATTRIBUTE) whose record is `words`, 32 bits each; no words:
// size 0 and no record.
std::string ItemLine(int32_t routine, uint32_t code, std::initializer_list<int64_t> words);
// An output call that passes numbers only.
std::string CallLine(int32_t routine, std::initializer_list<uint32_t> args);
// The line of a recorded call, a break's answer taken as 0: what the host
// answers is the test's choice, not the filter's output.
std::string LineOf(const host::Event& event);

}  // namespace razori::test

#endif
