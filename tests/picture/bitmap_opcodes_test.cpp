// Bitmap opcodes in a picture: measured, never decoded, and reported to the
// host as embedded graphics (SOEmbedBegin, SOEmbedDescribe, SOEmbedEnd,
// SOEmbedPlace) that name the opcode's own bytes in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "razori/razori.h"
#include "tests/support/host_stream.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

constexpr uint32_t kEmbedBitmap = static_cast<uint32_t>(EMBED_BITMAP);
constexpr uint32_t kEmbedPattern = static_cast<uint32_t>(EMBED_PATTERN);

struct Translation {
    std::vector<Event> events;
    ReadEnd end = ReadEnd::NotReady;
    unsigned calls = 0;
};

// The host stops at the end of the picture and nowhere else.
Translation Translate(const std::vector<uint8_t>& file, uint16_t fileId) {
    HostStream s(file);
    Translation t;
    EXPECT_EQ(s.Open(fileId), 0);
    EXPECT_EQ(s.session.Section(), 0);
    host::ReadResult r = s.session.ReadToEnd(50);
    t.end = r.end;
    t.calls = r.calls;
    t.events = s.session.takeEvents();
    return t;
}

// One reported bitmap: the four calls, in order.
struct Report {
    std::vector<uint32_t> begin, end, place;
    EmbedDescription description{};
    EmbedPlacement placement{};
};

bool IsEmbedCall(const Event& e) {
    return e.is(SO_EMBED_BEGIN) || e.is(SO_EMBED_DESCRIBE) || e.is(SO_EMBED_END) ||
           e.is(SO_EMBED_PLACE);
}

// Groups the embedding calls; fails the test when a bitmap's calls are not
// exactly begin, describe, end, place.
std::vector<Report> BitmapReports(const std::vector<Event>& events) {
    std::vector<const Event*> calls;
    for (const Event& e : events)
        if (IsEmbedCall(e)) calls.push_back(&e);
    std::vector<Report> reports;
    for (size_t i = 0; i + 3 < calls.size(); i += 4) {
        EXPECT_TRUE(calls[i]->is(SO_EMBED_BEGIN));
        EXPECT_TRUE(calls[i + 1]->is(SO_EMBED_DESCRIBE));
        EXPECT_TRUE(calls[i + 2]->is(SO_EMBED_END));
        EXPECT_TRUE(calls[i + 3]->is(SO_EMBED_PLACE));
        Report r;
        r.begin = calls[i]->args;
        r.end = calls[i + 2]->args;
        r.place = calls[i + 3]->args;
        r.description = calls[i + 1]->recordAs<EmbedDescription>().value_or(EmbedDescription{});
        r.placement = calls[i + 3]->recordAs<EmbedPlacement>().value_or(EmbedPlacement{});
        reports.push_back(r);
    }
    EXPECT_EQ(calls.size() % 4, 0u) << "incomplete set of embedding calls";
    return reports;
}

int CountEmbedCalls(const std::vector<Event>& events) {
    int n = 0;
    for (const Event& e : events) n += IsEmbedCall(e) ? 1 : 0;
    return n;
}

int CountAborts(const std::vector<Event>& events) {
    int n = 0;
    for (const Event& e : events) n += e.is(SO_ABORT) ? 1 : 0;
    return n;
}

// The one VO_RECT of a picture that ends with a marker rectangle, as left,
// top, right, bottom.
std::vector<int32_t> MarkerRect(const std::vector<Event>& events) {
    for (const Event& e : events)
        if (e.is(SO_EMIT_VECTOR_OBJECT) && e.arg(0) == VO_RECT)
            if (auto r = e.recordAs<VoRect>()) return {r->left, r->top, r->right, r->bottom};
    return {};
}

constexpr QdRect kMarker{11, 22, 33, 44};
const std::vector<int32_t> kMarkerLtrb{22, 11, 44, 33};

EmbedDescription ExpectedDescription(int32_t width, int32_t height, uint32_t offset,
                                     uint32_t length) {
    EmbedDescription d{};
    d.size = 1200;
    d.one = 1;
    d.fileId = 5015;
    d.height = d.height2 = height;
    d.width = d.width2 = width;
    d.kindFlags = 4;
    d.four = 4;
    d.offset = offset;
    d.length = length;
    return d;
}

EmbedPlacement ExpectedPlacement(int32_t left, int32_t top, int32_t width, int32_t height) {
    EmbedPlacement p{};
    p.one = 1;
    p.two = 2;
    p.left = left;
    p.top = top;
    p.width = width;
    p.height = height;
    p.one2 = 1;
    return p;
}

template <typename R>
bool SameBytes(const R& a, const R& b) {
    return std::memcmp(&a, &b, sizeof(R)) == 0;
}

std::vector<uint8_t> Filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// A PixMap with 8-bit pixels and a two-colour table.
PixMapSpec IndexedPixMap(uint16_t rowBytes, QdRect bounds) {
    PixMapSpec m;
    m.rowBytes = rowBytes;
    m.bounds = bounds;
    m.pixelSize = 8;
    m.colors = {{0, 0, 0, 0}, {1, 0xFFFF, 0xFFFF, 0xFFFF}};
    m.source = bounds;
    m.destination = bounds;
    m.maskRegion = bounds;
    return m;
}

// ---------------------------------------------------------------- measuring

// Each case is one bitmap opcode followed by a marker rectangle. The bitmap
// must be reported with the length of its bytes up to the end of the pixel
// data, and the marker read correctly: a wrong measurement loses the opcode
// stream.
struct MeasureCase {
    std::string name;
    int version;
    uint16_t opcode;
    PixMapSpec map;
    // Written instead of BitsOp when not empty (raw opcode data after the
    // opcode).
    std::vector<uint8_t> raw;
};

std::vector<MeasureCase> MeasureCases() {
    std::vector<MeasureCase> cases;
    {
        // Rows of 7 bytes that start with 5: taken as counts they would walk
        // astray.
        PixMapSpec m = IndexedPixMap(7, {0, 0, 3, 7});
        m.rows = {Filled(7, 5), Filled(7, 5), Filled(7, 5)};
        cases.push_back({"RowBytes7PackType0IsUnpacked", 2, kPackBitsRgn, m, {}});
    }
    {
        // The Rect forms take narrow rows as unpacked whatever packType says.
        PixMapSpec m = IndexedPixMap(4, {0, 0, 2, 4});
        m.packType = 3;
        m.rows = {Filled(4, 2), Filled(4, 2)};
        cases.push_back({"RectFormNarrowRowsUnpackedAnyPackType", 2, kPackBitsRect, m, {}});
    }
    {
        // The other forms only when packType was 0: here the rows have counts.
        PixMapSpec m = IndexedPixMap(4, {0, 0, 2, 4});
        m.packType = 3;
        m.packed = true;
        m.rows = {Filled(3, 9), Filled(2, 9)};
        cases.push_back({"RgnFormNarrowRowsPackedUnlessPackType0", 2, kPackBitsRgn, m, {}});
    }
    {
        PixMapSpec m = IndexedPixMap(250, {0, 0, 2, 250});
        m.packed = true;  // one-byte counts
        m.rows = {Filled(12, 1), Filled(200, 1)};
        cases.push_back({"RowBytes250HasByteCounts", 2, kPackBitsRect, m, {}});
    }
    {
        PixMapSpec m = IndexedPixMap(251, {0, 0, 2, 251});
        m.packed = true;  // word counts
        m.rows = {Filled(12, 1), Filled(0x102, 1)};
        cases.push_back({"RowBytes251HasWordCounts", 2, kPackBitsRect, m, {}});
    }
    {
        PixMapSpec m = IndexedPixMap(8, {0, 0, 2, 8});
        m.colors.clear();  // ctSize 0xFFFF: no entries follow
        m.packed = true;
        m.rows = {Filled(3, 0), Filled(4, 0)};
        cases.push_back({"CtSizeFFFFHasNoEntries", 2, kPackBitsRect, m, {}});
    }
    {
        PixMapSpec m = IndexedPixMap(16, {5, 0, 5, 16});
        m.packed = true;
        cases.push_back({"EmptyBoundsWalkNoRows", 2, kPackBitsRgn, m, {}});
    }
    {
        // bottom above top: the Rect forms count the rows as signed, none.
        PixMapSpec m = IndexedPixMap(16, {5, 0, 2, 16});
        m.packed = true;
        cases.push_back({"RectFormNegativeHeightWalksNoRows", 2, kPackBitsRect, m, {}});
    }
    {
        PixMapSpec m;
        m.rowBytes = 2;
        m.bounds = m.source = m.destination = {0, 0, 4, 16};
        m.rows = {Filled(2, 0xAA), Filled(2, 0x55), Filled(2, 0xAA), Filled(2, 0x55)};
        cases.push_back({"OneBitBitMap", 2, kBitsRect, m, {}});
    }
    {
        // 32-bit direct pixels: base address, no colour table, counted rows.
        PixMapSpec m;
        m.rowBytes = 40;
        m.bounds = m.source = m.destination = {0, 0, 2, 10};
        m.pixelSize = 32;
        m.packType = 4;
        m.pixelType = 16;
        m.cmpCount = 3;
        m.cmpSize = 8;
        m.packed = true;
        m.rows = {Filled(30, 7), Filled(40, 7)};
        cases.push_back({"DirectBitsRect", 2, kDirectBitsRect, m, {}});
        m.maskRegion = m.bounds;
        cases.push_back({"DirectBitsRgn", 2, kDirectBitsRgn, m, {}});
    }
    // Version 1 knows no PixMaps: bit 15 of rowBytes is no PixMap flag there.
    // The Rect forms ignore bit 14 as well.
    cases.push_back({"Version1BitSetReadsNoPixMap",
                     1,
                     kPackBitsRect,
                     {},
                     {0xC0, 0x02,                     // rowBytes 2, bits 15 and 14 set
                      0,    0,    0, 0, 0, 2, 0, 16,  // bounds: 2 rows of 16 pixels
                      0,    0,    0, 0, 0, 2, 0, 16,  // srcRect
                      0,    0,    0, 0, 0, 2, 0, 16,  // dstRect
                      0,    0,                        // mode
                      1,    2,    3, 4}});
    cases.push_back({"Version1RgnFormWithCounts",
                     1,
                     kPackBitsRgn,
                     {},
                     {0x80, 10,                            // rowBytes 10, bit 15 set
                      0,    0,  0, 0, 0, 2, 0, 80,         // bounds: 2 rows of 80 pixels
                      0,    0,  0, 0, 0, 2, 0, 80,         // srcRect
                      0,    0,  0, 0, 0, 2, 0, 80,         // dstRect
                      0,    0,                             // mode
                      0,    10, 0, 0, 0, 0, 0, 2,  0, 80,  // mask region
                      3,    9,  9, 9, 1, 9}});
    return cases;
}

class BitmapMeasureTest : public testing::TestWithParam<MeasureCase> {};

TEST_P(BitmapMeasureTest, ReportsTheOpcodeBytesAndReadsOn) {
    const MeasureCase& c = GetParam();
    PictBuilder pict(c.version, FileHeader::k512);
    pict.Begin({0, 0, 100, 100}).Pad();
    const auto offset = static_cast<uint32_t>(pict.Position());
    if (c.raw.empty()) {
        pict.BitsOp(c.opcode, c.map);
    } else {
        pict.Op(c.opcode).Bytes(c.raw);
    }
    const auto end = static_cast<uint32_t>(pict.Position());
    pict.RectOp(kPaintRect, kMarker);
    Translation t = Translate(pict.End(), c.version == 1 ? RAZORI_FILE_PICT1 : RAZORI_FILE_PICT2);

    std::vector<Report> reports = BitmapReports(t.events);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description.offset, offset);
    EXPECT_EQ(reports[0].description.length, end - offset);
    EXPECT_EQ(MarkerRect(t.events), kMarkerLtrb);
    EXPECT_EQ(CountAborts(t.events), 0);
    EXPECT_EQ(t.end, ReadEnd::EndBreak);
}

INSTANTIATE_TEST_SUITE_P(Measure, BitmapMeasureTest, testing::ValuesIn(MeasureCases()),
                         [](const testing::TestParamInfo<MeasureCase>& info) {
                             return info.param.name;
                         });

// ------------------------------------------------------------- row limits

// A packed row count may be at most four times the pixels of a row, modulo
// 65536. Above it the input fails: the Rgn and direct forms are reported with
// length 0 at bounds, the Rect forms with the bytes consumed up to and
// including the count, at dstRect; the read call ends with SOAbort.
struct LimitCase {
    std::string name;
    uint16_t opcode;
    uint16_t rowBytes;
    uint16_t pixelSize;  // 0 in the builder means a one-bit BitMap
    uint16_t count;      // of the second row
    bool fails;
    bool pixelSizeZero = false;  // patch the PixMap's pixelSize to 0
};

std::vector<LimitCase> LimitCases() {
    return {
        // 8 bits, rowBytes 300: 300 pixels, limit 1200 (word counts).
        {"EightBitAtLimit", kPackBitsRgn, 300, 8, 1200, false},
        {"EightBitOverLimit", kPackBitsRgn, 300, 8, 1201, true},
        // 16 bits, rowBytes 100: 50 pixels, limit 200 (byte counts).
        {"SixteenBitAtLimit", kPackBitsRgn, 100, 16, 200, false},
        {"SixteenBitOverLimit", kPackBitsRgn, 100, 16, 201, true},
        // One bit, rowBytes 2048: 4 x 16384 wraps to 0, and the limit is what
        // PackBits can need for 2048 bytes: 2048 + 16.
        {"OneBitWrappedLimitKeepsPackBitsRoom", kPackBitsRgn, 2048, 0, 2064, false},
        {"OneBitOverPackBitsRoom", kPackBitsRgn, 2048, 0, 2065, true},
        // 32 bits, rowBytes 148 (37 pixels with alpha): 4 x 37 is the row
        // itself; PackBits may need two bytes more.
        {"ThirtyTwoBitPackBitsRoom", kPackBitsRgn, 148, 32, 150, false},
        {"ThirtyTwoBitOverPackBitsRoom", kPackBitsRgn, 148, 32, 151, true},
        // The Rect form fails the same way but keeps its length.
        {"RectFormOverLimit", kPackBitsRect, 100, 16, 201, true},
        // pixelSize 0 would divide by zero: no limit at all.
        {"PixelSizeZeroHasNoLimit", kPackBitsRgn, 10, 8, 255, false, true},
    };
}

class BitmapLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(BitmapLimitTest, OverTheLimitFailsTheInput) {
    const LimitCase& c = GetParam();
    const QdRect bounds{0, 0, 2, 8};
    const QdRect destination{10, 20, 14, 36};  // twice the bounds
    PixMapSpec m = IndexedPixMap(c.rowBytes, bounds);
    m.pixelSize = c.pixelSize;
    if (c.pixelSize == 0) m.colors.clear();
    m.destination = destination;
    m.packed = true;
    // A first row within every limit but 0, then the row under test.
    m.rows = {Filled(std::min<uint16_t>(c.count, 3), 1), Filled(c.count, 1)};

    PictBuilder pict(2, FileHeader::k512);
    pict.Begin({0, 0, 100, 100}).Pad();
    const auto offset = static_cast<uint32_t>(pict.Position());
    pict.BitsOp(c.opcode, m);
    const auto end = static_cast<uint32_t>(pict.Position());
    pict.RectOp(kPaintRect, kMarker);
    std::vector<uint8_t> file = pict.End();
    // Opcode word, rowBytes, bounds, then the PixMap up to pixelSize.
    if (c.pixelSizeZero) file[offset + 2 + 2 + 8 + 2 + 2 + 12 + 2 + 1] = 0;

    Translation t = Translate(file, RAZORI_FILE_PICT2);
    std::vector<Report> reports = BitmapReports(t.events);
    ASSERT_EQ(reports.size(), 1u);
    const Report& r = reports[0];
    if (!c.fails) {
        EXPECT_EQ(r.description.length, end - offset);
        EXPECT_EQ(MarkerRect(t.events), kMarkerLtrb);
        EXPECT_EQ(CountAborts(t.events), 0);
        return;
    }
    EXPECT_EQ(t.end, ReadEnd::InputFailed);
    EXPECT_TRUE(t.events.back().is(SO_ABORT));
    EXPECT_TRUE(MarkerRect(t.events).empty());
    const bool rectForm = c.opcode == kPackBitsRect;
    // Up to and including the offending count: the first row and the count.
    const uint32_t consumed = end - offset - c.count;
    if (rectForm) {
        EXPECT_EQ(r.description.length, consumed);
        EXPECT_TRUE(SameBytes(r.placement, ExpectedPlacement(20, 10, 16, 4)));
    } else {
        EXPECT_EQ(r.description.length, 0u);
        EXPECT_TRUE(SameBytes(r.placement, ExpectedPlacement(0, 0, 8, 2)));
        EXPECT_EQ(r.description.width, 8);
        EXPECT_EQ(r.description.height, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Limit, BitmapLimitTest, testing::ValuesIn(LimitCases()),
                         [](const testing::TestParamInfo<LimitCase>& info) {
                             return info.param.name;
                         });

// ----------------------------------------------- one-byte counts over 250

// ImageMagick writes the counts of its direct rows as one byte whenever the
// packed planes (three bytes a pixel) fit in 200 bytes (250 in its later
// versions), though rowBytes (four a pixel) is over 250 from 63 pixels on. Read as a word, such a
// count and the row's first control byte give more than any row of that width can take: the count
// is the byte, where its bytes unpack to exactly the row. Plain and extended reports alike.

// A direct 32-bit PixMap of `width` pixels and two rows of planes packed by
// the builder, counted as one byte; each row `planeBytes` long unpacked.
PixMapSpec ByteCountedDirect(int16_t width, bool manyColours, size_t planeBytes) {
    PixMapSpec m;
    m.rowBytes = static_cast<uint16_t>(4 * width);
    m.bounds = m.source = m.destination = {0, 0, 2, width};
    m.maskRegion = m.bounds;
    m.pixelSize = 32;
    m.packType = 4;
    m.pixelType = 16;
    m.cmpCount = 3;
    m.cmpSize = 8;
    m.packed = true;
    m.byteCounts = true;
    for (int y = 0; y < 2; ++y) {
        std::vector<uint8_t> planes(planeBytes);
        for (size_t i = 0; i < planes.size(); ++i)
            planes[i] = static_cast<uint8_t>(manyColours ? i * 7 + y * 3 : i / 50 * 40);
        m.rows.push_back(PackBits(planes));
    }
    return m;
}

Translation TranslateReporting(const std::vector<uint8_t>& file, bool extended) {
    SessionOptions options = Breaking(BreakPolicy::EndOnly());
    options.extended = extended;
    Session session(&VwGetRtns, std::move(options));
    Translation t;
    EXPECT_EQ(session.Open(std::shared_ptr<FileObject>(BufferFile(file)), RAZORI_FILE_PICT2), 0);
    EXPECT_EQ(session.Section(), 0);
    host::ReadResult r = session.ReadToEnd(50);
    t.end = r.end;
    t.events = session.takeEvents();
    return t;
}

struct Built {
    std::vector<uint8_t> file;
    uint32_t offset = 0, end = 0;
};
Built PictureWith(uint16_t opcode, const PixMapSpec& m) {
    PictBuilder pict(2, FileHeader::k512);
    pict.Begin({0, 0, 100, 100}).Pad();
    Built b;
    b.offset = static_cast<uint32_t>(pict.Position());
    pict.BitsOp(opcode, m);
    b.end = static_cast<uint32_t>(pict.Position());
    pict.RectOp(kPaintRect, kMarker);
    b.file = pict.End();
    return b;
}

TEST(ByteCountsOverRowBytes250, AreTheRowsCountsWhereAWordCannotBe) {
    for (int16_t width : {63, 64, 66, 83})
        for (bool many : {false, true})
            for (uint16_t opcode : {uint16_t{kDirectBitsRect}, uint16_t{kDirectBitsRgn}})
                for (bool extended : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << width << " wide, " << (many ? "many colours" : "runs")
                                 << ", opcode " << opcode << (extended ? ", extended" : ""));
                    const PixMapSpec m = ByteCountedDirect(width, many, 3u * width);
                    // Counts below 128 and above: words positive and negative.
                    ASSERT_EQ(m.rows[0].size() < 128, !many);
                    Built b = PictureWith(opcode, m);
                    Translation t = TranslateReporting(b.file, extended);
                    std::vector<Report> reports = BitmapReports(t.events);
                    ASSERT_EQ(reports.size(), 1u);
                    EXPECT_EQ(reports[0].description.length, b.end - b.offset);
                    EXPECT_EQ(MarkerRect(t.events), kMarkerLtrb);
                    EXPECT_EQ(CountAborts(t.events), 0);
                    EXPECT_EQ(t.end, ReadEnd::EndBreak);
                }
}

TEST(ByteCountsOverRowBytes250, BytesThatDoNotUnpackToTheRowLeaveTheWordToTheLimit) {
    // Planes a byte short of the row, or a byte over: the word read stands,
    // over the limit, and the input fails as for any such count.
    for (size_t planeBytes : {size_t{191}, size_t{193}})
        for (bool extended : {false, true}) {
            SCOPED_TRACE(testing::Message() << planeBytes << (extended ? ", extended" : ""));
            Built b = PictureWith(kDirectBitsRect, ByteCountedDirect(64, true, planeBytes));
            Translation t = TranslateReporting(b.file, extended);
            std::vector<Report> reports = BitmapReports(t.events);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].description.length, 0u);
            EXPECT_EQ(t.end, ReadEnd::InputFailed);
            EXPECT_TRUE(MarkerRect(t.events).empty());
        }
}

// -------------------------------------------------------------- the records

TEST(BitmapRecords, OffsetLengthAndEveryFieldOfBothRecords) {
    // A PackBitsRect at file position 1000 whose pixel data end at 1500: its
    // header takes 90 bytes, ten packed rows of 40 bytes (and their counts)
    // the other 410.
    PictBuilder pict(2, FileHeader::k512);
    pict.Begin({0, 0, 100, 100});
    while (pict.Position() < 1000) pict.Op(kNOP);
    ASSERT_EQ(pict.Position(), 1000u);
    PixMapSpec m = IndexedPixMap(40, {0, 0, 10, 40});
    m.source = {0, 0, 10, 40};
    m.destination = {-5, 100, 15, 180};  // twice the bounds
    m.packed = true;
    m.rows.assign(10, Filled(40, 0x33));
    pict.BitsOp(kPackBitsRect, m);
    ASSERT_EQ(pict.Position(), 1500u);
    Translation t = Translate(pict.End(), RAZORI_FILE_PICT2);

    std::vector<Report> reports = BitmapReports(t.events);
    ASSERT_EQ(reports.size(), 1u);
    const Report& r = reports[0];
    EXPECT_EQ(r.begin, (std::vector<uint32_t>{kEmbedBitmap, 0, 0}));
    EXPECT_EQ(r.end, (std::vector<uint32_t>{kEmbedBitmap, 0}));
    EXPECT_EQ(r.place, (std::vector<uint32_t>{0, 0}));
    EXPECT_TRUE(SameBytes(r.description, ExpectedDescription(80, 20, 1000, 500)));
    EXPECT_TRUE(SameBytes(r.placement, ExpectedPlacement(100, -5, 80, 20)));
    EXPECT_EQ(CountAborts(t.events), 0);
}

TEST(BitmapRecords, OddEndLeavesThePadByteOutOfTheLength) {
    PictBuilder pict(2, FileHeader::k512);
    pict.Begin({0, 0, 100, 100}).Pad();
    const auto offset = static_cast<uint32_t>(pict.Position());
    PixMapSpec m = IndexedPixMap(8, {0, 0, 1, 8});
    m.packed = true;
    m.rows = {Filled(4, 0)};  // five bytes of pixel data: an odd end
    pict.BitsOp(kPackBitsRect, m);
    const auto end = static_cast<uint32_t>(pict.Position());
    ASSERT_EQ(end % 2, 1u);
    pict.RectOp(kPaintRect, kMarker);
    Translation t = Translate(pict.End(), RAZORI_FILE_PICT2);

    std::vector<Report> reports = BitmapReports(t.events);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description.length, end - offset);
    EXPECT_EQ(MarkerRect(t.events), kMarkerLtrb);
}

TEST(BitmapRecords, NegativeWidthIsKeptInBothRecords) {
    PixMapSpec m = IndexedPixMap(8, {0, 0, 1, 8});
    m.destination = {10, 50, 30, 20};  // right left of left
    m.packed = true;
    m.rows = {Filled(2, 0)};
    PictBuilder pict(2, FileHeader::k512);
    pict.BitsOp(kPackBitsRgn, m);
    Translation t = Translate(pict.End(), RAZORI_FILE_PICT2);

    std::vector<Report> reports = BitmapReports(t.events);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description.width, -30);
    EXPECT_EQ(reports[0].description.width2, -30);
    EXPECT_EQ(reports[0].description.height, 20);
    EXPECT_TRUE(SameBytes(reports[0].placement, ExpectedPlacement(50, 10, -30, 20)));
}

// In version 1 the graphic starts at the one-byte opcode, whose non-zero
// value tells the 5015 stream the version; in version 2 at the opcode word.
TEST(BitmapRecords, OffsetPointsAtTheOpcodeInEitherVersion) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        PixMapSpec m;
        m.rowBytes = 2;
        m.bounds = m.source = m.destination = {0, 0, 2, 16};
        m.maskRegion = m.bounds;
        m.rows = {Filled(2, 0), Filled(2, 0)};
        PictBuilder pict(version, FileHeader::k512);
        pict.Begin({0, 0, 100, 100}).Op(kNOP).Pad();  // an odd start in version 1
        const auto offset = static_cast<uint32_t>(pict.Position());
        pict.BitsOp(kBitsRgn, m);
        std::vector<uint8_t> file = pict.End();
        Translation t = Translate(file, version == 1 ? RAZORI_FILE_PICT1 : RAZORI_FILE_PICT2);

        std::vector<Report> reports = BitmapReports(t.events);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].description.offset, offset);
        if (version == 1) {
            EXPECT_EQ(file[offset], kBitsRgn);
        } else {
            EXPECT_EQ(file[offset], 0);
            EXPECT_EQ(file[offset + 1], kBitsRgn);
        }
    }
}

TEST(BitmapRecords, RectFormWithRowBytesZeroIsNoGraphic) {
    for (uint16_t opcode : {kBitsRect, kPackBitsRect}) {
        SCOPED_TRACE(opcode);
        PixMapSpec empty;
        empty.bounds = empty.source = empty.destination = {0, 0, 4, 4};
        PixMapSpec next;
        next.rowBytes = 2;
        next.bounds = next.source = next.destination = {0, 0, 1, 16};
        next.rows = {Filled(2, 0)};
        PictBuilder pict(2, FileHeader::k512);
        pict.BitsOp(opcode, empty).BitsOp(kBitsRect, next).RectOp(kPaintRect, kMarker);
        Translation t = Translate(pict.End(), RAZORI_FILE_PICT2);

        // Nothing for the empty one: the next bitmap takes index 0, and the
        // input went on right after the mode field.
        std::vector<Report> reports = BitmapReports(t.events);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].begin, (std::vector<uint32_t>{kEmbedBitmap, 0, 0}));
        EXPECT_EQ(MarkerRect(t.events), kMarkerLtrb);
        EXPECT_EQ(CountAborts(t.events), 0);
    }
}

// Pixel data running past the end of the picture: the Rgn and direct forms
// report nothing and fail the input (not under file id 5004, which has no
// bound); the Rect forms are reported, and the read loop notices the position.
TEST(BitmapRecords, DataBeyondTheEndOfThePicture) {
    struct Case {
        uint16_t opcode;
        uint16_t fileId;
        bool reported;
    };
    const Case cases[] = {
        {kDirectBitsRgn, RAZORI_FILE_PICT2, false},
        {kDirectBitsRgn, RAZORI_FILE_PICT, true},
        {kPackBitsRgn, RAZORI_FILE_PICT2, false},
        {kPackBitsRect, RAZORI_FILE_PICT2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opcode << " under " << c.fileId);
        const bool direct = c.opcode == kDirectBitsRgn;
        const int16_t width = direct ? 16 : 4;
        PixMapSpec m = IndexedPixMap(direct ? 64 : 4, {0, 0, 10, width});
        if (direct) {
            m.colors.clear();
            m.pixelSize = 32;
            m.packType = 1;  // unpacked: 640 bytes, of which the file has 20
        }
        m.rows = {Filled(20, 0)};
        PictBuilder pict(2, c.fileId == RAZORI_FILE_PICT ? FileHeader::kNone : FileHeader::k512);
        pict.BitsOp(c.opcode, m);
        Translation t = Translate(pict.Build(), c.fileId);

        EXPECT_EQ(CountEmbedCalls(t.events), c.reported ? 4 : 0);
        if (c.fileId != RAZORI_FILE_PICT) {
            EXPECT_EQ(t.end, ReadEnd::InputFailed);
            EXPECT_EQ(t.calls, 1u);
            EXPECT_TRUE(t.events.back().is(SO_ABORT));
        }
    }
}

// A picture cut off inside a long run of packed rows: the read call ends
// with the input failed, without one SOAbort for every row still due.
TEST(BitmapRecords, CutOffPackedRowsEndTheCallOnce) {
    PixMapSpec m = IndexedPixMap(16, {0, 0, 5000, 16});
    m.packed = true;
    m.rows = {Filled(4, 0)};
    PictBuilder pict(2, FileHeader::kNone);
    pict.BitsOp(kPackBitsRgn, m);
    Translation t = Translate(pict.Build(), RAZORI_FILE_PICT);

    EXPECT_EQ(t.end, ReadEnd::InputFailed);
    EXPECT_EQ(t.calls, 1u);
    EXPECT_LE(CountAborts(t.events), 3);
}

TEST(BitmapRecords, MalformedMaskRegionEndsTheCall) {
    // A mask region of size 0 would have the input move backwards.
    PixMapSpec m = IndexedPixMap(4, {0, 0, 2, 4});
    PictBuilder pict(2, FileHeader::k512);
    pict.BitsOp(kPackBitsRgn, m);
    const size_t regionSize = pict.Position() - 10;
    pict.Bytes(Filled(8, 0)).RectOp(kPaintRect, kMarker);
    std::vector<uint8_t> file = pict.End();
    file[regionSize] = 0;
    file[regionSize + 1] = 0;

    Translation t = Translate(file, RAZORI_FILE_PICT2);
    EXPECT_EQ(t.end, ReadEnd::InputFailed);
    EXPECT_EQ(t.calls, 1u);
    EXPECT_TRUE(MarkerRect(t.events).empty());
}

// ---------------------------------------------------------------- numbering

void FullColorFillPixPat(PictBuilder& pict) {
    // patType 1, pat1Data, then a 2 x 2 PixMap of 8-bit pixels, unpacked.
    pict.Op(kFillPixPat).Word(1).Bytes(Filled(8, 0));
    pict.Word(0x8000 | 2).Rect(0, 0, 2, 2);
    pict.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16);
    pict.Word(0).Word(8).Word(1).Word(8).Long(0).Long(0).Long(0);
    pict.Long(0).Word(0).Word(0).Long(0).Long(0);  // one colour
    pict.Bytes({1, 2, 3, 4});
}

TEST(BitmapNumbering, BitmapsAndColourPatternsShareTheCount) {
    PixMapSpec m = IndexedPixMap(8, {0, 0, 1, 8});
    m.packed = true;
    m.rows = {Filled(2, 0)};
    PictBuilder pict(2, FileHeader::k512);
    pict.BitsOp(kPackBitsRect, m);
    FullColorFillPixPat(pict);
    pict.BitsOp(kPackBitsRect, m);
    Translation t = Translate(pict.End(), RAZORI_FILE_PICT2);

    std::vector<std::vector<uint32_t>> begins;
    std::vector<uint32_t> places;
    for (const Event& e : t.events) {
        if (e.is(SO_EMBED_BEGIN)) begins.push_back(e.args);
        if (e.is(SO_EMBED_PLACE)) places.push_back(e.arg(1));
    }
    EXPECT_EQ(begins, (std::vector<std::vector<uint32_t>>{
                          {kEmbedBitmap, 0, 0}, {kEmbedPattern, 1, 0}, {kEmbedBitmap, 2, 0}}));
    EXPECT_EQ(places, (std::vector<uint32_t>{0, 2}));
}

// embedCount travels in the save block: a chunk read again after its point
// is restored numbers its graphic as the first reading did.
TEST(BitmapNumbering, RereadChunkKeepsItsIndex) {
    PixMapSpec m = IndexedPixMap(8, {0, 0, 1, 8});
    m.packed = true;
    m.rows = {Filled(2, 0)};
    PictBuilder pict(2, FileHeader::k512);
    pict.BitsOp(kPackBitsRect, m).BitsOp(kPackBitsRect, m).BitsOp(kPackBitsRect, m);

    SessionOptions options;
    options.breaks = BreakPolicy::Always();
    Session s(&VwGetRtns, options);
    ASSERT_EQ(
        s.Open(std::shared_ptr<host::FileObject>(host::BufferFile(pict.End())), RAZORI_FILE_PICT2),
        0);
    ASSERT_EQ(s.Section(), 0);
    auto indexOfNextChunk = [&s] {
        s.clearEvents();
        s.Read();
        for (const Event& e : s.events())
            if (e.is(SO_EMBED_BEGIN)) return static_cast<int64_t>(e.arg(1));
        return int64_t{-1};
    };
    EXPECT_EQ(indexOfNextChunk(), 0);
    host::ResumePoint point = s.TakePoint();
    EXPECT_EQ(indexOfNextChunk(), 1);
    EXPECT_EQ(indexOfNextChunk(), 2);
    s.Restore(point);
    EXPECT_EQ(indexOfNextChunk(), 1);
}

}  // namespace
}  // namespace razori::test
