// The host's file object (HostFile) over bytes in memory, a file on disk, or
// a window into either of them.
//
// A FileObject embeds the HostFile as the first member of its slot record,
// so the filter's callbacks find their way back to it. Its six operations
// behave like a plain seekable file: reads stop at the end and report 0
// bytes there, seeks may go past the end (a later read gets nothing), and a
// position that would be negative is refused. No exception ever leaves an
// operation.
#ifndef RAZORI_HOST_HOST_FILE_H
#define RAZORI_HOST_HOST_FILE_H

#include <cstdint>
#include <memory>
#include <optional>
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

struct SourceOpen {
    std::shared_ptr<ByteSource> source; // null when the file could not be opened
    int errorNumber = 0;                // errno of the failure
    std::string error;                  // strerror text, e.g. "No such file or directory"
};
SourceOpen OpenDiskSource(const std::string& path);

// Position 0 of the window is `offset` in the base; the window runs to the
// end of the base, or for `length` bytes (clipped to the base).
std::shared_ptr<ByteSource> WindowSource(std::shared_ptr<ByteSource> base, uint64_t offset,
                                         std::optional<uint64_t> length = std::nullopt);

// How the object presents itself to the filter; changeable at any time.
struct HostFileOptions {
    int32_t queryAnswer = 0;    // answer to query(24, 0): 0 allows 64-bit positioning
    bool with64BitSlots = true; // false: seek64 and tell64 are null
    bool failReads = false;     // read returns non-zero
    bool failSeeks = false;     // seek and seek64 return non-zero
    bool failTells = false;     // tell and tell64 return non-zero
};

// How often the filter called each operation.
struct HostFileCounts {
    unsigned read = 0, seek = 0, tell = 0, query = 0, seek64 = 0, tell64 = 0;
    unsigned total() const { return read + seek + tell + query + seek64 + tell64; }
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

    HostFileOptions& options() { return options_; }
    void setOptions(const HostFileOptions& options);
    const HostFileCounts& counts() const { return counts_; }
    void resetCounts() { counts_ = {}; }

    // The operations as the filter calls them (also usable directly).
    int32_t read(void* buffer, uint32_t capacity, uint32_t* count);
    int32_t seek(uint16_t origin, int32_t offset);
    int32_t tell(uint32_t* position);
    int32_t query(uint32_t request, uintptr_t argument);
    int32_t seek64(uint16_t origin, int64_t offset);
    int32_t tell64(int64_t* position);

private:
    struct Slot {
        HostFile file; // first: the filter sees a pointer to it
        FileObject* owner;
    };
    void fillSlots();

    Slot slot_{};
    std::shared_ptr<ByteSource> source_;
    HostFileOptions options_;
    HostFileCounts counts_;
    uint64_t position_ = 0;
};

std::unique_ptr<FileObject> BufferFile(std::vector<uint8_t> bytes, HostFileOptions options = {});

struct FileOpen {
    std::unique_ptr<FileObject> file; // null on failure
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

} // namespace razori::host

#endif
