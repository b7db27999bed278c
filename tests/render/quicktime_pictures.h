// QuickTime images for the renderer's tests: a small picture encoded with
// libavcodec's own encoders (the opcodes that carry them are in
// support/quicktime_opcodes.h).
#ifndef RAZORI_TESTS_RENDER_QUICKTIME_PICTURES_H
#define RAZORI_TESTS_RENDER_QUICKTIME_PICTURES_H

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <vector>

#include "builder/pict_builder.h"
#include "builder/quicktime_opcodes.h"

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

}  // namespace razori::test

#endif
