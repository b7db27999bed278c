#include "host/host_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

namespace razori::host {
namespace {

// Up to capacity bytes of `bytes` from offset; 0 at or past the end.
bool CopyOut(std::span<const uint8_t> bytes, uint64_t offset, void* buffer, uint32_t capacity,
             uint32_t* count) {
    // Comparing before subtracting keeps the unsigned difference from wrapping: with 10 bytes,
    // offset 12 gives 0, and offset 6 gives 4 even when capacity is 8.
    uint64_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    // The minimum is taken in 64 bits and cannot exceed capacity, so the cast loses nothing even
    // for sources over 4 GiB.
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(capacity, available));
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(buffer, bytes.data() + offset, n);
    *count = n;
    return true;
}

class Memory final : public ByteSource {
public:
    explicit Memory(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    bool readAt(uint64_t offset, void* buffer, uint32_t capacity, uint32_t* count) override {
        return CopyOut(bytes_, offset, buffer, capacity, count);
    }

private:
    std::vector<uint8_t> bytes_;
};

class Borrowed final : public ByteSource {
public:
    explicit Borrowed(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool readAt(uint64_t offset, void* buffer, uint32_t capacity, uint32_t* count) override {
        return CopyOut(bytes_, offset, buffer, capacity, count);
    }

private:
    std::span<const uint8_t> bytes_;
};

#if defined(_WIN32)
// Plain fseek takes a long, which is 32 bits on Windows, so the 64-bit calls are needed to reach
// past 2 GiB.
int SeekStdio(std::FILE* f, uint64_t offset) {
    return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET);
}
int64_t TellStdio(std::FILE* f) { return _ftelli64(f); }
int SeekStdioEnd(std::FILE* f) { return _fseeki64(f, 0, SEEK_END); }
#else
int SeekStdio(std::FILE* f, uint64_t offset) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET);
}
int64_t TellStdio(std::FILE* f) { return ftello(f); }
int SeekStdioEnd(std::FILE* f) { return fseeko(f, 0, SEEK_END); }
#endif

// The size is taken once at open: the host reads a file that does not change
// under it.
class Disk final : public ByteSource {
public:
    // Takes over the open stream; the destructor closes it, so the caller must not.
    Disk(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
    ~Disk() override { std::fclose(file_); }
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* buffer, uint32_t capacity, uint32_t* count) override {
        *count = 0;
        if (offset >= size_ || capacity == 0) return true;
        // Every read positions the stream itself, because windows and file objects sharing this
        // source leave it wherever their last read ended.
        if (SeekStdio(file_, offset) != 0) return false;
        size_t n = std::fread(buffer, 1, capacity, file_);
        *count = static_cast<uint32_t>(n);
        // A short count means either end of file or an error, and only ferror tells them apart.
        // The flag is cleared so that a later short read at the end is not mistaken for another
        // failure.
        if (n < capacity && std::ferror(file_)) {
            std::clearerr(file_);
            return false;
        }
        return true;
    }

private:
    std::FILE* file_;
    uint64_t size_;
};

class Window final : public ByteSource {
public:
    Window(std::shared_ptr<ByteSource> base, uint64_t offset, std::optional<uint64_t> length)
        : base_(std::move(base)), offset_(offset) {
        // The window is clipped once, here. Over a base of 100 bytes, offset 90 with length 20
        // gives size 10, and offset 120 gives size 0. A length of 0 is an empty window, unlike no
        // length, which takes the rest.
        uint64_t baseSize = base_->size();
        uint64_t rest = offset_ < baseSize ? baseSize - offset_ : 0;
        size_ = length ? std::min(*length, rest) : rest;
    }
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* buffer, uint32_t capacity, uint32_t* count) override {
        *count = 0;
        if (offset >= size_) return true;
        // The base may go on past the window, so the request is cut at the window's own end: size
        // 10, offset 7, capacity 8 asks for 3 bytes. Since offset is below size_, the sum passed
        // on stays inside the base and cannot overflow.
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(capacity, size_ - offset));
        return base_->readAt(offset_ + offset, buffer, n, count);
    }

private:
    std::shared_ptr<ByteSource> base_;
    uint64_t offset_;
    uint64_t size_ = 0;
};

FileObject* Owner(HostFile* file) { return FileObject::From(file); }

// Free functions are used because the slots hold ordinary function pointers, which cannot point to
// non-static member functions.
int32_t ReadOp(HostFile* f, void* buffer, uint32_t capacity, uint32_t* count) {
    return Owner(f)->read(buffer, capacity, count);
}
int32_t SeekOp(HostFile* f, uint16_t origin, int32_t offset) {
    return Owner(f)->seek(origin, offset);
}
int32_t TellOp(HostFile* f, uint32_t* position) { return Owner(f)->tell(position); }
int32_t QueryOp(HostFile* f, uint32_t request, uintptr_t argument) {
    return Owner(f)->query(request, argument);
}
int32_t Seek64Op(HostFile* f, uint16_t origin, int64_t offset) {
    return Owner(f)->seek64(origin, offset);
}
int32_t Tell64Op(HostFile* f, int64_t* position) { return Owner(f)->tell64(position); }

}  // namespace

bool ReadRange(ByteSource& source, uint64_t offset, uint32_t length, std::vector<uint8_t>* out) {
    out->clear();
    if (offset > source.size() || length > source.size() - offset) return false;
    out->resize(length);
    uint32_t got = 0;
    if (length && !source.readAt(offset, out->data(), length, &got)) got = 0;
    if (got == length) return true;
    out->clear();
    return false;
}

std::shared_ptr<ByteSource> MemorySource(std::vector<uint8_t> bytes) {
    return std::make_shared<Memory>(std::move(bytes));
}

std::shared_ptr<ByteSource> BorrowedSource(std::span<const uint8_t> bytes) {
    return std::make_shared<Borrowed>(bytes);
}

const char* FileOpName(FileOp op) {
    // Indexed by the enum's value, so the names must stay in the order of FileOp.
    static const char* const kNames[kFileOpCount] = {"read",  "seek",   "tell",
                                                     "query", "seek64", "tell64"};
    return kNames[static_cast<size_t>(op)];
}

namespace {

// The rest of a stream, into memory; at most `limit` bytes.
SourceOpen ReadStream(std::FILE* f, uint64_t limit) {
    SourceOpen result;
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0) break;
        if (bytes.size() + n > limit) {
            result.errorNumber = EFBIG;
            result.error = "the picture is larger than the " + std::to_string(limit) +
                           " bytes that are read from a stream";
            return result;
        }
        try {
            bytes.insert(bytes.end(), chunk, chunk + n);
        } catch (const std::bad_alloc&) {
            result.errorNumber = ENOMEM;
            result.error = std::strerror(ENOMEM);
            return result;
        }
    }
    if (std::ferror(f)) {
        result.errorNumber = errno ? errno : EIO;
        result.error = std::strerror(result.errorNumber);
        return result;
    }
    result.source = MemorySource(std::move(bytes));
    return result;
}

// A file on disk; one that cannot seek is read into memory where
// streamLimit allows it.
SourceOpen OpenFile(const std::string& path, std::optional<uint64_t> streamLimit) {
    SourceOpen result;
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        result.errorNumber = errno ? errno : ENOENT;
        result.error = std::strerror(result.errorNumber);
        return result;
    }
#if !defined(_WIN32)
    struct stat info;
    if (fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode)) {
        result.errorNumber = EISDIR;
        result.error = std::strerror(EISDIR);
        std::fclose(f);
        return result;
    }
#endif
    int64_t size = -1;
    errno = 0;
    if (SeekStdioEnd(f) == 0) size = TellStdio(f);
    if (size < 0) {
        result.errorNumber = errno ? errno : EIO;
        if (result.errorNumber == ESPIPE && streamLimit) {
            result = ReadStream(f, *streamLimit);
        } else {
            result.error = std::strerror(result.errorNumber);
        }
        std::fclose(f);
        return result;
    }
    result.source = std::make_shared<Disk>(f, static_cast<uint64_t>(size));
    return result;
}

}  // namespace

SourceOpen OpenDiskSource(const std::string& path, std::optional<uint64_t> streamLimit) {
    return OpenFile(path, streamLimit);
}

SourceOpen OpenPictureSource(const std::string& path, uint64_t maxStreamBytes) {
    if (path == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return ReadStream(stdin, maxStreamBytes);
    }
    return OpenFile(path, maxStreamBytes);
}

std::shared_ptr<ByteSource> WindowSource(std::shared_ptr<ByteSource> base, uint64_t offset,
                                         std::optional<uint64_t> length) {
    return std::make_shared<Window>(std::move(base), offset, length);
}

FileObject::FileObject(std::shared_ptr<ByteSource> source, HostFileOptions options)
    : source_(std::move(source)), options_(options) {
    // The slot points back at this very object, so a copy would send callbacks to the original;
    // that is why copying is deleted.
    slot_.owner = this;
    fillSlots();
}

// Only valid for a pointer that came from hostFile(); any other HostFile has no owner stored
// behind it.
FileObject* FileObject::From(HostFile* file) {
    // The HostFile is the first member of the standard-layout Slot.
    return reinterpret_cast<Slot*>(file)->owner;
}

// The slots are refilled because two of them depend on the options. Position, counts and fault
// plan carry over.
void FileObject::setOptions(const HostFileOptions& options) {
    options_ = options;
    fillSlots();
}

void FileObject::fillSlots() {
    slot_.file.read = ReadOp;
    slot_.file.seek = SeekOp;
    slot_.file.tell = TellOp;
    slot_.file.query = QueryOp;
    slot_.file.seek64 = options_.withSeek64 ? Seek64Op : nullptr;
    slot_.file.tell64 = options_.withTell64 ? Tell64Op : nullptr;
}

// Restarting seen_ makes n relative to now: after five reads, failCall(FileOp::Read, 2) fails the
// seventh. The totals in counts_ are not touched.
void FileObject::failCall(FileOp op, unsigned n) {
    failAt_[static_cast<size_t>(op)] = n;
    seen_[static_cast<size_t>(op)] = 0;
}

void FileObject::failAll(FileOp op, bool fail) { failAll_[static_cast<size_t>(op)] = fail; }

unsigned FileObject::totalCalls() const {
    unsigned total = 0;
    for (unsigned n : counts_) total += n;
    return total;
}

std::vector<FileCall> FileObject::calls(FileOp op) const {
    std::vector<FileCall> found;
    for (const FileCall& c : log_)
        if (c.op == op) found.push_back(c);
    return found;
}

// The fault plan survives: seen_ is kept, so a failure already planned still falls on the same
// call.
void FileObject::clearLog() {
    log_.clear();
    for (unsigned& n : counts_) n = 0;
}

// Counting comes before the verdict, so calls that are made to fail are counted and logged too.
// `failed` marks planned failures only; a source error or a refused argument leaves it false.
bool FileObject::begin(FileCall call) {
    size_t i = static_cast<size_t>(call.op);
    ++counts_[i];
    ++seen_[i];
    call.failed =
        failAll_[i] || (failAt_[i] != 0 && seen_[i] == failAt_[i]) ||
        (call.op == FileOp::Seek && call.a == RAZORI_SEEK_FROM_END && options_.failSeeksFromEnd);
    // Kept even without a log, since end hands this record to the watcher.
    last_ = call;
    if (options_.keepLog) log_.push_back(call);
    return call.failed;
}

int32_t FileObject::end(int32_t result) {
    if (watcher_) watcher_(last_);
    return result;
}

int32_t FileObject::read(void* buffer, uint32_t capacity, uint32_t* count) {
    if (begin({FileOp::Read, capacity})) {
        // The careless variant reports a full buffer although nothing was written to it; the
        // position stays put either way.
        if (count) *count = options_.carelessFailedReads ? capacity : 0;
        return end(1);
    }
    // With readCap 3, a request for 8 bytes yields at most 3, so a short read need not mean the
    // end.
    uint32_t asked = options_.readCap ? std::min(capacity, options_.readCap) : capacity;
    uint32_t got = 0;
    if (!source_->readAt(position_, buffer, asked, &got)) {
        if (count) *count = 0;
        return end(1);
    }
    // Moved only after success, so a failed read can be repeated from the same place.
    position_ += got;
    if (count) *count = got;
    return end(0);
}

int32_t FileObject::seek(uint16_t origin, int32_t offset) {
    if (begin({FileOp::Seek, origin, offset})) return end(1);
    int64_t base;
    switch (origin) {
    case RAZORI_SEEK_FROM_START: base = 0; break;
    case RAZORI_SEEK_FROM_CURRENT: base = static_cast<int64_t>(position_); break;
    case RAZORI_SEEK_FROM_END: base = static_cast<int64_t>(source_->size()); break;
    default: return end(1);
    }
    // Computed in 64 bits, so position 3000000000 plus 2000000000 gives 5000000000 without
    // wrapping. From position 10, an offset of -11 gives -1 and is refused before position_
    // changes.
    int64_t target = base + offset;
    if (target < 0) return end(1);
    position_ = static_cast<uint64_t>(target);
    return end(0);
}

int32_t FileObject::tell(uint32_t* position) {
    // A position beyond 32 bits is reported as a failure instead of being truncated; tell64 can
    // still return it.
    if (begin({FileOp::Tell}) || position_ > std::numeric_limits<uint32_t>::max()) return end(1);
    *position = static_cast<uint32_t>(position_);
    return end(0);
}

int32_t FileObject::query(uint32_t request, uintptr_t argument) {
    if (begin({FileOp::Query, request, static_cast<int64_t>(argument)})) return end(1);
    if (request == RAZORI_QUERY_64BIT) return end(options_.queryAnswer);
    return end(1);  // nothing else is known
}

int32_t FileObject::seek64(uint16_t origin, int64_t offset) {
    // begin stands first in the condition so that a call refused for its origin or a negative
    // offset is still counted and logged.
    if (begin({FileOp::Seek64, origin, offset}) || origin != RAZORI_SEEK_FROM_START || offset < 0)
        return end(1);
    position_ = static_cast<uint64_t>(offset);
    return end(0);
}

int32_t FileObject::tell64(int64_t* position) {
    if (begin({FileOp::Tell64})) return end(1);
    *position = static_cast<int64_t>(position_);
    return end(0);
}

std::unique_ptr<FileObject> BufferFile(std::vector<uint8_t> bytes, HostFileOptions options) {
    return std::make_unique<FileObject>(MemorySource(std::move(bytes)), options);
}

FileOpen OpenFile(const std::string& path, HostFileOptions options) {
    FileOpen result;
    SourceOpen source = OpenDiskSource(path);
    if (!source.source) {
        result.errorNumber = source.errorNumber;
        result.error = std::move(source.error);
        return result;
    }
    result.file = std::make_unique<FileObject>(std::move(source.source), options);
    return result;
}

std::unique_ptr<FileObject> WindowFile(std::shared_ptr<ByteSource> base, uint64_t offset,
                                       std::optional<uint64_t> length, HostFileOptions options) {
    return std::make_unique<FileObject>(WindowSource(std::move(base), offset, length), options);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string* error) {
    SourceOpen source = OpenDiskSource(path);
    if (!source.source) {
        if (error) *error = source.error;
        return std::nullopt;
    }
    uint64_t size = source.source->size();
    // readAt takes a 32-bit capacity and the file is read in one call, so anything larger is
    // refused before memory is allocated.
    if (size > std::numeric_limits<uint32_t>::max()) {
        if (error) *error = std::strerror(EFBIG);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    uint32_t count = 0;
    // An empty file skips the read and yields an empty vector, not nullopt. A count below size, as
    // when the file shrank after opening, is an error, so no zero-filled tail is returned.
    if (size && (!source.source->readAt(0, bytes.data(), static_cast<uint32_t>(size), &count) ||
                 count != size)) {
        if (error) *error = std::strerror(EIO);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace razori::host
