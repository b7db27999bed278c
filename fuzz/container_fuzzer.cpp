// libFuzzer targets over the Mac file readers (host/containers/), one a
// reader, chosen by RAZORI_CONTAINER_READER when this file is compiled:
//
//   fuzz_rsrc         ReadResourcePictures on the input as a resource fork
//   fuzz_applesingle  ReadAppleSingle (and AppleDouble), then the fork's map
//   fuzz_macbinary    ReadMacBinary, then the fork's map
//   fuzz_binhex       ReadBinHex (forks of at most 1 MiB), then the fork's map
//   fuzz_container    OpenContainer: the detector and whichever reader it picks
//
// Each run checks the readers' bounds: every picture and fork lies within
// the bytes it came from (or, for BinHex, within the limit), every byte of
// each can be read, and the bytes asked of the input are at most a few
// times its size, however its maps lie.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/containers/container.h"
#include "host/host_file.h"

namespace {

using namespace razori::host;

constexpr uint64_t kDecodeLimit = uint64_t{1} << 20;
// Readers read a byte of the input at most this many times over.
constexpr uint64_t kReadsPerByte = 64;

class Counted final : public ByteSource {
public:
    Counted(const uint8_t* data, size_t size) : bytes_(BorrowedSource({data, size})) {}
    uint64_t size() const override { return bytes_->size(); }
    bool readAt(uint64_t offset, void* buffer, uint32_t capacity, uint32_t* count) override {
        const bool ok = bytes_->readAt(offset, buffer, capacity, count);
        read += *count;
        return ok;
    }
    uint64_t read = 0;

private:
    std::shared_ptr<ByteSource> bytes_;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "razori container run: %s\n", what.c_str());
    std::abort();
}

// Every byte of the source reads, and it is no larger than `most`.
void Check(const std::shared_ptr<ByteSource>& s, uint64_t most, const char* what) {
    if (!s) return;
    if (s->size() > most) Fail(std::string(what) + " is larger than what holds it");
    std::vector<uint8_t> bytes;
    if (s->size() && !ReadRange(*s, 0, static_cast<uint32_t>(s->size()), &bytes))
        Fail(std::string(what) + " cannot be read whole");
}

void CheckPictures(const Container& c, uint64_t most) {
    for (const ContainedPicture& p : c.pictures) Check(p.bytes, most, "a picture");
    if (c.pictures.size() > most / 12 + 1) Fail("more pictures than the map has bytes for");
}

void CheckForks(const Forks& forks, uint64_t most) {
    Check(forks.data, most, "the data fork");
    Check(forks.resource, most, "the resource fork");
    Container c;
    if (forks.resource) ReadResourcePictures(forks.resource, &c);
    CheckPictures(c, most);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = std::make_shared<Counted>(data, size);
    const uint64_t n = size;
    Forks forks;
    switch (RAZORI_CONTAINER_READER) {
    case 1: {
        Container c;
        ReadResourcePictures(input, &c);
        CheckPictures(c, n);
        break;
    }
    case 2:
        ReadAppleSingle(input, &forks);
        CheckForks(forks, n);
        break;
    case 3:
        ReadMacBinary(input, &forks);
        CheckForks(forks, n);
        break;
    case 4:
        ReadBinHex(input, ContainerLimits{kDecodeLimit}, &forks);
        CheckForks(forks, kDecodeLimit);
        break;
    default:
        CheckPictures(OpenContainer(input, ContainerLimits{kDecodeLimit}),
                      std::max<uint64_t>(n, kDecodeLimit));
    }
    // The checks above read what the readers found; the readers' own reads
    // and theirs together stay within a few passes over the input.
    if (input->read > kReadsPerByte * (n + 4096))
        Fail("the readers asked for " + std::to_string(input->read) + " bytes of " +
             std::to_string(n));
    return 0;
}
