// Test images: a deterministic pattern of pixels in one of QuickDraw's pixel
// forms, written into a picture as a bitmap opcode, together with the colours
// the filter should hand over for it.
#ifndef RAZORI_TESTS_BITMAP_TEST_IMAGES_H
#define RAZORI_TESTS_BITMAP_TEST_IMAGES_H

#include <cstdint>
#include <ostream>

#include "tests/bitmap/bitmap_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {

enum class PixelForm {
    kOneBit,    // a BitMap: no pixmap fields, 0 white, 1 black
    kIndexed,   // a PixMap of 1, 2, 4 or 8 bits per pixel with a colour table
    kDirect16,  // xRRRRRGG GGGBBBBB
    kDirect32,  // x (or alpha) R G B
};

struct ImageSpec {
    const char* name;
    int version;
    FileHeader header;
    uint16_t opcode;  // kBitsRect ... kDirectBitsRgn
    PixelForm form;
    uint16_t pixelSize;  // indexed forms; direct forms imply theirs
    uint16_t width;
    uint16_t height;
    bool packed;              // PackBits rows (packType 0 indexed, 3 or 4 direct) or plain ones
    uint16_t cmpCount = 3;    // 32-bit direct: 3, or 4 with an alpha plane
    bool byteCounts = false;  // packed rows' counts one byte whatever rowBytes says
};
inline void PrintTo(const ImageSpec& spec, std::ostream* os) { *os << spec.name; }

struct TestPicture {
    Bytes file;
    uint16_t fileId = 0;
    RgbImage expected;  // the colours the filter should hand over
};

// The file id under which a picture of this version and file header opens.
uint16_t PictureFileId(int version, FileHeader header);

// A picture with the image as its only drawing, placed at the frame.
TestPicture MakePicture(const ImageSpec& spec);

// The image's bitmap opcode alone (appended to a picture being built).
// Returns the colours expected for it.
RgbImage AddBitmap(PictBuilder& b, const ImageSpec& spec, QdRect at);

// PackBits on 16-bit pixels, high byte first, as packing 3 stores them.
Bytes PackPixels16(const std::vector<uint16_t>& row);

}  // namespace razori::test

#endif
