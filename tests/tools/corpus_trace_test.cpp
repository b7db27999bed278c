// The trace of every sample picture, with the extended report off, is the
// one recorded in corpus_traces.txt: the report must not change what a host
// that does not ask for it receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/trace.h"
#include "support/tool_run.h"

namespace {

struct Recorded {
    std::string path;
    std::string fnv;
    size_t length = 0;
};

std::vector<Recorded> ReadTable() {
    std::vector<Recorded> table;
    std::ifstream in(std::string(RAZORI_SOURCE_DIR) + "/tests/tools/corpus_traces.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Recorded r;
        fields >> r.path >> r.fnv >> r.length;
        if (!r.path.empty()) table.push_back(r);
    }
    return table;
}

// Windows writes the command's lines with CR LF.
std::string WithoutCarriageReturns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

std::string FnvText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    char digest[20];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(
                      razori::host::Fnv1a64(std::span<const uint8_t>(bytes, text.size()))));
    return digest;
}

TEST(CorpusTraces, UnextendedTraceOfEverySamplePictureIsTheRecordedOne) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(RAZORI_CORPUS_DIR))
        GTEST_SKIP() << "no sample pictures at " << RAZORI_CORPUS_DIR;
    std::vector<Recorded> table = ReadTable();
    ASSERT_GT(table.size(), 100u) << "corpus_traces.txt not found or empty";
    for (const Recorded& r : table) {
        std::string path = std::string(RAZORI_CORPUS_DIR) + "/" + r.path;
        ASSERT_TRUE(fs::is_regular_file(path))
            << r.path << " is in the table but not in the corpus";
        razori::test::ToolRun run = razori::test::RunProgram(
            RAZORI_TOOL_PATH, {"trace", "--embedded", "--json", path}, "corpus");
        std::string out = WithoutCarriageReturns(run.out);
        // A sample that is no picture (a PNG under a PICT name) is refused at
        // the open, and the file could not be used.
        bool refused = out.substr(0, out.find('\n')).find("\"status\":9") != std::string::npos;
        EXPECT_EQ(run.exit, refused ? 1 : 0) << r.path << ": " << run.err;
        EXPECT_EQ(FnvText(out), r.fnv)
            << r.path << " (" << out.size() << " bytes, recorded " << r.length << ")";
        EXPECT_EQ(out.size(), r.length) << r.path;
    }
}

}  // namespace
