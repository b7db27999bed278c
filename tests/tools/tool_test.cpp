// The razori command, run as a child process the way a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "support/corpus.h"
#include "builder/pict_builder.h"
#include "support/tool_run.h"

namespace {

using razori::test::FileHeader;
using razori::test::PictBuilder;

using razori::test::Lines;
using razori::test::ToolRun;

using razori::test::Slurp;

// The tag keeps these files apart from those of the bitmap tests, which also write a "tiny.pict"
// to the same folder.
std::string Temp(const std::string& name) { return razori::test::TempFile("tool", name); }

ToolRun RunTool(const std::vector<std::string>& args) {
    return razori::test::RunProgram(RAZORI_TOOL_PATH, args, "tool");
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    return razori::test::WriteTempFile("tool", name, bytes);
}

const std::vector<uint8_t> kTinyPicture = {0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x10, 0x00, 0x10, 0x11, 0x01, 0xFF};

// Three shapes at different places give three drawing breaks, the number the tests of --breaks and
// --resume count on. The version and the file header vary because the file id is chosen from them.
std::vector<uint8_t> ThreeRects(int version, FileHeader header) {
    PictBuilder pict(version, header);
    pict.Begin({0, 0, 100, 100});
    pict.RectOp(razori::test::kFrameRect, {10, 10, 20, 20})
        .RectOp(razori::test::kPaintOval, {30, 30, 40, 40})
        .RectOp(razori::test::kFrameRect, {50, 50, 60, 60});
    return pict.End();
}

// ------------------------------------------------------------ error paths

struct Failure {
    const char* name;
    std::vector<std::string> args;
    // 1 for a file that can't be used, 2 for a mistake on the command line.
    int exit;
    const char* message;  // expected start of the one stderr line
};

TEST(Tool, FailuresAreOneLineOnStderrAndANonZeroExit) {
    std::string tiny = WriteFile("tiny.pict", kTinyPicture);
    std::string empty = WriteFile("empty.pict", {});
    std::string missing = Temp("missing.pict");
    const Failure cases[] = {
        {"missing file", {"trace", missing}, 1, "razori: cannot open '"},
        {"empty file", {"trace", empty}, 1, "razori: cannot read '"},
        {"bad --type", {"trace", tiny, "--type", "1234"}, 2, "razori: invalid --type '1234'"},
        {"bad --type=", {"trace", tiny, "--type=pict-v3"}, 2, "razori: invalid --type 'pict-v3'"},
        {"--type without a value", {"trace", tiny, "--type"}, 2, "razori: option --type needs"},
        {"bad --breaks", {"trace", tiny, "--breaks", "every:x"}, 2, "razori: invalid --breaks"},
        {"unknown option", {"trace", tiny, "--frobnicate"}, 2, "razori: unknown option"},
        {"no picture", {"trace"}, 2, "razori: no picture given"},
        {"two pictures", {"trace", tiny, tiny}, 2, "razori: more than one picture"},
        {"unknown command", {"paint", tiny}, 2, "razori: unknown command 'paint'"},
    };
    for (const Failure& c : cases) {
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exit, c.exit) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name << ": " << run.out;
        std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << run.err;
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << c.name << ": " << lines[0];
    }
    // The reason for a missing file is the system's.
    ToolRun run = RunTool({"trace", missing});
    EXPECT_NE(run.err.find("': No such file or directory"), std::string::npos) << run.err;
}

TEST(Tool, HelpGoesToStdout) {
    ToolRun top = RunTool({"--help"});
    EXPECT_EQ(top.exit, 0);
    EXPECT_NE(top.out.find("usage: razori COMMAND"), std::string::npos);
    EXPECT_NE(top.out.find("trace"), std::string::npos);
    ToolRun trace = RunTool({"trace", "--help"});
    EXPECT_EQ(trace.exit, 0);
    EXPECT_EQ(trace.out.rfind("usage: razori trace PICTURE", 0), 0u);
    EXPECT_TRUE(trace.err.empty());
    // Help that was asked for is a success on stdout. Running without a command counts as a usage
    // mistake: the usage text goes to stderr and the exit code is 2.
    ToolRun none = RunTool({});
    EXPECT_EQ(none.exit, 2);
    EXPECT_NE(none.err.find("usage:"), std::string::npos);
}

// razori help is --help, for the command or one of its commands; --man
// is the manual page, made of the same texts.
TEST(Tool, HelpCommandAndManualPageSayWhatHelpSays) {
    EXPECT_EQ(RunTool({"help"}).out, RunTool({"--help"}).out);
    std::vector<std::string> commands;
    for (const std::string& line : Lines(RunTool({"--help"}).out)) {
        // "  trace    print every call ..."
        if (line.size() > 2 && line[0] == ' ' && line[2] != ' ')
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    ASSERT_GE(commands.size(), 3u);
    ToolRun man = RunTool({"help", "--man"});
    ASSERT_EQ(man.exit, 0) << man.err;
    std::erase(man.out, '\r');  // Windows' text-mode stdout
    EXPECT_EQ(man.out.rfind(".TH RAZORI 1 ", 0), 0u) << man.out.substr(0, 80);
    for (const std::string& c : commands) {
        if (c == "help") continue;
        ToolRun help = RunTool({"help", c});
        EXPECT_EQ(help.exit, 0) << c;
        EXPECT_EQ(help.out, RunTool({c, "--help"}).out) << c;
        EXPECT_NE(man.out.find(".SS " + c + "\n"), std::string::npos) << c;
    }
    ToolRun unknown = RunTool({"help", "frobnicate"});
    EXPECT_EQ(unknown.exit, 2);
    EXPECT_EQ(Lines(unknown.err),
              std::vector<std::string>{"razori: no command 'frobnicate' (see razori help)"});
#if !defined(_WIN32)
    // groff reads the page without a warning, and shows the help as it is.
    if (std::system("groff --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
    const std::string page =
        WriteFile("razori.1", std::vector<uint8_t>(man.out.begin(), man.out.end()));
    const std::string shown = Temp("razori.1.txt"), warnings = Temp("razori.1.err");
    ASSERT_EQ(std::system(("groff -man -Tutf8 -ww -P-c '" + page + "' > '" + shown + "' 2> '" +
                           warnings + "'")
                              .c_str()),
              0);
    EXPECT_EQ(Slurp(warnings), "");
    const std::string text = Slurp(shown);
    for (const std::string& c : commands) {
        const std::string first = Lines(RunTool({"help", c}).out)[0];
        EXPECT_NE(text.find(first), std::string::npos) << first;
    }
#endif
}

#if !defined(_WIN32)
// `option` stands in the text as a word of its own: --type, not --type-x.
bool Names(const std::string& text, const std::string& option) {
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const char next = at + option.size() < text.size() ? text[at + option.size()] : ' ';
        if (!std::islower(static_cast<unsigned char>(next)) && next != '-') return true;
    }
    return false;
}

// The shell completions offer every option each command's help names, and
// bash's completes them.
TEST(Tool, CompletionsKnowEveryOption) {
    const std::string source = RAZORI_SOURCE_DIR;
    const std::string bash = Slurp(source + "/tools/completion/razori.bash");
    const std::string zsh = Slurp(source + "/tools/completion/_razori");
    ASSERT_FALSE(bash.empty() || zsh.empty());
    for (const char* command : {"trace", "bitmaps", "convert", "list"}) {
        ToolRun usage = RunTool({command, "--help"});
        if (usage.exit != 0) continue;  // convert: not in every build
        const std::string& text = usage.out;
        for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
            size_t end = at + 2;
            while (end < text.size() &&
                   (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-'))
                ++end;
            if (end == at + 2 || (at > 0 && text[at - 1] != ' ' && text[at - 1] != '[' &&
                                  text[at - 1] != '(' && text[at - 1] != ','))
                continue;
            const std::string option = text.substr(at, end - at);
            EXPECT_TRUE(Names(bash, option)) << command << " " << option;
            EXPECT_TRUE(Names(zsh, option)) << command << " " << option;
        }
    }
    const std::string script = "source '" + source + "/tools/completion/razori.bash'\n" +
                               "COMP_WORDS=(razori convert --for); COMP_CWORD=2; _razori\n"
                               "echo \"${COMPREPLY[*]}\"\n"
                               "COMP_WORDS=(razori trace x --type pict-); COMP_CWORD=4; _razori\n"
                               "echo \"${COMPREPLY[*]}\"\n";
    const std::string file = WriteFile("completion.sh", {script.begin(), script.end()});
    const std::string out = Temp("completion.txt");
    ASSERT_EQ(std::system(("bash '" + file + "' > '" + out + "'").c_str()), 0);
    EXPECT_EQ(Lines(Slurp(out)),
              (std::vector<std::string>{"--format", "pict-v1 pict-v2 pict-headerless"}));
}
#endif

// After "--" every argument is a file, one named like an option too, and
// --help there asks for no help.
TEST(Tool, DoubleDashEndsTheOptions) {
    const std::string dir = Temp("dashes");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    const std::string tiny = WriteFile("dashes/--json", kTinyPicture);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ToolRun json = RunTool({"trace", "--json"});
    ToolRun file = RunTool({"trace", "--", "--json"});
    ToolRun help = RunTool({"trace", "--", "--help"});
    ToolRun option = RunTool({"trace", "--type", "--", "--json"});  // a value, not the end
    std::filesystem::current_path(before);
    EXPECT_EQ(json.exit, 2) << json.err;
    EXPECT_NE(json.err.find("no picture given"), std::string::npos) << json.err;
    EXPECT_EQ(file.exit, 0) << file.err;
    EXPECT_EQ(file.out, RunTool({"trace", tiny}).out);
    EXPECT_EQ(help.exit, 1);
    EXPECT_TRUE(help.out.empty()) << help.out;
    EXPECT_EQ(Lines(help.err), std::vector<std::string>{"razori: cannot open '--help': No such "
                                                        "file or directory"});
    EXPECT_EQ(option.exit, 2);
    EXPECT_NE(option.err.find("invalid --type '--'"), std::string::npos) << option.err;
    for (const char* command : {"trace", "bitmaps", "convert", "list"}) {
        ToolRun usage = RunTool({command, "--help"});
        if (usage.exit != 0) continue;  // convert: not in every build
        EXPECT_NE(usage.out.find("  --  "), std::string::npos) << command;
    }
    std::filesystem::remove_all(dir, ec);
}

// The command's version, then the filter it loaded and the build date that
// filter reports (SOURCE_DATE_EPOCH's when the build was configured with it),
// then the licence.
TEST(Tool, VersionNamesTheFilterAndItsBuildDate) {
    ToolRun run = RunTool({"--version"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[2],
              "Copyright (c) 2027 the razori developers. MIT License: free to use, copy, modify "
              "and distribute, without warranty (see LICENSE).");
    EXPECT_EQ(lines[0], "razori " RAZORI_VERSION);
    EXPECT_EQ(lines[1].rfind("filter ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("razori"), std::string::npos) << lines[1];
    const std::string built = lines[1].substr(lines[1].rfind(", built ") + 8);
    // As "Sep 29 2012 17:50:07" or "Jan  1 1970 00:00:00": A an upper-case
    // letter, a a lower-case one, d a digit, s a space or 1 to 3.
    const std::string shape = "Aaa sd dddd dd:dd:dd";
    bool fits = built.size() == shape.size();
    for (size_t i = 0; fits && i < shape.size(); ++i) {
        const char c = built[i];
        switch (shape[i]) {
        case 'A': fits = c >= 'A' && c <= 'Z'; break;
        case 'a': fits = c >= 'a' && c <= 'z'; break;
        case 'd': fits = c >= '0' && c <= '9'; break;
        case 's': fits = c == ' ' || (c >= '1' && c <= '3'); break;
        default: fits = c == shape[i];
        }
    }
    EXPECT_TRUE(fits) << built;
#if defined(RAZORI_BUILD_DATE)
    EXPECT_EQ(built, RAZORI_BUILD_DATE " " RAZORI_BUILD_TIME);
#endif
}

// ------------------------------------------------------------------ trace

TEST(Tool, TracesATinyPictureFromOpenToEnd) {
    ToolRun run = RunTool({"trace", WriteFile("tiny.pict", kTinyPicture)});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 4u);
    // A bare picture, with no file header in front, is detected as 5004 and opens as kind 6.
    EXPECT_EQ(lines[0],
              "VwStreamOpen fileId=5004 status=0 kind=6 flags=0x20100 "
              "typeName=\"Macintosh Picture\"");
    EXPECT_EQ(lines[1], "VwStreamSection status=0");
    EXPECT_EQ(lines[2], "SOEmitSectionKind kind=6");
    // Searched for as a whole line at any place, since the number of lines before the read call is
    // not fixed here.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "VwStreamRead number=1 position=10"),
              lines.end());
    // The trace has to finish with the end break; a run cut short would stop at another line.
    EXPECT_EQ(lines.back(), "SOEmitBreak kind=2 answer=1");
}

// The open's line is the whole trace, and the file could not be used: exit
// 1 with one line on stderr, as for the empty picture (status 10).
TEST(Tool, AFileOfTheWrongTypeShowsOnlyTheOpenAndFails) {
    ToolRun run = RunTool({"trace", WriteFile("garbage.pict", std::vector<uint8_t>(64, 0x5A))});
    EXPECT_EQ(run.exit, 1) << run.err;
    // Comparing the whole list also proves that nothing was traced after the refused open.
    EXPECT_EQ(Lines(run.out),
              std::vector<std::string>{"VwStreamOpen fileId=5004 status=9 kind=6 flags=0x20100 "
                                       "typeName=\"Macintosh Picture\""});
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("open status 9"), std::string::npos) << run.err;
    // Begin and End with no drawing between them make a well-formed picture with nothing in it. It
    // is told apart from garbage by its status: 10 here, 9 above.
    PictBuilder headerOnly(2, FileHeader::k512);
    headerOnly.Begin({0, 0, 10, 10});
    ToolRun empty = RunTool({"trace", WriteFile("header-only.pict", headerOnly.End())});
    EXPECT_EQ(empty.exit, 1) << empty.err;
    EXPECT_NE(empty.err.find("open status 10"), std::string::npos) << empty.err;
}

TEST(Tool, PicksTheFileIdFromTheFileHeader) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* type;  // --type given, or nullptr
        const char* first;
        int exit = 0;
    } cases[] = {
        {"v2 behind 512", ThreeRects(2, FileHeader::k512), nullptr,
         "VwStreamOpen fileId=1506 status=0"},
        {"v2 behind 640", ThreeRects(2, FileHeader::k640), nullptr,
         "VwStreamOpen fileId=1506 status=0"},
        {"v1 behind 512", ThreeRects(1, FileHeader::k512), nullptr,
         "VwStreamOpen fileId=1510 status=0"},
        {"v2 bare", ThreeRects(2, FileHeader::kNone), nullptr, "VwStreamOpen fileId=5004 status=0"},
        {"v1 bare", ThreeRects(1, FileHeader::kNone), "auto", "VwStreamOpen fileId=5004 status=0"},
        {"told 1506 for a bare picture", ThreeRects(2, FileHeader::kNone), "1506",
         "VwStreamOpen fileId=1506 status=9", 1},
        // By name: pict takes the version from behind the header, and reads
        // behind it even where no version stands there.
        {"pict, v1", ThreeRects(1, FileHeader::k512), "pict", "VwStreamOpen fileId=1510 status=0"},
        {"pict, v2 behind 640", ThreeRects(2, FileHeader::k640), "pict",
         "VwStreamOpen fileId=1506 status=0"},
        {"pict for a bare picture", ThreeRects(2, FileHeader::kNone), "pict",
         "VwStreamOpen fileId=1506 status=9", 1},
        {"pict-v1", ThreeRects(1, FileHeader::k512), "pict-v1",
         "VwStreamOpen fileId=1510 status=0"},
        {"pict-v2", ThreeRects(2, FileHeader::k512), "pict-v2",
         "VwStreamOpen fileId=1506 status=0"},
        {"pict-headerless", ThreeRects(1, FileHeader::kNone), "pict-headerless",
         "VwStreamOpen fileId=5004 status=0"},
        {"embedded", ThreeRects(2, FileHeader::kNone), "embedded", "VwStreamOpen fileId=5015"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"trace", WriteFile("typed.pict", c.bytes)};
        if (c.type) args.insert(args.end(), {"--type", c.type});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.exit, c.exit) << c.name << ": " << run.err;
        EXPECT_EQ(run.out.rfind(c.first, 0), 0u) << c.name << ": " << run.out.substr(0, 80);
    }
}

TEST(Tool, JsonGivesOneObjectPerLine) {
    ToolRun run = RunTool({"trace", WriteFile("tiny.pict", kTinyPicture), "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("{\"call\":\"", 0), 0u) << line;
        EXPECT_EQ(line.back(), '}') << line;
    }
    // The same fields as in the text trace, with numbers unquoted. The flags stay a string because
    // JSON has no hexadecimal numbers.
    EXPECT_EQ(
        lines[0],
        R"({"call":"VwStreamOpen","fileId":5004,"status":0,"kind":6,"flags":"0x20100","typeName":"Macintosh Picture"})");
}

TEST(Tool, BreaksDecideHowManyReadCallsThereAre) {
    std::string path = WriteFile("rects.pict", ThreeRects(2, FileHeader::kNone));
    auto readCalls = [](const ToolRun& run) {
        size_t n = 0;
        // The comparison adds 1 for a line that starts with the call's name and 0 for any other.
        for (const std::string& line : Lines(run.out)) n += line.rfind("VwStreamRead ", 0) == 0;
        return n;
    };
    ToolRun never = RunTool({"trace", path, "--breaks", "never"});
    ToolRun always = RunTool({"trace", path, "--breaks", "always"});
    ToolRun everySecond = RunTool({"trace", path, "--breaks", "every:2"});
    ASSERT_EQ(never.exit, 0) << never.err;
    ASSERT_EQ(always.exit, 0) << always.err;
    ASSERT_EQ(everySecond.exit, 0) << everySecond.err;
    // Three drawing breaks and the end: one call, four calls, two calls.
    EXPECT_EQ(readCalls(never), 1u);
    EXPECT_EQ(readCalls(always), 4u);
    // Of the four breaks, the first lets the call go on, the second stops it, the third goes on
    // again and the fourth is the end: two calls with two breaks in each.
    EXPECT_EQ(readCalls(everySecond), 2u);
}

TEST(Tool, ResumeGivesTheStraightOutput) {
    std::string path = WriteFile("rects.pict", ThreeRects(2, FileHeader::k512));
    // The modes differ in how often reading stops, from not at all to after each shape, so a
    // resumed run is compared at several kinds of stopping point.
    for (const char* breaks : {"never", "always", "every:2"}) {
        ToolRun straight = RunTool({"trace", path, "--breaks", breaks});
        ToolRun resumed = RunTool({"trace", path, "--breaks", breaks, "--resume"});
        EXPECT_EQ(resumed.exit, 0) << breaks << ": " << resumed.err;
        // A resumed trace must equal the straight one to the byte; repeated or lost output at a
        // stopping point would show here.
        EXPECT_EQ(resumed.out, straight.out) << breaks;
    }
}

// Every sample picture goes through the whole chain without a crash or a
// hang, and its trace begins with the open.
TEST(Tool, TracesEveryCorpusPicture) {
    RAZORI_SKIP_WITHOUT_CORPUS();
    namespace fs = std::filesystem;
    std::error_code error;
    size_t traced = 0;
    // With the error code a folder that can't be opened gives an empty walk instead of an
    // exception. The count at the end then turns that into a failure.
    for (const auto& entry : fs::recursive_directory_iterator(RAZORI_CORPUS_DIR, error)) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        // These two files describe the corpus and are not samples.
        if (name == "README.md" || name == "SOURCES.tsv") continue;
        ToolRun run = RunTool({"trace", entry.path().string(), "--breaks", "every:3"});
        // A sample that is no picture (a PNG under a PICT name) is refused.
        bool refused = run.out.find(" status=9 ") != std::string::npos;
        // A refusal is accepted only with exit code 1, and any other sample must end with 0. A
        // crash, reported as -1, fails in both cases.
        EXPECT_EQ(run.exit, refused ? 1 : 0) << entry.path() << ": " << run.err;
        EXPECT_EQ(run.out.rfind("VwStreamOpen fileId=", 0), 0u) << entry.path();
        ++traced;
    }
    EXPECT_GT(traced, 0u) << "no pictures in " << RAZORI_CORPUS_DIR;
}

}  // namespace

namespace {

// --extended turns on the filter's extended report; with --embedded a
// QuickTime image is not opened with the filter but named with the digest of
// its compressed data.
TEST(Tool, ExtendedReportAndQuickTimeImages) {
    const std::string qt = std::string(RAZORI_CORPUS_DIR) + "/TwelveMonkeys/qt_jpeg.pict";
    // Looks for the one file this test needs rather than for the corpus as a whole.
    if (!std::filesystem::is_regular_file(qt)) GTEST_SKIP() << "no sample pictures";
    ToolRun plain = RunTool({"trace", qt, "--embedded"});
    ToolRun extended = RunTool({"trace", qt, "--embedded", "--extended"});
    ASSERT_EQ(extended.exit, 0) << extended.err;
    // Without --extended the attribute must be absent, so a host that didn't ask for the report
    // sees no new calls.
    EXPECT_EQ(plain.out.find("VA_RESOLUTION"), std::string::npos);
    std::vector<std::string> lines = Lines(extended.out);
    // Matches the start of a line, which leaves the expected text free to stop before the digest.
    auto has = [&](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("SOEmitVectorAttribute VA_RESOLUTION hRes=72 vRes=72"));
    EXPECT_TRUE(has("SOEmitVectorAttribute VA_QUICKTIME index=0 opcode=0x8200"));
    EXPECT_TRUE(
        has("embedded index=0 type=EMBED_QUICKTIME offset=756 length=37184 bytes=37184 fnv="));
    // The offset is that of the JPEG data itself: its start-of-image marker.
    std::string bytes = razori::test::Slurp(qt);
    // Makes sure that the two bytes at 756 and 757 can be read.
    ASSERT_GT(bytes.size(), 758u);
    // Plain char may be signed, and 0xFF would then compare as -1; the cast keeps it 255.
    EXPECT_EQ(static_cast<uint8_t>(bytes[756]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[757]), 0xD8);
}

}  // namespace
