// Whether the bytes a picture gives an embedded graphic can hold it: every
// way QuickDraw stores rows, at its most compact, passes; data past the end
// of the file, and headers that claim more rows than their bytes can hold,
// do not, and a host that asks allocates nothing for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/bitmap_image.h"
#include "host/embedded_stream.h"
#include "host/host_file.h"
#include "host/session.h"
#include "support/corpus.h"
#include "builder/hostile_pictures.h"
#include "builder/pict_builder.h"
#include "builder/quicktime_opcodes.h"
#include "host/picture_type.h"

namespace razori::host {
namespace {

using test::PictBuilder;
using test::PixMapSpec;

std::shared_ptr<FilterLibrary> Library() {
    static std::shared_ptr<FilterLibrary> library = FilterLibrary::Load(RAZORI_FILTER_PATH);
    return library;
}

// The graphics the filter reports for a picture, opened as razori bitmaps
// opens it (the file id by its first bytes, the extended report).
std::vector<EmbeddedGraphic> Graphics(const std::vector<uint8_t>& file) {
    Session session(Library(), OneCallPerStream(true));
    std::vector<EmbeddedGraphic> graphics;
    const uint16_t fileId = host::DetectFileId(*MemorySource(file));
    if (session.Open(BufferFile(file), fileId) != 0 || session.Section() != 0) return graphics;
    session.ReadToEnd();
    CollectEmbedded(session.events(), &graphics);
    return graphics;
}

// GraphicDataProblem as a host asks it: the graphic's first bytes from the file.
std::optional<std::string> Problem(const std::vector<uint8_t>& file, const EmbeddedGraphic& g,
                                   uint64_t fileSize) {
    std::span<const uint8_t> head;
    if (g.offset < file.size())
        head = std::span(file).subspan(g.offset,
                                       std::min<size_t>(kGraphicHeadBytes, file.size() - g.offset));
    return GraphicDataProblem(head, g, fileSize);
}

// A picture of one bitmap opcode.
std::vector<uint8_t> OneBitmap(uint16_t opcode, const PixMapSpec& m, int version = 2) {
    PictBuilder p(version);
    p.Begin({0, 0, 100, 100});
    p.BitsOp(opcode, m);
    return p.End();
}

// `rows` rows of `rowBytes` bytes of one value, stored as QuickDraw stores
// them for these settings: packed by PackBits unless `plain`.
PixMapSpec Rows(uint16_t rowBytes, int16_t width, int16_t rows, bool plain) {
    PixMapSpec m;
    m.rowBytes = rowBytes;
    m.bounds = m.source = m.destination = {0, 0, rows, width};
    m.packed = !plain;
    const std::vector<uint8_t> row(plain ? rowBytes : 0, 0);
    for (int y = 0; y < rows; ++y)
        m.rows.push_back(plain ? row : test::PackBits(std::vector<uint8_t>(rowBytes, 0)));
    return m;
}

PixMapSpec Direct(uint16_t packType, uint16_t pixelSize, int16_t width, int16_t rows) {
    const auto rowBytes = static_cast<uint16_t>(width * (pixelSize / 8));
    PixMapSpec m;
    m.rowBytes = rowBytes;
    m.pixelSize = pixelSize;
    m.pixelType = 16;
    m.cmpCount = 3;
    m.cmpSize = pixelSize == 16 ? 5 : 8;
    m.packType = packType;
    m.bounds = m.source = m.destination = {0, 0, rows, width};
    const size_t stored = packType == 2 ? size_t{rowBytes} * 3 / 4 : rowBytes;
    m.packed = packType != 1 && packType != 2;
    for (int y = 0; y < rows; ++y) {
        if (packType == 3) {
            // PackBits over 16-bit pixels: runs of up to 128 equal words.
            std::vector<uint8_t> row;
            for (int left = width; left > 0; left -= 128)
                row.insert(row.end(), {static_cast<uint8_t>(1 - std::min(left, 128)), 0x7C, 0});
            m.rows.push_back(row);
        } else if (m.packed) {
            m.rows.push_back(test::PackBits(std::vector<uint8_t>(stored, 0x40)));
        } else {
            m.rows.push_back(std::vector<uint8_t>(stored, 0x40));
        }
    }
    return m;
}

// FillPixPat: 8 x 8 pixels of 8 bits, rows of 8 bytes packed.
std::vector<uint8_t> PatternPicture() {
    PictBuilder p(2);
    p.Begin({0, 0, 100, 100});
    p.Op(test::kFillPixPat).Word(1).Bytes(std::vector<uint8_t>(8, 0));
    p.Word(0x8008).Rect({0, 0, 8, 8});
    p.Word(0).Word(0).Long(0).Long(72u << 16).Long(72u << 16).Word(0).Word(8).Word(1).Word(8);
    p.Long(0).Long(0).Long(0);
    p.Long(0).Word(0).Word(0).Word(0).Word(0xFFFF).Word(0).Word(0);  // one colour
    for (int y = 0; y < 8; ++y) p.Byte(2).Byte(0xF9).Byte(0);        // a run of 8 zeros
    p.RectOp(test::kFillRect, {0, 0, 8, 8});
    return p.End();
}

struct Whole {
    const char* name;
    std::vector<uint8_t> file;
};

TEST(GraphicData, EveryRowEncodingAtItsMostCompactPasses) {
    const Whole cases[] = {
        {"BitsRect, narrow rows", OneBitmap(test::kBitsRect, Rows(2, 16, 40, true))},
        {"PackBitsRect, 7-byte rows stored as they are",
         OneBitmap(test::kPackBitsRect, Rows(7, 56, 30, true))},
        {"PackBitsRect, 8-byte rows of one run",
         OneBitmap(test::kPackBitsRect, Rows(8, 64, 30, false))},
        {"PackBitsRect, 250-byte rows, byte counts",
         OneBitmap(test::kPackBitsRect, Rows(250, 2000, 30, false))},
        {"PackBitsRect, 251-byte rows, word counts",
         OneBitmap(test::kPackBitsRect, Rows(251, 2008, 30, false))},
        {"PackBitsRect, 8192 pixels of one run a row",
         OneBitmap(test::kPackBitsRect, Rows(1024, 8192, 300, false))},
        {"PackBitsRgn", OneBitmap(test::kPackBitsRgn, Rows(64, 512, 20, false))},
        {"version 1 PackBitsRect", OneBitmap(test::kPackBitsRect, Rows(100, 800, 20, false), 1)},
        {"DirectBitsRect, packType 1", OneBitmap(test::kDirectBitsRect, Direct(1, 32, 30, 10))},
        {"DirectBitsRect, packType 3, one run of 16-bit pixels",
         OneBitmap(test::kDirectBitsRect, Direct(3, 16, 300, 10))},
        {"DirectBitsRect, packType 4, planes",
         OneBitmap(test::kDirectBitsRect, Direct(4, 32, 300, 10))},
        {"DirectBitsRect, packType 0 of 32 bits",
         OneBitmap(test::kDirectBitsRect, Direct(0, 32, 300, 10))},
        {"FillPixPat, packed rows", PatternPicture()},
    };
    for (const Whole& c : cases) {
        std::vector<EmbeddedGraphic> graphics = Graphics(c.file);
        ASSERT_EQ(graphics.size(), 1u) << c.name;
        const EmbeddedGraphic& g = graphics[0];
        EXPECT_EQ(Problem(c.file, g, c.file.size()), std::nullopt) << c.name;
        // And the filter measured it within the file.
        EXPECT_LE(uint64_t{g.offset} + g.length, c.file.size()) << c.name;
    }
}

// The first bytes of a graphic: the opcode (a byte in version 1), a base
// address or a pixel pattern's lead, rowBytes, bounds and packType.
std::vector<uint8_t> Head(uint16_t opcode, bool version1, uint16_t rowBytes, int16_t top,
                          int16_t bottom, uint16_t packType) {
    std::vector<uint8_t> b;
    auto word = [&b](uint16_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    if (version1)
        b.push_back(static_cast<uint8_t>(opcode));
    else
        word(opcode);
    if (opcode == 0x9A || opcode == 0x9B) b.insert(b.end(), 4, 0);      // baseAddr
    if (opcode >= 0x12 && opcode <= 0x14) b.insert(b.end(), 10, 0xAA);  // patType, pattern
    word(rowBytes);
    for (int16_t v : {top, int16_t{0}, bottom, int16_t{64}}) word(static_cast<uint16_t>(v));
    word(0);  // pmVersion
    word(packType);
    b.resize(kGraphicHeadBytes, 0);
    return b;
}

TEST(GraphicData, ARowNeedsWhatItsEncodingStoresAtTheLeast) {
    struct Case {
        const char* name;
        std::vector<uint8_t> head;
        uint32_t rows, least;  // bytes of a row at the least
    };
    const Case cases[] = {
        {"BitsRect: as they are", Head(0x90, false, 0x8028, 0, 9, 0), 9, 40},
        {"BitsRgn: as they are", Head(0x91, false, 0x0100, 0, 3, 0), 3, 256},
        {"narrow PackBitsRect: as they are", Head(0x98, false, 0x8007, 0, 30, 0), 30, 7},
        {"packType 1", Head(0x9A, false, 0x8078, 0, 10, 1), 10, 120},
        {"packType 2: no pad bytes", Head(0x9A, false, 0x8078, 0, 10, 2), 10, 90},
        {"packType 2 of a BitMap means nothing", Head(0x98, false, 0x0078, 0, 10, 2), 10, 2},
        {"8 bytes packed: a count byte and one", Head(0x98, false, 0x8008, 0, 30, 0), 30, 2},
        {"250 bytes packed", Head(0x98, false, 0x80FA, 0, 30, 0), 30, 2},
        {"251 bytes packed: a count word", Head(0x98, false, 0x80FB, 0, 30, 0), 30, 3},
        {"1024 bytes packed", Head(0x98, false, 0x8400, 0, 8192, 0), 8192, 6},
        {"packType 4 planes", Head(0x9B, false, 0x84B0, 0, 10, 4), 10, 7},
        {"version 1 PackBitsRect", Head(0x98, true, 0x0064, 0, 20, 0), 20, 2},
        {"a pixel pattern", Head(0x14, false, 0x8010, 0, 16, 0), 16, 2},
        {"bottom above top", Head(0x98, false, 0x8010, 50, 10, 0), 40, 2},
        {"no rows", Head(0x98, false, 0x8010, 7, 7, 0), 0, 2},
    };
    for (const Case& c : cases) {
        EmbeddedGraphic g;
        g.type = c.head[1] >= 0x12 && c.head[1] <= 0x14 ? EMBED_PATTERN : EMBED_BITMAP;
        g.length = c.rows * c.least;
        EXPECT_EQ(GraphicDataProblem(c.head, g, g.length), std::nullopt) << c.name;
        if (c.rows == 0) continue;
        --g.length;
        const uint32_t rowBytes = static_cast<uint32_t>(ReadGraphicHead(c.head).rowBytes);
        EXPECT_EQ(GraphicDataProblem(c.head, g, g.length + 1),
                  "its data are " + std::to_string(g.length) + " bytes, too few for " +
                      std::to_string(c.rows) + " rows of " + std::to_string(rowBytes) + " bytes")
            << c.name;
    }
}

TEST(GraphicData, FewerBytesThanTheRowsNeedOrBytesPastTheEndAreDamage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int64_t sizeChange;  // to the file's size
        std::string problem;
    };
    const Case cases[] = {
        {"a file that ends before the data do",
         OneBitmap(test::kPackBitsRect, Rows(8, 64, 30, false)), -3,
         "its data lie past the end of the file"},
        {"8192 x 8192 bits, every row empty", test::EmptyRowsBitmapPicture(), 0,
         "too few for 8192 rows of 1024 bytes"},
        {"8192 x 8192 bits, no rows at all", test::NoRowsBitmapPicture(), 0,
         "too few for 8192 rows of 1024 bytes"},
    };
    for (const Case& c : cases) {
        std::vector<EmbeddedGraphic> graphics = Graphics(c.file);
        ASSERT_EQ(graphics.size(), 1u) << c.name;
        std::optional<std::string> problem =
            Problem(c.file, graphics[0], c.file.size() + c.sizeChange);
        ASSERT_TRUE(problem) << c.name;
        EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
    }
}

TEST(GraphicData, TheHeadGivesBoundsAndPackingBehindEachLead) {
    auto word = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v >> 8);
        b[at + 1] = static_cast<uint8_t>(v);
    };
    struct Case {
        const char* name;
        uint16_t opcode;
        size_t at;  // of rowBytes
        bool version1;
        bool pattern;
    } cases[] = {
        {"v2 PackBitsRect", 0x98, 2, false, false},
        {"v2 DirectBitsRgn", 0x9B, 6, false, false},
        {"v2 BkPixPat", 0x12, 12, false, true},
        {"v1 PackBitsRect", 0x9800, 1, true, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b(kGraphicHeadBytes, 0);
        word(b, 0, c.opcode);
        word(b, c.at, 0x8123);
        word(b, c.at + 2, static_cast<uint16_t>(-5));  // top
        word(b, c.at + 4, 7);                          // left
        word(b, c.at + 6, 300);                        // bottom
        word(b, c.at + 8, 9);                          // right
        word(b, c.at + 12, 2);                         // packType
        const GraphicHead h = ReadGraphicHead(b);
        EXPECT_EQ(h.rowBytes, 0x123u) << c.name;
        EXPECT_EQ(h.top, -5) << c.name;
        EXPECT_EQ(h.left, 7) << c.name;
        EXPECT_EQ(h.bottom, 300) << c.name;
        EXPECT_EQ(h.right, 9) << c.name;
        EXPECT_EQ(h.packType, 2) << c.name;
        EXPECT_EQ(h.pattern, c.pattern) << c.name;
        // Version 1 has BitMaps only.
        EXPECT_EQ(h.pixMap, !c.version1) << c.name;
    }
}

// ------------------------------------------------------------ ReadGraphic

struct Read {
    std::string error;
    size_t calls = 0;  // events handed to `take`
    bool decoded = false;
    std::optional<BitmapHeader> header;
};

Read ReadOne(const std::vector<uint8_t>& file, const EmbeddedGraphic& g, bool stopAtBadHeader) {
    EmbeddedStream stream(Library(), OneCallPerStream());
    BitmapDecoder decoder;
    Read r;
    r.error = ReadGraphic(stream, MemorySource(file), g, &decoder, stopAtBadHeader,
                          [&](const std::vector<Event>& events) { r.calls += events.size(); });
    r.header = decoder.header();
    r.decoded = decoder.finish().has_value();
    return r;
}

TEST(GraphicData, AGraphicWhoseBytesCannotHoldItIsNeitherOpenedNorDecoded) {
    for (const std::vector<uint8_t>& file :
         {test::EmptyRowsBitmapPicture(), test::NoRowsBitmapPicture()}) {
        std::vector<EmbeddedGraphic> graphics = Graphics(file);
        ASSERT_EQ(graphics.size(), 1u);
        Read stopped = ReadOne(file, graphics[0], true);
        EXPECT_NE(stopped.error.find("too few for 8192 rows of 1024 bytes"), std::string::npos)
            << stopped.error;
        EXPECT_EQ(stopped.calls, 0u);
        EXPECT_FALSE(stopped.header);
        // A host that wants the stream's calls gets them, and no pixels.
        Read traced = ReadOne(file, graphics[0], false);
        EXPECT_EQ(traced.error, stopped.error);
        EXPECT_GT(traced.calls, 3u);
        EXPECT_FALSE(traced.header);
        EXPECT_FALSE(traced.decoded);
    }
}

TEST(GraphicData, AStreamTheFilterCannotReadToItsEndIsDamage) {
    const std::vector<uint8_t> file = OneBitmap(test::kPackBitsRect, Rows(64, 512, 20, false));
    std::vector<EmbeddedGraphic> graphics = Graphics(file);
    ASSERT_EQ(graphics.size(), 1u);
    Read whole = ReadOne(file, graphics[0], true);
    EXPECT_EQ(whole.error, "");
    EXPECT_TRUE(whole.decoded);
    // The last row's bytes lie outside the graphic's window: its rows are
    // enough for the rule, but the filter runs out of them.
    EmbeddedGraphic cut = graphics[0];
    cut.length -= 2;
    Read damaged = ReadOne(file, cut, true);
    EXPECT_EQ(damaged.error.rfind("its data are cut short or damaged", 0), 0u) << damaged.error;
}

// ----------------------------------------------------------------- corpus

TEST(GraphicData, NoSamplePictureTripsTheRule) {
    RAZORI_SKIP_WITHOUT_CORPUS();
    size_t checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(RAZORI_CORPUS_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        for (const EmbeddedGraphic& g : Graphics(file)) {
            if (g.length == 0) continue;  // the filter found its rows implausible itself
            EXPECT_EQ(Problem(file, g, file.size()), std::nullopt)
                << entry.path() << " graphic " << g.number << " at " << g.offset;
            ++checked;
        }
    }
    EXPECT_GT(checked, 150u);
}

}  // namespace
}  // namespace razori::host
