#include "host/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace razori::host {

namespace {

std::string Reason(int error) { return error ? std::strerror(error) : "the write failed"; }

// ".NAME.razori-XXXXXXXX" in the folder of `path`: hidden, and named after
// the file it becomes, so that one left by a killed process says what it was.
std::string TemporaryName(const std::string& path, uint32_t random) {
    size_t slash = path.find_last_of('/');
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
    // O_EXCL: a name someone else made (or linked) is never written through.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary_ = TemporaryName(path_, static_cast<uint32_t>(random()));
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = fd < 0 ? errno : 0;
        if (fd < 0 && error != EEXIST) break;
    }
    if (fd < 0) {
        error_ = "cannot write '" + path_ + "': " + Reason(error);
        temporary_.clear();
        return;
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        error_ = "cannot write '" + path_ + "': " + Reason(errno);
        ::close(fd);
        discard();
    }
}

FileOutput::~FileOutput() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    discard();
}

void FileOutput::discard() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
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
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        *error = "cannot write '" + path_ + "': " + Reason(errno);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

}  // namespace razori::host
