// QuickTime images: the compressed data of a CompressedQuickTime opcode,
// decoded with FFmpeg's libavcodec by the codec type of the image
// description:
//
//   jpeg  Photo - JPEG            mjpa, mjpb  Motion JPEG A and B
//   png   PNG                     tiff        TIFF
//   WRLE  BMP (the pixels of a Windows bitmap; its file header is made here)
//   gif   GIF                     cvid        Cinepak
//   rpza  Apple Video             smc         Graphics
//   rle   Animation               8BPS        Planar RGB
//   h261  H.261                   h263        H.263
//   SVQ1  Sorenson Video          SVQ3        Sorenson Video 3
//   raw   raw pixels (1-32 bits, grey 33-40)
//   2vuy, yuv2, yuvs  raw component video (4:2:2)
//
// Indexed pixels take the description's own colour table when it has one
// (clutID 0), else QuickTime's standard table of the depth; grey depths
// (33-40) a ramp from white to black. PNG, TIFF and GIF images keep their
// transparency; the others are opaque (the alpha byte of 32-bit raw pixels
// is not QuickTime's to use).
#ifndef RAZORI_RENDERER_CAIRO_QUICKTIME_DECODER_H
#define RAZORI_RENDERER_CAIRO_QUICKTIME_DECODER_H

#include <cstdint>
#include <memory>
#include <string>

#include "renderer/core/quicktime.h"

namespace razori::render {

// The extension a file of the compressed data as they are gets: "jpg",
// "png", "tif", "gif" for the codecs whose data are such files; else the
// codec type, trimmed and lower-cased ("cvid", "rpza", "h263", "wrle").
std::string CompressedDataExtension(uint32_t codecType);

// The decoded image (opaque unless the codec keeps transparency), or null
// with the reason in *error (which names the codec by its four
// characters). The data are checked first (QuickTimeDataProblem). Builds
// without libavcodec decode nothing and say so.
std::shared_ptr<Image> DecodeQuickTime(const QuickTimeSource& source, std::string* error,
                                       QuickTimeFlaws* flaws = nullptr);

}  // namespace razori::render

#endif
