// Writes the fuzz targets' seed inputs:
//
//   fuzz_seeds OUT [CORPUS]
//
// OUT/picture, OUT/bitmap and OUT/resume get pictures of every opcode family
// built with the test picture builder (versions 1 and 2, with and without the
// file header, whole and cut short), the bitmap opcodes inside them, and,
// when CORPUS is given, every file under it with its embedded graphics cut
// out as bitmap streams. Each file is prefixed with a few sets of host
// choices (see fuzz/stream_runs.h).
//
// OUT/render gets the hostile test pictures, the demo picture, some of the
// built pictures, one of every transfer mode under a clip region, a few
// bitmap streams and the corpus files that fit libFuzzer's input length,
// each prefixed with the choice of a few outputs (see fuzz/render_input.h).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/render_input.h"
#include "fuzz/stream_runs.h"
#include "razori/razori.h"
#include "builder/hostile_pictures.h"
#include "builder/pict_builder.h"
#include "support/container_writer.h"

namespace fs = std::filesystem;
using razori::test::ColorSpec;
using razori::test::FileHeader;
using razori::test::PictBuilder;
using razori::test::PixMapSpec;
using razori::test::QdPoint;
using razori::test::QdRect;
using Bytes = std::vector<uint8_t>;
namespace op = razori::test;

namespace {

// One seed before its host choices are added. The name becomes the stem of the output file names,
// and fileId decides in WriteSeeds whether the bytes go to the picture or the bitmap target.
struct Picture {
    std::string name;
    uint16_t fileId;
    Bytes bytes;
};

// ------------------------------------------------------------ the pictures

constexpr uint8_t kGray[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kBlack[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kWhite[8] = {};
// Top, left, bottom, right, as in QuickDraw: 50 high and 70 wide.
constexpr QdRect kBox{10, 20, 60, 90};

// Changes one piece of drawing state after another and paints a rectangle at the end, so that the
// state is put to use. Operands written with Word and Long must match the size the opcode calls
// for, or the reader takes the remainder for opcodes.
void StateOpcodes(PictBuilder& b) {
    b.ClipRect({0, 0, 100, 100}).BkPat(kGray).TxFont(21).TxFace(5).Op(op::kTxMode).Word(1);
    // Space extra is a 16.16 fixed-point number, here 3.0.
    b.Op(op::kSpExtra).Long(0x00030000).PnSize(3, 3).PnMode(10).PnPat(kGray).FillPat(kBlack);
    b.OvSize(8, 12).Origin(5, -7).TxSize(14).FgColor(205).BkColor(30);
    b.Op(op::kTxRatio).Word(2).Word(1).Word(1).Word(1);
    b.RGBFgCol(0xFFFF, 0x8000, 0).RGBBkCol(0, 0, 0xFFFF).Op(op::kHiliteMode);
    b.HiliteColor(0x1000, 0x2000, 0x3000).Op(op::kDefHilite);
    b.Op(op::kOpColor).Word(1).Word(2).Word(3).Op(op::kPnLocHFrac).Word(0x8000);
    b.Op(op::kChExtra).Word(2).PnPat(kWhite).FillPat(kGray);
    b.RectOp(op::kPaintRect, kBox);
}

// Mixes lines that carry their start with ones that go on from the pen position, so the order is
// part of the test input.
void Lines(PictBuilder& b) {
    b.Line({1, 2}, {30, 40}).LineFrom({50, 60}).ShortLine({5, 5}, -3, 7).ShortLineFrom(4, -4);
    b.ShortComment(180).Line({0, 0}, {9, 9}).ShortComment(181).LineFrom({1, 1});
}

void Shapes(PictBuilder& b) {
    // Rectangles, rounded rectangles and ovals share one layout: base plus 0 to 4 is frame, paint,
    // erase, invert and fill.
    for (uint16_t base : {0x30, 0x40, 0x50}) {
        for (uint16_t verb = 0; verb < 5; ++verb)
            b.RectOp(static_cast<uint16_t>(base + verb), kBox);
        // Eight above each verb is its "same shape" form, for example 0x38 for 0x30. It has no
        // operands and reuses the last rectangle, so it must follow the loop above.
        for (uint16_t verb = 0; verb < 5; ++verb) b.Op(static_cast<uint16_t>(base + 8 + verb));
    }
    for (uint16_t verb = 0; verb < 5; ++verb)
        b.ArcOp(static_cast<uint16_t>(0x60 + verb), kBox, static_cast<int16_t>(45 * verb), -120);
    // The same-arc form keeps the rectangle of the last arc but still carries its two angles.
    b.Op(0x68).Word(10).Word(300);
    b.Op(op::kHiliteMode).Op(op::kInvertRect).Rect(kBox);
}

// Makes any number of points that stay within 0 to 96 down and 0 to 112 across, inside the frame
// most pictures here use. Point 100 is (3, 22), as 700 % 113 is 22.
std::vector<QdPoint> Points(int count) {
    std::vector<QdPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({static_cast<int16_t>(i % 97), static_cast<int16_t>((i * 7) % 113)});
    return points;
}

void Polygons(PictBuilder& b) {
    b.PolyOp(op::kFramePoly, Points(5)).PolyOp(op::kPaintPoly, Points(128));
    // 0x78 frames the last polygon again and has no data, so a polygon has to come before it.
    b.PolyOp(0x72, Points(300)).PolyOp(0x74, Points(3)).Op(0x78);
    b.RgnOp(op::kFrameRgn, kBox).RgnOp(op::kPaintRgn, kBox, {0, 10, 0, 20, 0x7F, 0xFF}).Op(0x88);
    // An L of two rectangles, drawn and framed again by the same-region forms.
    const Bytes lLines = {0,  10,   0,    20, 0,  24, 0x7F, 0xFF, 0,  12,   0,    22,   0,
                          24, 0x7F, 0xFF, 0,  14, 0,  20,   0,    22, 0x7F, 0xFF, 0x7F, 0xFF};
    // The rectangle bounds the whole L. The two opcodes after it carry no region and work on this
    // one.
    b.PnSize(2, 2).RgnOp(0x84, {10, 20, 14, 24}, lLines).Op(0x88).Op(0x8B);
}

void Text(PictBuilder& b) {
    b.FontName(300, "Chicago").TxFont(300).TxSize(12).TxFace(3);
    // These three store small offsets from the previous text position, across, down or both, so
    // they need the LongText before them.
    b.LongText(40, 10, "Hello").DHText(20, "odd").DVText(12, "even").DHDVText(3, 4, "xy");
    b.LongComment(150, {0, 0, 0, 90}).LongText(50, 50, "turned").ShortComment(151);
    // Classic Mac OS gives font numbers from 16384 to the Japanese script, so the high bytes here
    // are read as two-byte characters. The second number in that range gets a name on the next
    // line.
    b.TxFont(16384 + 512).LongText(60, 10, "\x82\xa0\x82\xa2");
    b.FontName(16384, "Osaka").TxFont(16384).DHText(5, "\x93\xfa\x96\x7b");
    b.LongComment(100, {1, 2, 3}).LongText(70, 0, std::string("\x01\x7f\xd0 -", 5));
}

// Three rows of 16 pixels at one bit each. Two row bytes are below the eight at which QuickDraw
// starts packing, so the rows are stored as they are.
PixMapSpec OneBit() {
    PixMapSpec m;
    m.rowBytes = 2;
    m.bounds = m.source = m.destination = {0, 0, 3, 16};
    m.rows = {{0xF0, 0x0F}, {0xAA, 0x55}, {0x00, 0xFF}};
    return m;
}

// Builds a map with a colour table. Bounds, source and destination are the same, so nothing is
// scaled.
PixMapSpec Indexed(uint16_t pixelSize, uint16_t width, uint16_t height, bool packed) {
    PixMapSpec m;
    // Rounds the bits of a row up to whole 16-bit words: 9 pixels of 4 bits are 36 bits, (36 + 15)
    // / 16 is 3 words, so 6 bytes.
    m.rowBytes = static_cast<uint16_t>((width * pixelSize + 15) / 16 * 2);
    m.bounds = m.source =
        m.destination = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    m.pixelSize = pixelSize;
    m.cmpCount = 1;
    m.cmpSize = pixelSize;
    // Stops at 16 entries even for 8 bits a pixel. That is enough for the rows below: in the 20 x
    // 6 map the highest byte is 19 / 3 + 5 = 11.
    for (uint16_t i = 0; i < (1u << std::min<uint16_t>(pixelSize, 4)); ++i)
        m.colors.push_back({i, static_cast<uint16_t>(i * 4000),
                            static_cast<uint16_t>(65535 - i * 3000),
                            static_cast<uint16_t>(i * 1234)});
    // Rows shorter than eight bytes are stored raw whatever the opcode, so the caller's wish to
    // pack is dropped for them.
    m.packed = packed && m.rowBytes >= 8;
    for (uint16_t y = 0; y < height; ++y) {
        Bytes row(m.rowBytes);
        // Dividing by 3 repeats each value three times, which gives PackBits runs to work on, and
        // adding y makes the rows differ.
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<uint8_t>(x / 3 + y);
        m.rows.push_back(m.packed ? op::PackBits(row) : row);
    }
    return m;
}

// Builds a map that holds its colours directly, without a table. Pixels of 16 bits are written
// whole; those of 32 bits are split into one plane per component, except for pack type 2, which
// interleaves them.
PixMapSpec Direct(uint16_t pixelSize, uint16_t cmpCount, uint16_t width, uint16_t height,
                  uint16_t packType) {
    PixMapSpec m;
    m.rowBytes = static_cast<uint16_t>(width * (pixelSize / 8));
    m.bounds = m.source =
        m.destination = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    m.pixelSize = pixelSize;
    m.packType = packType;
    // Pixel type 16 is QuickDraw's mark for direct RGB.
    m.pixelType = 16;
    m.cmpCount = cmpCount;
    m.cmpSize = pixelSize == 16 ? 5 : 8;
    // Type 0 means the default packing for the depth, and 3 and 4 are the packed forms for 16 and
    // 32 bits. Types 1 and 2 are raw.
    m.packed = packType == 0 || packType >= 3;
    for (uint16_t y = 0; y < height; ++y) {
        Bytes row;
        if (pixelSize == 16) {
            for (uint16_t x = 0; x < width; ++x) {
                // Masks to 15 bits, five for each colour, with the unused top bit clear.
                uint16_t v = static_cast<uint16_t>((x * 3 + y * 5) & 0x7FFF);
                row.push_back(static_cast<uint8_t>(v >> 8));
                row.push_back(static_cast<uint8_t>(v));
            }
            if (m.packed) {
                // Runs of 16-bit pixels: one literal run per row.
                Bytes packedRow{static_cast<uint8_t>(width - 1)};
                // The count byte already in place is the number of units less one, and a unit is a
                // whole pixel here: 12 pixels give 11, followed by 24 bytes. A literal run holds
                // at most 128 units, which limits the width.
                packedRow.insert(packedRow.end(), row.begin(), row.end());
                row = packedRow;
            }
        } else {
            // One row holds all of its first component, then all of the second, and so on: 10
            // pixels with 3 components make 30 bytes.
            Bytes planes;
            for (uint16_t c = 0; c < cmpCount; ++c)
                for (uint16_t x = 0; x < width; ++x)
                    planes.push_back(static_cast<uint8_t>(x * 9 + c * 70 + y));
            row = packType == 4 || packType == 0 ? op::PackBits(planes) : planes;
            // Replaces the planes with three bytes a pixel, leaving out the pad byte. The row
            // bytes follow suit, so 7 pixels take 21 and not 28.
            if (packType == 2) {
                row.clear();
                for (uint16_t x = 0; x < width; ++x)
                    for (uint16_t c = 0; c < 3; ++c)
                        row.push_back(static_cast<uint8_t>(x + c * 50 + y));
                m.rowBytes = static_cast<uint16_t>(3 * width);
            }
        }
        m.rows.push_back(row);
    }
    return m;
}

// The bitmap opcodes, as (opcode, map) pairs; version 1 takes the one-bit ones.
std::vector<std::pair<uint16_t, PixMapSpec>> BitmapOpcodes(int version) {
    std::vector<std::pair<uint16_t, PixMapSpec>> list = {{op::kBitsRect, OneBit()},
                                                         {op::kBitsRgn, OneBit()}};
    // 80 pixels make 10 row bytes, enough to be packed, so version 1 gets a packed map as well.
    PixMapSpec packedOneBit = OneBit();
    packedOneBit.rowBytes = 10;
    packedOneBit.bounds = packedOneBit.source = packedOneBit.destination = {0, 0, 2, 80};
    packedOneBit.packed = true;
    packedOneBit.rows = {op::PackBits(Bytes(10, 0x0F)), op::PackBits(Bytes(10, 0x3C))};
    list.push_back({op::kPackBitsRect, packedOneBit});
    // Colour tables and direct pixels below belong to version 2.
    if (version == 1) return list;
    list.push_back({op::kPackBitsRect, Indexed(8, 20, 6, true)});
    list.push_back({op::kPackBitsRgn, Indexed(8, 20, 4, true)});
    list.push_back({op::kPackBitsRect, Indexed(2, 40, 3, true)});
    // Six row bytes are too few to pack, so a PackBits opcode holds raw rows here.
    list.push_back({op::kPackBitsRect, Indexed(4, 9, 3, false)});
    list.push_back({op::kBitsRect, Indexed(1, 30, 2, false)});
    list.push_back({op::kDirectBitsRect, Direct(16, 3, 12, 4, 0)});
    list.push_back({op::kDirectBitsRect, Direct(32, 3, 10, 3, 0)});
    list.push_back({op::kDirectBitsRect, Direct(32, 4, 10, 3, 4)});
    list.push_back({op::kDirectBitsRgn, Direct(32, 3, 7, 2, 2)});
    list.push_back({op::kDirectBitsRect, Direct(16, 3, 3, 2, 1)});
    return list;
}

void Bitmaps(PictBuilder& b) {
    // Asks the builder for its version, so the family fits either kind of picture.
    for (const auto& [opcode, map] : BitmapOpcodes(b.Version())) b.BitsOp(opcode, map);
}

// BkPixPat, PnPixPat and FillPixPat: a dither pattern and a full colour one.
void PixelPatterns(PictBuilder& b) {
    for (uint16_t opcode : {0x12, 0x13, 0x14}) {
        // Type 2 is the dither form: the plain pattern and then one RGB colour, with no pixel map.
        b.Op(opcode).Word(2).Pattern(kGray).Word(0xFFFF).Word(0).Word(0x8000);
        b.Op(opcode).Word(1).Pattern(kGray);
        // 8 pixels of 2 bits fill the 2 row bytes; the top bit marks a pixel map.
        b.Word(0x8002).Rect(0, 0, 8, 8);  // rowBytes with the pixmap flag, bounds
        b.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16).Word(0).Word(2).Word(1).Word(2);
        b.Long(0).Long(0).Long(0);
        // The table stores its count less one.
        b.Long(0).Word(0).Word(3);  // colour table: 4 entries
        for (uint16_t i = 0; i < 4; ++i)
            b.Word(i).Word(static_cast<uint16_t>(i * 20000)).Word(0).Word(0);
        // With 2 row bytes the rows are raw, one word each, and have no count byte in front.
        for (int row = 0; row < 8; ++row) b.Word(static_cast<uint16_t>(0x1B1B + row));
        b.RectOp(op::kFillRect, kBox);
    }
}

// Writes opcodes that a reader has to step over by size alone. Some have a fixed amount of data,
// others a length in front, so one wrong size throws off everything after it.
void Reserved(PictBuilder& b) {
    b.Op(0x17).Op(0x24).Word(4).Long(0).Op(0x2D).Bytes(Bytes(10, 1)).Op(0x2E).Word(2).Word(0);
    b.Op(0x2F).Word(2).Word(0).Op(0x35).Bytes(Bytes(8, 2)).Op(0x3D).Op(0x65).Bytes(Bytes(12, 3));
    // Polygon and region sizes count their own two bytes, so 6 covers the word and the four bytes
    // after it.
    b.Op(0x6D).Long(0).Op(0x75).Word(6).Long(0).Op(0x85).Word(2).Op(0x92).Word(1).Byte(0);
    b.Op(0xA2).Word(0).Op(0xB0).Op(0xD0).Long(3).Bytes({1, 2, 3});
    // These opcodes need two bytes, which version 1 doesn't have.
    if (b.Version() == 2) {
        // Below 0x8000 the data is twice the high byte: 2 bytes for 0x0100, 2 * 13 = 26 for 0x0D00
        // and 2 * 127 = 254 for 0x7F00.
        b.Op(0x0100).Word(0).Op(0x0D00).Bytes(Bytes(26, 0)).Op(0x7F00).Bytes(Bytes(254, 4));
        // 0x8000 has no data, while 0x8200 and 0xFFFF give a long length first.
        b.Op(0x8000).Op(0x8200).Long(4).Long(0).Op(0xFFFF).Long(2).Word(0);
    }
}

struct Family {
    // Part of the seed names, and also compared with "pixpats" to keep that family out of version
    // 1.
    const char* name;
    std::function<void(PictBuilder&)> write;
};

const std::vector<Family>& Families() {
    // Built on the first call and kept for the whole run, so the returned reference stays good.
    static const std::vector<Family> families = {
        {"state", StateOpcodes},    {"lines", Lines},       {"shapes", Shapes},
        {"polygons", Polygons},     {"text", Text},         {"bitmaps", Bitmaps},
        {"pixpats", PixelPatterns}, {"reserved", Reserved},
    };
    return families;
}

// Writes each family alone, whole and cut, and then all together, for each form. Two version 1
// forms with 7 families and three version 2 forms with 8 give 76 pictures; with five combined ones
// and the extended one that is 82.
std::vector<Picture> BuiltPictures() {
    std::vector<Picture> pictures;
    struct Form {
        int version;
        FileHeader header;
        // Has to agree with the version and header beside it, since it tells the reader where the
        // picture begins.
        uint16_t fileId;
        const char* name;
    };
    constexpr Form kForms[] = {
        {1, FileHeader::k512, RAZORI_FILE_PICT1, "v1-1510"},
        {2, FileHeader::k512, RAZORI_FILE_PICT2, "v2-1506"},
        {2, FileHeader::k640, RAZORI_FILE_PICT2, "v2-1506-640"},
        {1, FileHeader::kNone, RAZORI_FILE_PICT, "v1-5004"},
        {2, FileHeader::kNone, RAZORI_FILE_PICT, "v2-5004"},
    };
    for (const Form& form : kForms) {
        for (const Family& family : Families()) {
            // Pixel patterns are a version 2 feature.
            if (form.version == 1 && std::string(family.name) == "pixpats") continue;
            PictBuilder b(form.version, form.header);
            b.Begin({0, 0, 100, 120});
            family.write(b);
            Bytes whole = b.End();
            std::string name = std::string(form.name) + "-" + family.name;
            pictures.push_back({name, form.fileId, whole});
            // Cut short: the input ends inside the family's opcodes.
            Bytes cut(whole.begin(),
                      whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3));
            pictures.push_back({name + "-cut", form.fileId, cut});
        }
        // One picture for all families, so state set by one carries over into the next. The frame
        // begins at negative coordinates.
        PictBuilder all(form.version, form.header);
        all.Begin({-10, -10, 200, 300});
        for (const Family& family : Families())
            if (form.version == 2 || std::string(family.name) != "pixpats") family.write(all);
        pictures.push_back({std::string(form.name) + "-all", form.fileId, all.End()});
    }
    PictBuilder extended(2, FileHeader::kNone);
    extended.BeginExtended({0, 0, 50, 50}, {0, 0, 100, 100});
    Shapes(extended);
    pictures.push_back({"v2-5004-extended", RAZORI_FILE_PICT, extended.End()});
    return pictures;
}

// The bitmap opcodes alone, as 5015 streams hold them.
std::vector<Picture> BuiltBitmaps() {
    std::vector<Picture> bitmaps;
    for (int version : {1, 2}) {
        // The same opcode appears several times in the list, so a running number keeps the names
        // apart.
        int i = 0;
        for (const auto& [opcode, map] : BitmapOpcodes(version)) {
            PictBuilder b(version);
            b.BeginRaw().BitsOp(opcode, map);
            Bytes bytes = b.Build();
            std::string name = "v" + std::to_string(version) + "-op" + std::to_string(opcode) +
                               "-" + std::to_string(i++);
            bitmaps.push_back({name, RAZORI_FILE_EMBEDDED, bytes});
            Bytes cut(bytes.begin(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 3 / 4));
            bitmaps.push_back({name + "-cut", RAZORI_FILE_EMBEDDED, cut});
        }
    }
    return bitmaps;
}

// ------------------------------------------------------------- the corpus

uint16_t GuessFileId(const Bytes& f) {
    // Gives -1 past the end, which equals no byte, so short files fail the tests below without
    // being read out of range.
    auto at = [&](std::size_t i) -> int { return i < f.size() ? f[i] : -1; };
    // The version opcode follows the 2-byte size and the 8-byte frame, so it sits at 10, or at 522
    // behind a 512-byte header. Version 2 shows as 00 11 02 FF, version 1 as 11 01.
    if (at(522) == 0x00 && at(523) == 0x11 && at(524) == 0x02 && at(525) == 0xFF)
        return RAZORI_FILE_PICT2;
    if (at(522) == 0x11 && at(523) == 0x01) return RAZORI_FILE_PICT1;
    if ((at(10) == 0x11 && at(11) == 0x01) || (at(10) == 0x00 && at(11) == 0x11))
        return RAZORI_FILE_PICT;
    // Nothing matched; the file is still used, under this id.
    return RAZORI_FILE_PICT2;
}

std::vector<Picture> CorpusPictures(const fs::path& dir) {
    std::vector<Picture> pictures;
    std::error_code error;
    // With the error code, a folder that can't be opened gives an empty range instead of an
    // exception, and so no pictures.
    for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext == ".md" || ext == ".tsv" || ext == ".ppm") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string name = fs::relative(entry.path(), dir).string();
        // Flattens the path into one file name, so seeds land directly in the target's folder:
        // "a/b c.pict" becomes "a_b_c.pict".
        for (char& c : name)
            if (c == '/' || c == ' ') c = '_';
        pictures.push_back({"corpus-" + name, GuessFileId(bytes), bytes});
    }
    return pictures;
}

// The embedded graphics a picture reports, cut out as 5015 streams.
std::vector<Picture> CutOutGraphics(const Picture& picture) {
    std::vector<Picture> graphics;
    int i = 0;
    for (const auto& g : razori::fuzz::FindEmbeddedGraphics(picture.bytes, picture.fileId)) {
        if (g.offset >= picture.bytes.size()) continue;
        // Adds in size_t and stops at the end of the picture. Offset 600 with length 500 in 1000
        // bytes gives the last 400.
        std::size_t end =
            std::min<std::size_t>(picture.bytes.size(), std::size_t{g.offset} + g.length);
        Bytes bytes(picture.bytes.begin() + g.offset,
                    picture.bytes.begin() + static_cast<std::ptrdiff_t>(end));
        graphics.push_back(
            {picture.name + "-embed" + std::to_string(i++), RAZORI_FILE_EMBEDDED, bytes});
        // At most eight graphics from one picture, which bounds the number of seeds.
        if (i >= 8) break;
    }
    return graphics;
}

// ----------------------------------------------------------------- output

uint8_t IdSelector(uint16_t fileId) {
    switch (fileId) {
    case RAZORI_FILE_PICT1: return 0;
    case RAZORI_FILE_PICT2: return 1;
    case RAZORI_FILE_PICT: return 2;
    // Any other id, embedded graphics included.
    default: return 3;
    }
}

// Puts the host choices directly in front of the stream. An existing file of the same name is
// overwritten, so names must differ within a folder.
void Write(const fs::path& dir, const std::string& name, const Bytes& prefix, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(prefix.data()),
              static_cast<std::streamsize>(prefix.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Break answers: always 1, never, every 3rd, always 2 with high bits, and a
// host that leaves most routines (the break routine too) at SODummy, then
// always 1 and every 3rd with the extended report; file forms: plain, 64-bit
// with 7-byte reads and a 1 KiB buffer. Bitmap streams also get a plain file
// whose first read fails.
constexpr uint8_t kBreakChoices[] = {0x00, 0x01, 0x0A, 0x83, 0x40, 0x20, 0x2A};
constexpr uint8_t kFileChoices[] = {0x00, 0x2D};
constexpr uint8_t kFirstReadFails = 0x80;

// Writes one file for each pairing of break and file choices, 7 * 2 = 14, and one resume seed.
// Bitmap streams get one more, for the failing first read.
void WriteSeeds(const fs::path& out, const Picture& p, bool fewer) {
    std::string name = p.name;
    int i = 0;
    for (uint8_t breaks : kBreakChoices) {
        for (uint8_t file : kFileChoices) {
            // Keeps every third pairing: 0, 3, 6, 9 and 12 of the 14. An odd step still reaches
            // both file choices.
            if (fewer && i++ % 3 != 0) continue;
            std::string suffix = "-" + std::to_string(breaks) + "-" + std::to_string(file);
            if (p.fileId == RAZORI_FILE_EMBEDDED) {
                Write(out / "bitmap", name + suffix, {breaks, file}, p.bytes);
            } else {
                // Picture seeds have three bytes in front, the id selector first; bitmap seeds
                // have two, as their id is fixed.
                Write(out / "picture", name + suffix, {IdSelector(p.fileId), breaks, file},
                      p.bytes);
            }
        }
    }
    if (p.fileId == RAZORI_FILE_EMBEDDED)
        Write(out / "bitmap", name + "-first-read-fails", {0x01, kFirstReadFails}, p.bytes);
    // Resumption: points before every call, restores after calls 2, 3 and 6
    // (the latest point after the 3rd).
    Write(out / "resume", name, {IdSelector(p.fileId), 0x00, 0x00, 0xFF, 0x26, 0x04}, p.bytes);
}

// ------------------------------------------------------------ the renderer

// Every transfer mode: the pattern and arithmetic modes over overlapping
// ovals, the source modes for text and for a small pixmap, all inside a
// clip region with a hole; then text in every face.
Bytes ModesPicture() {
    constexpr uint16_t kPenModes[] = {8,  9,  10, 11, 12, 13, 14, 15, 32,
                                      33, 34, 35, 36, 37, 38, 39, 50};
    constexpr uint16_t kSourceModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 32, 34, 36, 39, 49, 64};
    PictBuilder b(2, FileHeader::k512);
    b.Begin({0, 0, 200, 240});
    const Bytes hole = {0, 10,  0,    10,   0, 230, 0x7F, 0xFF, 0,    60,  0,    80,
                        0, 120, 0x7F, 0xFF, 0, 100, 0,    80,   0,    120, 0x7F, 0xFF,
                        0, 190, 0,    10,   0, 230, 0x7F, 0xFF, 0x7F, 0xFF};
    b.Op(op::kClip).Region({10, 10, 190, 230}, hole);
    b.RGBBkCol(0xFFFF, 0xFFFF, 0xC000).Op(op::kOpColor).Word(0x4000).Word(0x8000).Word(0xC000);
    b.RGBFgCol(0x2000, 0x6000, 0xA000).RectOp(op::kPaintRect, {0, 0, 200, 240});
    int16_t x = 0;
    for (uint16_t mode : kPenModes) {
        b.RGBFgCol(static_cast<uint16_t>(mode * 1500), 0x8000,
                   static_cast<uint16_t>(65535 - mode * 1200));
        b.PnMode(mode).PnPat(mode % 2 ? kGray : kBlack).PnSize(2, 3);
        b.RectOp(op::kPaintOval, {10, x, 70, static_cast<int16_t>(x + 40)});
        b.RectOp(op::kFrameRRect, {20, x, 60, static_cast<int16_t>(x + 30)});
        x = static_cast<int16_t>(x + 13);
    }
    PixMapSpec map = Indexed(8, 20, 6, true);
    int16_t y = 80;
    for (uint16_t mode : kSourceModes) {
        b.Op(op::kTxMode).Word(mode).TxSize(static_cast<uint16_t>(9 + mode % 7));
        b.LongText(y, static_cast<int16_t>(mode * 3), "Mode");
        map.mode = mode;
        map.destination = {y, static_cast<int16_t>(150 + mode % 5 * 12),
                           static_cast<int16_t>(y + 12), static_cast<int16_t>(190 + mode % 5 * 12)};
        b.BitsOp(op::kPackBitsRect, map);
        y = static_cast<int16_t>(y + 8);
    }
    b.Op(op::kTxMode).Word(1).FontName(20, "Times").TxFont(20).TxSize(14);
    int16_t line = 100;
    for (uint8_t face : {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x7F}) {
        b.TxFace(face).LongText(line, 60, "Face");
        line = static_cast<int16_t>(line + 10);
    }
    return b.End();
}

std::optional<Bytes> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteRender(const fs::path& out, const std::string& name, const Bytes& bytes,
                 std::initializer_list<uint8_t> choices) {
    for (uint8_t choice : choices)
        Write(out / "render", name + "-" + std::to_string(choice), {choice}, bytes);
}

// `count` outputs for the i-th picture, turning through all of them (and
// through the page colours) from one picture to the next.
void WriteRenderTurning(const fs::path& out, const Picture& p, std::size_t i, int count) {
    for (int k = 0; k < count; ++k) {
        std::size_t n = i * count + k;
        auto choice =
            static_cast<uint8_t>(n % 8 | (n / 8 % 4) << razori::fuzz::kRenderPageColourShift);
        WriteRender(out, p.name, p.bytes, {choice});
    }
}

void WriteRenderSeeds(const fs::path& out, const std::vector<Picture>& built,
                      const std::vector<Picture>& corpus, const std::vector<Picture>& bitmaps) {
    namespace f = razori::fuzz;
    constexpr uint8_t kWhite = 1 << f::kRenderPageColourShift;
    // Each made to hurt one output or all: the raster, the SVG writer, PDF.
    for (const razori::test::HostilePicture& h : razori::test::HostilePictures())
        WriteRender(out, "hostile-" + h.name, h.bytes, {f::kPng72, f::kSvgText, f::kPdf});
    if (std::optional<Bytes> demo = ReadFile(RAZORI_DEMO_PICTURE)) {
        WriteRender(
            out, "demo", *demo,
            {f::kPng72, f::kPng144, f::kPng36, f::kPng300, f::kPngCairoGlyphs, f::kSvgText,
             f::kSvgGlyphs, f::kPdf, kWhite | f::kPng72, f::kRenderPlainReport | f::kPng72});
    } else {
        std::fprintf(stderr, "note: no %s; the render seeds go without it\n", RAZORI_DEMO_PICTURE);
    }
    WriteRender(out, "modes", ModesPicture(),
                {f::kPng72, f::kPng36, f::kSvgText, f::kPdf, kWhite | f::kPngCairoGlyphs});
    std::size_t i = 0;
    for (const Picture& p : built) {
        // The opcode families whole and cut short in the two file-header
        // forms, the whole set in every form.
        bool all = p.name.ends_with("-all") || p.name.ends_with("-extended");
        bool family = p.name.starts_with("v1-1510-") ||
                      (p.name.starts_with("v2-1506-") && !p.name.starts_with("v2-1506-640"));
        if (all || family) WriteRenderTurning(out, p, i++, 3);
    }
    // The file opened as a bitmap stream, as `razori convert --file-id 5015` does.
    for (std::size_t k = 0; k < bitmaps.size() && k < 16; k += 4)
        WriteRender(out, bitmaps[k].name, bitmaps[k].bytes, {f::kRenderAsBitmapStream});
    // Past libFuzzer's input length a file would be cut short.
    constexpr std::size_t kMaxLength = 65536 - 1;
    for (const Picture& p : corpus)
        if (p.bytes.size() <= kMaxLength) WriteRenderTurning(out, p, i++, 2);
}

}  // namespace

// The Mac file readers' seeds: resource forks of a few of the built
// pictures (and of sample pictures), each in every wrapper, into
// OUT/rsrc, applesingle, macbinary, binhex and, all of them, container.
void WriteContainerSeeds(const fs::path& out, const std::vector<Picture>& pictures) {
    namespace t = razori::test;
    int n = 0;
    auto write = [&](const char* reader, const Bytes& bytes) {
        const std::string name = std::string(reader) + "-" + std::to_string(n);
        Write(out / reader, name, {}, bytes);
        Write(out / "container", name, {}, bytes);
    };
    for (std::size_t i = 0; i + 2 < pictures.size() && n < 12; i += pictures.size() / 12 + 1, ++n) {
        const Bytes fork = t::ResourceFork({{"PICT", 128, "Title", pictures[i + 1].bytes},
                                            {"STR ", 1, "", {'h', 'i'}},
                                            {"PICT", -2, "", pictures[i + 2].bytes}});
        const t::MacFile file{"seed", "PICT", "ttxt", pictures[i].bytes, fork};
        write("rsrc", fork);
        write("applesingle", t::AppleSingle(file));
        write("applesingle", t::AppleDouble(file));
        for (int version : {1, 2, 3}) write("macbinary", t::MacBinary(file, version));
        write("binhex", t::BinHex(file));
        write("binhex", t::BinHex(file, n % 3));
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT [CORPUS]\n", argv[0]);
        return 2;
    }
    fs::path out = argv[1];
    std::vector<Picture> pictures = BuiltPictures();
    std::vector<Picture> bitmaps = BuiltBitmaps();
    for (const Picture& p : pictures)
        for (Picture& g : CutOutGraphics(p)) bitmaps.push_back(std::move(g));
    std::size_t built = pictures.size();
    std::size_t builtBitmaps = bitmaps.size();
    if (argc > 2) {
        for (Picture& p : CorpusPictures(argv[2])) {
            for (Picture& g : CutOutGraphics(p)) bitmaps.push_back(std::move(g));
            pictures.push_back(std::move(p));
        }
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) WriteSeeds(out, pictures[i], i >= built);
    for (const Picture& b : bitmaps) WriteSeeds(out, b, false);
    WriteContainerSeeds(out, pictures);
    WriteRenderSeeds(
        out, {pictures.begin(), pictures.begin() + static_cast<std::ptrdiff_t>(built)},
        {pictures.begin() + static_cast<std::ptrdiff_t>(built), pictures.end()},
        {bitmaps.begin(), bitmaps.begin() + static_cast<std::ptrdiff_t>(builtBitmaps)});
    std::printf("%u pictures, %u bitmap streams\n", static_cast<unsigned>(pictures.size()),
                static_cast<unsigned>(bitmaps.size()));
    return 0;
}
