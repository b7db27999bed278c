#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/session.h"
#include "tools/options.h"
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
    // A count of MAX_PATH means the path was cut off. It is dropped like a failure, giving an
    // empty string.
    return std::string(buffer, n < MAX_PATH ? n : 0);
#else
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    // readlink adds no terminating null, so the length must come from its result.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
#endif
}

}  // namespace

std::string FilterLibraryPath() {
    // A variable set to an empty string counts as not set.
    if (const char* chosen = std::getenv("RAZORI_FILTER"); chosen != nullptr && *chosen != 0)
        return chosen;
    std::string exe = ExecutablePath();
    size_t slash = exe.find_last_of("/\\");
    // With no executable path known, the search starts in the current folder.
    std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    std::string beside = dir + "/" RAZORI_FILTER_FILE;
    std::string installed = dir + "/" RAZORI_LIBDIR_FROM_BINDIR "/" RAZORI_FILTER_FILE;
    std::error_code error;
    // The installed path is used only if it exists and the one beside does not. If neither exists,
    // the path beside is returned and loading it reports the failure.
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

std::string DescribePicture(const host::ContainedPicture& picture) {
    if (!picture.resource) return "the data fork";
    std::string text = "PICT " + std::to_string(picture.id);
    if (!picture.name.empty()) text += " \"" + host::MacRomanToUtf8(picture.name) + "\"";
    return text;
}

bool ParseResourceId(const std::string& text, std::optional<int>* id) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!ParseWhole(negative ? text.substr(1) : text, 0, negative ? 32768 : 32767, &magnitude))
        return false;
    *id = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    return true;
}

const host::ContainedPicture* ChoosePicture(const host::Container& container,
                                            std::optional<int> resource, std::string* error) {
    const char* kind = host::ContainerKindName(container.kind);
    if (resource) {
        for (const host::ContainedPicture& p : container.pictures)
            if (p.resource && p.id == *resource) return &p;
        *error = container.kind == host::ContainerKind::Plain
                     ? std::string("it is a picture file, with no resources to pick from")
                     : "it has no PICT " + std::to_string(*resource);
        return nullptr;
    }
    if (container.pictures.size() == 1) return &container.pictures[0];
    if (container.pictures.empty()) {
        *error = std::string("a ") + kind + " file without a picture" +
                 (container.damage.empty() ? "" : " (" + container.damage + ")");
        return nullptr;
    }
    std::string list;
    for (const host::ContainedPicture& p : container.pictures)
        list += (list.empty() ? "" : ", ") + DescribePicture(p);
    *error = "a " + std::string(kind) + " file of " + std::to_string(container.pictures.size()) +
             " pictures (" + list + "): pick one with --resource ID";
    return nullptr;
}

std::shared_ptr<host::ByteSource> OpenPicture(const std::string& path, std::optional<int> resource,
                                              std::string* suffix) {
    std::shared_ptr<host::ByteSource> bytes = OpenPicture(path);
    if (!bytes) return nullptr;
    const host::Container container = host::OpenContainer(bytes);
    for (const std::string& w : container.warnings) Complain(Shown(path) + ": warning: " + w);
    if (!container.damage.empty())
        Complain(Shown(path) + ": warning: the " + host::ContainerKindName(container.kind) +
                 " file is damaged: " + container.damage);
    std::string error;
    const host::ContainedPicture* chosen = ChoosePicture(container, resource, &error);
    if (!chosen) {
        Complain(Shown(path) + ": " + error);
        return nullptr;
    }
    if (suffix) *suffix = host::PictureSuffix(*chosen);
    return chosen->bytes;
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
