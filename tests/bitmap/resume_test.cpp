// Resuming a bitmap stream: a host that stops after a row keeps VwStreamTell
// and VwGetData; putting them back with VwStreamSeek and VwSetData makes the
// next read call deliver the next row, and reading in chunks of any size
// gives the rows of a straight read.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "razori/internal.h"
#include "tests/bitmap/bitmap_stream.h"
#include "tests/bitmap/test_images.h"

namespace razori::test {
namespace {

using host::BreakPolicy;
using host::ResumePoint;

// Packing 0 rows of 8, 2, 6, 1 and 3 bytes: every row but the first leaves
// bytes of the row buffer that it does not write.
Bytes RowsOfDifferentLengths() {
    PixMapSpec m;
    m.pixelSize = 8;
    m.cmpSize = 8;
    m.rowBytes = 8;
    m.bounds = m.source = m.destination = {0, 0, 5, 8};
    m.colors = {{0, 0, 0, 0}, {1, 0xFFFF, 0xFFFF, 0xFFFF}};
    m.packed = true;
    uint8_t next = 1;
    for (int length : {8, 2, 6, 1, 3}) {
        Bytes row{static_cast<uint8_t>(length - 1)};
        for (int i = 0; i < length; ++i) row.push_back(next++);
        m.rows.push_back(row);
    }
    return OpcodeBytes(2, kPackBitsRect, m);
}

Bytes BitmapOpcode(const ImageSpec& spec) {
    PictBuilder b(spec.version);
    b.BeginRaw();
    AddBitmap(b, spec, {0, 0, static_cast<int16_t>(spec.height), static_cast<int16_t>(spec.width)});
    return b.Build();
}

struct ResumeCase {
    const char* name;
    Bytes stream;
};
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

const ResumeCase kResumeCases[] = {
    {"packing 0 rows of different lengths", RowsOfDifferentLengths()},
    {"packing 1 one-bit",
     BitmapOpcode({"", 1, FileHeader::kNone, kBitsRect, PixelForm::kOneBit, 1, 37, 6, false})},
    {"packing 3", BitmapOpcode({"", 2, FileHeader::kNone, kDirectBitsRect, PixelForm::kDirect16, 16,
                                9, 5, true})},
    {"packing 4 with alpha", BitmapOpcode({"", 2, FileHeader::kNone, kDirectBitsRgn,
                                           PixelForm::kDirect32, 32, 7, 5, true, 4})},
    // Rows of about 200 bytes, one across the end of the filter's buffer.
    {"packing 4 byte counts over rowBytes 250",
     BitmapOpcode({"", 2, FileHeader::kNone, kDirectBitsRect, PixelForm::kDirect32, 32, 66, 12,
                   true, 3, true})},
};

class Resumption : public testing::TestWithParam<ResumeCase> {};

TEST_P(Resumption, ChunkedReadsGiveTheRowsOfAStraightRead) {
    const Bytes& stream = GetParam().stream;
    BitmapRun straight = RunBitmap(stream);
    ASSERT_GE(straight.rows.size(), 5u);
    ASSERT_EQ(straight.readCalls, 1u);
    ASSERT_EQ(straight.aborts, 0u);
    for (unsigned n : {1u, 2u, 3u}) {
        BitmapRun chunked = RunBitmap(stream, BreakPolicy::EveryNth(n));
        EXPECT_EQ(chunked.rows, straight.rows) << "a stop every " << n << " rows";
        EXPECT_EQ(chunked.breaks, straight.breaks);
        EXPECT_EQ(chunked.readCalls, (straight.rows.size() + n - 1) / n);
    }
}

TEST_P(Resumption, PointAfterRowNRestoresRowNPlusOne) {
    const Bytes& stream = GetParam().stream;
    BitmapRun straight = RunBitmap(stream);
    const size_t rows = straight.rows.size();

    // One row per call; a point before the first row and after each.
    auto first = OpenBitmap(stream, BreakPolicy::Always(1));
    std::vector<ResumePoint> points{first->TakePoint()};
    for (size_t i = 0; i < rows; ++i) {
        first->Read();
        points.push_back(first->TakePoint());
    }

    for (size_t n = 0; n < rows; ++n) {
        // The same stream, moved back; then a stream opened afresh, as a host
        // that rereads a chunk later does.
        auto fresh = OpenBitmap(stream, BreakPolicy::Always(1));
        for (host::Session* s : {first.get(), fresh.get()}) {
            s->Restore(points[n]);
            s->clearEvents();
            s->Read();
            BitmapRun again;
            CollectReads(s->events(), again);
            ASSERT_EQ(again.rows.size(), 1u) << "after row " << n;
            EXPECT_EQ(again.rows[0], straight.rows[n]) << "after row " << n;
            EXPECT_EQ(again.breaks, std::vector<uint32_t>{straight.breaks[n]});
            EXPECT_EQ(s->Tell(), points[n + 1].position);
            EXPECT_EQ(SaveBlockOf(s->GetData()).bitmapRowsLeft,
                      SaveBlockOf(points[n + 1].save).bitmapRowsLeft);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, Resumption, testing::ValuesIn(kResumeCases),
                         [](const testing::TestParamInfo<ResumeCase>& info) {
                             return CaseName(info.param.name);
                         });

}  // namespace
}  // namespace razori::test
