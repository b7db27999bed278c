#include "tools/platform.h"

#include <algorithm>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tools/options.h"
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace razori::tool {

#if defined(_WIN32)

std::optional<uint64_t> AvailableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    // A 32-bit process runs out of address space long before a machine runs
    // out of memory.
    return std::min<uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

std::optional<FileKey> FileIdentity(const std::string& path) {
    // No access asked for: only the file's information is read. Folders
    // open only with backup semantics.
    HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known) return std::nullopt;
    return FileKey{info.dwVolumeSerialNumber,
                   uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

#else

namespace {

// The number at the start of a file's first line ("max" is none).
std::optional<uint64_t> ReadNumberFile(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    uint64_t v = 0;
    if (!(in >> word) || !ParseWhole(word, 0, UINT64_MAX, &v)) return std::nullopt;
    return v;
}

// MemAvailable of /proc/meminfo, else the free pages sysconf counts.
std::optional<uint64_t> SystemAvailable() {
    std::ifstream in("/proc/meminfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream fields(line.substr(13));
        uint64_t kilobytes = 0;
        if (fields >> kilobytes) return kilobytes * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
    return std::nullopt;
}

// The least memory.max of this process's cgroup (version 2) and the
// groups above it.
std::optional<uint64_t> CgroupLimit() {
    std::ifstream in("/proc/self/cgroup");
    std::string group;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("0::", 0) == 0) group = line.substr(3);
    if (group.empty() || group[0] != '/') return std::nullopt;
    std::optional<uint64_t> least;
    for (;;) {
        if (std::optional<uint64_t> limit =
                ReadNumberFile("/sys/fs/cgroup" + group + "/memory.max"))
            least = std::min(least.value_or(UINT64_MAX), *limit);
        if (group == "/") break;
        size_t slash = group.find_last_of('/');
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
    return least;
}

}  // namespace

std::optional<uint64_t> AvailableMemory() {
    std::optional<uint64_t> least = SystemAvailable();
    auto take = [&least](uint64_t bytes) { least = std::min(least.value_or(UINT64_MAX), bytes); };
    struct rlimit space {};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        take(static_cast<uint64_t>(space.rlim_cur));
    if (std::optional<uint64_t> limit = CgroupLimit()) take(*limit);
    return least;
}

std::optional<FileKey> FileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileKey{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

#endif

void PrepareHeapForDrawing() {
#if defined(M_TOP_PAD)
    // cairo's vector surfaces take and give back blocks of some megabytes
    // as they record; glibc's default returns the top of the heap to the
    // system each time and takes it back a page fault a page, which costs
    // more than the drawing. Some room kept at the top avoids that.
    mallopt(M_TOP_PAD, 32 << 20);
#endif
}

}  // namespace razori::tool
