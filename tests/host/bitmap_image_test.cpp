// Embedded graphics resolved as a host resolves them: a picture read by the
// shipped filter reports its bitmaps, each is opened with file id 5015 on a
// window of the same bytes, and the rows become pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/bitmap_image.h"
#include "host/embedded_stream.h"
#include "host/host_file.h"
#include "host/session.h"
#include "builder/pict_builder.h"

#if defined(RAZORI_HAVE_PNG)
#include "host/png_writer.h"
#endif

namespace razori::host {
namespace {

using test::ColorSpec;
using test::FileHeader;
using test::PictBuilder;
using test::PixMapSpec;
using test::QdRect;

// Builds pictures in memory, has the shipped filter read them and compares the resulting pixels
// with images computed alongside the input. Graphics reads a whole picture through a Session and
// collects the embedded graphics it reports. Resolve opens one of these on the same bytes through
// an EmbeddedStream and gathers its events, which DecodeBitmap turns into an image. Some tests
// leave the filter out and give DecodeBitmap or the opcode parsers made-up input. The filter
// library is loaded on the first call here and shared by later ones.
std::shared_ptr<FilterLibrary> Library() {
    static std::shared_ptr<FilterLibrary> library = FilterLibrary::Load(RAZORI_FILTER_PATH);
    return library;
}

// ------------------------------------------------------------ test images

constexpr Rgb kWhite{255, 255, 255};
// Also the colour expected where a cut row has no data or an index has no palette entry.
constexpr Rgb kBlack{0, 0, 0};

// One test image in two forms, filled by the same loops: `map` is what goes into the picture,
// `expected` what must come out. The opcode has to suit the map, since it decides whether the rows
// are read as indexed or direct pixels.
struct Bitmap {
    std::string name;
    uint16_t opcode;
    PixMapSpec map;
    BitmapImage expected;
};

BitmapImage Blank(uint32_t width, uint32_t height) {
    // Widening `width` first keeps the product from overflowing 32 bits. A zero side gives an
    // image without pixels, which the PNG test relies on.
    return {width, height, std::vector<Rgb>(size_t{width} * height)};
}

void Set(BitmapImage& image, uint32_t x, uint32_t y, Rgb c) {
    // Rows follow each other without padding: in an image 10 wide, pixel (2, 1) is element 12. The
    // coordinates are not checked.
    image.pixels[size_t{y} * image.width + x] = c;
}

// QdRect lists top, left, bottom, right, so Bounds(10, 3) is {0, 0, 3, 10}.
QdRect Bounds(int16_t width, int16_t height) { return {0, 0, height, width}; }

void Frame(PixMapSpec& m, int16_t width, int16_t height) {
    // With the source equal to the bounds and to the destination nothing is cropped or scaled, so
    // the expected image has the size of the map.
    m.bounds = m.source = m.destination = Bounds(width, height);
}

// Packs pixels of `bits` bits into rowBytes bytes, leftmost in the high bits.
std::vector<uint8_t> PackPixels(const std::vector<uint32_t>& pixels, uint32_t bits,
                                uint16_t rowBytes) {
    std::vector<uint8_t> row(rowBytes);
    for (size_t x = 0; x < pixels.size(); ++x) {
        // With 4 bits, pixel 3 starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half. `bits`
        // must divide 8, as no pixel is split over two bytes; each value must fit its bits and the
        // whole row must fit rowBytes. Unused bits at the end stay 0.
        size_t bit = x * bits;
        row[bit / 8] |= static_cast<uint8_t>(pixels[x] << (8 - bits - bit % 8));
    }
    return row;
}

// A one-bit BitMap: black where (x + y) % 3 == 0.
Bitmap OneBit(uint16_t opcode = test::kBitsRect) {
    Bitmap b{"one-bit", opcode, {}, Blank(10, 3)};
    b.map.rowBytes = 2;
    Frame(b.map, 10, 3);
    for (uint32_t y = 0; y < 3; ++y) {
        std::vector<uint32_t> bits;
        for (uint32_t x = 0; x < 10; ++x) {
            bool black = (x + y) % 3 == 0;
            // A set bit is black, so the flag serves as the pixel value. Row 0 has black at 0, 3,
            // 6 and 9 and packs to 0x92 0x40.
            bits.push_back(black);
            Set(b.expected, x, y, black ? kBlack : kWhite);
        }
        b.map.rows.push_back(PackPixels(bits, 1, 2));
    }
    return b;
}

Rgb PaletteColor(uint32_t i) {
    // Red and green wrap at 256, but blue falls steadily from 255 to 60 at index 15, so the 16
    // colours all differ and a mistaken index shows as a wrong pixel.
    return {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91),
            static_cast<uint8_t>(255 - i * 13)};
}

// An indexed PixMap of `bits` bits per pixel with a palette of up to 16
// colours; pixel (x, y) has index (x + 2y) mod the palette size.
Bitmap Indexed(uint16_t bits, uint16_t width, bool packed) {
    const uint16_t height = 3;
    // 2 colours for 1 bit, 4 for 2 bits, 16 for 4 bits; 8-bit maps also stop at 16, so their
    // indices stay below 16.
    const uint32_t colors = bits >= 4 ? 16 : 1u << bits;
    Bitmap b{std::to_string(bits) + "-bit indexed" + (packed ? " packed" : " plain"),
             static_cast<uint16_t>(packed ? test::kPackBitsRect : test::kBitsRect),
             {},
             Blank(width, height)};
    b.map.pixelSize = bits;
    b.map.cmpSize = bits;
    // Rounds up to whole 16-bit words, as rowBytes must be even: 17 pixels of 4 bits are 68 bits,
    // (68 + 15) / 16 * 2 = 10 bytes.
    uint16_t rowBytes = static_cast<uint16_t>((width * bits + 15) / 16 * 2);
    b.map.rowBytes = rowBytes;
    b.map.packed = packed;
    Frame(b.map, static_cast<int16_t>(width), height);
    for (uint32_t i = 0; i < colors; ++i) {
        Rgb c = PaletteColor(i);
        // Multiplying by 0x101 puts the 8-bit value in both bytes of the 16-bit component, 0x25
        // becoming 0x2525, so the decoder's 8-bit result can be compared exactly.
        b.map.colors.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(c.red * 0x101),
                                static_cast<uint16_t>(c.green * 0x101),
                                static_cast<uint16_t>(c.blue * 0x101)});
    }
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint32_t> indices;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t index = (x + 2 * y) % colors;
            indices.push_back(index);
            Set(b.expected, x, y, PaletteColor(index));
        }
        std::vector<uint8_t> row = PackPixels(indices, bits, rowBytes);
        b.map.rows.push_back(packed ? test::PackBits(row) : row);
    }
    return b;
}

// 16-bit direct pixels xRRRRRGG GGGBBBBB, one literal PackBits run a row.
Bitmap Direct16() {
    const uint16_t width = 5, height = 2;
    Bitmap b{"16-bit direct", test::kDirectBitsRect, {}, Blank(width, height)};
    b.map.pixelSize = 16;
    b.map.pixelType = 16;
    b.map.cmpCount = 3;
    b.map.cmpSize = 5;
    b.map.packType = 3;
    b.map.rowBytes = 2 * width;
    b.map.packed = true;
    Frame(b.map, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        // With packType 3, PackBits counts 16-bit pixels and not bytes: the flag for five literal
        // pixels is 4, although 10 bytes follow.
        std::vector<uint8_t> row = {static_cast<uint8_t>(width - 1)};
        for (uint32_t x = 0; x < width; ++x) {
            // Each component must stay within 5 bits or it would spill into its neighbour: r
            // reaches 24, g 12, and bl falls from 31 to 11.
            uint32_t r = x * 6, g = y * 9 + 3, bl = 31 - x * 5;
            uint32_t pixel = r << 10 | g << 5 | bl;
            row.push_back(static_cast<uint8_t>(pixel >> 8));
            row.push_back(static_cast<uint8_t>(pixel));
            // Widening to 8 bits is expected to leave the low three bits 0: a blue of 31 becomes
            // 248, not 255.
            Set(b.expected, x, y,
                {static_cast<uint8_t>(r << 3), static_cast<uint8_t>(g << 3),
                 static_cast<uint8_t>(bl << 3)});
        }
        b.map.rows.push_back(row);
    }
    return b;
}

// 32-bit direct pixels as component planes (alpha first with four
// components), one literal PackBits run a row.
Bitmap Direct32(uint16_t cmpCount) {
    const uint16_t width = 3, height = 2;
    Bitmap b{"32-bit direct, " + std::to_string(cmpCount) + " planes",
             test::kDirectBitsRect,
             {},
             Blank(width, height)};
    b.map.pixelSize = 32;
    b.map.pixelType = 16;
    b.map.cmpCount = cmpCount;
    b.map.cmpSize = 8;
    b.map.packType = 4;
    // Four bytes a pixel even with three planes: a row then declares 12 bytes but unpacks to 9.
    b.map.rowBytes = 4 * width;
    b.map.packed = true;
    Frame(b.map, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> planes[4];
        for (uint32_t x = 0; x < width; ++x) {
            Rgb c{static_cast<uint8_t>(40 * x + y), static_cast<uint8_t>(200 - 50 * y),
                  static_cast<uint8_t>(17 * x + 100)};
            Set(b.expected, x, y, c);
            // 119, a value no colour component here takes, so an alpha plane mistaken for a colour
            // fails the comparison.
            planes[0].push_back(0x77);
            planes[1].push_back(c.red);
            planes[2].push_back(c.green);
            planes[3].push_back(c.blue);
        }
        // Here the run counts bytes over all planes: flag 8 for three planes of 3 pixels, 11 for
        // four.
        std::vector<uint8_t> row = {static_cast<uint8_t>(cmpCount * width - 1)};
        // Starts at plane 1 when there are three components, which leaves the alpha plane out of
        // the row.
        for (int p = cmpCount == 4 ? 0 : 1; p < 4; ++p)
            row.insert(row.end(), planes[p].begin(), planes[p].end());
        b.map.rows.push_back(row);
    }
    return b;
}

// ------------------------------------------------------------- resolving

std::vector<EmbeddedGraphic> Graphics(const std::vector<uint8_t>& file, uint16_t fileId) {
    Session session(Library());
    std::shared_ptr<FileObject> object = BufferFile(file);
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that returns
    // void.
    EXPECT_EQ(session.Open(object, fileId), 0);
    EXPECT_EQ(session.Section(), 0);
    // The events are collected only after the end break, so graphics near the end of the picture
    // are included.
    EXPECT_EQ(session.ReadToEnd().end, ReadEnd::EndBreak);
    std::vector<EmbeddedGraphic> graphics;
    CollectEmbedded(session.events(), &graphics);
    return graphics;
}

struct Resolved {
    std::vector<Event> events;
    uint32_t rowBufferBytes = 0;
};

Resolved Resolve(const std::vector<uint8_t>& file, const EmbeddedGraphic& g,
                 BreakPolicy breaks = BreakPolicy::Never()) {
    SessionOptions options;
    options.breaks = std::move(breaks);
    EmbeddedStream stream(Library(), options);
    Resolved r;
    EXPECT_EQ(stream.Open(MemorySource(file), g), 0);
    EXPECT_EQ(stream.Section(), 0);
    // Keeps what the open and the section reported, so that `events` holds the stream's whole
    // history in order.
    r.events = stream.takeEvents();
    // The limit stops a stream that never ends; the loop normally leaves through EndOfCall.
    for (int call = 0; call < 10000; ++call) {
        stream.Read();
        std::vector<Event> events = stream.takeEvents();
        r.events.insert(r.events.end(), events.begin(), events.end());
        // The first event of a batch is the Read mark itself, so only what follows it is examined.
        // The batch must not be empty, or subspan(1) would be out of range.
        if (EndOfCall(std::span(events).subspan(1))) break;
    }
    r.rowBufferBytes = stream.rowBufferBytes();
    return r;
}

::testing::AssertionResult SameImage(const BitmapImage& got, const BitmapImage& want) {
    // Comparing sizes first keeps the at() calls below inside both images. The first differing
    // pixel in row order ends the comparison.
    if (got.width != want.width || got.height != want.height)
        return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height
                                             << ", want " << want.width << "x" << want.height;
    for (uint32_t y = 0; y < want.height; ++y)
        for (uint32_t x = 0; x < want.width; ++x) {
            Rgb g = got.at(x, y), w = want.at(x, y);
            if (!(g == w))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << int(g.red) << "," << int(g.green)
                       << "," << int(g.blue) << ", want " << int(w.red) << "," << int(w.green)
                       << "," << int(w.blue);
        }
    return ::testing::AssertionSuccess();
}

std::vector<Bitmap> EveryForm() {
    // The order matters to the test that pairs these with the reported graphics by index. The
    // packed indexed maps have rowBytes of 10, 10 and 12: QuickDraw stores rows shorter than 8
    // bytes unpacked, so a narrower one would not exercise unpacking.
    return {OneBit(),
            Indexed(1, 13, false),
            Indexed(2, 7, false),
            Indexed(2, 40, true),
            Indexed(4, 17, true),
            Indexed(8, 11, true),
            Direct16(),
            Direct32(3),
            Direct32(4)};
}

// ------------------------------------------------------------------ tests

TEST(EmbeddedBitmaps, EveryPixelFormDecodesToItsColours) {
    ASSERT_NE(Library(), nullptr);
    std::vector<Bitmap> bitmaps = EveryForm();
    PictBuilder pict(2, FileHeader::k512);
    pict.Begin({0, 0, 200, 200});
    for (const Bitmap& b : bitmaps) pict.BitsOp(b.opcode, b.map);
    std::vector<uint8_t> file = pict.End();

    std::vector<EmbeddedGraphic> graphics = Graphics(file, RAZORI_FILE_PICT2);
    // Stops the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(graphics.size(), bitmaps.size());
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const EmbeddedGraphic& g = graphics[i];
        EXPECT_EQ(g.number, i);
        EXPECT_EQ(g.type, static_cast<uint32_t>(EMBED_BITMAP)) << bitmaps[i].name;
        EXPECT_EQ(g.fileId, uint32_t{RAZORI_FILE_EMBEDDED});
        std::string error;
        std::optional<BitmapImage> image = DecodeBitmap(Resolve(file, g).events, &error);
        ASSERT_TRUE(image) << bitmaps[i].name << ": " << error;
        EXPECT_TRUE(SameImage(*image, bitmaps[i].expected)) << bitmaps[i].name;
    }
}

TEST(EmbeddedBitmaps, AVersionOneBitmapOpensByItsOneByteOpcode) {
    // The rows are plain despite the PackBits opcode, because rowBytes is 2 and packing starts at
    // 8.
    Bitmap b = OneBit(test::kPackBitsRect);
    PictBuilder pict(1, FileHeader::k512);
    pict.Begin({0, 0, 50, 50}).BitsOp(b.opcode, b.map);
    std::vector<uint8_t> file = pict.End();
    std::vector<EmbeddedGraphic> graphics = Graphics(file, RAZORI_FILE_PICT1);
    ASSERT_EQ(graphics.size(), 1u);
    // The opcode is the very first byte at the offset; in a version 2 picture that byte would be
    // 0x00, the high half of the opcode word.
    EXPECT_EQ(file[graphics[0].offset], 0x98);
    std::string error;
    std::optional<BitmapImage> image = DecodeBitmap(Resolve(file, graphics[0]).events, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_TRUE(SameImage(*image, b.expected));
}

// A FillPixPat with a full colour pattern: 8 x 8 pixels of 4 bits, rows
// stored plain (4 bytes a row), palette of 16.
TEST(EmbeddedBitmaps, AFullColourPatternDecodesLikeAnIndexedBitmap) {
    Bitmap b = Indexed(4, 8, false);
    PictBuilder pict(2);
    pict.Begin({0, 0, 50, 50});
    // Pattern type 1 announces a pixel map; the 8 bytes after it are the one-bit pattern that
    // stands in front of the map.
    pict.Op(test::kFillPixPat).Word(1).Bytes(std::vector<uint8_t>(8, 0xAA));
    // The top bit of rowBytes marks a PixMap as opposed to a one-bit BitMap. The row length is the
    // remaining bits, here 4.
    pict.Word(static_cast<uint16_t>(0x8000 | b.map.rowBytes)).Rect(b.map.bounds);
    // The remaining PixMap fields in file order: version, packType, packSize, both resolutions as
    // 16.16 fixed-point 72, pixelType, pixelSize 4, cmpCount 1, cmpSize 4. The three longs after
    // them complete the record.
    pict.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16).Word(0).Word(4).Word(1).Word(4);
    pict.Long(0).Long(0).Long(0);
    // The colour table head is a seed, flags and the entry count less one, so 16 colours are
    // written as 15.
    pict.Long(0).Word(0).Word(static_cast<uint16_t>(b.map.colors.size() - 1));
    for (const ColorSpec& c : b.map.colors)
        pict.Word(c.value).Word(c.red).Word(c.green).Word(c.blue);
    for (const std::vector<uint8_t>& row : b.map.rows) pict.Bytes(row);
    pict.RectOp(test::kFillRect, {0, 0, 20, 20});
    std::vector<uint8_t> file = pict.End();

    std::vector<EmbeddedGraphic> graphics = Graphics(file, RAZORI_FILE_PICT);
    ASSERT_EQ(graphics.size(), 1u);
    EXPECT_EQ(graphics[0].type, static_cast<uint32_t>(EMBED_PATTERN));
    Resolved r = Resolve(file, graphics[0]);
    // The row buffer is found past the pattern type and the one-bit pattern.
    EXPECT_EQ(r.rowBufferBytes, 3u * 8);
    std::string error;
    std::optional<BitmapImage> image = DecodeBitmap(r.events, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_TRUE(SameImage(*image, b.expected));
}

// The header's width of a DirectBits opcode is that of its source
// rectangle, the filter's row buffer that of its bounds: a host that read a
// whole header-wide row would read past the buffer.
TEST(EmbeddedBitmaps, RowsWiderThanTheFiltersBufferAreCutToIt) {
    Bitmap b = Direct32(3);  // bounds 3 wide, rowBytes 12
    // Only the source grows to 9 columns; the bounds, and with them the stored rows, remain 3
    // wide.
    b.map.source = Bounds(9, 2);
    PictBuilder pict(2);
    pict.Begin({0, 0, 50, 50}).BitsOp(b.opcode, b.map);
    std::vector<uint8_t> file = pict.End();
    std::vector<EmbeddedGraphic> graphics = Graphics(file, RAZORI_FILE_PICT);
    ASSERT_EQ(graphics.size(), 1u);
    Resolved r = Resolve(file, graphics[0]);
    EXPECT_EQ(r.rowBufferBytes, 12u);  // max(3 x 3, 12)
    size_t rows = 0;
    for (const Event& e : r.events) {
        if (e.is(SO_EMIT_BITMAP_HEADER)) {
            EXPECT_EQ(e.recordAs<BitmapHeader>()->width, 9u);
        }
        if (!e.is(SO_EMIT_SCAN_LINE)) continue;
        EXPECT_EQ(e.record.size(), 12u);
        ++rows;
    }
    EXPECT_EQ(rows, 2u);
    // The pixels the cut rows hold are there; the rest read as 0.
    std::string error;
    std::optional<BitmapImage> image = DecodeBitmap(r.events, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 9u);
    // At three bytes a pixel, column 2 uses bytes 6 to 8 of the 12-byte row. Column 8 would need
    // bytes 24 to 26, which the row does not have.
    EXPECT_EQ(image->at(2, 1), b.expected.at(2, 1));
    EXPECT_EQ(image->at(8, 1), kBlack);
}

TEST(EmbeddedBitmaps, RowsSitBeforeTheirBreaksWhateverTheChunking) {
    Bitmap b = Indexed(8, 11, true);
    PictBuilder pict(2);
    pict.Begin({0, 0, 50, 50}).BitsOp(b.opcode, b.map);
    std::vector<uint8_t> file = pict.End();
    EmbeddedGraphic g = Graphics(file, RAZORI_FILE_PICT).at(0);
    for (bool always : {false, true}) {
        Resolved r = Resolve(file, g, always ? BreakPolicy::Always() : BreakPolicy::Never());
        std::string calls;
        bool reading = false;
        for (const Event& e : r.events) {
            // The events of the open and the section come before the first Read mark and are left
            // out of the string.
            if (e.type == EventType::Read) reading = true;
            if (!reading) continue;
            calls += e.type == EventType::Read ? "R"
                     : e.is(SO_EMIT_SCAN_LINE) ? "s"
                     : e.is(SO_EMIT_BREAK)     ? (e.arg(0) == BREAK_END ? "E" : "b")
                                               : "?";
        }
        // R is a read call, s a row, b a break, E the end break. Without stops one call delivers
        // all three rows; stopping at every break takes three calls. The last row is followed by E
        // in place of b.
        EXPECT_EQ(calls, always ? "RsbRsbRsE" : "RsbsbsE") << always;
    }
}

TEST(EmbeddedBitmaps, RowBufferSizeComesFromTheOpcodesFirstBytes) {
    // The expected size is the larger of 3 x |right - left| and rowBytes without its top bit. The
    // first case has 3 x (25 - 5) = 60 against 16, the second 3 x 4 = 12 against 0x50. Swapped
    // sides count by their distance, |10 - 20| x 3 = 30.
    struct Case {
        const char* name;
        std::vector<uint8_t> prefix;
        uint32_t bytes;
    } cases[] = {
        // opcode, rowBytes, top, left, bottom, right
        {"v2 PackBitsRect, bounds wider", {0x00, 0x98, 0x80, 0x10, 0, 0, 0, 5, 0, 9, 0, 25}, 60},
        {"v2 PackBitsRect, rowBytes wider", {0x00, 0x98, 0x80, 0x50, 0, 0, 0, 0, 0, 9, 0, 4}, 0x50},
        {"v2 DirectBitsRect skips baseAddr",
         {0x00, 0x9A, 0, 0, 0, 0xFF, 0x80, 0x08, 0, 0, 0, 0, 0, 9, 0, 10},
         30},
        {"v2 PnPixPat skips type and pattern",
         {0x00, 0x13, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0x04, 0, 0, 0, 0, 0, 8, 0, 8},
         24},
        {"v1 BitsRect, one-byte opcode", {0x90, 0x00, 0x02, 0, 0, 0, 0, 0, 3, 0, 10}, 30},
        {"right left of left", {0x00, 0x98, 0x80, 0x02, 0, 0, 0, 20, 0, 9, 0, 10}, 30},
        {"flag bit not counted", {0x00, 0x99, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, 0x7FFF},
        {"cut short: zeros", {0x00, 0x98, 0x80}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FilterRowBufferBytes(c.prefix), c.bytes) << c.name;
}

TEST(EmbeddedBitmaps, GraphicHeadFindsThePixelSizeBehindEachLead) {
    // The word at `at` set to `value` in `size` zero bytes.
    auto with = [](std::vector<uint8_t> bytes, size_t at, uint16_t value) {
        // Big-endian, as in the picture file. `bytes` is a copy, so `zeros` stays unchanged for
        // the other cases.
        bytes[at] = static_cast<uint8_t>(value >> 8);
        bytes[at + 1] = static_cast<uint8_t>(value);
        return bytes;
    };
    const std::vector<uint8_t> zeros(kDirectHeadBytes + 10, 0);
    // The pixel size lies 28 bytes behind the start of rowBytes. A two-byte opcode puts it at 30,
    // baseAddr moves it 4 further to 34, a pattern's type and 8 bytes move it 10 further to 40,
    // and a one-byte opcode puts it at 29.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool version1, direct;
        uint16_t opcode, pixelSize;
    } cases[] = {
        {"v2 DirectBitsRect: after baseAddr", with(with(zeros, 0, 0x9A), 34, 16), false, true, 0x9A,
         16},
        {"v2 DirectBitsRgn", with(with(zeros, 0, 0x9B), 34, 32), false, true, 0x9B, 32},
        {"v2 PackBitsRect: no baseAddr", with(with(zeros, 0, 0x98), 30, 8), false, false, 0x98, 8},
        {"v2 FillPixPat: after type and pattern", with(with(zeros, 0, 0x14), 40, 4), false, false,
         0x14, 4},
        {"v1 one-byte opcode", with(with(zeros, 0, 0x9000), 29, 2), true, false, 0x90, 2},
        {"cut short: zeros", {0x00, 0x9A, 0, 0}, false, true, 0x9A, 0},
    };
    for (const Case& c : cases) {
        const GraphicHead h = ReadGraphicHead(c.bytes);
        EXPECT_EQ(h.version1, c.version1) << c.name;
        EXPECT_EQ(h.direct, c.direct) << c.name;
        EXPECT_EQ(h.opcode, c.opcode) << c.name;
        EXPECT_EQ(h.pixelSize, c.pixelSize) << c.name;
    }
}

// ---------------------------------------------------------------- failures

Event Header(uint32_t format, uint32_t width, uint32_t height, uint32_t bits) {
    BitmapHeader h{52, format, width, height, width, 1, bits, 1, 72, 72, {}};
    Event e;
    e.routine = SO_EMIT_BITMAP_HEADER;
    const auto* p = reinterpret_cast<const uint8_t*>(&h);
    // The event gets its own copy of the bytes, because `h` is gone when the function returns.
    e.record.assign(p, p + sizeof h);
    return e;
}

Event Call(int32_t id, std::vector<uint32_t> args = {}, std::vector<uint8_t> record = {}) {
    Event e;
    e.routine = id;
    e.args = std::move(args);
    e.record = std::move(record);
    return e;
}

TEST(EmbeddedBitmaps, ImagesThatCannotBeMadeSayWhy) {
    // The two size cases differ in kind: 40000 x 1 has one very long side but few pixels, 30000 x
    // 30000 has 900 million pixels.
    struct Case {
        const char* name;
        std::vector<Event> events;
        const char* error;
    } cases[] = {
        {"nothing", {}, "no bitmap header"},
        {"no rows", {Header(BITMAP_FORMAT_INDEXED, 2, 2, 8)}, "no scan lines"},
        {"rows short",
         {Header(BITMAP_FORMAT_ONE_BIT, 8, 2, 1), Call(SO_EMIT_SCAN_LINE, {}, {0})},
         "only 1 of 2 scan lines"},
        {"zero width", {Header(BITMAP_FORMAT_ONE_BIT, 0, 3, 1)}, "empty image (0x3)"},
        {"not a bitmap", {Header(BITMAP_FORMAT_OTHER, 5, 5, 0)}, "format 0x0 is not a bitmap"},
        {"indexed 16 bits",
         {Header(BITMAP_FORMAT_INDEXED, 5, 5, 16)},
         "16 bits per pixel in format 0x8"},
        {"too wide", {Header(BITMAP_FORMAT_DIRECT, 40000, 1, 24)}, "image too large (40000x1)"},
        {"too many pixels",
         {Header(BITMAP_FORMAT_DIRECT, 30000, 30000, 24)},
         "image too large (30000x30000)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeBitmap(c.events, &error)) << c.name;
        // The whole text is compared, numbers included, so rewording a message in DecodeBitmap
        // means changing this table too.
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(EmbeddedBitmaps, PackingAboveFourGivesNoRows) {
    Bitmap b = Indexed(8, 11, true);
    // Only the declared packing changes; the row bytes are those of a valid map. The picture still
    // reports the graphic, otherwise at(0) would throw.
    b.map.packType = 5;
    PictBuilder pict(2);
    pict.Begin({0, 0, 50, 50}).BitsOp(b.opcode, b.map);
    std::vector<uint8_t> file = pict.End();
    std::string error;
    EXPECT_FALSE(
        DecodeBitmap(Resolve(file, Graphics(file, RAZORI_FILE_PICT).at(0)).events, &error));
    EXPECT_EQ(error, "no scan lines");
}

TEST(EmbeddedBitmaps, IndicesPastThePaletteAreBlackAndRowsPastTheHeightIgnored) {
    Rgb red{255, 0, 0};
    std::vector<Event> events = {
        Header(BITMAP_FORMAT_INDEXED, 4, 1, 4),    Call(SO_PALETTE_BEGIN),
        Call(SO_PALETTE_ENTRY, {255, 0, 0}),       Call(SO_PALETTE_END),
        Call(SO_EMIT_SCAN_LINE, {}, {0x01, 0x00}), Call(SO_EMIT_SCAN_LINE, {}, {0x11, 0x11}),
    };
    std::optional<BitmapImage> image = DecodeBitmap(events);
    ASSERT_TRUE(image);
    EXPECT_TRUE(SameImage(*image, BitmapImage{4, 1, {red, kBlack, red, red}}));
}

#if defined(RAZORI_HAVE_PNG)
TEST(PngFiles, WhatIsWrittenReadsBack) {
    BitmapImage image = Direct16().expected;
    std::string path = ::testing::TempDir() + "razori_png_round_trip.png";
    std::string error;
    ASSERT_TRUE(WritePng(image, path, &error)) << error;
    std::optional<BitmapImage> back = ReadPng(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(SameImage(*back, image));
    std::remove(path.c_str());

    EXPECT_FALSE(WritePng(image, ::testing::TempDir() + "no/such/folder/x.png", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WritePng(Blank(0, 4), ::testing::TempDir() + "razori_empty.png", &error));
    EXPECT_FALSE(ReadPng(::testing::TempDir() + "razori_no_such.png", &error));
}
#endif

}  // namespace
}  // namespace razori::host
