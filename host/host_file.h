// The host's file object (HostFile) over bytes in memory, a file on disk, or
// a window into either of them.
//
// A FileObject embeds the HostFile as the first member of its slot record,
// so the filter's callbacks find their way back to it. Its six operations
// behave like a plain seekable file: reads stop at the end and report 0
// bytes there, seeks may go past the end (a later read gets nothing), and a
// position that would be negative is refused. No exception ever leaves an
// operation. It counts the calls made on it and, for tests, can log them,
// make chosen ones fail and hand out reads in small pieces.
#ifndef RAZORI_HOST_HOST_FILE_H
#define RAZORI_HOST_HOST_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "razori/razori.h"

namespace razori::host {

// Random-access bytes: what a FileObject reads from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Copies up to capacity bytes from offset into buffer and stores how many
    // in *count (0 at or past the end). False on a read error.
    virtual bool readAt(uint64_t offset, void* buffer, uint32_t capacity, uint32_t* count) = 0;
};

std::shared_ptr<ByteSource> MemorySource(std::vector<uint8_t> bytes);

// The `length` bytes at `offset` into *out; false (and *out empty) when the
// source does not hold them all or cannot be read. The source's size is
// asked first, so that a length a picture claims costs nothing it does not
// have.
bool ReadRange(ByteSource& source, uint64_t offset, uint32_t length, std::vector<uint8_t>* out);

struct SourceOpen {
    std::shared_ptr<ByteSource> source;  // null when the file could not be opened
    int errorNumber = 0;                 // errno of the failure
    std::string error;                   // strerror text, e.g. "No such file or directory"
};
// A file on disk, read where it lies. One that cannot seek (a pipe, a FIFO,
// /dev/stdin of a pipe) fails with ESPIPE, or is read into memory when
// streamLimit is given, at most that many bytes of it (EFBIG past that).
SourceOpen OpenDiskSource(const std::string& path,
                          std::optional<uint64_t> streamLimit = std::nullopt);

// A picture's bytes as a command takes them: "-" is standard input, read
// into memory as a file that cannot seek is.
SourceOpen OpenPictureSource(const std::string& path, uint64_t maxStreamBytes);

// Position 0 of the window is `offset` in the base; the window runs to the
// end of the base, or for `length` bytes (clipped to the base).
std::shared_ptr<ByteSource> WindowSource(std::shared_ptr<ByteSource> base, uint64_t offset,
                                         std::optional<uint64_t> length = std::nullopt);

// Bytes the caller keeps alive and unchanged while the source is in use; no
// copy is made.
std::shared_ptr<ByteSource> BorrowedSource(std::span<const uint8_t> bytes);

// The operations of a HostFile.
enum class FileOp : uint8_t { Read, Seek, Tell, Query, Seek64, Tell64 };
constexpr size_t kFileOpCount = 6;
const char* FileOpName(FileOp op);  // "read", "seek", ...

// One call the filter made on a file object. read: a = capacity; seek and
// seek64: a = origin, b = offset; query: a = request, b = argument; tell and
// tell64: nothing. `failed`: the call was made to fail (failCall, failAll,
// failSeeksFromEnd).
struct FileCall {
    FileOp op = FileOp::Read;
    int64_t a = 0;
    int64_t b = 0;
    bool failed = false;
};

// How the object presents itself to the filter; set with setOptions.
struct HostFileOptions {
    int32_t queryAnswer = 0;           // answer to query(24, 0): 0 allows 64-bit positioning
    bool withSeek64 = true;            // false: the seek64 slot is null
    bool withTell64 = true;            // false: the tell64 slot is null
    uint32_t readCap = 0;              // a read returns at most this many bytes; 0: no cap
    bool failSeeksFromEnd = false;     // every seek from the end fails
    bool carelessFailedReads = false;  // a failed read still claims `capacity` bytes
    bool keepLog = false;              // every call is kept in log()
};

class FileObject {
public:
    explicit FileObject(std::shared_ptr<ByteSource> source, HostFileOptions options = {});
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    // The address the filter is given (VwLocalUp); valid while this lives.
    HostFile* hostFile() { return &slot_.file; }
    static FileObject* From(HostFile* file);

    uint64_t position() const { return position_; }
    void setPosition(uint64_t position) { position_ = position; }
    uint64_t size() const { return source_->size(); }
    const std::shared_ptr<ByteSource>& source() const { return source_; }

    const HostFileOptions& options() const { return options_; }
    void setOptions(const HostFileOptions& options);

    // Faults. The n-th call of `op` from now fails (1: the next; 0: none).
    void failCall(FileOp op, unsigned n);
    // Every call of `op` fails (or, with false, no longer does).
    void failAll(FileOp op, bool fail = true);

    // The calls so far: how many of each operation, and with keepLog each
    // call in order. `watch` is told of every call as it returns.
    unsigned count(FileOp op) const { return counts_[static_cast<size_t>(op)]; }
    unsigned totalCalls() const;
    const std::vector<FileCall>& log() const { return log_; }
    std::vector<FileCall> calls(FileOp op) const;
    void clearLog();  // the counts too
    void watch(std::function<void(const FileCall&)> watcher) { watcher_ = std::move(watcher); }

    // The operations as the filter calls them (also usable directly). A
    // failed call returns 1 and changes nothing.
    int32_t read(void* buffer, uint32_t capacity, uint32_t* count);
    int32_t seek(uint16_t origin, int32_t offset);
    int32_t tell(uint32_t* position);
    int32_t query(uint32_t request, uintptr_t argument);
    int32_t seek64(uint16_t origin, int64_t offset);
    int32_t tell64(int64_t* position);

private:
    struct Slot {
        HostFile file;  // first: the filter sees a pointer to it
        FileObject* owner;
    };
    void fillSlots();
    // Counts the call, decides whether the fault plan fails it, and logs it.
    bool begin(FileCall call);
    int32_t end(int32_t result);

    Slot slot_{};
    std::shared_ptr<ByteSource> source_;
    HostFileOptions options_;
    uint64_t position_ = 0;

    unsigned counts_[kFileOpCount] = {};
    unsigned failAt_[kFileOpCount] = {};  // the planned failure's call number, 0: none
    unsigned seen_[kFileOpCount] = {};    // calls since the plan was made
    bool failAll_[kFileOpCount] = {};
    std::vector<FileCall> log_;
    FileCall last_;
    std::function<void(const FileCall&)> watcher_;
};

std::unique_ptr<FileObject> BufferFile(std::vector<uint8_t> bytes, HostFileOptions options = {});

struct FileOpen {
    std::unique_ptr<FileObject> file;  // null on failure
    int errorNumber = 0;
    std::string error;
};
FileOpen OpenFile(const std::string& path, HostFileOptions options = {});

std::unique_ptr<FileObject> WindowFile(std::shared_ptr<ByteSource> base, uint64_t offset,
                                       std::optional<uint64_t> length = std::nullopt,
                                       HostFileOptions options = {});

// Reads a whole file into memory; nullopt (with the reason in *error) on failure.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path,
                                                  std::string* error = nullptr);

}  // namespace razori::host

#endif
