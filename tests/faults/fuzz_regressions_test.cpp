// Replays every input saved under fuzz/regressions/<target>/: each once made
// its fuzz target fail (a crash, a leak, a broken bound or a resumption that
// read differently) and must now pass all the run's checks. The fault cases'
// streams go through the same runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/stream_runs.h"
#include "tests/faults/fault_run.h"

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

// The fault cases' streams under a spread of host choices: every break
// answer form, 32- and 64-bit files, short reads, small buffers, a first
// read that fails.
TEST(FuzzRuns, TheFaultCasesPassEveryRunUnderEveryHostChoice) {
    constexpr uint8_t kBreaks[] = {0x00, 0x01, 0x0A, 0x03, 0x80, 0x81};
    constexpr uint8_t kFiles[] = {0x00, 0x01, 0x03, 0x0C, 0x35, 0x7F, 0x80, 0xAD};
    for (const test::FaultCase& c : test::FaultCases()) {
        if (c.allow64) continue;  // the file choices cover it
        const bool bitmap = c.fileId == RAZORI_FILE_EMBEDDED;
        const uint8_t id = c.fileId == RAZORI_FILE_PICT1   ? 0
                           : c.fileId == RAZORI_FILE_PICT2 ? 1
                           : c.fileId == RAZORI_FILE_PICT  ? 2
                                                           : 3;
        for (uint8_t breaks : kBreaks) {
            for (uint8_t file : kFiles) {
                SCOPED_TRACE(c.name + ", breaks " + std::to_string(breaks) + ", file " +
                             std::to_string(file));
                std::vector<uint8_t> input = bitmap ? std::vector<uint8_t>{breaks, file}
                                                    : std::vector<uint8_t>{id, breaks, file};
                input.insert(input.end(), c.bytes.begin(), c.bytes.end());
                Verdict v = bitmap ? RunBitmap(input) : RunPicture(input);
                EXPECT_TRUE(v.ok()) << v.problem;
                // Points before every call, restores after calls 2, 3 and 6.
                std::vector<uint8_t> resume{id, breaks, file, 0xFF, 0x26, 0x04};
                resume.insert(resume.end(), c.bytes.begin(), c.bytes.end());
                v = RunResume(resume);
                EXPECT_TRUE(v.ok()) << v.problem;
            }
        }
    }
}

}  // namespace
}  // namespace razori::fuzz
