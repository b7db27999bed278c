// QuickTime images for the renderer's tests: a small picture encoded with
// libavcodec's own encoders, and the CompressedQuickTime opcode that carries
// it.
#ifndef RAZORI_TESTS_RENDER_QUICKTIME_PICTURES_H
#define RAZORI_TESTS_RENDER_QUICKTIME_PICTURES_H

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <vector>

#include "support/pict_builder.h"

namespace razori::test {

// The colour 0xRRGGBB at (x, y) of a 16 x 16 image in four quadrants: red,
// green / blue, white.
uint32_t Quadrant(int x, int y);

// That image encoded: AV_CODEC_ID_MJPEG (baseline JPEG, from full-range
// 4:4:4 YCbCr) or AV_CODEC_ID_PNG (from RGB). Empty if the encoder is missing.
std::vector<uint8_t> EncodeQuadrants(AVCodecID id);

// A grey image of `width` x `height` (luma by `light`, 0 black to 255
// white) encoded with a video encoder that takes 4:2:0 YCbCr, as H.263
// does. Empty if the encoder is missing or refuses the size.
std::vector<uint8_t> EncodeGrey(AVCodecID id, int width, int height,
                                uint8_t (*light)(int x, int y));

extern const int32_t kIdentityMatrix[9];

// CompressedQuickTime (0x8200): version, matrix, no matte, ditherCopy, the
// source rectangle, accuracy, no mask, then an image description of a
// `width` x `height` (16 x 16 unless given), 24-bit image of `codec` and the
// data.
void CompressedQuickTime(PictBuilder& p, const char (&codec)[5], const std::vector<uint8_t>& data,
                         QdRect source, const int32_t (&matrix)[9] = kIdentityMatrix,
                         uint16_t width = 16, uint16_t height = 16);

}  // namespace razori::test

#endif
