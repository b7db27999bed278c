#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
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

void Complain(const std::string& message) { std::fprintf(stderr, "razori: %s\n", message.c_str()); }

int UsageError(const std::string& message) {
    Complain(message);
    return kExitUsage;
}

namespace {

// The licence, as LICENSE (installed beside the documentation) gives it.
constexpr const char* kLicenceLine =
    "Copyright (c) 2027 the razori developers. MIT License: free to use, copy, modify and "
    "distribute, without warranty (see LICENSE).";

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

}  // namespace

std::string FilterLibraryPath() {
    if (const char* chosen = std::getenv("RAZORI_FILTER"); chosen != nullptr && *chosen != 0)
        return chosen;
    std::string exe = ExecutablePath();
    size_t slash = exe.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    std::string beside = dir + "/" RAZORI_FILTER_FILE;
    std::string installed = dir + "/" RAZORI_LIBDIR_FROM_BINDIR "/" RAZORI_FILTER_FILE;
    std::error_code error;
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
        return installed;
    return beside;
}

std::shared_ptr<host::FilterLibrary> LoadFilter() {
    std::string error;
    std::shared_ptr<host::FilterLibrary> library =
        host::FilterLibrary::Load(FilterLibraryPath(), &error);
    if (!library) Complain("cannot load the filter: " + error);
    return library;
}

std::string Shown(const std::string& path) { return path == "-" ? "standard input" : path; }

std::shared_ptr<host::ByteSource> OpenPicture(const std::string& path) {
    host::SourceOpen opened = host::OpenPictureSource(path, kMaxStreamBytes);
    if (!opened.source) {
        Complain("cannot " + std::string(opened.errorNumber == EFBIG ? "read '" : "open '") +
                 Shown(path) + "': " + opened.error);
        return nullptr;
    }
    if (opened.source->size() == 0) {
        Complain("cannot read '" + Shown(path) +
                 "': " + (path == "-" ? "nothing came on it" : "the file is empty"));
        return nullptr;
    }
    return opened.source;
}

int RunVersion() {
    std::printf("razori %s\n", RAZORI_VERSION);
    std::string path = FilterLibraryPath();
    std::string error;
    std::shared_ptr<host::FilterLibrary> library = host::FilterLibrary::Load(path, &error);
    std::optional<host::EntryPoints> entries;
    if (library) entries = host::EntryPoints::FromGetRtns(library->getRtns(), 0xFFFF, &error);
    if (!entries) {
        Complain("cannot load the filter: " + error);
        return kExitFailure;
    }
    char date[12] = {};
    char time[9] = {};
    entries->getInfo(date, 8);
    entries->getInfo(time, 9);
    std::printf("filter %s, built %s %s\n", path.c_str(), date, time);
    std::printf("%s\n", kLicenceLine);
    return kExitOk;
}

}  // namespace razori::tool
