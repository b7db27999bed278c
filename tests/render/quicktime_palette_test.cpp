// The colour table of a QuickTime image description, as the decoder's
// palette: a device table (ctFlags bit 15) takes its entries in order, and
// one that claims more entries than an 8-bit palette holds keeps the first
// 256 and drops the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/cairo/quicktime_decoder.h"

namespace razori::test {
namespace {

void PutWord(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

TEST(QuickTimePalette, DeviceTableLongerThanThePaletteKeepsItsFirstEntries) {
    // The description from idSize on: 86 fixed bytes (clutID 0 at 84), then
    // ctSeed, ctFlags, ctSize and the entries (value, red, green, blue).
    constexpr size_t kFixed = 86;
    constexpr uint32_t kEntries = 1000;
    std::vector<uint8_t> description(kFixed + 8 + kEntries * 8, 0);
    PutWord(description, kFixed + 4, 0x8000);  // a device table
    PutWord(description, kFixed + 6, kEntries - 1);
    for (uint32_t i = 0; i < kEntries; ++i) {
        size_t at = kFixed + 8 + i * 8;
        uint16_t red = i == 0 ? 0xFFFF : 0, green = i == 1 ? 0xFFFF : 0, blue = i > 1 ? 0xFFFF : 0;
        PutWord(description, at + 2, red);
        PutWord(description, at + 4, green);
        PutWord(description, at + 6, blue);
    }
    const std::vector<uint8_t> data = {0, 1, 2, 255};
    render::QuickTimeSource source;
    source.codecType = 0x72617720;  // 'raw '
    source.width = 4;
    source.height = 1;
    source.depth = 8;
    source.description = description;
    source.data = data;
    std::string error;
    std::shared_ptr<render::Image> image = render::DecodeQuickTime(source, &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->width, 4);
    EXPECT_EQ(image->at(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image->at(1, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(image->at(2, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image->at(3, 0) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
}  // namespace razori::test
