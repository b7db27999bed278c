/*
 * Builds a shell command from a program and its arguments, sends both output streams to numbered
 * files, and reads these back into a ToolRun once the child has ended. The captures and the
 * pictures a test writes get their paths from the same TempFile, so they share one folder and
 * naming scheme. Lines then cuts captured text up for comparison.
 */
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace razori::test {

namespace {
// Keeps a path with spaces in one argument. Nothing is escaped, so the string must hold no double
// quote.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }
}  // namespace

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempFile(const std::string& tag, const std::string& name) {
    return ::testing::TempDir() + "razori_" + tag + "_" + name;
}

std::string WriteTempFile(const std::string& tag, const std::string& name,
                          const std::vector<uint8_t>& bytes) {
    std::string path = TempFile(tag, name);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    return path;
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& tag) {
    static int serial = 0;
    ++serial;
    std::string out = TempFile(tag, "out" + std::to_string(serial));
    std::string err = TempFile(tag, "err" + std::to_string(serial));
    std::string command = Quote(program);
    for (const std::string& a : args) {
        command += ' ';
        command += Quote(a);
    }
    command += " >" + Quote(out) + " 2>" + Quote(err);
#if defined(_WIN32)
    command = "\"" + command + "\"";  // cmd /c takes off one pair of quotes
#endif
    int status = std::system(command.c_str());
    ToolRun run;
#if defined(_WIN32)
    run.exit = status;
#else
    // std::system gives a wait status here, from which the exit code has to be unpacked.
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.out = Slurp(out);
    run.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) {
        // Slurp reads in binary, so a CR can remain before the LF that getline removes.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace razori::test
