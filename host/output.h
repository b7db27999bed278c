// Where a drawing's bytes go, piece by piece, whatever the format: a string
// in memory, or a file that appears only once it is whole.
//
//   FileOutput file("out.png");          // writes to a temporary file beside it
//   ... file.write(bytes) ...
//   if (!file.commit(&error)) ...        // renamed into place; else removed
#ifndef RAZORI_HOST_OUTPUT_H
#define RAZORI_HOST_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace razori::host {

// A byte sink; write is false once a write failed.
class Output {
public:
    virtual ~Output() = default;
    virtual bool write(std::string_view bytes) = 0;
    bool write(const uint8_t* data, size_t size) {
        return write(std::string_view(reinterpret_cast<const char*>(data), size));
    }
};

class StringOutput final : public Output {
public:
    bool write(std::string_view bytes) override {
        text_.append(bytes);
        return true;
    }
    std::string& text() { return text_; }

private:
    std::string text_;
};

// A file written to a temporary file in the same folder and renamed over
// `path` by commit(): until then an existing file at `path` stays as it
// was, and a conversion that fails or is never committed leaves nothing
// behind. A symbolic link at `path` is replaced by the file, not followed.
class FileOutput final : public Output {
public:
    explicit FileOutput(std::string path);
    ~FileOutput() override;  // removes the temporary file unless committed
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    // The temporary file could be made; error() says why not.
    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    bool write(std::string_view bytes) override;
    // A write failed; failure() says why, naming the path.
    bool failed() const { return failed_; }
    std::string failure() const;
    // Closes the file and puts it in place; false with the reason.
    bool commit(std::string* error);

private:
    void discard();

    std::string path_;
    std::string temporary_;
    FILE* file_ = nullptr;
    bool failed_ = false;
    int errno_ = 0;  // of the first write that failed
    std::string error_;
};

// Why a file that was to be written whole was not.
enum class WriteFault {
    None,     // it was: the file is in place
    File,     // the file could not be made, written or put in place
    Content,  // `write` gave up (what was to be written could not be)
};

// Writes the file at `path` through a FileOutput that `write` fills and that
// is committed when it returns true: the file is whole or not there (an
// existing one stays as it was). *error says why not: the file's reason
// ("cannot write 'PATH': Permission denied") when a write failed, even one
// that made `write` give up, else what `write` said.
WriteFault WriteWhole(const std::string& path,
                      const std::function<bool(Output& output, std::string* error)>& write,
                      std::string* error);

}  // namespace razori::host

#endif
