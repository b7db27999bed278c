// What razori convert asks of the system, on Linux and on Windows: the
// memory a batch may take, the identity of a file whatever it is called,
// whether a stream is a terminal, and the heap's behaviour while drawing.
#ifndef RAZORI_TOOLS_PLATFORM_H
#define RAZORI_TOOLS_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace razori::tool {

// Memory this process may take: on Linux the least of MemAvailable, the
// address-space limit (ulimit -v) and the cgroup's memory.max; on Windows
// the less of the physical memory available and the address space left to
// the process. nullopt when none of them can be read.
std::optional<uint64_t> AvailableMemory();

// The file a path leads to, through links, as std::filesystem::equivalent
// sees it: device and inode (Windows: volume serial number and file
// index). nullopt when it cannot be looked at (it does not exist).
using FileKey = std::pair<uint64_t, uint64_t>;
std::optional<FileKey> FileIdentity(const std::string& path);

bool IsTerminal(std::FILE* stream);

// Sets the heap up for drawings that take and give back large blocks
// (glibc's; elsewhere nothing to do).
void PrepareHeapForDrawing();

}  // namespace razori::tool

#endif
