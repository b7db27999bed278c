// razori convert run as a user runs it: one picture to a file, many into a
// folder on several threads, bad files among good ones, bad arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/render_support.h"
#include "support/pict_builder.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace razori::test {
namespace {

// Output goes to files, so stderr is no terminal: a line per file, no bar.
ToolRun RunConvert(const std::vector<std::string>& args) {
    std::vector<std::string> all{"convert"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(RAZORI_TOOL_PATH, all, "convert");
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1 and an
// empty text gives 0.
int CountLines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// A small picture whose one drawing is a rectangle set in by 5 from each side of the 30 by 40
// frame. The colour component has 16 bits, so 0xFFFF is full red and 0 is black.
std::vector<uint8_t> Picture(uint16_t red) {
    PictBuilder p(2, FileHeader::k512);
    p.Begin({0, 0, 30, 40});
    p.RGBFgCol(red, 0, 0).RectOp(kPaintRect, {5, 5, 25, 35});
    return p.End();
}

// A folder of its own for each test.
class Convert : public ::testing::Test {
protected:
    // The folder takes the running test's name, so tests do not see each other's files, and it is
    // emptied first in case an earlier run stopped before its cleanup. Only "in" is made here;
    // "out" is left to the tool or to the test that needs it.
    void SetUp() override {
        dir_ = TempPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/in");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The name may contain folders, as in "one/x.pict", and these are created too. An empty vector
    // gives a file of length zero. The stream is closed when the function returns, so the bytes
    // are on disk before a test starts the tool.
    std::string In(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir_ + "/in/" + name;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Only builds the path and creates nothing; without a name it is the output folder itself.
    std::string Out(const std::string& name = "") const {
        return dir_ + "/out" + (name.empty() ? "" : "/" + name);
    }

    std::string dir_;
};

TEST_F(Convert, OneBadFileAmongGoodOnesFailsTheBatchAndTheRestIsWritten) {
    std::string a = In("a.pict", Picture(0xFFFF)), b = In("b.pict", Picture(0x8000));
    // 700 bytes is more than the 512-byte header of the good pictures, so the file is refused for
    // its content and not for being empty.
    std::string bad = In("bad.pict", std::vector<uint8_t>(700, 0x5A));
    // The bad file stands between the good ones, so b.png shows that the batch goes on after a
    // failure. With two threads the lines may come in either order, which is why the checks below
    // search the text instead of comparing it whole.
    ToolRun run = RunConvert({a, bad, b, "--to", "png", "--out-dir", Out(), "-j", "2"});
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_TRUE(fs::exists(Out("a.png")));
    EXPECT_TRUE(fs::exists(Out("b.png")));
    EXPECT_FALSE(fs::exists(Out("bad.png")));
    // One line for the failure, with the file and the reason.
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(bad + ": not a QuickDraw picture"), std::string::npos) << run.err;
    // A line per converted file, then the summary.
    EXPECT_NE(run.out.find(a + " -> " + Out("a.png")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(b + " -> " + Out("b.png")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("3 files: 2 converted, 1 failed"), std::string::npos) << run.out;
    // Two conversions and the summary make three; the failure appears on stderr only.
    EXPECT_EQ(CountLines(run.out), 3) << run.out;
}

TEST_F(Convert, AllGoodFilesSucceedInEveryFormat) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        // Reds from 0 to 0x5000, so the six pictures differ.
        inputs.push_back(In(name + ".pict", Picture(0x1000 * i)));
    }
    for (const char* format : {"png", "svg", "pdf"}) {
        // A fresh copy for each format, or the options of the previous round would still be in the
        // list. Each format also gets its own output folder.
        std::vector<std::string> args = inputs;
        args.insert(args.end(), {"--to", format, "--out-dir", Out(format), "-j", "3"});
        ToolRun run = RunConvert(args);
        EXPECT_EQ(run.exit, 0) << format << ": " << run.err;
        EXPECT_NE(run.out.find("6 files: 6 converted, 0 failed"), std::string::npos) << run.out;
        // file_size throws when the file is missing, so this checks that each output exists as
        // well as that it is not empty.
        for (int i = 0; i < 6; ++i)
            EXPECT_GT(
                fs::file_size(Out(std::string(format) + "/p" + std::to_string(i) + "." + format)),
                0u);
    }
}

TEST_F(Convert, RepeatedNamesGetNumbers) {
    // Both inputs would become x.svg in the one output folder; the second name gets "-2" instead
    // of overwriting the first.
    std::string a = In("one/x.pict", Picture(0xFFFF)), b = In("two/x.pict", Picture(0xFFFF));
    ToolRun run = RunConvert({a, b, "--to", "svg", "--out-dir", Out()});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(fs::exists(Out("x.svg")));
    EXPECT_TRUE(fs::exists(Out("x-2.svg")));
}

TEST_F(Convert, MissingAndEmptyFilesAreFailuresWithTheirReasons) {
    std::string empty = In("empty.pict", {});
    // Only the path is built and no file is written, so opening it fails with the system's own
    // message, checked below.
    std::string missing = dir_ + "/in/missing.pict";
    ToolRun run = RunConvert(
        {empty, missing, In("good.pict", Picture(0xFFFF)), "--to", "png", "--out-dir", Out()});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find(empty + ": the file is empty"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(missing + ": cannot open: No such file or directory"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("3 files: 1 converted, 2 failed"), std::string::npos) << run.out;
}

TEST_F(Convert, OnePictureToAFileNamedByItsFormat) {
    std::string a = In("a.pict", Picture(0xFFFF));
    // There is no --out-dir in this form, so the test makes the folder itself.
    fs::create_directories(Out());
    ToolRun run = RunConvert({a, Out("a.pdf")});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    std::string pdf = Slurp(Out("a.pdf"));
    // Comparing from position 0 is valid even for an empty string, so a missing or short file
    // fails the check without an exception.
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    // Both rounds write the same a.svg, so each result is read before the next run replaces it.
    for (const char* text : {"text", "cairo"}) {
        ToolRun svg = RunConvert({a, Out("a.svg"), "--svg", text});
        EXPECT_EQ(svg.exit, 0) << text << ": " << svg.err;
        EXPECT_NE(Slurp(Out("a.svg")).find("<svg "), std::string::npos) << text;
    }

    ToolRun bad = RunConvert({In("bad.pict", std::vector<uint8_t>(700, 0x5A)), Out("bad.png")});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(bad.err.find("not a QuickDraw picture"), std::string::npos) << bad.err;
}

// Exit code 2 marks a wrong command line, as distinct from 1 for a picture that could not be
// converted.
TEST_F(Convert, BadArgumentsAreUsageErrors) {
    std::string a = In("a.pict", Picture(0xFFFF));
    // Wherever an input is given it is a good picture, so the failure must come from the
    // arguments: a missing or surplus output, --to and --out-dir without each other, an unknown
    // format, a bad option value, or an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {a},
        {a, Out("a.gif")},
        {a, Out("a.png"), Out("b.png")},
        {a, "--to", "png"},
        {a, "--out-dir", Out()},
        {a, "--to", "gif", "--out-dir", Out()},
        {a, Out("a.png"), "--dpi", "0"},
        {a, Out("a.png"), "--scale", "x"},
        {a, Out("a.png"), "--background", "purple"},
        {a, Out("a.svg"), "--svg", "outlines"},
        {a, Out("a.png"), "--type", "5015"},
        {a, "--to", "png", "--out-dir", Out(), "-j", "0"},
        {a, Out("a.png"), "--frobnicate"},
    };
    for (const std::vector<std::string>& args : cases) {
        ToolRun run = RunConvert(args);
        // The arguments joined into one text, so a failed check names its case.
        std::string shown;
        for (const std::string& s : args) shown += " " + s;
        EXPECT_EQ(run.exit, 2) << shown << ": " << run.err;
        EXPECT_EQ(CountLines(run.err), 1) << shown << ": " << run.err;
    }
}

}  // namespace
}  // namespace razori::test
