// razori convert run as a user runs it: one picture to a file, many into a
// folder on several threads, bad files among good ones, bad arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/render_support.h"
#include "builder/hostile_pictures.h"
#include "host/png_writer.h"
#include "builder/pict_builder.h"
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
    std::string bad = In("bad.pict", std::vector<uint8_t>(700, 0x5A));
    ToolRun run = RunConvert({a, bad, b, "--to", "png", "--out-dir", Out(), "-j", "2"});
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_TRUE(fs::exists(Out("a.png")));
    EXPECT_TRUE(fs::exists(Out("b.png")));
    EXPECT_FALSE(fs::exists(Out("bad.png")));
    // One line for the failure, with the file and the reason, and the file
    // again in the list of failures at the end.
    EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;
    EXPECT_NE(run.err.find(bad + ": not a QuickDraw picture"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err).back(), "razori: failed: " + bad) << run.err;
    // A line per converted file, then the summary.
    EXPECT_NE(run.out.find(a + " -> " + Out("a.png")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(b + " -> " + Out("b.png")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("3 files: 2 converted, 1 failed"), std::string::npos) << run.out;
    EXPECT_EQ(CountLines(run.out), 3) << run.out;
}

TEST_F(Convert, AllGoodFilesSucceedInEveryFormat) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        inputs.push_back(In(name + ".pict", Picture(0x1000 * i)));
    }
    // --to's name, the files' extension
    const std::pair<const char*, const char*> formats[] = {
        {"png", "png"},  {"svg", "svg"},   {"pdf", "pdf"},
        {"jpeg", "jpg"}, {"webp", "webp"}, {"tif", "tiff"},
    };
    for (const auto& [format, extension] : formats) {
        std::vector<std::string> args = inputs;
        args.insert(args.end(), {"--to", format, "--out-dir", Out(format), "-j", "3"});
        ToolRun run = RunConvert(args);
        EXPECT_EQ(run.exit, 0) << format << ": " << run.err;
        EXPECT_NE(run.out.find("6 files: 6 converted, 0 failed"), std::string::npos) << run.out;
        for (int i = 0; i < 6; ++i)
            EXPECT_GT(fs::file_size(
                          Out(std::string(format) + "/p" + std::to_string(i) + "." + extension)),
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

TEST_F(Convert, BadArgumentsAreUsageErrors) {
    std::string a = In("a.pict", Picture(0xFFFF));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {a},
        {a, Out("a.gif")},
        {a, Out("a.png"), Out("b.png")},
        {a, "--to", "png"},
        {a, "--to", "gif", "--out-dir", Out()},
        {a, Out("a.png"), "--dpi", "0"},
        {a, Out("a.png"), "--dpi", "automatic"},
        {a, Out("a.png"), "--width", "0"},
        {a, Out("a.png"), "--height", "40000"},
        {a, Out("a.png"), "--width", "12.5"},
        {a, "-o", Out("a.png"), "--out-dir", Out()},
        {a, a, "-o", Out("two.png")},
        {a, "-"},
        {a, "-", "--format", "gif"},
        {"-", "-", "-o", Out("x.pdf")},
        {"-", "--out-dir", Out()},
        {a, Out("a.png"), "--type", "1234"},
        {a, Out("a.png"), "--type", "embedded"},
        {a, Out("a.png"), "--scale", "x"},
        {a, Out("a.png"), "--background", "purplish"},
        {a, Out("a.svg"), "--svg", "outlines"},
        {a, Out("a.png"), "--type", "5015"},
        {a, "--to", "png", "--out-dir", Out(), "-j", "0"},
        {a, Out("a.png"), "--threads", "0"},
        {a, Out("a.png"), "--threads", "2.5"},
        {a, Out("a.png"), "--frobnicate"},
        {a, Out("a.png"), "--max-pixels", "0"},
        {a, Out("a.png"), "--max-pixels", "-5"},
        {a, Out("a.png"), "--max-pixels", "1.5"},
        {a, Out("a.png"), "--max-pixels", "99999999999999999999999"},
        {a, Out("a.png"), "--max-memory", "0"},
        {a, Out("a.png"), "--max-memory", "512"},  // below 1M: no page fits
        {a, Out("a.png"), "--max-memory", "2T"},
        {a, Out("a.png"), "--max-memory", "G"},
        {a, Out("a.png"), "--max-memory", "-1G"},
        {a, Out("a.png"), "--max-memory", "1.5G"},
        {a, Out("a.png"), "--max-memory", "20000000000G"},
        {a, Out("a.png"), "--timeout", "-1"},
        {a, Out("a.png"), "--timeout", "soon"},
        {a, Out("a.png"), "--timeout", "1e7"},
        {a, Out("a.png"), "--max-memory"},
        {a, Out("a.jpg"), "--quality", "0"},
        {a, Out("a.jpg"), "--quality", "101"},
        {a, Out("a.webp"), "--quality", "high"},
        {a, a, "-o", "-", "--format", "pdf"},
    };
    for (const std::vector<std::string>& args : cases) {
        ToolRun run = RunConvert(args);
        std::string shown;
        for (const std::string& s : args) shown += " " + s;
        EXPECT_EQ(run.exit, 2) << shown << ": " << run.err;
        EXPECT_EQ(CountLines(run.err), 1) << shown << ": " << run.err;
    }
}

TEST_F(Convert, TheLimitsOptionsTakeTheirValues) {
    std::string a = In("a.pict", Picture(0xFFFF));
    const std::vector<std::vector<std::string>> cases = {
        {"--max-pixels", "1000000", "--max-memory", "512M", "--timeout", "30"},
        {"--max-memory=2g", "--timeout=0", "--max-pixels=67108864"},
        {"--max-memory", "1048576", "--timeout", "0.5"},
        {"--max-memory", "2M", "--max-memory", "1024K"},  // the last one counts
    };
    for (const std::vector<std::string>& options : cases) {
        std::vector<std::string> args{a, Out("a.png")};
        args.insert(args.end(), options.begin(), options.end());
        fs::create_directories(Out());
        ToolRun run = RunConvert(args);
        EXPECT_EQ(run.exit, 0) << options[0] << ": " << run.err;
    }
}

// The job count the summary line gives: "N files: ... (output in DIR, J at a time)".
unsigned JobsOf(const std::string& out) {
    size_t at = out.rfind(", ");
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(out.substr(at + 2)));
}

TEST_F(Convert, TheDefaultJobCountKeepsToTheMemoryEachConversionMayTake) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        // Built up: GCC 12 at -O3 sees an overlapping copy in "p" + string.
        std::string name(1, 'p');
        name += std::to_string(i);
        inputs.push_back(In(name + ".pict", Picture(0x2000)));
    }
    auto jobs = [&](std::vector<std::string> options) {
        std::vector<std::string> args = inputs;
        args.insert(args.end(), {"--to", "png", "--out-dir", Out()});
        args.insert(args.end(), options.begin(), options.end());
        ToolRun run = RunConvert(args);
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_NE(run.out.find("4 files: 4 converted, 0 failed (output in " + Out() + ", "),
                  std::string::npos)
            << run.out;
        return JobsOf(run.out);
    };
    // No machine here has 4 TiB to spare: one conversion at a time.
    EXPECT_EQ(jobs({"--max-memory", "4096G"}), 1u);
    // With little memory each, the processors and the files decide.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(jobs({"--max-memory", "1M"}), std::min(processors, 4u));
    // -j is taken as it is, up to the files.
    EXPECT_EQ(jobs({"--max-memory", "4096G", "-j", "3"}), 3u);
    EXPECT_EQ(jobs({"-j", "9"}), 4u);
}

TEST_F(Convert, ABatchListsItsFailedFilesAtTheEndTwentyByName) {
    std::vector<std::string> args{In("good.pict", Picture(0xFFFF))};
    for (int i = 0; i < 25; ++i)
        args.push_back(In("bad" + std::to_string(100 + i) + ".pict", std::vector<uint8_t>(600, 7)));
    args.insert(args.end(), {"--to", "svg", "--out-dir", Out(), "-j", "4"});
    ToolRun run = RunConvert(args);
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.out.find("26 files: 1 converted, 25 failed"), std::string::npos) << run.out;
    std::vector<std::string> lines = Lines(run.err);
    // A line for each failure as it happens, then the list: the first 20
    // in the order given, and how many more.
    ASSERT_EQ(lines.size(), 25u + 20u + 1u) << run.err;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lines[25 + i],
                  "razori: failed: " + dir_ + "/in/bad" + std::to_string(100 + i) + ".pict");
    EXPECT_EQ(lines.back(), "razori: and 5 more");
    EXPECT_TRUE(fs::exists(Out("good.svg")));
}

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit a conversion that needs more than there is
// ends with a message (out of memory, or a limit of the renderer's), and
// the batch goes on. Not under the sanitizers, whose shadow memory no such
// limit leaves room for.
TEST_F(Convert, AFileThatRunsOutOfMemoryFailsAloneAndTheBatchGoesOn) {
    std::vector<std::string> args{In("huge.pict", EmptyRowsBitmapPicture()),
                                  In("good.pict", Picture(0xFFFF))};
    args.insert(args.end(), {"--to", "png", "--out-dir", Out(), "-j", "1"});
    if (std::system("prlimit --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no prlimit to run the command under an address-space limit";
    std::vector<std::string> limited{"--as=400000000", RAZORI_TOOL_PATH, "convert"};
    limited.insert(limited.end(), args.begin(), args.end());
    ToolRun run = RunProgram("prlimit", limited, "convert");
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_NE(run.out.find("2 files: 1 converted, 1 failed"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(args[0] + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("razori: failed: " + args[0]), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(Out("good.png")));
}
#endif

// ----------------------------------------------------------- output paths

// The tool as a user who cannot write into a read-only folder: this one,
// or, for root (who can), nobody through setpriv. Nullopt when there is no
// such way.
std::optional<std::vector<std::string>> UnprivilegedPrefix() {
    if (geteuid() != 0) return std::vector<std::string>{};
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) return std::nullopt;
    return std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// Files a FileOutput leaves behind when it is not cleaned up: ".NAME.razori-XXXXXXXX".
std::vector<std::string> TemporaryFiles(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().find(".razori-") != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

struct PathCase {
    const char* name;
    // Makes the files of the case and returns the arguments.
    std::function<std::vector<std::string>()> arrange;
    int exit;
    std::string message;          // a part of stderr
    std::function<void()> check;  // what holds afterwards
    bool unprivileged = false;    // a read-only folder must stay unwritable
    bool fromInputs = false;      // run in the folder of the inputs
};

TEST_F(Convert, OutputPathsAreWrittenWhole) {
    const std::vector<uint8_t> picture = Picture(0xFFFF);
    const std::string a = dir_ + "/in/a.pict";
    std::string kept;  // bytes that must stay as they were
    auto keep = [&](const std::string& path) { kept = Slurp(path); };
    auto same = [&](const std::string& path) {
        return [&, path] { EXPECT_EQ(Slurp(path), kept) << path; };
    };
    auto readOnly = [&](const std::string& path) {
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return path;
    };
    const std::vector<PathCase> cases = {
        {"a failed conversion keeps the good file there",
         [&] {
             RunConvert({In("a.pict", picture), In("good.png", {})});
             EXPECT_EQ(RunConvert({a, dir_ + "/in/good.png"}).exit, 0);
             keep(dir_ + "/in/good.png");
             return std::vector<std::string>{In("bad.pict", std::vector<uint8_t>(700, 0x5A)),
                                             dir_ + "/in/good.png"};
         },
         1, "not a QuickDraw picture", same(dir_ + "/in/good.png")},
        {"a failed file of a batch keeps the good file there",
         [&] {
             In("a.pict", picture);
             EXPECT_EQ(RunConvert({a, "--to", "pdf", "--out-dir", Out()}).exit, 0);
             fs::rename(Out("a.pdf"), Out("bad.pdf"));
             keep(Out("bad.pdf"));
             return std::vector<std::string>{In("bad.pict", std::vector<uint8_t>(700, 0x5A)),
                                             a,
                                             "--to",
                                             "pdf",
                                             "--out-dir",
                                             Out()};
         },
         1, "bad.pict: not a QuickDraw picture", same(Out("bad.pdf"))},
        {"the output is the input",
         [&] {
             keep(In("x.png", picture));
             return std::vector<std::string>{dir_ + "/in/x.png", dir_ + "/in/x.png"};
         },
         2, "the output '" + dir_ + "/in/x.png' is the picture", same(dir_ + "/in/x.png")},
        {"the output is the input spelt otherwise",
         [&] {
             keep(In("x.svg", picture));
             return std::vector<std::string>{dir_ + "/in/x.svg", dir_ + "/in/../in/./x.svg"};
         },
         2, "is the picture", same(dir_ + "/in/x.svg")},
        {"the output is a hard link to the input",
         [&] {
             keep(In("x.pict", picture));
             fs::create_hard_link(dir_ + "/in/x.pict", dir_ + "/in/link.pdf");
             return std::vector<std::string>{dir_ + "/in/x.pict", dir_ + "/in/link.pdf"};
         },
         2, "is the picture", same(dir_ + "/in/x.pict")},
        {"a batch into the folder of a picture named as its output",
         [&] {
             keep(In("x.png", picture));
             return std::vector<std::string>{
                 dir_ + "/in/x.png", In("y.pict", picture), "--to", "png",
                 "--out-dir",        dir_ + "/in"};
         },
         1, "x.png: its output '" + dir_ + "/in/x.png' is the picture itself",
         [&] {
             EXPECT_EQ(Slurp(dir_ + "/in/x.png"), kept);
             EXPECT_TRUE(fs::exists(dir_ + "/in/y.png"));
         }},
        {"a batch whose output is another of its pictures",
         [&] {
             fs::create_directories(Out());
             fs::copy_file(In("b.svg", picture), Out("b.svg"));
             keep(Out("b.svg"));
             return std::vector<std::string>{In("b.pict", picture), Out("b.svg"), "--to", "svg",
                                             "--out-dir",           Out()};
         },
         1, "b.pict: its output '" + Out("b.svg") + "' is the picture '" + Out("b.svg") + "'",
         same(Out("b.svg"))},
        {"a symbolic link at the output",
         [&] {
             keep(In("target.txt", {'k', 'e', 'e', 'p'}));
             fs::create_symlink(dir_ + "/in/target.txt", dir_ + "/in/link.png");
             return std::vector<std::string>{In("a.pict", picture), dir_ + "/in/link.png"};
         },
         0, "",
         [&] {
             EXPECT_EQ(Slurp(dir_ + "/in/target.txt"), kept);
             EXPECT_FALSE(fs::is_symlink(dir_ + "/in/link.png"));
             EXPECT_EQ(Slurp(dir_ + "/in/link.png").substr(1, 3), "PNG");
         }},
        {"-- before a file named like an option",
         [&] {
             In("a.pict", picture);
             In("--out-dir=x.pict", picture);
             return std::vector<std::string>{"a.pict",           "--to",   "png",
                                             "--out-dir",        "../out", "--",
                                             "--out-dir=x.pict", "--help"};
         },
         1, "--help: cannot open",
         [&] {
             EXPECT_TRUE(fs::exists(Out("a.png")));
             EXPECT_TRUE(fs::exists(Out("--out-dir=x.png")));
             EXPECT_FALSE(fs::exists(dir_ + "/in/x.pict"));
         },
         false, true},
        {"an output folder under a file",
         [&] {
             In("file", {});
             return std::vector<std::string>{In("a.pict", picture), "--to", "png", "--out-dir",
                                             dir_ + "/in/file/sub"};
         },
         1, "cannot make the folder '" + dir_ + "/in/file/sub': Not a directory", [] {}},
        {"a read-only folder: one picture",
         [&] {
             return std::vector<std::string>{In("a.pict", picture), readOnly(Out()) + "/a.png"};
         },
         1, "cannot write '" + Out("a.png") + "': Permission denied", [] {}, true},
        {"a read-only folder: a batch into it",
         [&] {
             return std::vector<std::string>{In("a.pict", picture), "--to", "pdf", "--out-dir",
                                             readOnly(Out())};
         },
         1, "cannot write '" + Out("a.pdf") + "': Permission denied", [] {}, true},
        {"a read-only folder: a batch into a folder to make in it",
         [&] {
             readOnly(Out());
             return std::vector<std::string>{In("a.pict", picture), "--to", "png", "--out-dir",
                                             Out("sub")};
         },
         1, "cannot make the folder '" + Out("sub") + "': Permission denied", [] {}, true},
    };
    const std::optional<std::vector<std::string>> unprivileged = UnprivilegedPrefix();
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/in");
        if (c.unprivileged && !unprivileged) {
            std::printf("skipped '%s': root, and no setpriv to run as another user\n", c.name);
            continue;
        }
        std::vector<std::string> args = c.arrange();
        std::vector<std::string> command =
            c.unprivileged ? *unprivileged : std::vector<std::string>{};
        std::string program = RAZORI_TOOL_PATH;
        if (!command.empty()) {
            program = command.front();
            command.erase(command.begin());
            command.push_back(RAZORI_TOOL_PATH);
        }
        command.push_back("convert");
        command.insert(command.end(), args.begin(), args.end());
        const fs::path before = fs::current_path();
        if (c.fromInputs) fs::current_path(dir_ + "/in");
        ToolRun run = RunProgram(program, command, "convert");
        fs::current_path(before);
        EXPECT_EQ(run.exit, c.exit) << run.err;
        if (c.message.empty()) {
            EXPECT_TRUE(run.err.empty()) << run.err;
        } else {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        if (c.exit == 2) {
            EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        }
        c.check();
        EXPECT_EQ(TemporaryFiles(dir_), std::vector<std::string>{});
        std::error_code ec;
        fs::permissions(Out(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

// A shell line's exit status; the paths in it are the test's own.
int Shell(const std::string& line) {
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pictures come in on standard input or a pipe and go out on standard
// output, each as the same drawing as from and to a file.
// "/Type /Page" objects of a PDF (cairo writes one a page, and "/Type
// /Pages" for their tree).
int CountPages(const std::string& pdf) {
    int pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    return pages;
}

// Several pictures and -o BOOK.pdf: a page each that can be drawn, in their
// order; one that cannot is said on its line and the book holds the rest.
TEST_F(Convert, SeveralPicturesMakeABookOfAPageEach) {
    const std::string a = In("a.pict", Picture(0xFFFF)), b = In("b.pict", Picture(0x8000));
    const std::string bad = In("bad.pict", std::vector<uint8_t>(700, 0x5A));
    fs::create_directories(Out());
    ToolRun run = RunConvert({a, b, a, "-o", Out("book.pdf")});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{"razori: " + Out("book.pdf") +
                                                       ": 3 of 3 pictures, a page each"});
    EXPECT_EQ(CountPages(Slurp(Out("book.pdf"))), 3);

    run = RunConvert({a, bad, b, "-o", Out("damaged.pdf"), "-q"});
    EXPECT_EQ(run.exit, 1);
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("razori: " + bad + ": not a QuickDraw picture", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("(it has no page)"), std::string::npos) << run.err;
    EXPECT_EQ(CountPages(Slurp(Out("damaged.pdf"))), 2);

    // No page at all: no book, and what was there stays.
    std::ofstream(Out("none.pdf")) << "kept";
    run = RunConvert({bad, bad, "-o", Out("none.pdf")});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(Slurp(Out("none.pdf")), "kept");
    EXPECT_NE(run.err.find("the book was not written"), std::string::npos) << run.err;
}

TEST_F(Convert, PicturesComeThroughPipesBothWays) {
    const std::string a = In("a.pict", Picture(0xFFFF));
    const std::string tool = RAZORI_TOOL_PATH;
    fs::create_directories(Out());
    ASSERT_EQ(RunConvert({a, Out("file.png")}).exit, 0);
    ASSERT_EQ(RunConvert({a, Out("file.svg")}).exit, 0);
    struct Pipe {
        const char* what;
        std::string line;
        std::string output;
        std::string same;
    };
    const Pipe pipes[] = {
        {"a pipe to standard output",
         "cat '" + a + "' | '" + tool + "' convert - --format png - > '" + Out("1.png") + "'",
         Out("1.png"), Out("file.png")},
        {"standard input from a file to -o",
         "'" + tool + "' convert - -o '" + Out("2.svg") + "' < '" + a + "'", Out("2.svg"),
         Out("file.svg")},
        {"/dev/stdin of a pipe",
         "cat '" + a + "' | '" + tool + "' convert /dev/stdin '" + Out("3.png") + "'", Out("3.png"),
         Out("file.png")},
        {"a file to standard output, named by --format",
         "'" + tool + "' convert '" + a + "' - --format svg > '" + Out("4.svg") + "'", Out("4.svg"),
         Out("file.svg")},
    };
    for (const Pipe& p : pipes) {
        EXPECT_EQ(Shell(p.line), 0) << p.what;
        EXPECT_EQ(Slurp(p.output), Slurp(p.same)) << p.what;
    }
    // Nothing on standard input is said so; trace and bitmaps read it too.
    EXPECT_EQ(Shell("'" + tool + "' convert - -o '" + Out("5.png") + "' < /dev/null 2> '" +
                    Out("err.txt") + "'"),
              1);
    EXPECT_NE(Slurp(Out("err.txt")).find("standard input"), std::string::npos);
    EXPECT_FALSE(fs::exists(Out("5.png")));
    EXPECT_EQ(Shell("cat '" + a + "' | '" + tool + "' trace - > '" + Out("piped.txt") + "'"), 0);
    EXPECT_EQ(RunProgram(tool, {"trace", a}, "convert").out, Slurp(Out("piped.txt")));
}

// By default a picture is drawn at its own resolution when it has one
// above 72 dpi, on white; -q says nothing but failures and -v says what
// each picture is.
TEST_F(Convert, DefaultsDrawAPictureAtItsOwnPixelsOnWhite) {
    PictBuilder hires(2, FileHeader::k512);
    hires.BeginExtended({0, 0, 100, 150}, {0, 0, 100, 150}, 300u << 16, 300u << 16);
    hires.RGBFgCol(0xFFFF, 0, 0).RectOp(kPaintRect, {10, 10, 20, 20});
    const std::string a = In("a.pict", hires.End());
    fs::create_directories(Out());
    ASSERT_EQ(RunConvert({a, Out("a.png")}).exit, 0);
    std::optional<host::BitmapImage> png = host::ReadPng(Out("a.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 150u);
    EXPECT_EQ(png->height, 100u);
    EXPECT_EQ(png->at(0, 0), (host::Rgb{255, 255, 255}));
    EXPECT_EQ(png->at(15, 15), (host::Rgb{255, 0, 0}));
    ASSERT_EQ(RunConvert({a, Out("b.png"), "--dpi", "72", "--background", "navy"}).exit, 0);
    png = host::ReadPng(Out("b.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 36u);  // 150 units at 300 dpi are half an inch
    EXPECT_EQ(png->at(0, 0), (host::Rgb{0, 0, 128}));

    ToolRun verbose = RunConvert({a, Out("c.svg"), "-v"});
    EXPECT_EQ(verbose.exit, 0);
    EXPECT_NE(verbose.err.find("version 2, 36 x 24 points (300 dpi)"), std::string::npos)
        << verbose.err;
    ToolRun quiet = RunConvert({a, In("b.pict", Picture(0x8000)), "--out-dir", Out(), "-q"});
    EXPECT_EQ(quiet.exit, 0) << quiet.err;
    EXPECT_TRUE(quiet.out.empty() && quiet.err.empty()) << quiet.out << quiet.err;
    EXPECT_TRUE(fs::exists(Out("a.png")) && fs::exists(Out("b.png")));
}

}  // namespace
}  // namespace razori::test
