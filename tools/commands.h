// The subcommands of the razori command and what they share.
#ifndef RAZORI_TOOLS_COMMANDS_H
#define RAZORI_TOOLS_COMMANDS_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/containers/container.h"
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
// razori list, beside convert: it reads frames through the render call.
int RunList(const std::vector<std::string>& args);
extern const char* const kListUsage;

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
// The picture a command reads from a Mac file: with --resource ID the
// 'PICT' resource of that id; without it the file's only picture. A plain
// picture file is its own only picture. Null, after a line on stderr (the
// file's pictures, when there are several), when there is none to read.
// The container's damage and bad checksums are warnings on stderr.
// *suffix, when given, gets the picture's part of an output name
// (host::PictureSuffix: "" or "PICT-128-Title").
std::shared_ptr<host::ByteSource> OpenPicture(const std::string& path, std::optional<int> resource,
                                              std::string* suffix = nullptr);
// The picture of `container` that --resource ID names, or the only one;
// null, with why in *error, when there is no such picture or several.
const host::ContainedPicture* ChoosePicture(const host::Container& container,
                                            std::optional<int> resource, std::string* error);
// --resource ID: a resource id, -32768 to 32767.
bool ParseResourceId(const std::string& text, std::optional<int>* id);
// "PICT 128 "Title"", the data fork as "the data fork".
std::string DescribePicture(const host::ContainedPicture& picture);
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
