// From picture to pixels the way a host goes: the picture reports each
// bitmap as an embedded graphic (offset and length in the same file, file id
// 5015); a stream opened on exactly those bytes delivers the pixels that were
// put into the picture.
#include <gtest/gtest.h>

#include <vector>

#include "tests/bitmap/bitmap_stream.h"
#include "tests/bitmap/test_images.h"

namespace razori::test {
namespace {

// The graphic's bytes as the host hands them over: a window on the picture's
// file whose position 0 is the reported offset.
BitmapRun ReadEmbedded(const Bytes& file, const EmbedDescription& d) {
    auto window = host::WindowFile(host::MemorySource(file), d.offset, d.length);
    return RunBitmap(std::shared_ptr<host::FileObject>(std::move(window)));
}

void ExpectPixels(const BitmapRun& run, const RgbImage& expected) {
    EXPECT_EQ(run.aborts, 0u) << "the graphic's bytes fell short";
    EXPECT_EQ(run.end, host::ReadEnd::EndBreak);
    std::optional<RgbImage> got = ToRgb(run);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->width, expected.width);
    ASSERT_EQ(got->height, expected.height);
    ASSERT_EQ(got->pixels.size(), expected.pixels.size());
    for (size_t i = 0; i < expected.pixels.size(); ++i)
        ASSERT_EQ(got->pixels[i], expected.pixels[i])
            << "pixel " << i % expected.width << ", " << i / expected.width;
}

const ImageSpec kRoundTrips[] = {
    {"v1 BitsRect", 1, FileHeader::k512, kBitsRect, PixelForm::kOneBit, 1, 37, 23, false},
    {"v1 PackBitsRect packed", 1, FileHeader::k512, kPackBitsRect, PixelForm::kOneBit, 1, 71, 9,
     true},
    {"v1 PackBitsRgn", 1, FileHeader::kNone, kPackBitsRgn, PixelForm::kOneBit, 1, 75, 5, true},
    {"v2 one-bit BitMap", 2, FileHeader::k512, kPackBitsRect, PixelForm::kOneBit, 1, 99, 7, true},
    {"v2 2-bit packed", 2, FileHeader::k512, kPackBitsRect, PixelForm::kIndexed, 2, 37, 23, true},
    {"v2 4-bit unpacked", 2, FileHeader::kNone, kPackBitsRect, PixelForm::kIndexed, 4, 37, 23,
     false},
    {"v2 8-bit packed", 2, FileHeader::k512, kPackBitsRect, PixelForm::kIndexed, 8, 37, 23, true},
    {"v2 8-bit wide rows", 2, FileHeader::k640, kPackBitsRect, PixelForm::kIndexed, 8, 301, 4,
     true},
    {"v2 8-bit PackBitsRgn", 2, FileHeader::kNone, kPackBitsRgn, PixelForm::kIndexed, 8, 37, 23,
     true},
    {"v2 16-bit direct", 2, FileHeader::k512, kDirectBitsRect, PixelForm::kDirect16, 16, 37, 23,
     true},
    {"v2 16-bit direct wide rows", 2, FileHeader::kNone, kDirectBitsRgn, PixelForm::kDirect16, 16,
     131, 3, true},
    {"v2 32-bit direct", 2, FileHeader::kNone, kDirectBitsRect, PixelForm::kDirect32, 32, 37, 23,
     true},
    {"v2 32-bit with alpha", 2, FileHeader::k512, kDirectBitsRgn, PixelForm::kDirect32, 32, 37, 23,
     true, 4},
    {"v2 32-bit three-byte pixels", 2, FileHeader::k512, kDirectBitsRect, PixelForm::kDirect32, 32,
     37, 23, false},
    {"v2 32-bit wide rows", 2, FileHeader::k512, kDirectBitsRect, PixelForm::kDirect32, 32, 97, 3,
     true},
    // rowBytes over 250 with one-byte counts, as ImageMagick writes rows of
    // 63 to 66 pixels (to 83 in its later versions): each count with the
    // first control byte makes a word no such row can take.
    {"v2 32-bit byte counts 63 wide", 2, FileHeader::k512, kDirectBitsRect, PixelForm::kDirect32,
     32, 63, 7, true, 3, true},
    {"v2 32-bit byte counts 64 wide", 2, FileHeader::kNone, kDirectBitsRgn, PixelForm::kDirect32,
     32, 64, 5, true, 3, true},
    {"v2 32-bit byte counts 66 wide", 2, FileHeader::k512, kDirectBitsRect, PixelForm::kDirect32,
     32, 66, 9, true, 3, true},
    {"v2 32-bit byte counts 83 wide", 2, FileHeader::k512, kDirectBitsRect, PixelForm::kDirect32,
     32, 83, 4, true, 3, true},
};

class RoundTrip : public testing::TestWithParam<ImageSpec> {};

TEST_P(RoundTrip, EmbeddedGraphicDecodesToThePixelsPutIn) {
    TestPicture t = MakePicture(GetParam());
    std::vector<EmbedDescription> found = EmbeddedGraphics(t.file, t.fileId);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fileId, 5015u);
    ExpectPixels(ReadEmbedded(t.file, found[0]), t.expected);
}

INSTANTIATE_TEST_SUITE_P(Pictures, RoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<ImageSpec>& info) {
                             return CaseName(info.param.name);
                         });

// Several bitmaps of different forms in one picture, with drawing between
// them: each reference names its own bytes.
TEST(RoundTrip, EachOfSeveralBitmapsDecodesToItsOwnPixels) {
    const ImageSpec specs[] = {
        {"", 2, FileHeader::k512, kPackBitsRect, PixelForm::kIndexed, 8, 37, 23, true},
        {"", 2, FileHeader::k512, kDirectBitsRgn, PixelForm::kDirect32, 32, 19, 11, true},
        {"", 2, FileHeader::k512, kPackBitsRect, PixelForm::kOneBit, 1, 65, 3, true},
    };
    PictBuilder b(2, FileHeader::k512);
    b.Begin({0, 0, 200, 200});
    std::vector<RgbImage> expected;
    int16_t top = 0;
    for (const ImageSpec& spec : specs) {
        QdRect at{top, 10, static_cast<int16_t>(top + spec.height),
                  static_cast<int16_t>(10 + spec.width)};
        expected.push_back(AddBitmap(b, spec, at));
        b.RectOp(kFrameRect, {top, 0, static_cast<int16_t>(top + 5), 5});
        top = static_cast<int16_t>(top + spec.height + 1);
    }
    Bytes file = b.End();
    std::vector<EmbedDescription> found = EmbeddedGraphics(file, RAZORI_FILE_PICT2);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "bitmap " << i);
        ExpectPixels(ReadEmbedded(file, found[i]), expected[i]);
    }
}

// A full colour fill pattern is read back the same way: the section start
// passes over its pattern type and one-bit pattern, and the rows follow its
// colour table directly. Its rows' counts are single bytes, at 264 pixels as
// a writer that counts by the packed row's length would have them.
TEST(RoundTrip, FullColourPatternDecodesToItsPixels) {
    constexpr int kRows = 8;
    constexpr uint16_t kColors = 16;
    for (int16_t width : {8, 264}) {
        SCOPED_TRACE(testing::Message() << width << " pixels wide");
        PictBuilder b(2, FileHeader::k512);
        b.Begin({0, 0, 50, 50});
        const size_t start = b.Position();
        b.Op(kFillPixPat).Word(1).Bytes({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
        b.Word(static_cast<uint16_t>(0x8000 | width)).Rect({0, 0, kRows, width});
        b.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16);  // version, packing, resolution
        b.Word(0).Word(8).Word(1).Word(8).Long(0).Long(0).Long(0);  // 8-bit indexed
        b.Long(0).Word(0).Word(kColors - 1);
        RgbImage expected{static_cast<uint32_t>(width), kRows, {}};
        for (uint16_t i = 0; i < kColors; ++i)
            b.Word(i)
                .Word(static_cast<uint16_t>(i * 0x1111))
                .Word(static_cast<uint16_t>(0xFFFF - i * 0x1010))
                .Word(0x8000);
        for (uint32_t y = 0; y < kRows; ++y) {
            Bytes row;
            for (uint32_t x = 0; x < static_cast<uint32_t>(width); ++x) {
                // Runs of 16 in the wide rows, whose packing fits a byte count.
                uint32_t index =
                    width == 8 ? (x * 3 + y * 5 + x * y) % kColors : (x / 16 + y) % kColors;
                row.push_back(static_cast<uint8_t>(index));
                expected.pixels.push_back({index * 0x11, (0xFFFF - index * 0x1010) >> 8, 0x80});
            }
            Bytes packed = PackBits(row);
            ASSERT_LT(packed.size(), 256u);
            b.Byte(static_cast<uint8_t>(packed.size())).Bytes(packed);
        }
        const size_t end = b.Position();
        b.RectOp(kFillRect, {10, 10, 40, 40});
        Bytes file = b.End();

        std::vector<EmbedDescription> found = EmbeddedGraphics(file, RAZORI_FILE_PICT2);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].offset, start);
        EXPECT_EQ(found[0].length, end - start);
        BitmapRun run = ReadEmbedded(file, found[0]);
        ASSERT_TRUE(run.header);
        EXPECT_EQ(run.header->format, 8u);
        EXPECT_EQ(run.palette.size(), kColors);
        ExpectPixels(run, expected);
    }
}

}  // namespace
}  // namespace razori::test
