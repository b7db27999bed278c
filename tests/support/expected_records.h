// Expectations on records the filter hands the host, checked field by field
// where a test needs more than the record's trace line.
#ifndef RAZORI_TESTS_SUPPORT_EXPECTED_RECORDS_H
#define RAZORI_TESTS_SUPPORT_EXPECTED_RECORDS_H

#include <cstdint>
#include <span>

#include "host/session.h"

namespace razori::test {

// An SODefinePattern call of the eight bytes of a QuickDraw Pattern: its
// arguments and the 8 x 8 one-bit record, rows inverted and padded to a
// word with 0xFF.
void ExpectPatternDefinition(const host::Event& define, std::span<const uint8_t> pattern);

}  // namespace razori::test

#endif
