#include "host/output.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <random>

namespace razori::host {

namespace {

std::string Reason(int error) { return error ? std::strerror(error) : "the write failed"; }

#if defined(_WIN32)
constexpr const char* kSeparators = "/\\";

// O_EXCL: a name someone else made is never written through.
int CreateNew(const std::string& path) {
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}
void Remove(const std::string& path) { ::_unlink(path.c_str()); }
FILE* StreamOf(int fd) { return ::_fdopen(fd, "wb"); }
void CloseDescriptor(int fd) { ::_close(fd); }

// The system's own words for the last error, without the line end.
std::string SystemReason(DWORD code) {
    char buffer[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

// rename() of the C library will not replace an existing file here.
bool Replace(const std::string& from, const std::string& to, std::string* reason) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    *reason = SystemReason(GetLastError());
    return false;
}
#else
constexpr const char* kSeparators = "/";

// O_EXCL: a name someone else made (or linked) is never written through.
int CreateNew(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
void Remove(const std::string& path) { ::unlink(path.c_str()); }
FILE* StreamOf(int fd) { return ::fdopen(fd, "wb"); }
void CloseDescriptor(int fd) { ::close(fd); }

// rename() replaces a symbolic link at `to` rather than following it.
bool Replace(const std::string& from, const std::string& to, std::string* reason) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    *reason = Reason(errno);
    return false;
}
#endif

// ".NAME.razori-XXXXXXXX" in the folder of `path`: hidden, and named after
// the file it becomes, so that one left by a killed process says what it was.
std::string TemporaryName(const std::string& path, uint32_t random) {
    size_t slash = path.find_last_of(kSeparators);
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random));
    return folder + "." + name + ".razori-" + suffix;
}

}  // namespace

FileOutput::FileOutput(std::string path) : path_(std::move(path)) {
    std::random_device seed;
    std::minstd_rand random(seed());
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary_ = TemporaryName(path_, static_cast<uint32_t>(random()));
        fd = CreateNew(temporary_);
        error = fd < 0 ? errno : 0;
        if (fd < 0 && error != EEXIST) break;
    }
    if (fd < 0) {
        error_ = "cannot write '" + path_ + "': " + Reason(error);
        temporary_.clear();
        return;
    }
    file_ = StreamOf(fd);
    if (!file_) {
        error_ = "cannot write '" + path_ + "': " + Reason(errno);
        CloseDescriptor(fd);
        discard();
    }
}

FileOutput::~FileOutput() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    discard();
}

void FileOutput::discard() {
    if (!temporary_.empty()) Remove(temporary_);
    temporary_.clear();
}

bool FileOutput::write(std::string_view bytes) {
    if (failed_ || !file_) return false;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        failed_ = true;
        errno_ = errno;
    }
    return !failed_;
}

std::string FileOutput::failure() const {
    return "cannot write '" + path_ + "': " + Reason(errno_);
}

bool FileOutput::commit(std::string* error) {
    if (!file_) {
        *error = error_.empty() ? "cannot write '" + path_ + "'" : error_;
        return false;
    }
    errno = 0;
    if (std::fflush(file_) != 0 && !failed_) {
        failed_ = true;
        errno_ = errno;
    }
    errno = 0;
    if (std::fclose(file_) != 0 && !failed_) {
        failed_ = true;
        errno_ = errno;
    }
    file_ = nullptr;
    if (failed_) {
        *error = failure();
        discard();
        return false;
    }
    std::string reason;
    if (!Replace(temporary_, path_, &reason)) {
        *error = "cannot write '" + path_ + "': " + reason;
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

WriteFault WriteWhole(const std::string& path,
                      const std::function<bool(Output& output, std::string* error)>& write,
                      std::string* error) {
    FileOutput file(path);
    if (!file.ok()) {
        *error = file.error();
        return WriteFault::File;
    }
    std::string why;
    if (!write(file, &why)) {
        *error = file.failed() ? file.failure() : why;
        return file.failed() ? WriteFault::File : WriteFault::Content;
    }
    return file.commit(error) ? WriteFault::None : WriteFault::File;
}

}  // namespace razori::host
