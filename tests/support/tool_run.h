// Running a built program as a child process the way a user runs it, with
// its standard output and error captured.
#ifndef RAZORI_TESTS_SUPPORT_TOOL_RUN_H
#define RAZORI_TESTS_SUPPORT_TOOL_RUN_H

#include <cstdint>
#include <string>
#include <vector>

namespace razori::test {

struct ToolRun {
    int exit = -1;  // -1: the program did not exit normally (a crash)
    std::string out;
    std::string err;
};

// Runs `program` with `args` (each passed as one argument); `tag` keeps the
// capture files of different suites apart.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& tag = "run");

std::string Slurp(const std::string& path);
// A file in the test's temporary folder, named tag_name.
std::string TempFile(const std::string& tag, const std::string& name);
std::string WriteTempFile(const std::string& tag, const std::string& name,
                          const std::vector<uint8_t>& bytes);
// The lines of a text, without line ends (also CR LF).
std::vector<std::string> Lines(const std::string& text);

}  // namespace razori::test

#endif
