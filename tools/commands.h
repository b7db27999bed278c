// The subcommands of the razori command and what they share.
#ifndef RAZORI_TOOLS_COMMANDS_H
#define RAZORI_TOOLS_COMMANDS_H

#include <memory>
#include <string>
#include <vector>

#include "host/filter_library.h"
#include "host/host_file.h"

namespace razori::tool {

// Exit statuses of the command.
enum Exit : int {
    kExitOk = 0,
    kExitFailure = 1,   // a file or the filter could not be used
    kExitUsage = 2,     // bad arguments
    kExitMismatch = 3,  // --resume: a re-read differed from the straight read
    kExitLimit = 4      // the filter did not reach the end within the call limit
};

struct Command {
    const char* name;
    const char* summary;
    const char* usage;  // full help text
    int (*run)(const std::vector<std::string>& args);
};

int RunTrace(const std::vector<std::string>& args);
extern const char* const kTraceUsage;

// Built where the host writes PNG files (RAZORI_HAVE_PNG).
int RunBitmaps(const std::vector<std::string>& args);
extern const char* const kBitmapsUsage;

// Built where the render call is (RAZORI_WITH_CONVERT): natively, and on
// Windows for SVG.
int RunConvert(const std::vector<std::string>& args);
extern const char* const kConvertUsage;

// One line on stderr, "razori: <message>".
void Complain(const std::string& message);
// Complains of bad arguments: returns kExitUsage.
int UsageError(const std::string& message);

// The filter library at FilterLibraryPath(); null, after a line on stderr,
// when it cannot be loaded.
std::shared_ptr<host::FilterLibrary> LoadFilter();
// The most of a picture read from a pipe or standard input into memory.
inline constexpr uint64_t kMaxStreamBytes = uint64_t{1} << 30;

// A picture's bytes: a file on disk, or "-" for standard input (a pipe is
// read into memory); null, after a line on stderr, when the file cannot be
// opened or is empty.
std::shared_ptr<host::ByteSource> OpenPicture(const std::string& path);
// How messages name a path: "-" is "standard input".
std::string Shown(const std::string& path);

// The filter library: $RAZORI_FILTER when set; else the one beside this
// executable (a build folder, a Windows install), or else the one in the
// library folder of the prefix it is installed in.
std::string FilterLibraryPath();

// razori --version: the command's version and the loaded filter's build date.
int RunVersion();

}  // namespace razori::tool

#endif
