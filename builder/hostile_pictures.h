// Pictures made to hurt a reader: each small on disk and built to make a
// careless renderer take gigabytes, minutes, or a crash. The tests convert
// them and check that every one ends within its budgets with an honest exit;
// the fuzzers start from them.
//
//   for (const HostilePicture& h : HostilePictures()) ... h.name, h.bytes ...
#ifndef RAZORI_BUILDER_HOSTILE_PICTURES_H
#define RAZORI_BUILDER_HOSTILE_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace razori::test {

struct HostilePicture {
    std::string name;  // a file name without extension: "glyph-32767"
    std::string what;  // one line: what it is made of
    std::vector<uint8_t> bytes;
};

// One LongText 'A' at text size `size` (32767: a glyph larger than any
// raster a side).
std::vector<uint8_t> HugeGlyphPicture(uint16_t size = 32767);
// 94 glyphs at text size 16000, all far below the page.
std::vector<uint8_t> OffPageGlyphsPicture();
// A FillPixPat of `side` x `side` one-bit pixels (rows that really hold
// them) used by `fills` rectangle fills.
std::vector<uint8_t> HugePixPatPicture(uint16_t side = 8192, int fills = 40);
// A PackBitsRect that claims 8192 x 8192 one-bit pixels whose rows are all
// empty (a byte count of 0 each).
std::vector<uint8_t> EmptyRowsBitmapPicture();
// The same header with no row data at all: the file ends after it.
std::vector<uint8_t> NoRowsBitmapPicture();
// `count` CompressedQuickTime 'rle ' images of 8192 x 8192 pixels, each with
// 24 bytes of data.
std::vector<uint8_t> ShortQuickTimeRlePicture(int count = 200);
// A 7000-unit frame with one 8 x 8 pixmap stretched over it in addOver.
std::vector<uint8_t> StretchedAddOverPicture();
// A clip region of 8,080 rectangles, then `fills` fills of the whole frame.
std::vector<uint8_t> ManyClipRectsPicture(int fills = 40000);
// A CompressedQuickTime 'png ' whose description says 16 x 16 and whose PNG
// says 16000 x 16000.
std::vector<uint8_t> LyingPngQuickTimePicture();
// Red and blue rectangles with a QuickTime 'raw ' image between them whose
// matrix is all zeros.
std::vector<uint8_t> ZeroMatrixQuickTimePicture();

// All of the above, by name, each at the size that hurt before.
std::vector<HostilePicture> HostilePictures();

}  // namespace razori::test

#endif
