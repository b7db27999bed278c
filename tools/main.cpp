// razori: look at QuickDraw pictures through the filter, the way a host
// sees them.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/options.h"

namespace razori::tool {
namespace {

// The commands this build has: bitmaps where the host writes PNG files
// (libpng, or zlib on Windows), convert where the render call is built.
const Command kCommands[] = {
    {"trace", "print every call the filter makes while reading a picture", kTraceUsage, RunTrace},
#if defined(RAZORI_HAVE_PNG)
    {"bitmaps", "write every embedded graphic of a picture as a PNG file", kBitmapsUsage,
     RunBitmaps},
#endif
#if RAZORI_WITH_CONVERT
    {"convert", "render pictures to SVG, PDF or PNG", kConvertUsage, RunConvert},
#endif
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: razori COMMAND [ARGS...]\n"
                 "       razori COMMAND --help\n"
                 "       razori --version\n"
                 "\n"
                 "commands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int Main(std::vector<std::string> args) {
    if (args.empty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (IsHelp(args[0])) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (args[0] == "--version" && args.size() == 1) return RunVersion();
    for (const Command& c : kCommands) {
        if (args[0] != c.name) continue;
        std::vector<std::string> rest(args.begin() + 1, args.end());
        for (const std::string& a : rest) {
            if (a == kEndOfOptions) break;  // "--help" after it is a file's name
            if (IsHelp(a)) {
                std::fputs(c.usage, stdout);
                return kExitOk;
            }
        }
        return c.run(rest);
    }
    Complain("unknown command '" + args[0] + "' (see razori --help)");
    return kExitUsage;
}

}  // namespace
}  // namespace razori::tool

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return razori::tool::Main(std::move(args));
}
