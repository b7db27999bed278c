// The command line of a subcommand, read one way for all of them: options
// from a table, each "--name" alone (a flag) or with its value as
// "--name value" or "--name=value", and the positional arguments in order;
// "--" ends the options.
//
//   std::vector<Option> options = {
//       Flag("--json", &args.json),
//       Checked("--dpi", [&](const std::string& v) { return ParseDpi(v, &args.dpi); }, "1 to
//       10000"),
//   };
//   if (!ParseArguments(argv, options, "trace", &positional, &error)) ...
#ifndef RAZORI_TOOLS_OPTIONS_H
#define RAZORI_TOOLS_OPTIONS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/picture_type.h"

namespace razori::tool {

struct Option {
    // Takes the option's value (empty for a flag); false, with the message in
    // *error, when the value is not one the option accepts.
    using Take = std::function<bool(const std::string& value, std::string* error)>;

    const char* name;   // "--type"
    const char* alias;  // "-j", or nullptr
    Take take;
    bool flag = false;  // given alone, without a value
};

// A flag that sets *on.
Option Flag(const char* name, bool* on);
// An option whose value is kept as given.
Option Text(const char* name, std::optional<std::string>* value);
// An option whose value `accept` takes; a value it refuses is reported as
// "invalid NAME 'VALUE' (hint)".
Option Checked(const char* name, std::function<bool(const std::string& value)> accept,
               std::string hint);
// --type FORM: auto, pict, pict-v1, pict-v2, pict-headerless, and embedded
// where `embedded`.
Option FileTypeOption(host::FileType* type, bool embedded);

// Ends the options: every argument after it is positional, even one that
// starts with '-' ("--out-dir=x.pict" is then a file's name).
inline constexpr const char* kEndOfOptions = "--";

// A whole number in decimal digits alone, from low to high.
bool ParseWhole(const std::string& text, uint64_t low, uint64_t high, uint64_t* out);
// A number of bytes: decimal digits, then K, M or G (either case: 1024,
// 1024^2, 1024^3) or nothing: "65536", "512M", "2G". False for anything
// else and for a size past 2^64 - 1.
bool ParseByteSize(const std::string& text, uint64_t* bytes);

// Reads `args` against `options`, the positional arguments into *positional.
// False, with the message in *error, for an unknown option (named with
// `command`'s help), an option without its value, or a value refused.
// An option's value is taken as it is, "--" too ("--out-dir --" names the
// folder "--").
bool ParseArguments(const std::vector<std::string>& args, const std::vector<Option>& options,
                    const std::string& command, std::vector<std::string>* positional,
                    std::string* error);

}  // namespace razori::tool

#endif
