// PictBuilder: assembles QuickDraw pictures (PICT 1 and 2) byte by byte for
// tests.
//
//   PictBuilder pict(2, FileHeader::k512);     // version, file header form
//   pict.Begin({0, 0, 100, 200});              // size word, frame, version opcodes
//   pict.RGBFgCol(0xFFFF, 0, 0).RectOp(kPaintRect, {10, 10, 50, 60});
//   std::vector<uint8_t> file = pict.End();    // OpEndPic, size word filled
//
// Rectangles are QdRect {top, left, bottom, right}, the order in which
// QuickDraw stores them; points are (v, h), likewise.
//
// Opcodes: Op() writes one byte in version 1 and two in version 2. In
// version 2 every opcode starts at an even position; Op() first pads with a
// zero byte when the next byte would be at an odd position. The position is
// counted in the whole file (file header included), as the filter counts its
// input positions.
//
// Every emitter (Op, Byte, Word, ... and the opcode helpers) begins the
// picture with the default Begin() if no Begin form was called yet. The Begin
// forms:
//   Begin(frame)                    version 1: 11 01; version 2: 00 11 02 FF 0C 00
//                                   and the 24 bytes of a version -1 header
//   BeginExtended(frame, source)    version 2 only: the extended (-2) header
//                                   with the source rectangle and 72 dpi
//   BeginFrameOnly(frame)           size word and frame; the caller writes what follows
//   BeginRaw()                      nothing: the caller writes the picture itself
//                                   (no size word is filled in then)
//
// End() appends OpEndPic (0xFF, or 0x00FF at an even position) and returns
// the file; Build() returns the file so far, without OpEndPic (a truncated
// picture). Both fill the size word with the low 16 bits of the picture's
// length (from the picture's first byte, the file header not counted).
#ifndef RAZORI_BUILDER_PICT_BUILDER_H
#define RAZORI_BUILDER_PICT_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace razori::test {

struct QdRect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

struct QdPoint {
    int16_t v = 0;
    int16_t h = 0;
};

// What stands before the picture in the file.
enum class FileHeader {
    kNone,  // file id 5004: the picture from position 0
    k512,   // file ids 1510 and 1506: 512 zero bytes
    k640,   // file id 1506 behind a further 128 bytes: 640 zero bytes
};

// Opcode numbers (version-2 values; in version 1 the low byte is written).
enum PictOpcode : uint16_t {
    kNOP = 0x00,
    kClip = 0x01,
    kBkPat = 0x02,
    kTxFont = 0x03,
    kTxFace = 0x04,
    kTxMode = 0x05,
    kSpExtra = 0x06,
    kPnSize = 0x07,
    kPnMode = 0x08,
    kPnPat = 0x09,
    kFillPat = 0x0A,
    kOvSize = 0x0B,
    kOrigin = 0x0C,
    kTxSize = 0x0D,
    kFgColor = 0x0E,
    kBkColor = 0x0F,
    kTxRatio = 0x10,
    kVersionOp = 0x11,
    kBkPixPat = 0x12,
    kPnPixPat = 0x13,
    kFillPixPat = 0x14,
    kPnLocHFrac = 0x15,
    kChExtra = 0x16,
    kRGBFgCol = 0x1A,
    kRGBBkCol = 0x1B,
    kHiliteMode = 0x1C,
    kHiliteColor = 0x1D,
    kDefHilite = 0x1E,
    kOpColor = 0x1F,
    kLine = 0x20,
    kLineFrom = 0x21,
    kShortLine = 0x22,
    kShortLineFrom = 0x23,
    kLongText = 0x28,
    kDHText = 0x29,
    kDVText = 0x2A,
    kDHDVText = 0x2B,
    kFontName = 0x2C,
    kLineJustify = 0x2D,
    kGlyphState = 0x2E,
    // Shapes: kind + verb (0 frame, 1 paint, 2 erase, 3 invert, 4 fill);
    // kind + 8 + verb is the "same" form without data.
    kFrameRect = 0x30,
    kPaintRect = 0x31,
    kEraseRect = 0x32,
    kInvertRect = 0x33,
    kFillRect = 0x34,
    kFrameSameRect = 0x38,
    kFrameRRect = 0x40,
    kPaintRRect = 0x41,
    kFrameOval = 0x50,
    kPaintOval = 0x51,
    kFrameArc = 0x60,
    kPaintArc = 0x61,
    kFramePoly = 0x70,
    kPaintPoly = 0x71,
    kFrameRgn = 0x80,
    kPaintRgn = 0x81,
    kBitsRect = 0x90,
    kBitsRgn = 0x91,
    kPackBitsRect = 0x98,
    kPackBitsRgn = 0x99,
    kDirectBitsRect = 0x9A,
    kDirectBitsRgn = 0x9B,
    kShortComment = 0xA0,
    kLongComment = 0xA1,
    kOpEndPic = 0xFF,
    kHeaderOp = 0x0C00,
};

// One colour-table entry of a pixmap: value, then 16-bit red, green, blue.
struct ColorSpec {
    uint16_t value = 0;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// A bitmap or pixmap as the bitmap opcodes carry it. With pixelSize 0 it is a
// one-bit BitMap (rowBytes without the pixmap flag, no pixmap fields, no
// colour table); otherwise a PixMap with the fields below. `rows` are written
// as given: with `packed` each row gets its byte count first (one byte when
// rowBytes <= 250, else a word), as PackBits rows are stored; without it the
// rows are written bare. Use PackBits() to pack a row.
struct PixMapSpec {
    uint16_t rowBytes = 0;  // without the pixmap flag 0x8000; the builder sets it
    QdRect bounds;
    uint16_t pixelSize = 0;  // 0: a one-bit BitMap
    uint16_t packType = 0;
    uint32_t packSize = 0;
    uint16_t pixelType = 0;  // 0 indexed, 16 direct
    uint16_t cmpCount = 1;
    uint16_t cmpSize = 1;
    std::vector<ColorSpec> colors;  // indexed pixmaps only (not for DirectBits)
    QdRect source;
    QdRect destination;
    uint16_t mode = 0;  // transfer mode
    // Written for the *Rgn forms: the mask region's bounding box, then its
    // scan lines (none: a rectangular region).
    QdRect maskRegion;
    std::vector<uint8_t> maskLines;
    bool packed = false;
    // Packed rows' counts as one byte whatever rowBytes says, as ImageMagick
    // writes them for rows it packs into 200 bytes or fewer (250 in its
    // later versions).
    bool byteCounts = false;
    std::vector<std::vector<uint8_t>> rows;
};

// PackBits encoding of one row: runs of three or more equal bytes become a
// repeat, the rest literal runs of up to 128 bytes.
std::vector<uint8_t> PackBits(const std::vector<uint8_t>& row);

class PictBuilder {
public:
    explicit PictBuilder(int version = 2, FileHeader header = FileHeader::kNone);

    // ---- the picture's beginning (see above); each may be called once, first.
    PictBuilder& Begin(QdRect frame = {0, 0, 100, 100});
    PictBuilder& BeginExtended(QdRect frame, QdRect source, uint32_t hRes = 72u << 16,
                               uint32_t vRes = 72u << 16);
    PictBuilder& BeginFrameOnly(QdRect frame);
    PictBuilder& BeginRaw();

    // ---- generic emitters
    PictBuilder& Op(uint16_t opcode);  // 1 byte (v1) or 2 bytes after padding (v2)
    PictBuilder& Byte(uint8_t value);
    PictBuilder& Word(uint16_t value);  // big-endian
    PictBuilder& Long(uint32_t value);
    PictBuilder& Bytes(const std::vector<uint8_t>& bytes);
    PictBuilder& Bytes(std::initializer_list<uint8_t> bytes);
    PictBuilder& Text(std::string_view text);  // the characters, no count
    PictBuilder& Rect(QdRect r);               // top, left, bottom, right
    PictBuilder& Rect(int16_t top, int16_t left, int16_t bottom, int16_t right);
    PictBuilder& Point(int16_t v, int16_t h);
    PictBuilder& Pad();  // v2: one zero byte if the position is odd
    // A region: size word (10 + extra), bounding box, extra bytes.
    PictBuilder& Region(QdRect box, const std::vector<uint8_t>& extra = {});
    PictBuilder& Pattern(const uint8_t (&pattern)[8]);

    // ---- state opcodes
    PictBuilder& ClipRect(QdRect r);  // Clip with a rectangular region
    PictBuilder& BkPat(const uint8_t (&pattern)[8]);
    PictBuilder& PnPat(const uint8_t (&pattern)[8]);
    PictBuilder& FillPat(const uint8_t (&pattern)[8]);
    PictBuilder& TxFont(uint16_t font);
    PictBuilder& TxFace(uint8_t face);
    PictBuilder& TxSize(uint16_t size);
    PictBuilder& PnSize(int16_t v, int16_t h);
    PictBuilder& PnMode(uint16_t mode);
    PictBuilder& OvSize(int16_t v, int16_t h);
    PictBuilder& Origin(int16_t dh, int16_t dv);
    PictBuilder& FgColor(uint32_t color);  // QuickDraw's old colour numbers
    PictBuilder& BkColor(uint32_t color);
    PictBuilder& RGBFgCol(uint16_t red, uint16_t green, uint16_t blue);
    PictBuilder& RGBBkCol(uint16_t red, uint16_t green, uint16_t blue);
    PictBuilder& HiliteColor(uint16_t red, uint16_t green, uint16_t blue);

    // ---- lines and shapes
    PictBuilder& Line(QdPoint from, QdPoint to);
    PictBuilder& LineFrom(QdPoint to);
    PictBuilder& ShortLine(QdPoint from, int8_t dh, int8_t dv);
    PictBuilder& ShortLineFrom(int8_t dh, int8_t dv);
    PictBuilder& RectOp(uint16_t opcode, QdRect r);  // rect, rrect and oval families
    PictBuilder& ArcOp(uint16_t opcode, QdRect r, int16_t startAngle, int16_t arcAngle);
    // A polygon: size word (10 + 4 n), its bounding box, then the points.
    PictBuilder& PolyOp(uint16_t opcode, const std::vector<QdPoint>& points);
    PictBuilder& RgnOp(uint16_t opcode, QdRect box, const std::vector<uint8_t>& extra = {});

    // ---- text
    PictBuilder& LongText(int16_t v, int16_t h, std::string_view text);
    PictBuilder& DHText(uint8_t dh, std::string_view text);
    PictBuilder& DVText(uint8_t dv, std::string_view text);
    PictBuilder& DHDVText(uint8_t dh, uint8_t dv, std::string_view text);
    PictBuilder& FontName(uint16_t font, std::string_view name);

    // ---- comments
    PictBuilder& ShortComment(uint16_t kind);
    PictBuilder& LongComment(uint16_t kind, const std::vector<uint8_t>& data);

    // ---- bitmaps: BitsRect/PackBitsRect (and their Rgn forms) with a BitMap
    // or an indexed PixMap; DirectBitsRect/Rgn with a direct PixMap (the
    // base address 0x000000FF first, no colour table).
    PictBuilder& BitsOp(uint16_t opcode, const PixMapSpec& map);

    // ---- the end
    std::vector<uint8_t> End();    // OpEndPic, then the file
    std::vector<uint8_t> Build();  // the file so far

    // Absolute file position of the next byte written.
    std::size_t Position() const { return out_.size(); }
    // Where the picture's first byte (its size word) stands in the file.
    std::size_t PictureStart() const { return pictureStart_; }
    int Version() const { return version_; }

private:
    PictBuilder& EnsureBegun();
    PictBuilder& SizeAndFrame(QdRect frame);
    PictBuilder& CountedText(std::string_view text);  // count byte, characters
    PictBuilder& PixMapFields(const PixMapSpec& map);

    int version_;
    std::size_t pictureStart_;
    bool begun_ = false;
    bool hasSizeWord_ = false;
    std::vector<uint8_t> out_;
};

}  // namespace razori::test

#endif
