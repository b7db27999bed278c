#include "builder/hostile_pictures.h"

#include <array>
#include <string_view>

#include "razori/razori.h"
#include "builder/pict_builder.h"
#include "builder/quicktime_opcodes.h"

namespace razori::test {

namespace {

constexpr QdRect kSmallFrame{0, 0, 200, 200};

// A one-bit PackBitsRect of 8192 x 8192 pixels placed over the small frame,
// with no rows: the caller writes them, or none.
void HugeBitmapHead(PictBuilder& p) {
    PixMapSpec m;
    m.rowBytes = 1024;
    m.bounds = m.source = {0, 0, 8192, 8192};
    m.destination = kSmallFrame;
    m.packed = true;
    p.BitsOp(kPackBitsRect, m);
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void Big32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PngChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
    Big32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    Big32(out, Crc32(typed.data(), typed.size()));
}

// A PNG file whose header says width x height RGB pixels and whose data
// are one stored deflate block of `stored` zero bytes.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height, uint16_t stored) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Big32(header, width);
    Big32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PngChunk(png, "IHDR", header);
    std::vector<uint8_t> idat = {0x78,
                                 0x01,
                                 0x00,
                                 static_cast<uint8_t>(stored),
                                 static_cast<uint8_t>(stored >> 8),
                                 static_cast<uint8_t>(~stored),
                                 static_cast<uint8_t>(~stored >> 8)};
    idat.resize(idat.size() + stored, 0);
    PngChunk(png, "IDAT", idat);
    PngChunk(png, "IEND", {});
    return png;
}

}  // namespace

std::vector<uint8_t> HugeGlyphPicture(uint16_t size) {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kSmallFrame);
    p.TxSize(size).LongText(100, 10, "A");
    return p.End();
}

std::vector<uint8_t> OffPageGlyphsPicture() {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kSmallFrame);
    p.TxSize(16000).LongText(32000, 0, std::string(94, 'W'));
    return p.End();
}

std::vector<uint8_t> HugePixPatPicture(uint16_t side, int fills) {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kSmallFrame);
    const auto rowBytes = static_cast<uint16_t>((side + 7) / 8);
    // patType 1 (full colour), its one-bit fallback, then a one-bit PixMap.
    p.Op(kFillPixPat).Word(1).Bytes(std::vector<uint8_t>(8, 0xAA));
    p.Word(static_cast<uint16_t>(0x8000 | rowBytes))
        .Rect({0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side)});
    p.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16);  // version, packing, resolution
    p.Word(0).Word(1).Word(1).Word(1).Long(0).Long(0).Long(0);  // indexed, 1 bit
    p.Long(0).Word(0).Word(1);                                  // a table of two colours
    p.Word(0).Word(0xFFFF).Word(0xFFFF).Word(0);
    p.Word(1).Word(0).Word(0).Word(0xFFFF);
    const std::vector<uint8_t> row = PackBits(std::vector<uint8_t>(rowBytes, 0xA5));
    for (int y = 0; y < side; ++y) {
        if (rowBytes > 250)
            p.Word(static_cast<uint16_t>(row.size()));
        else
            p.Byte(static_cast<uint8_t>(row.size()));
        p.Bytes(row);
    }
    for (int i = 0; i < fills; ++i)
        p.RectOp(kFillRect, {static_cast<int16_t>(i % 50), static_cast<int16_t>(i % 50), 200, 200});
    return p.End();
}

std::vector<uint8_t> EmptyRowsBitmapPicture() {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kSmallFrame);
    HugeBitmapHead(p);
    for (int y = 0; y < 8192; ++y) p.Word(0);
    return p.End();
}

std::vector<uint8_t> NoRowsBitmapPicture() {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kSmallFrame);
    HugeBitmapHead(p);
    return p.Build();
}

std::vector<uint8_t> ShortQuickTimeRlePicture(int count) {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kSmallFrame);
    // A chunk of 24 bytes: its size, a header that names lines to update,
    // and a line that skips and ends.
    const std::vector<uint8_t> data = {0, 0, 0, 24, 0,    8, 0, 0, 0, 0, 0x20, 0,
                                       0, 0, 1, 0,  0xFF, 0, 0, 0, 0, 0, 0,    0};
    for (int i = 0; i < count; ++i)
        CompressedQuickTime(p, "rle ", data, {0, 0, 8192, 8192}, kIdentityMatrix, 8192, 8192);
    return p.End();
}

std::vector<uint8_t> StretchedAddOverPicture() {
    PictBuilder p(2, FileHeader::k512);
    p.Begin({0, 0, 7000, 7000});
    PixMapSpec m;
    m.rowBytes = 8;
    m.bounds = m.source = {0, 0, 8, 8};
    m.destination = {0, 0, 7000, 7000};
    m.pixelSize = 8;
    m.cmpSize = 8;
    m.colors = {{0, 0x4000, 0x4000, 0x4000}, {1, 0x8000, 0x2000, 0x1000}};
    m.mode = RAZORI_MODE_ADD_OVER;
    m.packed = true;
    for (int y = 0; y < 8; ++y) m.rows.push_back(PackBits({0, 1, 0, 1, 1, 0, 1, 0}));
    p.BitsOp(kPackBitsRect, m);
    return p.End();
}

std::vector<uint8_t> ManyClipRectsPicture(int fills) {
    PictBuilder p(2, FileHeader::k512);
    p.Begin({0, 0, 101, 160});
    // 101 bands of 80 one-unit rectangles, alternate bands shifted by one:
    // the first line opens 80 rectangles, each next line inverts the two
    // ends (which shifts them all), the last closes them.
    PictBuilder lines(2);
    lines.BeginRaw();
    lines.Word(0);
    for (int x = 0; x < 160; ++x) lines.Word(static_cast<uint16_t>(x));
    lines.Word(0x7FFF);
    for (int y = 1; y <= 100; ++y)
        lines.Word(static_cast<uint16_t>(y)).Word(0).Word(160).Word(0x7FFF);
    lines.Word(101);
    for (int x = 0; x < 160; ++x) lines.Word(static_cast<uint16_t>(x));
    lines.Word(0x7FFF).Word(0x7FFF);
    p.Op(kClip).Region({0, 0, 101, 160}, lines.Build());
    for (int i = 0; i < fills; ++i) {
        p.RGBFgCol(static_cast<uint16_t>(i * 2654435761u), static_cast<uint16_t>(i * 40503u), 0);
        p.RectOp(kPaintRect, {0, 0, 101, 160});
    }
    return p.End();
}

std::vector<uint8_t> LyingPngQuickTimePicture() {
    PictBuilder p(2, FileHeader::k512);
    p.Begin(kSmallFrame);
    CompressedQuickTime(p, "png ", PngClaiming(16000, 16000, 720), {0, 0, 16, 16});
    return p.End();
}

std::vector<uint8_t> ZeroMatrixQuickTimePicture() {
    PictBuilder p(2, FileHeader::k512);
    p.Begin({0, 0, 100, 100});
    p.RGBFgCol(0xFFFF, 0, 0).RectOp(kPaintRect, {10, 10, 40, 40});
    const int32_t zero[9] = {};
    CompressedQuickTime(p, "raw ", std::vector<uint8_t>(16 * 16 * 3, 0x80), {0, 0, 16, 16}, zero);
    p.RGBFgCol(0, 0, 0xFFFF).RectOp(kPaintRect, {60, 60, 90, 90});
    return p.End();
}

std::vector<HostilePicture> HostilePictures() {
    return {
        {"glyph-32767", "one LongText 'A' at text size 32767", HugeGlyphPicture()},
        {"glyphs-off-page", "94 glyphs at size 16000, all off the page", OffPageGlyphsPicture()},
        {"pixpat-8192", "an 8192 x 8192 FillPixPat used by 40 fills", HugePixPatPicture()},
        {"bitmap-empty-rows", "an 8192 x 8192 bitmap whose rows are empty",
         EmptyRowsBitmapPicture()},
        {"bitmap-no-rows", "an 8192 x 8192 bitmap with no row data", NoRowsBitmapPicture()},
        {"quicktime-rle-short", "200 'rle ' images of 8192 x 8192 with 24 bytes of data each",
         ShortQuickTimeRlePicture()},
        {"addover-7000", "an 8 x 8 pixmap stretched over a 7000-unit frame in addOver",
         StretchedAddOverPicture()},
        {"clip-8080", "a clip of 8,080 rectangles, then 40,000 fills", ManyClipRectsPicture()},
        {"quicktime-png-lies", "a 16 x 16 'png ' image whose PNG says 16000 x 16000",
         LyingPngQuickTimePicture()},
        {"quicktime-zero-matrix", "a QuickTime image with an all-zero matrix between two shapes",
         ZeroMatrixQuickTimePicture()},
    };
}

}  // namespace razori::test
