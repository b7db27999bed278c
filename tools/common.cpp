#include <cstdio>
#include <string>

#include "host/session.h"
#include "tools/commands.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

namespace razori::tool {

void Complain(const std::string& message) {
    std::fprintf(stderr, "razori: %s\n", message.c_str());
}

namespace {

std::string ExecutablePath() {
#if defined(_WIN32)
    char buffer[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, n < MAX_PATH ? n : 0);
#else
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
#endif
}

} // namespace

std::string FilterLibraryPath() {
    std::string exe = ExecutablePath();
    size_t slash = exe.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    return dir + "/" + host::FilterLibrary::DefaultFileName();
}

} // namespace razori::tool
