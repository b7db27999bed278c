// The QuickTime opcodes of pictures, written around data the caller
// brings: CompressedQuickTime (0x8200) with its image description, and
// UncompressedQuickTime (0x8201) with a matte.
#ifndef RAZORI_BUILDER_QUICKTIME_OPCODES_H
#define RAZORI_BUILDER_QUICKTIME_OPCODES_H

#include <cstdint>
#include <vector>

#include "builder/pict_builder.h"
#include "razori/razori.h"

namespace razori::test {

extern const int32_t kIdentityMatrix[9];

// An image description (86 bytes, no colour table) and the data after it.
std::vector<uint8_t> DescribedImage(const char (&codec)[5], uint16_t width, uint16_t height,
                                    uint16_t depth, const std::vector<uint8_t>& data);

// CompressedQuickTime (0x8200): version, matrix, no matte, the mode
// (ditherCopy unless given), the source rectangle, accuracy, no mask, then
// an image description of a `width` x `height` (16 x 16 unless given),
// 24-bit image of `codec` and the data.
void CompressedQuickTime(PictBuilder& p, const char (&codec)[5], const std::vector<uint8_t>& data,
                         QdRect source, const int32_t (&matrix)[9] = kIdentityMatrix,
                         uint16_t width = 16, uint16_t height = 16,
                         uint16_t mode = RAZORI_MODE_DITHER | RAZORI_MODE_SRC_COPY);

// UncompressedQuickTime (0x8201): version, the identity matrix and a
// matte (a described image) over `matteRect`; the image itself is the
// bitmap opcode the caller writes next.
void UncompressedQuickTime(PictBuilder& p, const std::vector<uint8_t>& describedMatte,
                           QdRect matteRect);

}  // namespace razori::test

#endif
