/*
 * Checks a pattern definition from its arguments through the record's header to its rows, stopping
 * early where a later step would read something absent.
 */
#include "tests/support/expected_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace razori::test {

void ExpectPatternDefinition(const host::Event& define, std::span<const uint8_t> pattern) {
    ASSERT_EQ(pattern.size(), 8u);
    EXPECT_EQ(define.args, (std::vector<uint32_t>{1, 40, 1}));
    std::optional<PatternRecord> record = define.recordAs<PatternRecord>();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->one, 1u);
    EXPECT_EQ(record->width, 8u);
    EXPECT_EQ(record->height, 8u);
    EXPECT_EQ(record->bytesPerRow, 2u);
    EXPECT_EQ(record->planes, 1u);
    EXPECT_EQ(record->bitsPerPixel, 1u);
    for (size_t row = 0; row < 8; ++row) {
        // A row of 0xAA must arrive as 0x55. The cast is needed because ~ promotes the byte to int
        // and sets the upper bits.
        EXPECT_EQ(record->rows[row][0], static_cast<uint8_t>(~pattern[row])) << "row " << row;
        EXPECT_EQ(record->rows[row][1], 0xFF) << "row " << row;
    }
}

}  // namespace razori::test
