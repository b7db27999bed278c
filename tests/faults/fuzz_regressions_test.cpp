// Replays every input saved under fuzz/regressions/<target>/: each once made
// its fuzz target fail (a crash, a leak, a broken bound or a resumption that
// read differently) and must now pass all the run's checks.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/stream_runs.h"

namespace razori::fuzz {
namespace {

namespace fs = std::filesystem;

using RunFn = Verdict (*)(std::span<const uint8_t>);

struct Target {
    const char* name;
    RunFn run;
};
constexpr Target kTargets[] = {
    {"picture", &RunPicture},
    {"bitmap", &RunBitmap},
    {"resume", &RunResume},
};

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, EverySavedInputPassesItsTargetsChecks) {
    const fs::path root = fs::path(RAZORI_SOURCE_DIR) / "fuzz" / "regressions";
    unsigned replayed = 0;
    for (const Target& target : kTargets) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root / target.name, error)) {
            if (!entry.is_regular_file()) continue;
            std::vector<uint8_t> input = ReadFile(entry.path());
            Verdict verdict = target.run(input);
            EXPECT_TRUE(verdict.ok()) << target.name << "/" << entry.path().filename().string()
                                      << ": " << verdict.problem;
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no inputs under " << root.string();
}

}  // namespace
}  // namespace razori::fuzz
