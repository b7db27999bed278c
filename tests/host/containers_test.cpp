// The container readers: each wrapper built around pictures by the tests'
// own writer and read back; what macutils writes and reads agrees with
// them; damaged and lying containers are reported and cost no more than
// their bytes; a plain picture is never taken for a container.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "builder/pict_builder.h"
#include "host/containers/container.h"
#include "host/host_file.h"
#include "support/container_writer.h"
#include "support/corpus.h"
#include "support/tool_run.h"

namespace razori::test {
namespace {

namespace fs = std::filesystem;
using host::Container;
using host::ContainerKind;

Bytes Picture(int version, FileHeader header, int16_t size) {
    PictBuilder b(version, header);
    b.Begin({0, 0, size, static_cast<int16_t>(size + 10)});
    b.RectOp(kPaintRect, {2, 3, 20, 30});
    return b.End();
}

Bytes BytesOf(host::ByteSource& source) {
    Bytes out;
    EXPECT_TRUE(host::ReadRange(source, 0, static_cast<uint32_t>(source.size()), &out));
    return out;
}

Container Open(const Bytes& bytes, const host::ContainerLimits& limits = {}) {
    return host::OpenContainer(host::MemorySource(bytes), limits);
}

struct Sample {
    Bytes dataFork = Picture(2, FileHeader::k512, 40);
    Bytes title = Picture(2, FileHeader::kNone, 50);
    Bytes plain = Picture(1, FileHeader::kNone, 60);
    Bytes fork = ResourceFork({{"STR ", 5, "text", {'h', 'i'}},
                               {"PICT", 128, "Title", title},
                               {"ICON", 128, "", Bytes(128, 0xAA)},
                               {"PICT", -4000, "", plain}});
    MacFile file{"Scrapbook", "PICT", "ttxt", dataFork, fork};
};

struct Wrapping {
    const char* name;
    ContainerKind kind;
    std::function<Bytes(const MacFile&)> wrap;
    bool carriesData;
};

const Wrapping kWrappings[] = {
    {"resource fork", ContainerKind::ResourceFork, [](const MacFile& f) { return f.resource; },
     false},
    {"AppleSingle", ContainerKind::AppleSingle, AppleSingle, true},
    {"AppleDouble", ContainerKind::AppleDouble, AppleDouble, false},
    {"MacBinary I", ContainerKind::MacBinary, [](const MacFile& f) { return MacBinary(f, 1); },
     true},
    {"MacBinary II", ContainerKind::MacBinary, [](const MacFile& f) { return MacBinary(f, 2); },
     true},
    {"MacBinary III", ContainerKind::MacBinary, [](const MacFile& f) { return MacBinary(f, 3); },
     true},
    {"BinHex", ContainerKind::BinHex, [](const MacFile& f) { return BinHex(f); }, true},
};

// The data fork that is a picture first, then the 'PICT' resources in map
// order, each with its id, its name and exactly its bytes.
TEST(Containers, EveryWrapperGivesItsPictures) {
    const Sample s;
    for (const Wrapping& w : kWrappings) {
        SCOPED_TRACE(w.name);
        const Container c = Open(w.wrap(s.file));
        EXPECT_EQ(c.kind, w.kind);
        EXPECT_EQ(c.damage, "");
        EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
        ASSERT_EQ(c.pictures.size(), w.carriesData ? 3u : 2u);
        size_t i = 0;
        if (w.carriesData) {
            EXPECT_FALSE(c.pictures[0].resource);
            EXPECT_EQ(BytesOf(*c.pictures[i++].bytes), s.dataFork);
        }
        EXPECT_TRUE(c.pictures[i].resource);
        EXPECT_EQ(c.pictures[i].id, 128);
        EXPECT_EQ(c.pictures[i].name, "Title");
        EXPECT_EQ(BytesOf(*c.pictures[i++].bytes), s.title);
        EXPECT_EQ(c.pictures[i].id, -4000);
        EXPECT_EQ(c.pictures[i].name, "");
        EXPECT_EQ(BytesOf(*c.pictures[i].bytes), s.plain);
    }
}

// A data fork that is no picture (a document, an application) is not one
// of the file's pictures; a wrapper without 'PICT' resources has none.
TEST(Containers, OnlyPicturesArePictures) {
    MacFile file{"notes", "TEXT", "ttxt", Bytes(700, 'x'), ResourceFork({{"STR ", 1, "", {'a'}}})};
    for (const Wrapping& w : kWrappings) {
        SCOPED_TRACE(w.name);
        const Container c = Open(w.wrap(file));
        EXPECT_EQ(c.kind, w.kind);
        EXPECT_TRUE(c.pictures.empty());
        EXPECT_EQ(c.damage, "");
    }
}

// No sample picture and no built one is taken for a container: each is one
// plain picture, the file itself.
TEST(Containers, PlainPicturesArePlain) {
    std::vector<Bytes> pictures = {
        Picture(2, FileHeader::k512, 40), Picture(1, FileHeader::k512, 9),
        Picture(2, FileHeader::k640, 33), Picture(2, FileHeader::kNone, 7),
        Picture(1, FileHeader::kNone, 70)};
    // A file header that holds BinHex's first line, or a MacBinary name.
    Bytes binHexLine = Picture(2, FileHeader::k512, 40);
    const std::string line = "(This file must be converted with BinHex 4.0)\n:";
    std::copy(line.begin(), line.end(), binHexLine.begin() + 10);
    pictures.push_back(binHexLine);
    Bytes named = Picture(1, FileHeader::k512, 40);
    named[1] = 4;
    std::copy_n("name", 4, named.begin() + 2);
    pictures.push_back(named);
    std::error_code ec;
    if (fs::is_directory(RAZORI_CORPUS_DIR, ec)) {
        for (const auto& e : fs::recursive_directory_iterator(RAZORI_CORPUS_DIR))
            if (e.is_regular_file() && e.path().extension() != ".md" &&
                e.path().extension() != ".tsv")
                pictures.push_back(*host::ReadWholeFile(e.path().string()));
    }
    for (const Bytes& p : pictures) {
        const Container c = Open(p);
        EXPECT_EQ(c.kind, ContainerKind::Plain) << p.size();
        EXPECT_EQ(c.damage, "");
        ASSERT_EQ(c.pictures.size(), 1u);
        EXPECT_EQ(c.pictures[0].bytes->size(), p.size());
    }
}

// Resources cut out of a game keep every byte through every wrapper.
TEST(Containers, SampleResourcesSurviveEveryWrapper) {
    RAZORI_SKIP_WITHOUT_CORPUS();
    std::vector<Resource> resources;
    for (const auto& e : fs::directory_iterator(fs::path(RAZORI_CORPUS_DIR) / "Avara"))
        resources.push_back({"PICT", static_cast<int16_t>(128 + resources.size()),
                             e.path().stem().string().substr(0, 40),
                             *host::ReadWholeFile(e.path().string())});
    ASSERT_FALSE(resources.empty());
    const MacFile file{"Avara", "APPL", "AVAR", {}, ResourceFork(resources)};
    for (const Wrapping& w : kWrappings) {
        SCOPED_TRACE(w.name);
        const Container c = Open(w.wrap(file));
        ASSERT_EQ(c.pictures.size(), resources.size());
        for (size_t i = 0; i < resources.size(); ++i) {
            EXPECT_EQ(c.pictures[i].id, resources[i].id);
            EXPECT_EQ(c.pictures[i].name, resources[i].name);
            EXPECT_EQ(BytesOf(*c.pictures[i].bytes), resources[i].data);
        }
    }
}

// A checksum that does not match is a warning; the data are read all the
// same.
TEST(Containers, BadChecksumsWarnAndTheDataAreRead) {
    const Sample s;
    struct Case {
        const char* name;
        Bytes bytes;
        const char* warning;
    };
    Bytes macBinary = MacBinary(s.file, 2);
    macBinary[125] ^= 0x01;
    const std::vector<Case> cases = {
        {"MacBinary II", macBinary, "its MacBinary header's CRC does not match"},
        {"BinHex header", BinHex(s.file, 0), "its header's CRC does not match"},
        {"BinHex data fork", BinHex(s.file, 1), "its data fork's CRC does not match"},
        {"BinHex resource fork", BinHex(s.file, 2), "its resource fork's CRC does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Container opened = Open(c.bytes);
        ASSERT_EQ(opened.warnings.size(), 1u);
        EXPECT_EQ(opened.warnings[0], c.warning);
        EXPECT_EQ(opened.pictures.size(), 3u);
    }
}

// Counts the bytes a reader asks for.
class Counted final : public host::ByteSource {
public:
    explicit Counted(Bytes bytes) : bytes_(host::MemorySource(std::move(bytes))) {}
    uint64_t size() const override { return bytes_->size(); }
    bool readAt(uint64_t offset, void* buffer, uint32_t capacity, uint32_t* count) override {
        const bool ok = bytes_->readAt(offset, buffer, capacity, count);
        read += *count;
        return ok;
    }
    uint64_t read = 0;

private:
    std::shared_ptr<host::ByteSource> bytes_;
};

// Cut short anywhere, every wrapper says it is damaged or is no longer
// taken for a container, and every picture it still gives is whole or
// within what the file holds; nothing reads past the end.
TEST(Containers, CutShortAnywhereIsReported) {
    const Sample s;
    for (const Wrapping& w : kWrappings) {
        SCOPED_TRACE(w.name);
        const Bytes whole = w.wrap(s.file);
        const Container full = Open(whole);
        for (size_t cut = 0; cut < whole.size(); cut += 7) {
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            const Container c = Open(part);
            if (c.kind == ContainerKind::Plain) continue;
            bool whole_pictures = c.pictures.size() == full.pictures.size();
            for (size_t i = 0; whole_pictures && i < c.pictures.size(); ++i)
                whole_pictures = BytesOf(*c.pictures[i].bytes) == BytesOf(*full.pictures[i].bytes);
            // Only a wrapper's padding or BinHex's closing colon may go unnoticed.
            EXPECT_TRUE(!c.damage.empty() || whole_pictures) << "cut at " << cut;
        }
    }
}

// The fork of Sample with one field of its map changed.
struct Lie {
    const char* name;
    size_t offset;  // within the map
    std::vector<uint8_t> bytes;
    const char* damage;  // the start of what is reported
};

// A map that lies is reported, gives no more than its honest resources,
// and is read no further than its bytes: the reader asks for at most a few
// times the fork's size however large the counts it claims.
TEST(Containers, LyingMapsCostNoMoreThanTheirBytes) {
    const Sample s;
    const Bytes& fork = s.fork;
    const size_t map =
        (size_t{fork[4]} << 24) | (size_t{fork[5]} << 16) | (size_t{fork[6]} << 8) | fork[7];
    // The writer's map: header copy and offsets (28), the type list at 28:
    // count, then STR , PICT, ICON (8 bytes each).
    const size_t pictType = 28 + 2 + 8;
    const std::vector<Lie> lies = {
        {"types beyond the map", 28, {0xFF, 0xFE}, "the resource map lists 65535 types"},
        {"references beyond the map",
         pictType + 4,
         {0xFF, 0xFF},
         "the resource map lists 65536 'PICT'"},
        {"a reference list past the map",
         pictType + 6,
         {0xFF, 0xF0},
         "the 'PICT' reference list lies past"},
        {"the 'PICT' list twice",
         pictType + 8,
         {'P', 'I', 'C', 'T', 0x00, 0x01, fork[map + pictType + 6], fork[map + pictType + 7]},
         "the resource map lists the 'PICT' resources twice"},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.name);
        Bytes lying = fork;
        std::copy(lie.bytes.begin(), lie.bytes.end(),
                  lying.begin() + static_cast<std::ptrdiff_t>(map + lie.offset));
        auto counted = std::make_shared<Counted>(lying);
        const Container c = host::OpenContainer(counted);
        EXPECT_EQ(c.kind, ContainerKind::ResourceFork);
        EXPECT_EQ(c.damage.rfind(lie.damage, 0), 0u) << c.damage;
        EXPECT_LE(c.pictures.size(), (lying.size() - map) / 12);
        EXPECT_LE(counted->read, 8 * lying.size());
    }
}

// A resource whose data or name lie outside the fork is left out (its data)
// or nameless (its name), and said; the others are read.
TEST(Containers, ResourcesPastTheForkAreLeftOut) {
    const Sample s;
    const Bytes& fork = s.fork;
    const size_t map =
        (size_t{fork[4]} << 24) | (size_t{fork[5]} << 16) | (size_t{fork[6]} << 8) | fork[7];
    const size_t list =
        28 + ((size_t{fork[map + 28 + 2 + 8 + 6]} << 8) | fork[map + 28 + 2 + 8 + 7]);
    struct Case {
        const char* name;
        size_t offset;  // within the first 'PICT' reference
        std::vector<uint8_t> bytes;
        size_t pictures;
        const char* damage;
    };
    const std::vector<Case> cases = {
        {"data offset",
         5,
         {0xFF, 0xFF, 0x00},
         1,
         "PICT 128: its data lie past the end of the fork"},
        {"name offset", 2, {0x7F, 0x00}, 2, "PICT 128: its name lies past the end of the map"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes lying = fork;
        std::copy(k.bytes.begin(), k.bytes.end(),
                  lying.begin() + static_cast<std::ptrdiff_t>(map + list + k.offset));
        const Container c = Open(lying);
        EXPECT_EQ(c.damage, k.damage);
        ASSERT_EQ(c.pictures.size(), k.pictures);
        EXPECT_EQ(c.pictures.back().id, -4000);
    }
    // A resource's length past the fork's data.
    Bytes longer = fork;
    const size_t data = 256 + ((size_t{fork[map + list + 5]} << 16) |
                               (size_t{fork[map + list + 6]} << 8) | fork[map + list + 7]);
    longer[data] = 0x7F;
    EXPECT_EQ(Open(longer).damage, "PICT 128: its data run past the end of the fork");
}

// BinHex's forks are decoded into memory: lengths past the limit are
// refused before any of them is kept.
TEST(Containers, BinHexForksPastTheLimitAreRefused) {
    const Sample s;
    const Container c = Open(BinHex(s.file), host::ContainerLimits{1000});
    EXPECT_EQ(c.kind, ContainerKind::BinHex);
    EXPECT_EQ(c.damage.rfind("its forks (", 0), 0u) << c.damage;
    EXPECT_TRUE(c.pictures.empty());
}

TEST(Containers, NamesAreSafeInFileNames) {
    struct Case {
        std::string name;
        std::string suffix;
    };
    const std::vector<Case> cases = {
        {"Title", "PICT-1000-Title"},
        {"", "PICT-1000"},
        {"../../etc/passwd", "PICT-1000-etc_passwd"},
        {"Splash Screen #2", "PICT-1000-Splash_Screen_2"},
        {"caf\x8e \xa5 na\xefve", "PICT-1000-caf_na_ve"},  // Mac Roman letters and a bullet
        {"a:b\\c/d", "PICT-1000-a_b_c_d"},
        {"...", "PICT-1000"},
        {"\x01\x02tab\there\n", "PICT-1000-tab_here"},
        {std::string(100, 'x'), "PICT-1000-" + std::string(48, 'x')},
    };
    for (const Case& c : cases) {
        host::ContainedPicture p{true, 1000, c.name, nullptr};
        EXPECT_EQ(host::PictureSuffix(p), c.suffix) << c.name;
    }
    host::ContainedPicture data{false, 0, "", nullptr};
    EXPECT_EQ(host::PictureSuffix(data), "");
    host::ContainedPicture negative{true, -16455, "", nullptr};
    EXPECT_EQ(host::PictureSuffix(negative), "PICT--16455");
}

// Resource names are Mac Roman; list and Python show them as Unicode.
TEST(Containers, ResourceNamesReadAsMacRoman) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Title", "Title"},
        {"caf\x8e", "caf\u00e9"},
        {"\xa5 \xc9", "\u2022 \u2026"},
        {"\xdb\xf0\xff", "\u20ac\uf8ff\u02c7"},
        {"\x80\xca", "\u00c4\u00a0"},
    };
    for (const auto& [macRoman, utf8] : cases) EXPECT_EQ(host::MacRomanToUtf8(macRoman), utf8);
}

#if !defined(_WIN32)
// Whether macutils' programs are installed (scripts/setup.sh lists them).
bool HaveMacutils() {
    return std::system("command -v hexbin >/dev/null && command -v binhex >/dev/null") == 0;
}

std::string InFolder(const std::string& dir, const std::string& command) {
    return "cd '" + dir + "' && " + command + " 2>/dev/null";
}

// macutils reads our BinHex and MacBinary as we wrote them, and we read
// theirs: hexbin splits our BinHex into the forks we put in and into a
// MacBinary file that our reader takes; binhex makes BinHex of our
// MacBinary, and of a raw fork, which our reader takes.
TEST(Containers, AgreeWithMacutils) {
    if (!HaveMacutils()) GTEST_SKIP() << "macutils (hexbin, binhex) is not installed";
    const Sample s;
    const fs::path dir = fs::path(TempFile("containers", "macutils"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string d = dir.string();
    WriteTempFile("containers", "macutils/in.hqx", BinHex(s.file));
    ASSERT_EQ(std::system(InFolder(d, "hexbin -3 in.hqx").c_str()), 0);
    EXPECT_EQ(host::ReadWholeFile(d + "/Scrapbook.data"), s.dataFork);
    EXPECT_EQ(host::ReadWholeFile(d + "/Scrapbook.rsrc"), s.fork);
    fs::remove(d + "/Scrapbook.data");
    ASSERT_EQ(std::system(InFolder(d, "hexbin in.hqx").c_str()), 0);
    const Container theirMacBinary = Open(*host::ReadWholeFile(d + "/Scrapbook.bin"));
    EXPECT_EQ(theirMacBinary.kind, ContainerKind::MacBinary);
    EXPECT_TRUE(theirMacBinary.warnings.empty());
    EXPECT_EQ(theirMacBinary.pictures.size(), 3u);

    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        WriteTempFile("containers", "macutils/in.bin", MacBinary(s.file, version));
        ASSERT_EQ(std::system(InFolder(d, "binhex in.bin > out.hqx").c_str()), 0);
        const Container theirs = Open(*host::ReadWholeFile(d + "/out.hqx"));
        EXPECT_EQ(theirs.kind, ContainerKind::BinHex);
        EXPECT_EQ(theirs.damage, "");
        EXPECT_TRUE(theirs.warnings.empty());
        ASSERT_EQ(theirs.pictures.size(), 3u);
        EXPECT_EQ(BytesOf(*theirs.pictures[0].bytes), s.dataFork);
        EXPECT_EQ(BytesOf(*theirs.pictures[1].bytes), s.title);
    }
    ASSERT_EQ(std::system(InFolder(d, "binhex -r Scrapbook.rsrc > rsrc.hqx").c_str()), 0);
    const Container raw = Open(*host::ReadWholeFile(d + "/rsrc.hqx"));
    EXPECT_EQ(raw.pictures.size(), 2u);
    EXPECT_TRUE(raw.warnings.empty());
}
#endif

}  // namespace
}  // namespace razori::test
