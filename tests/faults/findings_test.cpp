// Faults the fuzz targets found, each shown with a picture built for it.
// The runs of the fuzz targets check the bounds (RunBitmap: every row the
// header describes lies inside the row buffer, SOAbort calls stay within one
// row's worth); the sessions show what the host receives.
#include <gtest/gtest.h>

#include <cstring>

#include "fuzz/stream_runs.h"
#include "host/session.h"
#include "razori/input/input_buffer.h"
#include "tests/support/test_file.h"
#include "builder/pict_builder.h"

namespace razori::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes OpcodeBytes(uint16_t opcode, const PixMapSpec& map) {
    PictBuilder b(2);
    b.BeginRaw().BitsOp(opcode, map);
    return b.Build();
}

// A bitmap-target input: host choices (every break answered 0, a plain
// file), then the stream.
Bytes BitmapInput(const Bytes& stream, uint8_t breaks = 0x01, uint8_t file = 0x00) {
    Bytes input(stream.size() + 2);
    input[0] = breaks;
    input[1] = file;
    std::copy(stream.begin(), stream.end(), input.begin() + 2);
    return input;
}

struct Delivered {
    std::optional<BitmapHeader> header;
    std::vector<Bytes> rows;  // as long as the header says
    unsigned aborts = 0;
};

Delivered ReadBitmap(const Bytes& stream) {
    Delivered d;
    host::Session s(&VwGetRtns);
    auto file = host::BufferFile(stream);
    if (s.Open(file->hostFile(), RAZORI_FILE_EMBEDDED) != 0 || s.Section() != 0) return d;
    s.ReadToEnd(10);
    for (const host::Event& e : s.events()) {
        if (e.is(SO_EMIT_BITMAP_HEADER)) d.header = e.recordAs<BitmapHeader>();
        if (e.is(SO_EMIT_SCAN_LINE)) d.rows.push_back(e.record);
        if (e.is(SO_ABORT) && e.readCall != 0) ++d.aborts;
    }
    return d;
}

// A DirectBitsRect takes its size from the source rectangle, its rows from
// the bounds: with a source wider than the bounds the header announced rows
// longer than the row buffer, and a host reading them read past its end.
TEST(Findings, DirectBitmapWithASourceWiderThanItsBoundsGetsRowsAsLongAsTheHeaderSays) {
    PixMapSpec m;
    m.rowBytes = 8;
    m.bounds = m.destination = {0, 0, 2, 4};
    m.source = {0, 0, 2, 40};  // ten times the bounds' width
    m.pixelSize = 16;
    m.pixelType = 16;
    m.cmpCount = 3;
    m.cmpSize = 5;
    m.packType = 1;  // plain 16-bit pixels: decoded as bytes
    m.rows = {Bytes(8, 0x11), Bytes(8, 0x22)};
    Bytes stream = OpcodeBytes(kDirectBitsRect, m);

    fuzz::Verdict verdict = fuzz::RunBitmap(BitmapInput(stream));
    EXPECT_TRUE(verdict.ok()) << verdict.problem;

    Delivered d = ReadBitmap(stream);
    ASSERT_TRUE(d.header);
    EXPECT_EQ(d.header->width, 40u);
    ASSERT_EQ(d.rows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        Bytes want(120, 0);
        std::fill(want.begin(), want.begin() + 8, static_cast<uint8_t>(0x11 * (i + 1)));
        EXPECT_EQ(d.rows[i], want) << "row " << i;
    }
}

// An indexed pixmap may claim any pixel size; the header passed it on, and a
// size of 768 bits announced rows a hundred times the buffer.
TEST(Findings, IndexedPixelSizeAbove32IsReportedAs32) {
    for (uint16_t pixelSize : {16, 32, 33, 768, 0xFFFF}) {
        SCOPED_TRACE("pixel size " + std::to_string(pixelSize));
        PixMapSpec m;
        m.rowBytes = 10;
        m.bounds = m.source = m.destination = {0, 0, 3, 40};
        m.pixelSize = pixelSize;
        m.cmpCount = 1;
        m.cmpSize = 8;
        m.colors = {{0, 0, 0, 0}, {1, 0xFFFF, 0xFFFF, 0xFFFF}};
        m.packed = true;
        m.rows = {PackBits(Bytes(10, 1)), PackBits(Bytes(10, 2)), PackBits(Bytes(10, 3))};
        Bytes stream = OpcodeBytes(kPackBitsRect, m);

        fuzz::Verdict verdict = fuzz::RunBitmap(BitmapInput(stream));
        EXPECT_TRUE(verdict.ok()) << verdict.problem;
        Delivered d = ReadBitmap(stream);
        ASSERT_TRUE(d.header);
        EXPECT_EQ(d.header->bitsPerPixel, std::min<uint32_t>(pixelSize, 32));
        ASSERT_EQ(d.rows.size(), 3u);
        EXPECT_EQ(d.rows[2].size(), 40u * std::min<uint32_t>(pixelSize, 32) / 8);
        EXPECT_EQ(d.rows[2][9], 3);
        EXPECT_EQ(d.rows[2].back(), 0);
    }
}

// A bitmap whose data end early: every missing byte of every row used to be
// read past the end and reported, 65535 rows of up to 32767 bytes for a file
// of a few bytes. The row during which the input ends still reports its
// missing bytes; the rows after it are zeros, without reading.
TEST(Findings, RowsAfterTheInputEndedAreZerosWithoutReading) {
    PixMapSpec m;
    m.rowBytes = 400;  // plain rows: packType 1
    m.bounds = m.source = m.destination = {0, 0, 30000, 100};
    m.pixelSize = 32;
    m.pixelType = 16;
    m.cmpCount = 3;
    m.cmpSize = 8;
    m.packType = 1;
    m.rows = {Bytes(400, 7), Bytes(100, 9)};  // the second row is cut short
    Bytes stream = OpcodeBytes(kDirectBitsRect, m);

    fuzz::Verdict verdict = fuzz::RunBitmap(BitmapInput(stream));
    EXPECT_TRUE(verdict.ok()) << verdict.problem;

    Delivered d = ReadBitmap(stream);
    ASSERT_EQ(d.rows.size(), 30000u);
    EXPECT_EQ(d.aborts, 300u);  // the second row's missing bytes, once each
    EXPECT_EQ(d.rows[0], Bytes(300, 7));
    EXPECT_EQ(d.rows[1][99], 9);
    EXPECT_EQ(d.rows[1][100], 0);
    EXPECT_EQ(d.rows.back(), Bytes(300, 0));
}

// The open of a 5015 stream reads the opcode's first byte for the version and
// steps back over it. When the host's first read failed, the byte read as 0
// without the input moving, and the step back put the stream one byte before
// the graphic: the header came out as format 0, 1280 x 9728 instead of
// format 8, 37 x 5. Now the open reports the failed read as for an empty
// stream and the section start reads the graphic from its first byte.
TEST(Findings, AFirstReadThatFailsLeavesABitmapStreamWhereTheHostPutIt) {
    PixMapSpec m;
    m.rowBytes = 38;
    m.bounds = m.source = m.destination = {0, 0, 5, 37};
    m.pixelSize = 8;
    m.cmpCount = 1;
    m.cmpSize = 8;
    m.colors = {{0, 0, 0, 0}, {1, 0xFFFF, 0x8000, 0}};
    m.packed = true;
    for (int y = 0; y < 5; ++y) m.rows.push_back(PackBits(Bytes(38, static_cast<uint8_t>(y + 1))));
    PictBuilder b(2);
    b.BeginRaw().Bytes(Bytes(8, 0x5C)).BitsOp(kPackBitsRect, m);  // the graphic at offset 8
    const Bytes file = b.Build();

    // What the host receives from the section start on, and the position
    // right after the open.
    auto read = [&](bool failFirstRead, unsigned* abortsInOpen) {
        host::Session s(&VwGetRtns);
        auto window = host::WindowFile(host::MemorySource(file), 8);
        window->failAll(host::FileOp::Read, failFirstRead);  // the open makes one read
        EXPECT_EQ(s.Open(window->hostFile(), RAZORI_FILE_EMBEDDED), RAZORI_OK);
        window->failAll(host::FileOp::Read, false);
        EXPECT_EQ(s.Tell(), 0u);
        *abortsInOpen = 0;
        for (const host::Event& e : s.takeEvents()) *abortsInOpen += e.is(SO_ABORT);
        EXPECT_EQ(s.Section(), RAZORI_OK);
        s.ReadToEnd(10);
        std::vector<std::pair<int32_t, Bytes>> calls;
        for (const host::Event& e : s.events())
            if (e.type == host::EventType::Call) calls.push_back({e.routine, e.record});
        return calls;
    };
    unsigned aborts = 0;
    const auto undisturbed = read(false, &aborts);
    EXPECT_EQ(aborts, 0u);
    const auto disturbed = read(true, &aborts);
    EXPECT_EQ(aborts, 1u);
    EXPECT_EQ(disturbed, undisturbed);
    for (const auto& [routine, record] : disturbed) {
        if (routine != SO_EMIT_BITMAP_HEADER) continue;
        BitmapHeader h;
        ASSERT_EQ(record.size(), sizeof h);
        std::memcpy(&h, record.data(), sizeof h);
        EXPECT_EQ(h.format, uint32_t{BITMAP_FORMAT_INDEXED});
        EXPECT_EQ(h.width, 37u);
        EXPECT_EQ(h.height, 5u);
    }

    const Bytes graphic(file.begin() + 8, file.end());
    fuzz::Verdict verdict = fuzz::RunBitmap(BitmapInput(graphic, 0x01, 0x80));
    EXPECT_TRUE(verdict.ok()) << verdict.problem;
    // An empty stream: the open must not step back to 0xFFFFFFFF either.
    verdict = fuzz::RunBitmap(BitmapInput({}, 0x01, 0x80));
    EXPECT_TRUE(verdict.ok()) << verdict.problem;
}

// A fontName whose declared length disagrees with its name's: a new font is
// read by the name's own length, a known one is skipped by the declared
// length. Read again after a seek back, the opcode that announced the font
// met it as known and went on from elsewhere; it now takes what it took the
// first time, also when the data end inside the name.
TEST(Findings, FontNameReadAgainAfterASeekBackTakesWhatItTookTheFirstTime) {
    PictBuilder b(2);
    b.Begin().RectOp(kFrameRect, {0, 0, 10, 10});
    // Declared: number, count, name and two more bytes; those two bytes are
    // an opcode (frameSameRect) to the reading by the name's length.
    b.Op(kFontName).Word(2 + 1 + 3 + 2).Word(300).Byte(3).Text("Abc").Word(kFrameSameRect);
    b.FgColor(205);
    const Bytes longer = b.End();
    PictBuilder c(2);
    c.Begin().RectOp(kFrameRect, {0, 0, 10, 10});
    c.Op(kFontName).Word(2 + 1 + 200).Word(300).Byte(200).Text("only the start of the name");
    const Bytes cut = c.Build();

    for (const Bytes* picture : {&longer, &cut}) {
        SCOPED_TRACE(picture == &cut ? "data ending inside the name" : "declared length longer");
        host::SessionOptions options;
        options.breaks = host::BreakPolicy::Always(1);
        host::Session s(&VwGetRtns, options);
        auto file = host::BufferFile(*picture);
        ASSERT_EQ(s.Open(file->hostFile(), RAZORI_FILE_PICT), 0);
        ASSERT_EQ(s.Section(), 0);
        s.Read();  // the frameRect
        host::ResumePoint point = s.TakePoint();
        auto calls = [&] {
            std::vector<std::pair<int32_t, std::vector<uint32_t>>> out;
            for (const host::Event& e : s.takeEvents())
                if (e.type == host::EventType::Call && !e.is(SO_FONT_TABLE_ENTRY))
                    out.push_back({e.routine, e.args});
            return out;
        };
        s.takeEvents();
        s.Read();
        const uint32_t after = s.Tell();
        const auto first = calls();
        s.Restore(point);
        s.Read();
        EXPECT_EQ(s.Tell(), after);
        EXPECT_EQ(calls(), first);
    }
}

// The first fill asks where the file stands and seeks only when it is
// elsewhere. A tell that failed left its answer at 0, which was taken for
// the file being at the start: the fill read from wherever the file stood.
TEST(Findings, AFailedTellIsNotTakenForThePosition) {
    for (bool allow64 : {false, true}) {
        SCOPED_TRACE(allow64 ? "64-bit" : "32-bit");
        Bytes bytes(100);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
        auto file = TestFile(bytes);
        Allow64Bit(*file, allow64);
        file->setPosition(50);  // where the host left it
        file->failAll(allow64 ? FileOp::Tell64 : FileOp::Tell);
        FilterProc* proc = VwAllocProc();
        InputBuffer* stream = nullptr;
        VwLocalUp(file->hostFile(), &stream, proc);
        ASSERT_NE(stream, nullptr);
        State(proc).inputBuffer = stream;
        EXPECT_EQ(ReadByte(proc), 1);
        EXPECT_EQ(ReadByte(proc), 2);
        HostFile* back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
}

}  // namespace
}  // namespace razori::test
