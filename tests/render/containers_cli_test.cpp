// The commands over Mac files: a folder of every container converted in
// one batch, the single form's choice, the book, razori list, and files cut
// short or lying reported by every command without a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "builder/pict_builder.h"
#include "host/host_file.h"
#include "support/container_writer.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace razori::test {
namespace {

ToolRun Razori(const std::vector<std::string>& args) {
    return RunProgram(RAZORI_TOOL_PATH, args, "containers_cli");
}

Bytes Built(FileHeader header, int16_t width, uint16_t red) {
    PictBuilder p(2, header);
    p.Begin({0, 0, 30, width});
    p.RGBFgCol(red, 0, 0).RectOp(kPaintRect, {5, 5, 25, 20});
    return p.End();
}

struct Game {
    Bytes data = Built(FileHeader::k512, 40, 0x1000);
    Bytes title = Built(FileHeader::kNone, 50, 0x8000);
    Bytes other = Built(FileHeader::kNone, 60, 0xF000);
    MacFile file{"game", "PICT", "GAME", data,
                 ResourceFork({{"PICT", 1000, "Title/Screen", title}, {"PICT", 129, "", other}})};
};

std::string Folder(const std::string& name) {
    const std::string dir = TempFile("containers_cli", name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void Write(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The SVG of a picture on its own, as the batch draws it.
std::string SvgOf(const Bytes& picture) {
    const std::string dir = Folder("alone");
    Write(dir + "/p.pict", picture);
    EXPECT_EQ(Razori({"convert", dir + "/p.pict", dir + "/p.svg"}).exit, 0);
    return Slurp(dir + "/p.svg");
}

// Every kind of Mac file in one folder, with a plain picture among them:
// each picture gets its file, named by its container and resource, drawn as
// it is on its own; the names that do not tell a kind do not matter.
TEST(ContainerCommands, ABatchConvertsEveryPictureOfEveryFile) {
    const Game g;
    const std::string in = Folder("in");
    Write(in + "/fork.rsrc", g.file.resource);
    Write(in + "/single.as", AppleSingle(g.file));
    Write(in + "/._double", AppleDouble(g.file));
    Write(in + "/binary.bin", MacBinary(g.file));
    Write(in + "/hexed.txt", BinHex(g.file));
    Write(in + "/plain.pict", g.data);
    std::vector<std::string> args = {"convert", "--to", "svg", "--out-dir", Folder("out")};
    for (const auto& e : fs::directory_iterator(in)) args.push_back(e.path().string());
    const ToolRun run = Razori(args);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("14 files: 14 converted, 0 failed"), std::string::npos) << run.out;
    std::set<std::string> expected = {"plain.svg"};
    for (const char* stem : {"fork", "single", "double", "binary", "hexed"}) {
        expected.insert(std::string(stem) + "-PICT-1000-Title_Screen.svg");
        expected.insert(std::string(stem) + "-PICT-129.svg");
    }
    for (const char* withData : {"single", "binary", "hexed"})
        expected.insert(std::string(withData) + ".svg");
    const std::string out = TempFile("containers_cli", "out");
    EXPECT_EQ(Names(out), expected);
    const std::string title = SvgOf(g.title), other = SvgOf(g.other), data = SvgOf(g.data);
    EXPECT_EQ(Slurp(out + "/binary-PICT-1000-Title_Screen.svg"), title);
    EXPECT_EQ(Slurp(out + "/hexed-PICT-129.svg"), other);
    EXPECT_EQ(Slurp(out + "/double-PICT-129.svg"), other);
    EXPECT_EQ(Slurp(out + "/single.svg"), data);
}

// One output: a file of one picture is converted; of several, a PDF is
// their book and any other output is refused with the list unless
// --resource picks one.
TEST(ContainerCommands, TheSingleFormPicksOrRefuses) {
    const Game g;
    const std::string dir = Folder("single");
    Write(dir + "/game.bin", MacBinary(g.file));
    Write(dir + "/one.rsrc", ResourceFork({{"PICT", 7, "", g.title}}));

    ToolRun many = Razori({"convert", dir + "/game.bin", dir + "/out.svg"});
    EXPECT_EQ(many.exit, 2);
    EXPECT_NE(
        many.err.find("holds 3 pictures (the data fork, PICT 1000 \"Title/Screen\", PICT 129)"),
        std::string::npos)
        << many.err;
    EXPECT_FALSE(fs::exists(dir + "/out.svg"));

    ToolRun picked = Razori({"convert", dir + "/game.bin", dir + "/out.svg", "--resource", "1000"});
    EXPECT_EQ(picked.exit, 0) << picked.err;
    EXPECT_EQ(Slurp(dir + "/out.svg"), SvgOf(g.title));

    ToolRun missing = Razori({"convert", dir + "/game.bin", dir + "/no.svg", "--resource", "5"});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_NE(missing.err.find("it has no PICT 5"), std::string::npos) << missing.err;

    ToolRun one = Razori({"convert", dir + "/one.rsrc", dir + "/one.svg"});
    EXPECT_EQ(one.exit, 0) << one.err;
    EXPECT_EQ(Slurp(dir + "/one.svg"), SvgOf(g.title));

    ToolRun book = Razori({"convert", dir + "/game.bin", dir + "/book.pdf"});
    EXPECT_EQ(book.exit, 0) << book.err;
    EXPECT_NE(book.err.find("3 of 3 pictures, a page each"), std::string::npos) << book.err;

    for (const char* bad : {"32768", "x", "-32769"}) {
        ToolRun refused = Razori({"convert", dir + "/game.bin", dir + "/x.svg", "--resource", bad});
        EXPECT_EQ(refused.exit, 2) << bad;
    }
}

// razori list: a line (or a JSON object) a picture, its frame read by the
// filter; trace and bitmaps read the resource --resource names.
TEST(ContainerCommands, ListTraceAndBitmapsReachEachResource) {
    const Game g;
    const std::string dir = Folder("list");
    const std::string bin = dir + "/game.bin", plain = dir + "/plain.pict";
    Write(bin, MacBinary(g.file));
    Write(plain, g.data);
    ToolRun list = Razori({"list", bin, plain});
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(Lines(list.out), (std::vector<std::string>{
                                   bin + ": MacBinary, the data fork, " +
                                       std::to_string(g.data.size()) + " bytes, frame 0 0 40 30",
                                   bin + ": MacBinary, PICT 1000 \"Title/Screen\", " +
                                       std::to_string(g.title.size()) + " bytes, frame 0 0 50 30",
                                   bin + ": MacBinary, PICT 129, " +
                                       std::to_string(g.other.size()) + " bytes, frame 0 0 60 30",
                                   plain + ": picture, the file, " + std::to_string(g.data.size()) +
                                       " bytes, frame 0 0 40 30"}));
    ToolRun json = Razori({"list", "--json", "--resource", "129", bin});
    EXPECT_EQ(json.exit, 0) << json.err;
    EXPECT_EQ(json.out, "{\"file\": \"" + bin +
                            "\", \"container\": \"macbinary\", \"index\": 2, \"resource\": true, "
                            "\"id\": 129, \"name\": \"\", \"size\": " +
                            std::to_string(g.other.size()) +
                            ", \"frame\": [0, 0, 60, 30], \"error\": null}\n");

    Write(dir + "/alone.pict", g.other);
    EXPECT_EQ(Razori({"trace", bin, "--resource", "129"}).out,
              Razori({"trace", dir + "/alone.pict"}).out);
    ToolRun several = Razori({"trace", bin});
    EXPECT_EQ(several.exit, 1);
    EXPECT_NE(several.err.find("pick one with --resource ID"), std::string::npos) << several.err;
    ToolRun none = Razori({"bitmaps", bin, dir + "/bitmaps", "--resource", "1000"});
    EXPECT_NE(none.exit, -1);
}

// Cut short anywhere, or with a map that lies, a Mac file is reported by
// every command, and never brings one down.
TEST(ContainerCommands, DamagedFilesAreReportedNeverACrash) {
    const Game g;
    const std::string dir = Folder("damaged");
    const std::vector<Bytes> wholes = {g.file.resource, MacBinary(g.file), BinHex(g.file),
                                       AppleSingle(g.file)};
    for (const Bytes& whole : wholes) {
        for (size_t cut = 1; cut < whole.size(); cut += whole.size() / 9 + 1) {
            const std::string path = dir + "/cut";
            Write(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
            for (const std::vector<std::string>& command :
                 {std::vector<std::string>{"list", path},
                  std::vector<std::string>{"convert", path, dir + "/cut.pdf"},
                  std::vector<std::string>{"trace", path, "--resource", "1000"}}) {
                const ToolRun run = Razori(command);
                EXPECT_TRUE(run.exit == 0 || run.exit == 1) << command[0] << " " << cut << run.err;
            }
        }
    }
    Bytes lying = g.file.resource;
    const size_t map = size_t{lying[5]} << 16 | size_t{lying[6]} << 8 | lying[7];
    lying[map + 28] = 0x7F;  // 32513 types
    Write(dir + "/lying.rsrc", lying);
    ToolRun list = Razori({"list", dir + "/lying.rsrc"});
    EXPECT_EQ(list.exit, 1);
    EXPECT_NE(
        list.err.find("the resource fork file is damaged: the resource map lists 32513 types"),
        std::string::npos)
        << list.err;
    ToolRun convert = Razori({"convert", dir + "/lying.rsrc", "--resource", "129", dir + "/l.svg"});
    EXPECT_EQ(convert.exit, 0) << convert.err;
    EXPECT_NE(convert.err.find("warning: the resource fork is damaged"), std::string::npos)
        << convert.err;
}

}  // namespace
}  // namespace razori::test
