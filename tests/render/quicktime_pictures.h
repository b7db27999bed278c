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
// white) encoded: AV_CODEC_ID_PNG from 8-bit grey, a video encoder from
// 4:2:0 YCbCr, as H.263 takes it. Empty if the encoder is missing or
// refuses the size.
std::vector<uint8_t> EncodeGrey(AVCodecID id, int width, int height,
                                uint8_t (*light)(int x, int y));

extern const int32_t kIdentityMatrix[9];

// An image description (86 bytes, no colour table) and the data after it.
std::vector<uint8_t> DescribedImage(const char (&codec)[5], uint16_t width, uint16_t height,
                                    uint16_t depth, const std::vector<uint8_t>& data);

// CompressedQuickTime (0x8200): version, matrix, no matte, ditherCopy, the
// source rectangle, accuracy, no mask, then an image description of a
// `width` x `height` (16 x 16 unless given), 24-bit image of `codec` and the
// data.
void CompressedQuickTime(PictBuilder& p, const char (&codec)[5], const std::vector<uint8_t>& data,
                         QdRect source, const int32_t (&matrix)[9] = kIdentityMatrix,
                         uint16_t width = 16, uint16_t height = 16);

// UncompressedQuickTime (0x8201): version, the identity matrix and a
// matte (a described image) over `matteRect`; the image itself is the
// bitmap opcode the caller writes next.
void UncompressedQuickTime(PictBuilder& p, const std::vector<uint8_t>& describedMatte,
                           QdRect matteRect);

}  // namespace razori::test

#endif
