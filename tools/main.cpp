// razori: look at QuickDraw pictures through the filter, the way a host
// sees them, and draw them.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/manual.h"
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
    {"convert", "draw pictures as PNG, SVG, PDF, JPEG, WebP or TIFF", kConvertUsage, RunConvert},
    {"list", "the pictures a file holds, a Mac file's resources among them", kListUsage, RunList},
#endif
};

const char* const kHelpUsage =
    "usage: razori help [COMMAND]\n"
    "       razori help --man\n"
    "\n"
    "Prints the help of razori, or of COMMAND (the same as razori COMMAND\n"
    "--help); --man prints all of it as the manual page razori(1), in roff.\n";

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: razori COMMAND [ARGS...]\n"
                 "       razori help [COMMAND]\n"
                 "       razori --version\n"
                 "\n"
                 "commands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(out, "  %-8s %s\n", "help", "this help, a command's, or the manual page");
}

const Command* Find(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

int RunHelp(const std::vector<std::string>& args) {
    if (args.empty()) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (args.size() > 1) return UsageError("one command at a time (see razori help --help)");
    if (args[0] == "--man") {
        std::vector<ManualCommand> commands;
        for (const Command& c : kCommands) commands.push_back({c.name, c.summary, c.usage});
        commands.push_back({"help", "this help, a command's, or the manual page", kHelpUsage});
        std::fputs(ManualPage(RAZORI_VERSION, commands).c_str(), stdout);
        return kExitOk;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kHelpUsage, stdout);
        return kExitOk;
    }
    if (const Command* c = Find(args[0])) {
        std::fputs(c->usage, stdout);
        return kExitOk;
    }
    return UsageError("no command '" + args[0] + "' (see razori help)");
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
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "help") return RunHelp(rest);
    if (const Command* c = Find(args[0])) {
        for (const std::string& a : rest) {
            if (a == kEndOfOptions) break;  // "--help" after it is a file's name
            if (IsHelp(a)) {
                std::fputs(c->usage, stdout);
                return kExitOk;
            }
        }
        return c->run(rest);
    }
    Complain("unknown command '" + args[0] + "' (see razori help)");
    return kExitUsage;
}

}  // namespace
}  // namespace razori::tool

int main(int argc, char** argv) {
    // Drops the program name, so args[0] is the command; without arguments the range is empty and
    // Main prints the usage to stderr.
    std::vector<std::string> args(argv + 1, argv + argc);
    return razori::tool::Main(std::move(args));
}
