// The manual page razori(1), made from the commands' own help texts so
// that the two never differ.
#ifndef RAZORI_TOOLS_MANUAL_H
#define RAZORI_TOOLS_MANUAL_H

#include <string>
#include <vector>

namespace razori::tool {

struct ManualCommand {
    const char* name;
    const char* summary;
    const char* usage;  // as --help prints it
};

// The page in roff (man macros): NAME, SYNOPSIS, DESCRIPTION, a section a
// command with its help as it is printed, and the environment.
std::string ManualPage(const std::string& version, const std::vector<ManualCommand>& commands);

}  // namespace razori::tool

#endif
